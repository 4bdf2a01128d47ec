/*
 * Opens a SOCKS5 UDP relay through a proxy and packs and unpacks the header that relayed datagrams
 * carry. Connect runs Negotiate on a worker thread; that resolves the proxy, connects over TCP and
 * lets Handshake log in and ask for the relay. The TCP connection stays open in m_control, because
 * a SOCKS5 relay ends with the connection that requested it. m_lock guards that socket and the
 * relay address and port; m_state is 0 when idle, 1 when the relay is ready and 2 after a failure.
 */
#include "Socks5Relay.h"

#include "UiPump.h"

#include <QByteArray>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace updater {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Stops at 0 because poll takes a negative timeout as waiting without end. With 0 it still
    // checks once, so data that is already there is not missed.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd p{ fd, events, 0 };
    for (;;) {
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        // An error or hang-up counts as ready, so that the caller's next socket call reports what
        // happened.
        if (n > 0)
            return (p.revents & (events | POLLERR | POLLHUP)) != 0;
        // A signal only interrupts the wait. The loop resumes with the time that is left, not with
        // the full timeout.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool SendAll(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
        // SIGPIPE could end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads no more than count bytes, so whatever follows stays in the socket for the next step. On
// failure out may be partly filled.
bool ReceiveExactly(int fd, uint8_t* out, size_t count, Clock::time_point deadline)
{
    size_t got = 0;
    while (got < count) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, out + got, count - got, 0);
        // Zero means the proxy closed its side, so the missing bytes cannot come any more.
        if (n == 0)
            return false;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    return true;
}

// Gives the address in network order. Dotted text is converted directly, without a name lookup.
bool ResolveIPv4(const std::string& host, uint32_t& address)
{
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1) {
        address = a.s_addr;
        return true;
    }
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return true;
}

// The socket is non-blocking so that the deadline, not the system's own connect timeout, limits
// the wait. The caller owns the returned descriptor; on failure it is already closed and the
// result is -1.
int ConnectTcp(uint32_t address, uint16_t port, Clock::time_point deadline)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return fd;
    int err = 0;
    socklen_t len = sizeof err;
    // Becoming writable only says that the connection attempt has ended. SO_ERROR tells whether it
    // succeeded.
    if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline)
        || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Trimmed(const std::string& text)
{
    const QByteArray t = QByteArray::fromStdString(text).trimmed();
    return t.toStdString();
}

} // namespace

TSocks5Relay::~TSocks5Relay()
{
    Close();
}

void TSocks5Relay::Close()
{
    std::lock_guard guard(m_lock);
    if (m_control >= 0)
        ::close(m_control);
    m_control = -1;
    m_relayAddress = 0;
    m_relayPort = 0;
    // A failure state of 2 is kept, so Connect can clean up and still return it.
    if (m_state == 1)
        m_state = 0;
}

