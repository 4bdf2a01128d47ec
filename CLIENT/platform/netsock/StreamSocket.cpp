/*
 * Runs a non-blocking stream socket on a read and a write notifier. A connect begins in
 * StartConnect and is settled by FinishConnect when a notifier fires; after that OnReadable fills
 * m_in and Flush empties m_out. The write notifier is on only while a connect is pending or bytes
 * wait. m_connecting and m_ending decide what a notifier's event means, and CloseDescriptor ends
 * the use of a watched descriptor. A receiver may delete the socket, so code that goes on after a
 * signal tests a QPointer first.
 */
#include "StreamSocket.h"

#include "HostLookup.h"
#include "LocalAddress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = 65536;
// One pass of the loop reads at most this much, so a fast peer cannot hold the thread.
constexpr std::size_t kReadPerPass = 1 << 20;

// Drops count bytes from the front by moving head, and shifts the rest down only once more than
// half of the buffer is used up, so small reads do not each move the whole buffer. With 100 bytes,
// taking 40 puts head at 40; taking 20 more makes it 60, over 50, and the last 40 bytes move to
// the front.
void Consume(std::string& buffer, std::size_t& head, std::size_t count)
{
    head += count;
    if (head == buffer.size()) {
        buffer.clear();
        head = 0;
    } else if (head > buffer.size() / 2) {
        buffer.erase(0, head);
        head = 0;
    }
}

// A peer that goes away must not end the program at its next write, from whatever code writes: broken pipes
// are ignored from the first socket on, for good.
void IgnoreBrokenPipes()
{
    // A static initialiser runs once per process, even when several threads make their first
    // socket together.
    static const bool ignored = [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    (void)ignored;
}

} // namespace

CStreamSocket::CStreamSocket(QObject* parent) : QObject(parent)
{
    IgnoreBrokenPipes();
}

CStreamSocket::~CStreamSocket()
{
    CloseDescriptor();
}

// Drops any earlier connection first. A dotted address skips the resolver, which would block the
// calling thread.
void CStreamSocket::ConnectToHost(const char* host, std::uint16_t port)
{
    Abort();
    std::uint32_t address = 0;
    if (!ParseIpv4(host, address)) {
        const std::vector<std::uint32_t> found = ResolveIpv4(host);
        if (found.empty()) {
            FailLater(EHOSTUNREACH);
            return;
        }
        address = found.front();
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailLater(errno);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    StartConnect(fd, &to, sizeof to);
}

void CStreamSocket::ConnectToLocal(const std::string& path)
{
    Abort();
    sockaddr_un to{};
    if (!LocalSocketAddress(path, to)) {
        // An empty path is reported with this value too.
        FailLater(ENAMETOOLONG);
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailLater(errno);
        return;
    }
    StartConnect(fd, &to, sizeof to);
}

void CStreamSocket::StartConnect(int fd, const void* address, unsigned length)
{
    if (::connect(fd, static_cast<const sockaddr*>(address), length) != 0 && errno != EINPROGRESS) {
        // Saved before close(), which may change errno.
        const int error = errno;
        ::close(fd);
        FailLater(error);
        return;
    }
    // Done or under way: either way the outcome is read when the socket turns writable.
    m_connecting = true;
    Watch(fd);
    m_writeNotifier->setEnabled(true);
}

// Queues errorOccurred, so that it comes after the caller's call has returned. m_connecting marks
// the failure as pending: when Abort has cleared it, or a new descriptor is open, the queued call
// emits nothing.
void CStreamSocket::FailLater(int error)
{
    m_connecting = true;
    QPointer<CStreamSocket> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, error] {
            if (!self || !self->m_connecting || self->m_fd >= 0)
                return;
            self->m_connecting = false;
            emit self->errorOccurred(error);
        },
        Qt::QueuedConnection);
}

void CStreamSocket::Adopt(int fd)
{
    Abort();
    Watch(fd);
}

void CStreamSocket::Watch(int fd)
{
    m_fd = fd;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A connected socket is writable most of the time, so a notifier left on would fire on each
    // pass of the loop with nothing to send.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &CStreamSocket::OnReadable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &CStreamSocket::OnWritable);
}

// Closes the descriptor and drops unsent bytes, but leaves m_in alone so that what was read stays
// readable after the peer's end. Does nothing harmful when already closed, as the destructor and
// Abort need.
void CStreamSocket::CloseDescriptor()
{
    // A notifier may be inside its own signal: it goes with the next pass of the loop.
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (!*notifier)
            continue;
        (*notifier)->setEnabled(false);
        (*notifier)->disconnect(this);
        (*notifier)->deleteLater();
        *notifier = nullptr;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_connecting = false;
    m_out.clear();
    m_outHead = 0;
}

void CStreamSocket::Abort()
{
    CloseDescriptor();
    m_in.clear();
    m_inHead = 0;
}

void CStreamSocket::CloseInOrder(int lingerMs)
{
    // A second call changes nothing; the first linger time holds.
    if (m_ending)
        return;
    m_ending = true;
    m_in.clear();
    m_inHead = 0;
    // A connect still under way has sent nothing the peer could lose.
    if (m_fd < 0 || m_connecting) {
        Finish();
        return;
    }
    // A socket still lingering when the program ends goes with the application object.
    QCoreApplication* application = QCoreApplication::instance();
    // A QObject's parent must live in the same thread, hence the comparison.
    if (!parent() && application && application->thread() == thread())
        setParent(application);
    // The limit for a peer that never ends. The timer is bound to this object and does not fire
    // once it is deleted.
    QTimer::singleShot(lingerMs, this, [this] { Finish(); });
    m_readNotifier->setEnabled(true);
    EndWritingIfDrained();
}

