#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace updater {

struct TCurlLibrary;

// One libcurl easy handle as the web sources use it: http, https and ftp only (redirects too), no
// redirect followed by libcurl, a 5 s connect time-out, and a stop flag that ends a transfer at once:
// the progress callback aborts on it and Abort shuts the open sockets, so even a blocked read returns.
class TCurlSession {
public:
    // Receives the body; returns false to end the transfer.
    using BodyHandler = std::function<bool(const uint8_t* data, size_t length)>;

    explicit TCurlSession(const std::atomic<bool>& stop);
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    // Fresh settings for one request of address.
    void Prepare(const std::string& address, const std::string& referrer);
    // HEAD for http, SIZE and "REST 0" for ftp.
    void SetHeadOnly();
    // http: "Range: bytes=from-"; ftp: "REST from" before RETR (nothing for 0).
    void SetStartOffset(int64_t from, bool ftp);
    void SetBodyHandler(BodyHandler handler) { m_body = std::move(handler); }

    // The libcurl result code (0 = done).
    int Perform();
    void Abort();

    long ResponseCode() const;
    // The announced length; -1 when unknown.
    int64_t ContentLength() const;
    // The head of the last response (for ftp the lines libcurl makes up from SIZE and REST).
    const std::string& RawHeaders() const { return m_headers; }
    // The value of the first header line of that name (case-insensitive, trimmed); empty when none.
    std::string HeaderValue(const std::string& name) const;
    static std::string ErrorText(int code);

private:
    // libcurl's callbacks, with its own types.
    struct Hooks;

    const std::atomic<bool>& m_stop;
    const TCurlLibrary* m_library;
    void* m_curl = nullptr;
    std::string m_headers;
    BodyHandler m_body;
    std::mutex m_socketsLock;
    std::set<int> m_sockets;
    bool m_aborted = false;
};

} // namespace updater
