#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <mutex>

class CPeerUdpManager;
class QSocketNotifier;

// The channel's one datagram socket. Receiving runs on the user-interface thread (a socket notifier
// hands each datagram to the manager); sends may come from any thread and are serialised.
class CPeerUdpSocket {
public:
    // Datagrams longer than this are cut.
    static constexpr int kReceiveSize = 4096;

    CPeerUdpSocket();
    ~CPeerUdpSocket();
    CPeerUdpSocket(const CPeerUdpSocket&) = delete;
    CPeerUdpSocket& operator=(const CPeerUdpSocket&) = delete;

    // Binds the first free port of up to 1000 from *port (port 0: one the system picks) on bindAddress
    // (network byte order) and writes the bound port back; 1, or 0 when none could be bound.
    int Create(CPeerUdpManager* manager, int* port, std::uint32_t bindAddress);
    // Bytes sent, or -1 when the socket is not ready or the send failed.
    int SendTo(const char* bytes, int length, const sockaddr_in& to);
    // Stops receiving and closes the socket; sends fail from then on. User-interface thread.
    void Close();
    int LocalPort() const { return m_localPort; }

private:
    void OnReceive();

    CPeerUdpManager* m_manager = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    mutable std::mutex m_sendLock;
    int m_fd = -1;
    bool m_ready = false;
    int m_localPort = 0;
};
