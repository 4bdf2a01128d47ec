/*
 * Listens on a local socket path and turns accepted descriptors into CStreamSocket objects.
 * ListenLocal sets up the descriptor and a read notifier, whose signal runs OnAcceptable; that
 * accepts until nothing waits and checks each peer's user before it emits accepted. Close undoes
 * the setup, and also runs first in ListenLocal and in the destructor.
 */
#include "StreamListener.h"

#include "LocalAddress.h"
#include "StreamSocket.h"

#include <QPointer>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 50;

// The user the process at the other end of a local connection ran as when it connected.
bool PeerIsThisUser(int fd, uid_t& peer)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    peer = credentials.uid;
    return peer == ::geteuid();
}

} // namespace

CStreamListener::CStreamListener(QObject* parent) : QObject(parent)
{
}

CStreamListener::~CStreamListener()
{
    Close();
}

bool CStreamListener::ListenLocal(const std::string& path)
{
    Close();
    sockaddr_un address{};
    if (!LocalSocketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connections are taken only once the file is closed to others: listen() comes after the chmod.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // The file stays: when bind fails, the path may belong to another listener.
        return false;
    }
    if (::chmod(path.c_str(), S_IRWXU) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // The members are set only after each step has succeeded, so a failure leaves the listener
    // closed.
    m_fd = fd;
    m_path = path;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CStreamListener::OnAcceptable);
    return true;
}

void CStreamListener::Close()
{
    // Close may run from a receiver of accepted, inside the notifier's own signal, so the notifier
    // is silenced now and deleted later.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->disconnect(this);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
    m_path.clear();
}

void CStreamListener::OnAcceptable()
{
    // A receiver of accepted may delete or close the listener, so both are tested again before the
    // next accept.
    QPointer<CStreamListener> self(this);
    while (self && m_fd >= 0) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        uid_t peer = static_cast<uid_t>(-1);
        if (!PeerIsThisUser(fd, peer)) {
            qWarning("local connection to %s from uid %d refused", m_path.c_str(), static_cast<int>(peer));
            ::close(fd);
            continue;
        }
        auto* socket = new CStreamSocket(this);
        socket->Adopt(fd);
        emit accepted(socket);
    }
}
