#pragma once

#include <QDeadlineTimer>

#include <cstddef>
#include <string>

// What a local socket file in the runtime folder is to this user: missing, a socket of the user's own, or
// anything else (another user's file, no socket), which is refused and logged, never written to.
enum class SocketFile { Missing, Own, Foreign };
SocketFile CheckSocketFile(const std::string& path);

// A blocking local connection of a sender, which may run on any thread; every wait ends at its deadline, or
// when the descriptor given as cancel becomes readable.
class CLocalConnection {
public:
    enum class Result { Connected, NoListener, OtherUser, Failed };

    explicit CLocalConnection(int cancelFd = -1);
    ~CLocalConnection();
    CLocalConnection(const CLocalConnection&) = delete;
    CLocalConnection& operator=(const CLocalConnection&) = delete;

    // Connects to the own socket file at path and makes sure the listener runs as this user; nothing is
    // sent to a listener of another user. A file without a listener (stale) is logged.
    Result Connect(const std::string& path, const QDeadlineTimer& deadline);
    bool WriteAll(const char* bytes, std::size_t count, const QDeadlineTimer& deadline);
    bool ReadExactly(char* out, std::size_t count, const QDeadlineTimer& deadline);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    bool Wait(short events, const QDeadlineTimer& deadline);

    int m_fd = -1;
    int m_cancelFd;
};
