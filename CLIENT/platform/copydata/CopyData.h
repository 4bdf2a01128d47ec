#pragma once

#include "WinTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class CStreamListener;
class CStreamSocket;

// Records handed to a window of another process of the same user that is found by its title (what
// WM_COPYDATA does on Windows): the window listens on a local socket in the user's private runtime folder
// (GetRuntimeFolder), named from its title and the data folder, so that only programs of the same user and
// the same data folder meet. Both sides make sure the other runs as the same user. The sender connects,
// writes one record and waits until the window has handled it. A record on the wire: data code (u32 LE),
// data length (u32 LE), the data; the answer: the handler's result (i64 LE). Records above kMaxCopyDataSize
// are refused.

inline constexpr quint32 kMaxCopyDataSize = 1u << 20;

// The path of the socket of the window titled title for this process's data folder; empty when the user has
// no private runtime folder.
std::string CopyDataSocketPath(const QString& windowTitle);

// True when a window with this title listens: a look at the socket file, nothing is sent. A file of another
// user is no window.
bool CopyDataWindowExists(const QString& windowTitle);

// Sends one record and waits up to timeoutMs for the answer (any thread; blocking). False when no such
// window listens, it is not this user's or it did not answer; *result gets the handler's result.
bool SendCopyData(const QString& windowTitle, DWORD code, const QByteArray& data, LRESULT* result = nullptr,
                  int timeoutMs = 5000);

// The receiving side, on a thread with an event loop (the window's). Connections of other users are refused.
class CCopyDataReceiver final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(DWORD code, const QByteArray& data)>;

    explicit CCopyDataReceiver(Handler handler, QObject* parent = nullptr);
    ~CCopyDataReceiver() override;

    // Listens under the title; a stale socket of the user's that nothing listens at is replaced, a live one
    // is not (false: another window already bears the title), nor is a file of another user (false, logged).
    bool Listen(const QString& windowTitle);
    void Close();

private:
    void OnNewConnection(CStreamSocket* socket);
    void OnReadyRead(CStreamSocket* socket);

    Handler m_handler;
    CStreamListener* m_server;
};
