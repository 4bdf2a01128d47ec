#pragma once

#include <QObject>

#include <cstdint>
#include <string>

class QSocketNotifier;

// A non-blocking stream socket (TCP over IPv4, or a local socket) in the event loop of the thread that made it.
// What arrives is read into a buffer before readyRead(); what the kernel does not take at once waits in order
// and goes out as the socket drains. After the peer closes, disconnected() follows the last readyRead() and what
// was read stays readable. The owner may abort it and deleteLater() it from inside any of its signals.
class CStreamSocket final : public QObject {
    Q_OBJECT
public:
    explicit CStreamSocket(QObject* parent = nullptr);
    ~CStreamSocket() override;
    CStreamSocket(const CStreamSocket&) = delete;
    CStreamSocket& operator=(const CStreamSocket&) = delete;

    // Starts a connect to a dotted address or a host name (its first IPv4 address); connected() or
    // errorOccurred() follows from the event loop, never from inside the call.
    void ConnectToHost(const char* host, std::uint16_t port);
    void ConnectToLocal(const std::string& path);
    // Takes a connected descriptor, such as an accepted one.
    void Adopt(int fd);

    bool IsOpen() const { return m_fd >= 0; }
    std::int64_t BytesAvailable() const { return static_cast<std::int64_t>(m_in.size() - m_inHead); }
    std::int64_t Read(char* out, std::int64_t max);
    std::int64_t Peek(char* out, std::int64_t max) const;
    // Queues the bytes behind those still waiting; false when the socket is not open.
    bool Write(const char* bytes, std::int64_t count);
    std::int64_t BytesToWrite() const { return static_cast<std::int64_t>(m_out.size() - m_outHead); }

    // Socket options, for an open socket.
    void SetBufferSizes(int bytes);
    void SetKeepAlive(bool on);

    // Closes at once and drops what waits to be written; no signal follows.
    void Abort();
    // Ends the connection in order and deletes the socket: what waits still goes out, the peer reads the end
    // behind it, and the descriptor closes once the peer has ended too, or after lingerMs. What arrives
    // meanwhile is thrown away and no signal follows. (Closing at once with unread bytes would reset the
    // connection, and a reset can make the peer lose what it had not read yet.)
    void CloseInOrder(int lingerMs);

signals:
    void connected();
    void readyRead();
    // A connect that failed, or a connection lost on an error (disconnected() follows then); errno's value.
    void errorOccurred(int error);
    void disconnected();

private:
    void StartConnect(int fd, const void* address, unsigned length);
    void FailLater(int error);
    void Watch(int fd);
    void CloseDescriptor();
    void OnReadable();
    void OnWritable();
    void FinishConnect();
    // Sends what waits until the kernel takes no more; errno's value of a send that failed, else 0.
    int SendWaiting();
    void Flush();
    void Lose(int error);
    // While ending in order: stops writing once nothing waits, and reads what comes until the peer's end.
    void EndWritingIfDrained();
    void DrainUntilEnd();
    void Finish();

    int m_fd = -1;
    bool m_connecting = false;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    std::string m_in;
    std::size_t m_inHead = 0;
    std::string m_out;
    std::size_t m_outHead = 0;
    bool m_ending = false;
};
