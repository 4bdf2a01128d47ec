/*
 * Runs a blocking TCP connection around one TcpClientSocket record: init makes the descriptor,
 * connect resolves the host and connects within a time limit, and a receive thread passes what
 * arrives to the callbacks. The atomic state and descriptor are shared between that thread and the
 * callers, while callbackLock covers the callbacks. Closing only shuts the connection down and
 * joins the thread; the descriptor is closed in the destructor, so its number cannot pass to
 * another socket while a receive is still under way.
 */
#include "TcpClientSocket.h"

#include "m2_sock.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcTcpClient, "vorlan.tcpclient")

namespace {

void ReceiveLoop(TcpClientSocket* record);

// Dotted text of host: as it is when it already is one, else its first IPv4 address.
bool ResolveHost(const char* host, std::string& dotted)
{
    in_addr address{};
    if (!m2_sock_ResolveFirst(host, &address))
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    dotted = text;
    return true;
}

// A connect bounded in time: the socket goes non-blocking for it and back to blocking afterwards.
int ConnectWithin(int fd, const sockaddr_in& to, int timeoutMs)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd wait{ fd, POLLOUT, 0 };
            const int ready = ::poll(&wait, 1, timeoutMs);
            if (ready <= 0) {
                error = ready == 0 ? ETIMEDOUT : errno;
            } else {
                // Being writable only means the attempt is over. SO_ERROR replaces the EINPROGRESS
                // in error with 0 for a connection made, or with the reason it failed, such as
                // ECONNREFUSED.
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
        }
    }
    // Restored after a failure too. The receive loop relies on a blocking recv: a non-blocking one
    // would fail with EAGAIN when idle and be taken for the end of the connection.
    fcntl(fd, F_SETFL, flags);
    return error;
}

void CallClose(TcpClientSocket* record)
{
    std::lock_guard<std::recursive_mutex> lock(record->callbackLock);
    if (record->onClose)
        record->onClose();
}

void ReceiveLoop(TcpClientSocket* record)
{
    qCDebug(lcTcpClient, "ThreadProc() enter.");
    record->threadRunning = true;
    char buffer[TcpClientSocket::kReceiveSize];
    // Started only once connected; a close that comes before the first receive still ends in the
    // close callback, through the failing receive.
    for (;;) {
        const ssize_t n = ::recv(record->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            {
                // Held through the call, so that a setter waits for the handler to return, but not
                // during recv, so that an idle connection does not hold up the setters.
                std::lock_guard<std::recursive_mutex> lock(record->callbackLock);
                if (record->onData)
                    record->onData(buffer, static_cast<int>(n));
            }
            // A close made by the handler, or by another thread meanwhile, ends the loop here,
            // without the close callback.
            if (record->state != TCP_CLIENT_CONNECTED)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        record->state = TCP_CLIENT_CLOSED;
        if (n == 0) {
            qCDebug(lcTcpClient, "1.ThreadProc() end.");
        } else {
            record->errorCode = errno;
            qCDebug(lcTcpClient, "2.ThreadProc() end,error_no=[%d].", record->errorCode.load());
        }
        // Cleared before the callback, so onClose already finds the thread marked as not running.
        record->threadRunning = false;
        CallClose(record);
        return;
    }
    record->threadRunning = false;
}

void JoinReceiver(TcpClientSocket* record)
{
    // A thread cannot join itself, so a close made from a callback leaves the join to a later
    // close or to the destructor.
    if (record->receiver.joinable() && record->receiver.get_id() != std::this_thread::get_id())
        record->receiver.join();
}

} // namespace

TcpClientSocket::~TcpClientSocket()
{
    // Clearing the callbacks first waits for one in progress, and the shutdown that follows then
    // reports nothing to an owner that is going away. The destroying thread must not hold a lock
    // that a callback is waiting for, or neither gets on.
    TcpClientSetDataCallback(this, {});
    TcpClientSetCloseCallback(this, {});
    TcpClientClose(this);
    if (receiver.joinable())
        receiver.detach(); // only when destroyed from its own callback, which owners must not do
    const int open = fd.exchange(-1);
    if (open >= 0)
        ::close(open);
}

