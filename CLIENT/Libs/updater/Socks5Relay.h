#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace updater {

// The control connection and UDP relay of a SOCKS version 5 proxy (no authentication, or user
// name and password). Addresses are IPv4 in network byte order; ports are host order.
class TSocks5Relay {
public:
    static constexpr size_t kUdpHeaderSize = 10;

    struct Settings {
        std::string address;
        uint16_t port = 0;
        std::string user;
        std::string password;
    };

    TSocks5Relay() = default;
    ~TSocks5Relay();
    TSocks5Relay(const TSocks5Relay&) = delete;
    TSocks5Relay& operator=(const TSocks5Relay&) = delete;

    // Negotiates on a thread of its own and waits for it up to timeoutMs (keeping the user-interface
    // thread's events flowing). Returns the state: 1 ready, 2 failed.
    int Connect(const Settings& settings, uint32_t udpAddress, uint16_t udpPort, int timeoutMs);
    void Close();

    int State() const { return m_state; }
    // The relay's address and port while the association stands.
    bool GetRelay(uint32_t& address, uint16_t& port);

    // The standard UDP request header (reserved 0 0, fragment 0, ATYP 1, address, port) and the data.
    // Returns the bytes written, 0 when out cannot hold them.
    static size_t Wrap(uint32_t address, uint16_t port, const uint8_t* data, size_t count, uint8_t* out,
                       size_t capacity);
    // Reads the sender from a relayed datagram; false unless it begins with 0, 0, 0, 1.
    static bool Unwrap(const uint8_t* bytes, size_t size, uint32_t& address, uint16_t& port);

    // The exchange on a connected control socket (non-blocking): the method (with user name and
    // password when a user is set), then UDP ASSOCIATE for udpAddress and udpPort. True with the relay's
    // address and port when the proxy's every reply is the expected one within timeoutMs.
    static bool Handshake(int fd, const Settings& settings, uint32_t udpAddress, uint16_t udpPort, int timeoutMs,
                          uint32_t& relayAddress, uint16_t& relayPort);

private:
    bool Negotiate(const Settings& settings, uint32_t udpAddress, uint16_t udpPort, int timeoutMs);

    std::mutex m_lock;
    int m_control = -1;
    std::atomic<int> m_state{0};
    uint32_t m_relayAddress = 0;
    uint16_t m_relayPort = 0;
};

} // namespace updater
