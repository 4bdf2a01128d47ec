/*
 * Carries bytes over one non-blocking IPv4 socket and makes the calls look blocking. Connect,
 * SendAll and Receive go through Wait, which polls in short slices and watches the stop flag and a
 * deadline; the next system call comes once poll reports something. A Connect must succeed before
 * bytes can move, since SendAll and Receive fail without a descriptor, and a new Connect first
 * drops the old connection.
 */
#include "PictureServerSocket.h"

#include "m2_sock.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// File-local: the peer transport's socket has a category of the same name.
Q_LOGGING_CATEGORY(lcTcpClient, "vorlan.groups.tcp")

// Waits are cut into slices so that a raised stop flag is seen soon.
constexpr int kSliceMs = 50;

} // namespace

PictureServerSocket::~PictureServerSocket()
{
    Close();
}

void PictureServerSocket::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int PictureServerSocket::Wait(short events, int timeoutMs) const
{
    // A steady clock keeps the limit true when the system time is set. With timeoutMs 120 the
    // polls last up to 50, 50 and 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_stop && m_stop->load())
            return kStopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd entry{m_fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), kSliceMs)));
        // poll also answers above 0 for a hang-up or a socket error, so the caller's next system
        // call tells what happened.
        if (ready > 0)
            return 1;
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}

bool PictureServerSocket::Connect(const char* host, std::uint16_t port, int timeoutMs)
{
    Close();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!host || std::strlen(host) > 256 || !m2_sock_ResolveFirst(host, &address.sin_addr)) {
        qCInfo(lcTcpClient) << "picture server" << host << "does not resolve";
        return false;
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS || Wait(POLLOUT, timeoutMs) != 1) {
        Close();
        return false;
    }
    // A failed connect makes the socket writable too; SO_ERROR tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        Close();
        return false;
    }
    return true;
}

bool PictureServerSocket::SendAll(const char* data, std::size_t count, int timeoutMs)
{
    while (count > 0) {
        if (m_fd < 0 || Wait(POLLOUT, timeoutMs) != 1)
            return false;
        // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t sent = ::send(m_fd, data, count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

// count must be above 0: a result of 0 from recv then means an orderly close, the value of
// kClosed.
int PictureServerSocket::Receive(char* out, std::size_t count, int timeoutMs)
{
    if (m_fd < 0)
        return kError;
    for (;;) {
        const int ready = Wait(POLLIN, timeoutMs);
        if (ready == 0)
            return kTimedOut;
        if (ready < 0)
            return ready == kStopped ? kStopped : kError;
        const ssize_t got = ::recv(m_fd, out, count, 0);
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EAGAIN && errno != EINTR)
            return kError;
    }
}