// Shuts the writing side only when the queue is empty, since nothing can be sent afterwards. Until
// then the write notifier leads to Flush, which comes back here.
void CStreamSocket::EndWritingIfDrained()
{
    if (m_outHead < m_out.size()) {
        m_writeNotifier->setEnabled(true);
        return;
    }
    m_writeNotifier->setEnabled(false);
    ::shutdown(m_fd, SHUT_WR);
}

void CStreamSocket::DrainUntilEnd()
{
    char discard[4096];
    for (;;) {
        const ssize_t got = ::recv(m_fd, discard, sizeof discard, 0);
        if (got > 0)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The peer's end (0) and a real error both finish the socket; no signal tells them apart.
        Finish();
        return;
    }
}

void CStreamSocket::Finish()
{
    CloseDescriptor();
    deleteLater();
}

std::int64_t CStreamSocket::Peek(char* out, std::int64_t max) const
{
    // A negative max counts as 0, and a large one is cut to what is there: with 10 bytes left, a
    // max of 1000 gives 10.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max<std::int64_t>(max, 0)), m_in.size() - m_inHead);
    std::memcpy(out, m_in.data() + m_inHead, count);
    return static_cast<std::int64_t>(count);
}

std::int64_t CStreamSocket::Read(char* out, std::int64_t max)
{
    const std::int64_t count = Peek(out, max);
    Consume(m_in, m_inHead, static_cast<std::size_t>(count));
    return count;
}

bool CStreamSocket::Write(const char* bytes, std::int64_t count)
{
    if (m_fd < 0 || m_ending)
        return false;
    if (count <= 0)
        return true;
    // Even when the kernel has room the bytes join the queue first, which keeps them behind those
    // still waiting.
    m_out.append(bytes, static_cast<std::size_t>(count));
    if (m_connecting)
        return true;
    // An error is left to the write notifier, so that no signal comes from inside the call.
    SendWaiting();
    m_writeNotifier->setEnabled(m_outHead < m_out.size());
    return true;
}

void CStreamSocket::SetBufferSizes(int bytes)
{
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void CStreamSocket::SetKeepAlive(bool on)
{
    const int value = on ? 1 : 0;
    ::setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
}

// Both notifiers lead here while connecting, because a failed connect can show as readable as well
// as writable.
void CStreamSocket::FinishConnect()
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Not connected yet and no error: the connect is still under way.
        if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            return;
    }
    m_connecting = false;
    if (error != 0) {
        CloseDescriptor();
        emit errorOccurred(error);
        return;
    }
    // Turned on before the signal for bytes written while connecting. Nothing may follow the
    // signal, as its receiver may delete the socket.
    m_writeNotifier->setEnabled(m_outHead < m_out.size());
    emit connected();
}

void CStreamSocket::OnReadable()
{
    if (m_connecting) {
        FinishConnect();
        return;
    }
    if (m_ending) {
        DrainUntilEnd();
        return;
    }
    std::size_t taken = 0;
    bool ended = false;
    int error = 0;
    // With full chunks this ends after 16 of them (16 * 65536 = 1048576); bytes left in the kernel
    // make the notifier fire again.
    while (taken < kReadPerPass) {
        const std::size_t old = m_in.size();
        // Room for a whole chunk is added so that recv() writes in place, then cut back to what
        // came; a result of -1 counts as 0.
        m_in.resize(old + kReadChunk);
        const ssize_t got = ::recv(m_fd, m_in.data() + old, kReadChunk, 0);
        m_in.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) {
            taken += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0)
            ended = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            error = errno;
        break;
    }
    QPointer<CStreamSocket> self(this);
    if (taken > 0)
        emit readyRead();
    // After an abort or a deletion by the receiver, the end or error found above is not reported.
    if (!self || m_fd < 0)
        return;
    if (error != 0) {
        Lose(error);
        return;
    }
    if (ended) {
        CloseDescriptor();
        emit disconnected();
    }
}

void CStreamSocket::OnWritable()
{
    if (m_connecting) {
        FinishConnect();
        return;
    }
    Flush();
}

int CStreamSocket::SendWaiting()
{
    while (m_outHead < m_out.size()) {
        const ssize_t sent = ::send(m_fd, m_out.data() + m_outHead, m_out.size() - m_outHead, MSG_NOSIGNAL);
        if (sent > 0) {
            Consume(m_out, m_outHead, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        // A result of 0 for a non-empty send becomes EPIPE, because returning 0 would read as
        // success.
        return sent < 0 ? errno : EPIPE;
    }
    return 0;
}

void CStreamSocket::Flush()
{
    if (const int error = SendWaiting()) {
        // An orderly close promises no signals, so a failed send ends it silently.
        if (m_ending)
            Finish();
        else
            Lose(error);
        return;
    }
    if (m_ending)
        EndWritingIfDrained();
    else
        m_writeNotifier->setEnabled(m_outHead < m_out.size());
}

void CStreamSocket::Lose(int error)
{
    CloseDescriptor();
    QPointer<CStreamSocket> self(this);
    emit errorOccurred(error);
    if (self)
        emit disconnected();
}
