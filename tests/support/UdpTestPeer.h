#pragma once

// A scripted far side for the peer channel tests: a plain UDP socket on 127.0.0.1 that sends what the
// test says and reads what the channel sent, serving the event loop while it waits.

#include "FixtureLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace peertest {

inline std::uint32_t Loopback()
{
    return htonl(INADDR_LOOPBACK);
}

class UdpTestPeer {
public:
    UdpTestPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = Loopback();
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
    }
    ~UdpTestPeer() { ::close(m_fd); }
    UdpTestPeer(const UdpTestPeer&) = delete;
    UdpTestPeer& operator=(const UdpTestPeer&) = delete;

    int port() const { return m_port; }

    void SendTo(int port, const std::string& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = Loopback();
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // The next datagram, or "<none>" when none came within timeoutMs.
    std::string Receive(int timeoutMs = 5000) const
    {
        std::string datagram = "<none>";
        vortest::WaitFor(
            [&] {
                char buffer[8192];
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (n < 0)
                    return false;
                datagram.assign(buffer, static_cast<std::size_t>(n));
                return true;
            },
            timeoutMs);
        return datagram;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A kind-2 virtual packet: sender's short id, receiver's short id, type, value, data.
inline std::string Packet(int from, int to, int type, int value, const std::string& data = {})
{
    std::string packet{static_cast<char>(from), static_cast<char>(to), static_cast<char>(type),
                       static_cast<char>(value)};
    return packet + data;
}

// A binary datagram of a peer link: type, zero, the uid it names (little-endian), payload.
inline std::string LinkDatagram(int type, std::uint32_t uid, const std::string& payload)
{
    std::string bytes(6, '\0');
    bytes[0] = static_cast<char>(type);
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(2 + i)] = static_cast<char>((uid >> (8 * i)) & 0xFF);
    return bytes + payload;
}

} // namespace peertest
