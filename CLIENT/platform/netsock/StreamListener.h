#pragma once

#include <QObject>

#include <string>

class CStreamSocket;
class QSocketNotifier;

// A local stream socket that listens at a path in the file system, in the event loop of the thread that made
// it. Each connection comes as a CStreamSocket the listener owns until the receiver reparents or deletes it;
// one from a process of another user is closed at once and logged.
class CStreamListener final : public QObject {
    Q_OBJECT
public:
    explicit CStreamListener(QObject* parent = nullptr);
    ~CStreamListener() override;
    CStreamListener(const CStreamListener&) = delete;
    CStreamListener& operator=(const CStreamListener&) = delete;

    // Binds and listens at path, the socket file open to its owner only; false when the path is taken or
    // cannot be bound.
    bool ListenLocal(const std::string& path);
    // Stops listening and removes the socket file; connections taken already go on.
    void Close();
    bool IsListening() const { return m_fd >= 0; }

signals:
    void accepted(CStreamSocket* socket);

private:
    void OnAcceptable();

    int m_fd = -1;
    std::string m_path;
    QSocketNotifier* m_notifier = nullptr;
};
