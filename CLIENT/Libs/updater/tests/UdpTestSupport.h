#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace updatertest {

inline uint32_t Loopback()
{
    return htonl(INADDR_LOOPBACK);
}

// A port on 127.0.0.1 that the system just gave out and that is free again.
inline uint16_t FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A plain UDP socket on 127.0.0.1 that plays a peer by hand.
class RawPeer {
public:
    RawPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        timeval tv{ 2, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    uint16_t Port() const { return m_port; }

    void SendTo(uint16_t port, const uint8_t* bytes, size_t count)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = Loopback();
        to.sin_port = htons(port);
        ::sendto(m_fd, bytes, count, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // One datagram (waits up to 2 s); returns its size, -1 on time-out.
    int Receive(uint8_t* buffer, size_t capacity, uint16_t* fromPort = nullptr)
    {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = ::recvfrom(m_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return static_cast<int>(n);
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Polls a condition that another thread makes true (no fixed sleeps in assertions).
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace updatertest
