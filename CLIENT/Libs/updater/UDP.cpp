/*
 * Runs one IPv4 datagram socket whose listener thread polls it and calls the read handler, which
 * must fetch the datagram itself through ReceiveFrom. Opening binds the socket, prepares the peer
 * filter and proxy relay, and starts the listener last; closing also copes with a half-finished
 * open. The filter and the relay pointer each have their own lock. Sends and receives work on a
 * shared copy of the relay pointer, so the relay object outlives a proxy shutdown on another
 * thread.
 */
#include "UDP.h"

#include "DWORDBloomFilter.h"
#include "Socks5Relay.h"
#include "UpdaterLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace updater {
namespace {

constexpr int kMaxBindFailures = 20;
constexpr int kSendAttempts = 10;
constexpr int kProxyWaitMs = 5000;

} // namespace

std::string SocketErrorText(int err, const char* api)
{
    return "Windows socket error: " + std::string(std::strerror(err)) + " (" + std::to_string(err) + "), on API '"
        + api + "'";
}

TUDP::TUDP() = default;

TUDP::~TUDP()
{
    Close();
}

void TUDP::SetActive(bool active)
{
    SwitchActive(active, m_active, [this] { Open(); }, [this] { Close(); });
}

void TUDP::ApplyBufferSize(int option, int size, const char* api)
{
    // While closed, the size is only stored by the setter; Open applies the stored values to the
    // new socket.
    if (m_socket < 0)
        return;
    if (::setsockopt(m_socket, SOL_SOCKET, option, &size, sizeof size) != 0)
        throw EUDPError(SocketErrorText(errno, api));
}

void TUDP::SetSendBufSize(int size)
{
    m_sendBufSize = size;
    ApplyBufferSize(SO_SNDBUF, size, "SetSendBufSize");
}

void TUDP::SetRecvBufSize(int size)
{
    m_recvBufSize = size;
    ApplyBufferSize(SO_RCVBUF, size, "SetRecvBufSize");
}

void TUDP::Open()
{
    if (m_defaultPort == 0)
        throw EUDPError("监听的端口号为0!");
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        throw EUDPError(SocketErrorText(errno, "WSASocket"));
    // Without SO_REUSEADDR the port is ours alone, which is what exclusive address use asks for.
    const int broadcast = m_enableBroadcast ? 1 : 0;
    const bool optionsSet = ::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) == 0;
    if (optionsSet) {
        ApplyBufferSize(SO_SNDBUF, m_sendBufSize, "SetSendBufSize");
        ApplyBufferSize(SO_RCVBUF, m_recvBufSize, "SetRecvBufSize");
        BindWithRetries();
        // Only a socket bound to a specific address gets a filter. Without one, IsKnownPeer
        // answers true for every address.
        if (m_defaultIP != 0) {
            std::lock_guard guard(m_filterLock);
            m_filter = std::make_unique<TDWORDBloomFilter>(kPeerFilterCapacity);
        }
        if (m_proxyEnabled)
            ConnectProxy();
    }
    // The listener polls without a timeout, so Close needs this descriptor to wake it.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw EUDPError("监听线程 WSAEventSelect error,code:" + std::to_string(errno));
    // An earlier Close left this true, and the new listener would exit at once if it were not
    // cleared before the thread starts.
    m_stop = false;
    m_active = true;
    m_listener = std::thread([this] { ListenLoop(); });
}

void TUDP::BindWithRetries()
{
    int failures = 0;
    for (;;) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = m_defaultIP;
        local.sin_port = htons(m_defaultPort);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
            return;
        const int err = errno;
        // Only a conflict over the address or port is worth another try; other errors would fail
        // the same way on the next port.
        const bool taken = err == EADDRINUSE || err == EADDRNOTAVAIL;
        if (!taken || !m_autoIncPort)
            throw EUDPError(SocketErrorText(err, "bind"));
        // After the last try the socket goes on unbound; the system picks a port at the first send.
        if (++failures >= kMaxBindFailures || m_defaultPort == 0xFFFF)
            return;
        // The port in use stays in m_defaultPort, where the owner can read it. Starting from 5000
        // with every port taken, 5000 to 5019 are tried, and the twentieth failure ends the loop.
        ++m_defaultPort;
    }
}

