#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace updater {

class TThreadEvent;

// One connection to a web source that fetches byte ranges of a file and hands them over in 1024-byte
// blocks. The ranges come from the download (a range handler), the data goes to it (a data handler);
// both are called on the connection's thread and never after the object is gone. The object must not
// be destroyed while its owner holds a lock that the handlers take.
class TP2SDownFile {
public:
    using DataHandler = std::function<void(int serial, const uint8_t* data, int64_t length, int64_t offset)>;
    // The next range [start, end) from the current offset; false when nothing is left to fetch.
    using RangeHandler = std::function<bool(int64_t current, int64_t& start, int64_t& end)>;

    static constexpr int kBlockSize = 1024;

    TP2SDownFile(std::string referrer, int serial, int protocol, std::string address, DataHandler data,
                 RangeHandler range);
    ~TP2SDownFile();
    TP2SDownFile(const TP2SDownFile&) = delete;
    TP2SDownFile& operator=(const TP2SDownFile&) = delete;

    // Stores the size and starts the transfer.
    void SetFileSize(int64_t size);
    int Serial() const;
    // The transfer loop has ended (nothing more to fetch) or was told to.
    bool Stopped() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<TThreadEvent> m_thread;
};

} // namespace updater
