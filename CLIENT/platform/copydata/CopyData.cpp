#include "CopyData.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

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

bool ReadExactly(QLocalSocket& socket, char* out, qint64 count, int timeoutMs)
{
    qint64 done = 0;
    while (done < count) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            return false;
        const qint64 n = socket.read(out + done, count - done);
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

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
    QLocalSocket socket;
    socket.connectToServer(CopyDataServerName(windowTitle));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(Header(code, static_cast<quint32>(data.size())) + data);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    char answer[8];
    if (!ReadExactly(socket, answer, sizeof answer, timeoutMs))
        return false;
    if (result)
        *result = static_cast<LRESULT>(qFromLittleEndian<qint64>(answer));
    socket.disconnectFromServer();
    return true;
}

CCopyDataReceiver::CCopyDataReceiver(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CCopyDataReceiver::OnNewConnection);
}

CCopyDataReceiver::~CCopyDataReceiver() { Close(); }

bool CCopyDataReceiver::Listen(const QString& windowTitle)
{
    Close();
    const QString name = CopyDataServerName(windowTitle);
    if (CopyDataWindowExists(windowTitle)) {
        // Taken when something answers on the socket, stale (a process that is gone) when nothing does.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(1000))
            return false;
        QLocalServer::removeServer(name);
    }
    return m_server->listen(name);
}

void CCopyDataReceiver::Close() { m_server->close(); }

void CCopyDataReceiver::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CCopyDataReceiver::OnReadyRead(QLocalSocket* socket)
{
    while (socket->bytesAvailable() >= kHeaderSize) {
        const QByteArray header = socket->peek(kHeaderSize);
        const DWORD code = qFromLittleEndian<quint32>(header.constData());
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (size > kMaxCopyDataSize) {
            qWarning("copydata: refused a record of %u bytes", size);
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < kHeaderSize + static_cast<qint64>(size))
            return;
        socket->skip(kHeaderSize);
        const QByteArray data = socket->read(size);
        const LRESULT result = m_handler ? m_handler(code, data) : 0;
        char answer[8];
        qToLittleEndian<qint64>(result, answer);
        socket->write(answer, sizeof answer);
        socket->flush();
    }
}