int TSocks5Relay::Connect(const Settings& settings, uint32_t udpAddress, uint16_t udpPort, int timeoutMs)
{
    Close();
    m_state = 0;
    std::atomic<bool> done{false};
    // The negotiation keeps to the same deadline, so the thread ends by itself within timeoutMs.
    std::thread worker([&] {
        m_state = Negotiate(settings, udpAddress, udpPort, timeoutMs) ? 1 : 2;
        done = true;
    });
    // On the UI thread, events are pumped while the worker runs; other threads simply block in
    // join. The worker uses this call's locals by reference, so join must come before they go out
    // of scope.
    if (OnUiThread()) {
        while (!done) {
            PumpUiEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    worker.join();
    if (m_state != 1)
        Close();
    return m_state;
}

bool TSocks5Relay::Negotiate(const Settings& settings, uint32_t udpAddress, uint16_t udpPort, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t proxyAddress = 0;
    if (!ResolveIPv4(settings.address, proxyAddress) || settings.port == 0)
        return false;
    const int fd = ConnectTcp(proxyAddress, settings.port, deadline);
    if (fd < 0)
        return false;
    {
        std::lock_guard guard(m_lock);
        // Stored before the handshake so that, if it fails, the Close in Connect finds the socket
        // and closes it.
        m_control = fd;
    }
    uint32_t relayAddress = 0;
    uint16_t relayPort = 0;
    if (!Handshake(fd, settings, udpAddress, udpPort, RemainingMs(deadline), relayAddress, relayPort))
        return false;
    // Address and port are set under one lock, so GetRelay cannot see one without the other.
    std::lock_guard guard(m_lock);
    m_relayAddress = relayAddress;
    m_relayPort = relayPort;
    return true;
}

bool TSocks5Relay::Handshake(int fd, const Settings& settings, uint32_t udpAddress, uint16_t udpPort, int timeoutMs,
                             uint32_t& relayAddress, uint16_t& relayPort)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string user = Trimmed(settings.user);
    uint8_t reply[2] = {};
    if (!user.empty()) {
        // Each length is sent as a single byte, so neither text may exceed 255 bytes.
        if (user.size() > 255 || settings.password.size() > 255)
            return false;
        if (!SendAll(fd, { 5, 2, 0, 2 }, deadline) || !ReceiveExactly(fd, reply, 2, deadline) || reply[0] != 5
            || reply[1] != 2)
            return false;
        // For user "ab" and password "xyz" the message is 1, 2, a, b, 3, x, y, z. The user name is
        // sent trimmed, the password unchanged.
        std::vector<uint8_t> auth{ 1, static_cast<uint8_t>(user.size()) };
        auth.insert(auth.end(), user.begin(), user.end());
        auth.push_back(static_cast<uint8_t>(settings.password.size()));
        auth.insert(auth.end(), settings.password.begin(), settings.password.end());
        if (!SendAll(fd, auth, deadline) || !ReceiveExactly(fd, reply, 2, deadline) || reply[1] != 0)
            return false;
    } else if (!SendAll(fd, { 5, 1, 0 }, deadline) || !ReceiveExactly(fd, reply, 2, deadline) || reply[0] != 5
               || reply[1] != 0) {
        return false;
    }

    // Version 5, command 3 (UDP associate), a reserved zero and address type 1 (IPv4). The address
    // is copied as it is, being in network order already, while the port is written high byte
    // first.
    std::vector<uint8_t> associate{ 5, 3, 0, 1 };
    associate.resize(10);
    std::memcpy(&associate[4], &udpAddress, 4);
    associate[8] = static_cast<uint8_t>(udpPort >> 8);
    associate[9] = static_cast<uint8_t>(udpPort);
    uint8_t answer[10] = {};
    // The first four bytes are read alone because the address type in the fourth decides how long
    // the rest is. For IPv4 six more follow: four of address and two of port, so 0x04 0x38 means
    // port 1080.
    if (!SendAll(fd, associate, deadline) || !ReceiveExactly(fd, answer, 4, deadline) || answer[0] != 5
        || answer[1] != 0 || answer[3] != 1 || !ReceiveExactly(fd, answer + 4, 6, deadline))
        return false;
    std::memcpy(&relayAddress, answer + 4, 4);
    relayPort = static_cast<uint16_t>((answer[8] << 8) | answer[9]);
    return relayAddress != 0 && relayPort != 0;
}

// Both outputs are written even when the result is false; after Close they are 0.
bool TSocks5Relay::GetRelay(uint32_t& address, uint16_t& port)
{
    std::lock_guard guard(m_lock);
    address = m_relayAddress;
    port = m_relayPort;
    return m_state == 1 && m_relayAddress != 0;
}

// Puts the IPv4 relay header, with the final destination, in front of the data and returns the
// total size, or 0 when out is too small. An empty payload still gives a header.
size_t TSocks5Relay::Wrap(uint32_t address, uint16_t port, const uint8_t* data, size_t count, uint8_t* out,
                          size_t capacity)
{
    if (capacity < kUdpHeaderSize + count)
        return 0;
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    std::memcpy(out + 4, &address, 4);
    out[8] = static_cast<uint8_t>(port >> 8);
    out[9] = static_cast<uint8_t>(port);
    if (count > 0)
        std::memcpy(out + kUdpHeaderSize, data, count);
    return kUdpHeaderSize + count;
}

bool TSocks5Relay::Unwrap(const uint8_t* bytes, size_t size, uint32_t& address, uint16_t& port)
{
    // The third byte is the fragment number, so only unfragmented IPv4 datagrams pass. The payload
    // then starts at kUdpHeaderSize; on false the outputs are untouched.
    if (size < kUdpHeaderSize || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 1)
        return false;
    std::memcpy(&address, bytes + 4, 4);
    port = static_cast<uint16_t>((bytes[8] << 8) | bytes[9]);
    return true;
}

} // namespace updater
