#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace updater {

class TThreadEvent;

enum TResolveResult : uint8_t { rrNothing = 0, rrNotFound = 1, rrFound = 3 };

// What a web address leads to, looked up on a thread of its own before a download uses it: the final
// address after redirects (taken one at a time, only to http, https or ftp), the size, the file name
// and whether the source serves from a byte position. The results are read once Finished() holds.
class TResolveUrl {
public:
    struct Outcome {
        int protocol = 0;
        std::string currentAddress;
        std::string fileName;
        std::string dispositionName;
        bool ranges = false;
        int64_t size = 0;
        uint8_t result = rrNothing;
    };

    static constexpr int kMaxAttempts = 5;

    TResolveUrl(std::string referrer, std::string webAddress);
    ~TResolveUrl();
    TResolveUrl(const TResolveUrl&) = delete;
    TResolveUrl& operator=(const TResolveUrl&) = delete;

    void Start();
    bool Finished() const;
    const std::string& Referrer() const { return m_referrer; }
    const std::string& WebAddress() const { return m_webAddress; }
    // Valid once Finished() holds.
    const Outcome& Result() const;

private:
    struct State;
    std::string m_referrer;
    std::string m_webAddress;
    std::shared_ptr<State> m_state;
    std::unique_ptr<TThreadEvent> m_thread;
};

} // namespace updater
