#include "PeerUdpSocket.h"

#include "PeerTrace.h"
#include "PeerUdpManager.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBindAttempts = 1000;

int BindDatagramSocket(int port, std::uint32_t bindAddress)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = bindAddress;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

CPeerUdpSocket::CPeerUdpSocket() = default;

CPeerUdpSocket::~CPeerUdpSocket()
{
    Close();
}

int CPeerUdpSocket::Create(CPeerUdpManager* manager, int* port, std::uint32_t bindAddress)
{
    if (!port || *port < 0 || *port > 0xFFFF)
        return 0;
    const int attempts = *port == 0 ? 1 : kBindAttempts;
    int fd = -1;
    for (int i = 0; i < attempts && fd < 0 && *port + i <= 0xFFFF; ++i)
        fd = BindDatagramSocket(*port + i, bindAddress);
    if (fd < 0) {
        PeerTrace(PEER_TRACE_FAILURE, "no UDP port free from %d on", *port);
        return 0;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    *port = ntohs(bound.sin_port);

    m_manager = manager;
    m_localPort = *port;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { OnReceive(); });
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_fd = fd;
    m_ready = true;
    return 1;
}

int CPeerUdpSocket::SendTo(const char* bytes, int length, const sockaddr_in& to)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (!m_ready || !bytes || length <= 0)
        return -1;
    const ssize_t sent = ::sendto(m_fd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

void CPeerUdpSocket::Close()
{
    m_notifier.reset();
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_ready = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CPeerUdpSocket::OnReceive()
{
    // One spare byte: every datagram handed on is followed by a zero.
    char buffer[kReceiveSize + 1];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received = ::recvfrom(m_fd, buffer, kReceiveSize, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0)
        return;
    buffer[received] = '\0';
    if (received == 0) {
        PeerTrace(PEER_TRACE_FAILURE, "empty datagram dropped");
        return;
    }
    // The manager may close this socket while it handles the datagram: nothing of it is used after.
    if (m_manager)
        m_manager->OnDatagram(buffer, static_cast<int>(received), from);
}
