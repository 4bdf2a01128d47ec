#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A plain blocking-style IPv4 TCP client with time limits: every wait is bounded and can be cut short by
// a stop flag that the owner raises. The socket closes with the object.
class PictureServerSocket {
public:
    // What Receive reports besides a byte count.
    static constexpr int kClosed = 0;
    static constexpr int kError = -1;
    static constexpr int kTimedOut = -2;
    static constexpr int kStopped = -3;

    explicit PictureServerSocket(const std::atomic<bool>* stop = nullptr) : m_stop(stop) {}
    ~PictureServerSocket();
    PictureServerSocket(const PictureServerSocket&) = delete;
    PictureServerSocket& operator=(const PictureServerSocket&) = delete;

    // A dotted IPv4 address or a host name (its first IPv4 address); false when it does not resolve or
    // the connection is not made within timeoutMs.
    bool Connect(const char* host, std::uint16_t port, int timeoutMs);
    // Every byte, each wait for room at most timeoutMs; false on error, time-out or stop.
    bool SendAll(const char* data, std::size_t count, int timeoutMs);
    // Up to count bytes, waiting at most timeoutMs for the first: the count, or kClosed, kError,
    // kTimedOut, kStopped.
    int Receive(char* out, std::size_t count, int timeoutMs);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    // Waits for the socket to become ready for events; 1 ready, 0 timed out, -1 error, -3 stopped.
    int Wait(short events, int timeoutMs) const;

    int m_fd = -1;
    const std::atomic<bool>* m_stop;
};
