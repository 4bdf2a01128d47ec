#pragma once
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace looptest {

inline sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A socket bound on loopback to the port, or to one that the OS picks for 0; -1 when the port is
// taken. The port bound is given back through bound.
inline int bindLoopback(int type, uint16_t port, uint16_t* bound = nullptr)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a = loopbackAddress(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound)
        *bound = ntohs(a.sin_port);
    return fd;
}

// A TCP connection to the loopback port, made blocking; -1 when nothing accepts there.
inline int tcpConnect(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopbackAddress(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket bound by the OS on loopback; its port is what the test uses.
struct Bound {
    int fd = -1;
    uint16_t port = 0;
    explicit Bound(int type) { fd = bindLoopback(type, 0, &port); }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    ~Bound()
    {
        if (fd >= 0)
            close(fd);
    }
};

// A loopback port that the OS just handed out and that is free again.
inline uint16_t freePort(int type)
{
    return Bound(type).port;
}

// Waits for a condition that another thread brings about; false when it never came.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline int udpSocket()
{
    return socket(AF_INET, SOCK_DGRAM, 0);
}

inline void sendTo(int fd, const char* text, int len, uint16_t port)
{
    sockaddr_in a = loopbackAddress(port);
    sendto(fd, text, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

} // namespace looptest
