/*
 * Passes records between processes over a local socket whose name is derived from the window title
 * and the data folder. The sender connects, writes a header and data in one go and blocks for an
 * eight-byte answer; the receiver collects bytes until a record is complete, runs the handler and
 * writes its result back. Both sides compute the socket path with the same function, so a change
 * to its ingredients breaks contact with programs that still use the former ones.
 */
#include "CopyData.h"

#include "AppFolder.h"
#include "LocalConnection.h"
#include "RuntimeFolder.h"
#include "StreamListener.h"
#include "StreamSocket.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QtEndian>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCopyData, "vorlan.platform.copydata")

namespace {

constexpr int kHeaderSize = 8;
// How long a listener that bears a title has to answer a look before its file counts as stale.
constexpr int kProbeTimeoutMs = 1000;

QByteArray Header(DWORD code, quint32 size)
{
    // Code 3 with 5 bytes of data gives 03 00 00 00 05 00 00 00, and a record of 13 bytes in all.
    QByteArray header(kHeaderSize, '\0');
    qToLittleEndian<quint32>(code, header.data());
    qToLittleEndian<quint32>(size, header.data() + 4);
    return header;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The runtime folder and the data folder the socket names are made of. Both are looked up again only when
// the environment they come from changed, as every trace line asks whether the viewer listens.
struct SocketPlaces {
    std::string runtimeFolder;
    std::string dataFolder;
};

SocketPlaces CurrentPlaces(bool fresh)
{
    static std::mutex lock;
    static bool looked = false;
    static std::string inputs;
    static SocketPlaces places;
    // The line breaks keep the values apart, so text moving from one variable to the next still
    // counts as a change.
    const std::string now = Env("XDG_RUNTIME_DIR") + '\n' + Env("TMPDIR") + '\n' + Env("VORLAN_HOME");
    const std::lock_guard<std::mutex> guard(lock);
    if (fresh || !looked || now != inputs) {
        looked = true;
        inputs = now;
        places.runtimeFolder = GetRuntimeFolder();
        std::error_code ec;
        // Resolves links, so two spellings of one folder lead to the same socket name. If that
        // fails, the folder is used as given.
        const std::filesystem::path data = std::filesystem::weakly_canonical(GetAppFolder(), ec);
        places.dataFolder = ec ? GetAppFolder() : data.string();
    }
    return places;
}

std::string SocketPath(const QString& windowTitle, bool fresh)
{
    const SocketPlaces places = CurrentPlaces(fresh);
    if (places.runtimeFolder.empty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArrayView(places.dataFolder.data(), static_cast<qsizetype>(places.dataFolder.size())));
    // A zero byte ends the folder, so folder "a" with title "bc" cannot hash like "ab" with "c".
    // The length is passed because the literal would otherwise read as empty.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(windowTitle.toUtf8());
    // The hash is 32 hex digits, so the file name has 36 characters however long the title is;
    // local socket paths have a small fixed limit.
    return places.runtimeFolder + "wnd-" + hash.result().toHex().toStdString();
}

} // namespace

std::string CopyDataSocketPath(const QString& windowTitle)
{
    return SocketPath(windowTitle, false);
}

bool CopyDataWindowExists(const QString& windowTitle)
{
    const std::string path = SocketPath(windowTitle, false);
    return !path.empty() && CheckSocketFile(path) == SocketFile::Own;
}

bool SendCopyData(const QString& windowTitle, DWORD code, const QByteArray& data, LRESULT* result, int timeoutMs)
{
    // The size check comes first, which also makes the later cast to 32 bits lossless.
    if (static_cast<quint64>(data.size()) > kMaxCopyDataSize || !CopyDataWindowExists(windowTitle))
        return false;
    // Each step gets the whole time, as each wait of a local socket did.
    CLocalConnection connection;
    if (connection.Connect(SocketPath(windowTitle, false), QDeadlineTimer(timeoutMs))
        != CLocalConnection::Result::Connected)
        return false;
    const QByteArray record = Header(code, static_cast<quint32>(data.size())) + data;
    if (!connection.WriteAll(record.constData(), static_cast<std::size_t>(record.size()), QDeadlineTimer(timeoutMs)))
        return false;
    char answer[8];
    if (!connection.ReadExactly(answer, sizeof answer, QDeadlineTimer(timeoutMs)))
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
    // Without this, listening again under the same title would find its own socket alive and
    // report it as taken. It also means that a failed Listen leaves the receiver closed.
    Close();
    const std::string path = SocketPath(windowTitle, true);
    if (path.empty()) {
        qCWarning(lcCopyData) << "no private runtime folder: the window" << windowTitle << "takes no records";
        return false;
    }
    switch (CheckSocketFile(path)) {
    case SocketFile::Foreign:
        return false;
    case SocketFile::Own: {
        // Taken when a listener of this user answers, stale when nothing listens; a listener of another user
        // leaves the file as it is.
        CLocalConnection probe;
        // NoListener is the one result that allows removal; a timeout counts as taken, so a busy
        // window keeps its socket.
        if (probe.Connect(path, QDeadlineTimer(kProbeTimeoutMs)) != CLocalConnection::Result::NoListener)
            return false;
        ::unlink(path.c_str());
        break;
    }
    case SocketFile::Missing:
        break;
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
    // With this as context, Qt drops the connection when the receiver is destroyed, so the lambda
    // cannot run on a dead object.
    connect(socket, &CStreamSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
}

void CCopyDataReceiver::OnReadyRead(CStreamSocket* socket)
{
    // One signal may bring several records, so the loop goes on until less than a full one is
    // left.
    while (socket->BytesAvailable() >= kHeaderSize) {
        char header[kHeaderSize];
        // Peek leaves the header in the buffer. With a size of 100 and 60 bytes present, the
        // function returns until 108 are there and then reads the same header again.
        socket->Peek(header, kHeaderSize);
        const DWORD code = qFromLittleEndian<quint32>(header);
        const quint32 size = qFromLittleEndian<quint32>(header + 4);
        // Checked before the buffer is allocated, as the size comes from the other process.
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
        // The sender stays blocked while the handler runs. Without a handler the record is still
        // answered, with 0.
        const LRESULT result = m_handler ? m_handler(code, data) : 0;
        char answer[8];
        qToLittleEndian<qint64>(result, answer);
        socket->Write(answer, sizeof answer);
    }
}
