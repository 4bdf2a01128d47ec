#pragma once

#include "WinTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class CStreamListener;
class CStreamSocket;

// Records handed to a window of another process that is found by its title (what WM_COPYDATA does on
// Windows): the window listens on a local socket named from its title, the sender connects, writes one
// record and waits until the window has handled it. A record on the wire: data code (u32 LE), data length
// (u32 LE), the data; the answer: the handler's result (i64 LE). Records above kMaxCopyDataSize are refused.

inline constexpr quint32 kMaxCopyDataSize = 1u << 20;

// The local socket name of the window titled title (the same for every process of this user); its file is in
// the temporary folder.
QString CopyDataServerName(const QString& windowTitle);

// True when a window with this title listens: a look at the socket file, nothing is sent.
bool CopyDataWindowExists(const QString& windowTitle);

// Sends one record and waits up to timeoutMs for the answer (any thread; blocking). False when no such
// window listens or it did not answer; *result gets the handler's result.
bool SendCopyData(const QString& windowTitle, DWORD code, const QByteArray& data, LRESULT* result = nullptr,
                  int timeoutMs = 5000);

// The receiving side, on a thread with an event loop (the window's).
class CCopyDataReceiver final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<LRESULT(DWORD code, const QByteArray& data)>;

    explicit CCopyDataReceiver(Handler handler, QObject* parent = nullptr);
    ~CCopyDataReceiver() override;

    // Listens under the title; a stale socket of a process that is gone is replaced, a live one is not
    // (false: another window already bears the title).
    bool Listen(const QString& windowTitle);
    void Close();

private:
    void OnNewConnection(CStreamSocket* socket);
    void OnReadyRead(CStreamSocket* socket);

    Handler m_handler;
    CStreamListener* m_server;
};
