/*
 * Opens a non-blocking Unix stream socket to a file of the current user and moves exact byte
 * counts over it within a deadline. Connect checks the file's owner first and the listening
 * process's user afterwards, and only then reports success. WriteAll and ReadExactly try the
 * transfer first and fall back on Wait when the socket is not ready. Refusals are remembered in a
 * process-wide set, guarded by its own mutex because connections may live on different threads.
 */
#include "LocalConnection.h"

#include "LocalAddress.h"

#include <QLoggingCategory>

#include <cerrno>
#include <mutex>
#include <set>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLocalConnection, "vorlan.platform.copydata")

namespace {

std::mutex g_lock;
std::set<std::string> g_reported;

// A refusal is logged once per file and reason: senders may try the same file for every record.
void ReportRefused(const std::string& path, const std::string& why)
{
    {
        const std::lock_guard<std::mutex> guard(g_lock);
        // insert reports false for a path and reason already in the set. The newline keeps the two
        // parts of the key apart.
        if (!g_reported.insert(path + '\n' + why).second)
            return;
    }
    qCWarning(lcLocalConnection, "local socket %s refused, nothing is written to it: %s", path.c_str(), why.c_str());
}

} // namespace

SocketFile CheckSocketFile(const std::string& path)
{
    struct stat status {};
    // lstat judges a symbolic link itself instead of its target, so a link is Foreign even when it
    // points to a socket of this user.
    if (::lstat(path.c_str(), &status) != 0)
        return SocketFile::Missing;
    if (!S_ISSOCK(status.st_mode)) {
        ReportRefused(path, "no socket");
        return SocketFile::Foreign;
    }
    if (status.st_uid != ::geteuid()) {
        ReportRefused(path, "it belongs to uid " + std::to_string(status.st_uid));
        return SocketFile::Foreign;
    }
    return SocketFile::Own;
}

CLocalConnection::CLocalConnection(int cancelFd) : m_cancelFd(cancelFd)
{
}

CLocalConnection::~CLocalConnection()
{
    Close();
}

void CLocalConnection::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CLocalConnection::Result CLocalConnection::Connect(const std::string& path, const QDeadlineTimer& deadline)
{
    // Drops an earlier connection, so the same object can be connected again and again without
    // leaking a descriptor.
    Close();
    sockaddr_un address{};
    if (!LocalSocketAddress(path, address) || CheckSocketFile(path) != SocketFile::Own)
        return Result::Failed;
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return Result::Failed;
    int error = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EAGAIN) {
        socklen_t length = sizeof error;
        if (!Wait(POLLOUT, deadline) || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            Close();
            return Result::Failed;
        }
    }
    // Holds the result of an immediate connect or, after a wait, the one SO_ERROR delivered, so
    // both ways are judged here.
    if (error != 0) {
        Close();
        if (error != ECONNREFUSED)
            return Result::Failed;
        ReportRefused(path, "nothing listens at it");
        return Result::NoListener;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // The file's owner says nothing about which process listens on it, so the kernel is asked for
    // the peer's uid before a byte is written.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ReportRefused(path, "its listener runs as uid " + std::to_string(peer.uid));
        Close();
        return Result::OtherUser;
    }
    return Result::Connected;
}

bool CLocalConnection::WriteAll(const char* bytes, std::size_t count, const QDeadlineTimer& deadline)
{
    while (m_fd >= 0 && count > 0) {
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error; without it SIGPIPE could end the
        // process. send may take only part of the bytes, so the loop advances by what it took.
        const ssize_t sent = ::send(m_fd, bytes, count, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            count -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (!Wait(POLLOUT, deadline))
            return false;
    }
    return count == 0;
}

bool CLocalConnection::ReadExactly(char* out, std::size_t count, const QDeadlineTimer& deadline)
{
    while (m_fd >= 0 && count > 0) {
        const ssize_t got = ::recv(m_fd, out, count, 0);
        if (got > 0) {
            out += got;
            count -= static_cast<std::size_t>(got);
            continue;
        }
        // Zero bytes mean that the peer closed the stream before count was reached, which is a
        // failure even if part of the data arrived.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        if (!Wait(POLLIN, deadline))
            return false;
    }
    return count == 0;
}

bool CLocalConnection::Wait(short events, const QDeadlineTimer& deadline)
{
    pollfd entries[2] = {{m_fd, events, 0}, {m_cancelFd, POLLIN, 0}};
    const nfds_t count = m_cancelFd >= 0 ? 2 : 1;
    int ready;
    do {
        // The remaining time is read anew after each interruption, so signals do not stretch the
        // deadline. A deadline that never expires gives -1, which poll takes as no timeout.
        ready = ::poll(entries, count, static_cast<int>(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    // Cancelling wins even when the socket is ready at the same moment.
    return ready > 0 && (entries[0].revents & events) && !(count == 2 && entries[1].revents);
}