int TcpClientInit(TcpClientSocket* record, int family, int type, int protocol)
{
    record->family = family;
    record->type = type;
    record->protocol = protocol;
    record->errorCode = 0;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        record->errorCode = errno;
        record->state = TCP_CLIENT_ERROR;
        return 0;
    }
    record->fd = fd;
    record->state = TCP_CLIENT_CREATED;
    return 1;
}

int TcpClientConnect(TcpClientSocket* record, const char* host, int port, int startThread)
{
    // Failures before the connect attempt give TCP_CLIENT_ERROR and leave errorCode alone; a
    // failed attempt gives TCP_CLIENT_CONNECT_FAILED with the system's error in errorCode.
    const auto fail = [record] {
        record->state = TCP_CLIENT_ERROR;
        return 0;
    };
    if (record->fd < 0 || !host || !*host || std::strlen(host) > TcpClientSocket::kMaxHostLength)
        return fail();
    std::string dotted;
    if (!ResolveHost(host, dotted))
        return fail();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, dotted.c_str(), &to.sin_addr) != 1)
        return fail();
    record->host = dotted;
    record->port = port;
    const int error = ConnectWithin(record->fd, to, TcpClientSocket::kConnectTimeoutMs);
    if (error != 0) {
        record->errorCode = error;
        record->state = TCP_CLIENT_CONNECT_FAILED;
        return 0;
    }
    // Has to be set before the thread is started, which is refused in any other state.
    record->state = TCP_CLIENT_CONNECTED;
    if (startThread)
        TcpClientStartReceiveThread(record);
    return 1;
}

int TcpClientStartReceiveThread(TcpClientSocket* record)
{
    // The state is tested first, so a call made before connecting does not use up the one start
    // that threadStarted allows.
    if (record->state != TCP_CLIENT_CONNECTED || record->threadStarted.exchange(true))
        return 0;
    record->threadRunning = true;
    record->receiver = std::thread(ReceiveLoop, record);
    return 1;
}

int TcpClientSend(TcpClientSocket* record, const char* bytes, int length)
{
    if (record->fd < 0)
        return -1;
    // With MSG_NOSIGNAL, sending on a broken connection fails with EPIPE instead of raising
    // SIGPIPE, which would by default end the process.
    const ssize_t n = ::send(record->fd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n < 0) {
        record->errorCode = errno;
        return -1;
    }
    return static_cast<int>(n);
}

int TcpClientSendAll(TcpClientSocket* record, const char* bytes, int length)
{
    int done = 0;
    // A send may take only part: of 5000 bytes with 3000 taken, the next call starts at bytes +
    // 3000 with 2000 left. A length of 0 sends nothing and returns 0.
    while (done < length) {
        const int n = TcpClientSend(record, bytes + done, length - done);
        if (n < 0 && record->errorCode == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += n;
    }
    return done;
}

int TcpClientSetOption(TcpClientSocket* record, int level, int name, const void* value, int length)
{
    if (record->fd < 0 || setsockopt(record->fd, level, name, value, static_cast<socklen_t>(length)) != 0) {
        record->errorCode = errno;
        return 0;
    }
    return 1;
}

void TcpClientSetCloseCallback(TcpClientSocket* record, TcpClientCloseCallback callback)
{
    std::lock_guard<std::recursive_mutex> lock(record->callbackLock);
    record->onClose = std::move(callback);
}

void TcpClientSetDataCallback(TcpClientSocket* record, TcpClientDataCallback callback)
{
    std::lock_guard<std::recursive_mutex> lock(record->callbackLock);
    record->onData = std::move(callback);
}

int TcpClientClose(TcpClientSocket* record)
{
    // Set before the shutdown, so that a loop busy in a handler finds the new state when the
    // handler returns, and one waiting in recv is woken by the shutdown.
    record->state = TCP_CLIENT_CLOSED;
    if (record->fd >= 0)
        ::shutdown(record->fd, SHUT_RDWR);
    JoinReceiver(record);
    return 1;
}
