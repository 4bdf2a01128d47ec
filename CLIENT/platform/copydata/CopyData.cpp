#include "CopyData.h"

#include "LocalAddress.h"
#include "StreamListener.h"
#include "StreamSocket.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kHeaderSize = 8;

QByteArray Header(DWORD code, quint32 size)
{
    QByteArray header(kHeaderSize, '\0');
    qToLittleEndian<quint32>(code, header.data());
    qToLittleEndian<quint32>(size, header.data() + 4);
    return header;
}

std::string SocketPath(const QString& windowTitle)
{
    return QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + CopyDataServerName(windowTitle)).toStdString();
}

// A blocking local connection of the sending side, which may run on any thread; every wait ends at one deadline.
class BlockingLocalSocket {
public:
    BlockingLocalSocket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~BlockingLocalSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BlockingLocalSocket(const BlockingLocalSocket&) = delete;
    BlockingLocalSocket& operator=(const BlockingLocalSocket&) = delete;

    bool Connect(const std::string& path, const QDeadlineTimer& deadline)
    {
        sockaddr_un address{};
        if (m_fd < 0 || !LocalSocketAddress(path, address))
            return false;
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno != EINPROGRESS && errno != EAGAIN)
            return false;
        if (!Wait(POLLOUT, deadline))
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }

    bool WriteAll(const char* bytes, std::size_t count, const QDeadlineTimer& deadline)
    {
        while (count > 0) {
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
        return true;
    }

    bool ReadExactly(char* out, std::size_t count, const QDeadlineTimer& deadline)
    {
        while (count > 0) {
            const ssize_t got = ::recv(m_fd, out, count, 0);
            if (got > 0) {
                out += got;
                count -= static_cast<std::size_t>(got);
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                return false;
            if (!Wait(POLLIN, deadline))
                return false;
        }
        return true;
    }

private:
    bool Wait(short events, const QDeadlineTimer& deadline)
    {
        pollfd entry{m_fd, events, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0 && (entry.revents & events);
    }

    int m_fd;
};

} // namespace

QString CopyDataServerName(const QString& windowTitle)
{
    const QByteArray digest = QCryptographicHash::hash(windowTitle.toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("vorlan-wnd-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

bool CopyDataWindowExists(const QString& windowTitle)
{
    return QFileInfo::exists(QDir::tempPath() + QLatin1Char('/') + CopyDataServerName(windowTitle));
}

bool SendCopyData(const QString& windowTitle, DWORD code, const QByteArray& data, LRESULT* result, int timeoutMs)
{
    if (static_cast<quint64>(data.size()) > kMaxCopyDataSize || !CopyDataWindowExists(windowTitle))
        return false;
    // Each step gets the whole time, as each wait of a local socket did.
    BlockingLocalSocket socket;
    if (!socket.Connect(SocketPath(windowTitle), QDeadlineTimer(timeoutMs)))
        return false;
    const QByteArray record = Header(code, static_cast<quint32>(data.size())) + data;
    if (!socket.WriteAll(record.constData(), static_cast<std::size_t>(record.size()), QDeadlineTimer(timeoutMs)))
        return false;
    char answer[8];
    if (!socket.ReadExactly(answer, sizeof answer, QDeadlineTimer(timeoutMs)))
        return false;
    if (result)
        *result = static_cast<LRESULT>(qFromLittleEndian<qint64>(answer));
    return true;
}

CCopyDataReceiver::CCopyDataReceiver(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new CStreamListener(this))
{
    connect(m_server, &CStreamListener::accepted, this, &CCopyDataReceiver::OnNewConnection);
}

CCopyDataReceiver::~CCopyDataReceiver() { Close(); }

bool CCopyDataReceiver::Listen(const QString& windowTitle)
{
    Close();
    const std::string path = SocketPath(windowTitle);
    if (CopyDataWindowExists(windowTitle)) {
        // Taken when something answers on the socket, stale (a process that is gone) when nothing does.
        BlockingLocalSocket probe;
        if (probe.Connect(path, QDeadlineTimer(1000)))
            return false;
        ::unlink(path.c_str());
    }
    return m_server->ListenLocal(path);
}

void CCopyDataReceiver::Close()
{
    m_server->Close();
}

void CCopyDataReceiver::OnNewConnection(CStreamSocket* socket)
{
    connect(socket, &CStreamSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &CStreamSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
}

void CCopyDataReceiver::OnReadyRead(CStreamSocket* socket)
{
    while (socket->BytesAvailable() >= kHeaderSize) {
        char header[kHeaderSize];
        socket->Peek(header, kHeaderSize);
        const DWORD code = qFromLittleEndian<quint32>(header);
        const quint32 size = qFromLittleEndian<quint32>(header + 4);
        if (size > kMaxCopyDataSize) {
            qWarning("copydata: refused a record of %u bytes", size);
            socket->Abort();
            socket->deleteLater();
            return;
        }
        if (socket->BytesAvailable() < kHeaderSize + static_cast<qint64>(size))
            return;
        socket->Read(header, kHeaderSize);
        QByteArray data(static_cast<qsizetype>(size), '\0');
        socket->Read(data.data(), size);
        const LRESULT result = m_handler ? m_handler(code, data) : 0;
        char answer[8];
        qToLittleEndian<qint64>(result, answer);
        socket->Write(answer, sizeof answer);
    }
}