// Must not run on the listener thread, for example from the read handler, because a thread cannot
// join itself.
void TUDP::Close()
{
    m_active = false;
    CloseProxy();
    {
        std::lock_guard guard(m_filterLock);
        m_filter.reset();
    }
    // Set before the wake-up write, so that the listener finds it true whichever descriptor ended
    // its poll.
    m_stop = true;
    if (m_listener.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_listener.join();
    }
    // Both descriptors are closed only after the join, since the listener polls them until it
    // returns.
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

void TUDP::ListenLoop()
{
    while (!m_stop) {
        pollfd fds[2] = { { m_socket, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || m_stop || (fds[1].revents & POLLIN))
            return;
        // POLLERR goes on to the read as well, because reading takes the pending error off the
        // socket; left there, it would end every following poll at once.
        if (!(fds[0].revents & (POLLIN | POLLERR)))
            continue;
        // An exception that left the thread function would end the whole process, so a failing
        // handler costs only its own datagram.
        try {
            if (m_onRead) {
                m_onRead(*this);
            } else {
                // One byte is enough, since a datagram read drops whatever does not fit. If
                // nothing were read, poll would return again immediately.
                uint8_t scratch[1];
                ::recv(m_socket, scratch, sizeof scratch, MSG_DONTWAIT);
            }
        } catch (const std::exception& e) {
            qCWarning(lcUpdater, "udp receive handler failed: %s", e.what());
        }
    }
}

void TUDP::ReportError(int err, const char* api)
{
    if (m_onError)
        m_onError(*this, SocketErrorText(err, api));
}

uint16_t TUDP::BoundPort() const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (m_socket < 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// Returns false when nothing could be read. True with size 0 means a datagram was taken off the
// socket but holds nothing for the caller, for instance because it was too long or did not come
// from the relay.
bool TUDP::ReceiveFrom(uint8_t* buffer, int capacity, int& size, uint32_t& address, uint16_t& port)
{
    size = 0;
    address = 0;
    port = 0;
    if (m_socket < 0 || !buffer || capacity <= 0)
        return false;
    const int limit = std::min(capacity, m_bufferSize);
    std::shared_ptr<TSocks5Relay> relay;
    {
        std::lock_guard guard(m_relayLock);
        relay = m_proxyEnabled ? m_relay : nullptr;
    }
    std::vector<uint8_t> relayed;
    uint8_t* target = buffer;
    size_t room = static_cast<size_t>(limit);
    if (relay) {
        // The relay puts its header before the payload, so the read needs that much extra room for
        // a payload of the full limit to fit.
        relayed.resize(room + TSocks5Relay::kUdpHeaderSize);
        target = relayed.data();
        room = relayed.size();
    }
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_TRUNC returns the real length even when the datagram was cut: 5000 bytes arriving with
    // room for 4088 give n = 5000, which the length check below catches. MSG_DONTWAIT keeps the
    // listener from blocking when there is nothing to read after all.
    const ssize_t n = ::recvfrom(m_socket, target, room, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
        const int err = errno;
        // Reset and refused are echoes of an earlier send to a closed port, and the other two mean
        // an empty socket, so none of them reaches the error handler.
        if (err != ECONNRESET && err != ECONNREFUSED && err != EAGAIN && err != EWOULDBLOCK)
            ReportError(err, "recvfrom");
        return false;
    }
    if (static_cast<size_t>(n) > room)
        return true;
    address = from.sin_addr.s_addr;
    port = ntohs(from.sin_port);
    if (!relay) {
        size = static_cast<int>(n);
        return true;
    }
    uint32_t relayAddress = 0;
    uint16_t relayPort = 0;
    // Through the proxy only the relay may speak to us; the real sender is in its header.
    if (!relay->GetRelay(relayAddress, relayPort) || address != relayAddress || port != relayPort
        || !TSocks5Relay::Unwrap(target, static_cast<size_t>(n), address, port)) {
        address = 0;
        port = 0;
        return true;
    }
    size = static_cast<int>(n - TSocks5Relay::kUdpHeaderSize);
    std::memcpy(buffer, target + TSocks5Relay::kUdpHeaderSize, static_cast<size_t>(size));
    return true;
}

bool TUDP::SendTo(uint32_t address, uint16_t port, const uint8_t* bytes, int count)
{
    if (address == 0 || address == 0xFFFFFFFFu || port == 0 || count < 0 || m_socket < 0)
        return false;
    std::shared_ptr<TSocks5Relay> relay;
    {
        std::lock_guard guard(m_relayLock);
        relay = m_proxyEnabled ? m_relay : nullptr;
    }
    // The proxy can be on while no relay object exists, as in the moment between SetProxyEnabled
    // setting the flag and ConnectProxy storing the relay.
    if (m_proxyEnabled && !relay)
        return false;
    std::vector<uint8_t> wrapped;
    const uint8_t* payload = bytes;
    size_t length = static_cast<size_t>(count);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    if (relay) {
        uint32_t relayAddress = 0;
        uint16_t relayPort = 0;
        // With the proxy on, nothing leaves directly: no relay, no send.
        if (!relay->GetRelay(relayAddress, relayPort))
            return false;
        wrapped.resize(length + TSocks5Relay::kUdpHeaderSize);
        length = TSocks5Relay::Wrap(address, port, bytes, length, wrapped.data(), wrapped.size());
        payload = wrapped.data();
        to.sin_addr.s_addr = relayAddress;
        to.sin_port = htons(relayPort);
    }
    // Only a full send buffer or an interrupted call is retried. The thread sleeps 1 ms after the
    // third, sixth and ninth attempts, so a buffer that stays full costs about 3 ms and then
    // returns false without an error report.
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        if (::sendto(m_socket, payload, length, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                     sizeof to)
            >= 0)
            return true;
        const int err = errno;
        if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR) {
            ReportError(err, "sendto");
            return false;
        }
        if (attempt % 3 == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool TUDP::IsKnownPeer(uint32_t address)
{
    std::lock_guard guard(m_filterLock);
    if (m_defaultIP == 0 || !m_filter)
        return true;
    return m_filter->Contains(address, false);
}

void TUDP::RememberPeer(uint32_t address)
{
    std::lock_guard guard(m_filterLock);
    if (m_filter)
        m_filter->Add(address);
}

void TUDP::RefreshPeerFilter()
{
    std::lock_guard guard(m_filterLock);
    // A Bloom filter gives more false matches as it fills, so it is replaced by an empty one once
    // its count passes 90000. Peers are then unknown until RememberPeer adds them again.
    if (m_filter && static_cast<double>(m_filter->Count()) / kPeerFilterCapacity > 0.9)
        m_filter = std::make_unique<TDWORDBloomFilter>(kPeerFilterCapacity);
}

void TUDP::SetProxyServer(const std::string& address, uint16_t port, const std::string& user,
                          const std::string& password)
{
    // These values are read when ConnectProxy runs, so a relay that is already connected keeps its
    // old settings.
    m_proxyAddress = address;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
}

void TUDP::SetProxyEnabled(bool on)
{
    if (!m_active) {
        m_proxyEnabled = on;
        return;
    }
    if (!on) {
        m_proxyEnabled = false;
        CloseProxy();
        return;
    }
    // Set before connecting, so that sends during the wait are refused instead of going out
    // directly.
    m_proxyEnabled = true;
    ConnectProxy();
}

void TUDP::ConnectProxy()
{
    auto relay = std::make_shared<TSocks5Relay>();
    {
        std::lock_guard guard(m_relayLock);
        // Published before the connection is made, so that ProxyState can follow its progress and
        // CloseProxy can reach it.
        m_relay = relay;
    }
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len);
    const TSocks5Relay::Settings settings{ m_proxyAddress, m_proxyPort, m_proxyUser, m_proxyPassword };
    // Runs without m_relayLock, because the wait can last seconds and each send and receive takes
    // that lock.
    relay->Connect(settings, local.sin_addr.s_addr, ntohs(local.sin_port), kProxyWaitMs);
}

void TUDP::CloseProxy()
{
    std::shared_ptr<TSocks5Relay> relay;
    {
        std::lock_guard guard(m_relayLock);
        // The pointer is taken out under the lock but closed outside it, so a slow close does not
        // hold up senders.
        relay.swap(m_relay);
    }
    if (relay)
        relay->Close();
}

int TUDP::ProxyState() const
{
    std::lock_guard guard(m_relayLock);
    // Without a relay object the state reads as waiting, also when no proxy is in use.
    return m_relay ? m_relay->State() : kProxyWaiting;
}

} // namespace updater
