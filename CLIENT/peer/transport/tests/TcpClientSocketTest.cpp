/*
 * Exercises the TCP client functions against a real listening socket on the loopback address:
 * connecting, sending, receiving through callbacks, closing, and the states left behind by
 * failures. The tests that connect prepare a socket with TcpClientInit, then give TcpClientConnect
 * the port of a Listener. Where data or closes matter they first attach a Reports, which gathers
 * under a mutex what the callbacks deliver. Received data comes in beside the test's own thread,
 * so a test waits on the condition variable in Reports before it relies on what came.
 */
#include "TcpClientSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A listening socket on 127.0.0.1 that accepts one connection.
class Listener {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ::listen(m_fd, 1);
        // The bind asked for port 0, so the system picked a free port; it is read back here for
        // the tests to connect to.
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
    }
    ~Listener()
    {
        // Stays -1 in tests that never accept, and then there is only the listening socket to
        // close.
        if (accepted >= 0)
            ::close(accepted);
        ::close(m_fd);
    }
    // Blocks until a connection is there. The listen queue completes a connect by itself, so a
    // test can connect first and accept afterwards on the same thread.
    void Accept() { accepted = ::accept(m_fd, nullptr, nullptr); }
    // Closes the listening socket, so that connects to its port are refused.
    void Shut()
    {
        ::close(m_fd);
        // A new, unbound socket takes the place of the closed one, so the destructor still has a
        // descriptor of its own to close. The old number stays in port.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    }

    int port = 0;
    int accepted = -1;

private:
    int m_fd = -1;
};

// Collects what the callbacks report.
struct Reports {
    // Guards data and closes, which the callbacks write while the test's thread waits.
    std::mutex lock;
    std::condition_variable changed;
    std::string data;
    int closes = 0;

    // The callbacks keep a pointer to this object, so it must stay in place for as long as they
    // can run.
    void Attach(TcpClientSocket& socket)
    {
        TcpClientSetDataCallback(&socket, [this](const char* bytes, int length) {
            std::lock_guard<std::mutex> guard(lock);
            data.append(bytes, static_cast<std::size_t>(length));
            changed.notify_all();
        });
        TcpClientSetCloseCallback(&socket, [this] {
            std::lock_guard<std::mutex> guard(lock);
            ++closes;
            changed.notify_all();
        });
    }
    // Evaluates done with the lock held, so it may read data and closes directly. After 10 seconds
    // it gives up and returns what done says then.
    template <typename Done>
    bool Wait(Done done)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), done);
    }
};

TEST(TcpClientSocket, ExchangesBytesAndReportsThePeersClose)
{
    Listener listener;
    TcpClientSocket socket;
    Reports reports;
    reports.Attach(socket);
    ASSERT_EQ(TcpClientInit(&socket, AF_INET, SOCK_STREAM, 0), 1);
    EXPECT_EQ(socket.state.load(), TCP_CLIENT_CREATED);
    ASSERT_EQ(TcpClientConnect(&socket, "127.0.0.1", listener.port, 0), 1);
    EXPECT_EQ(socket.state.load(), TCP_CLIENT_CONNECTED);
    EXPECT_EQ(socket.host, "127.0.0.1");
    listener.Accept();
    // Connecting with a last argument of 0 left the receive thread unstarted, so the first call
    // starts it and a second one is turned down with 0.
    EXPECT_EQ(TcpClientStartReceiveThread(&socket), 1);
    EXPECT_EQ(TcpClientStartReceiveThread(&socket), 0);

    const std::string big(300000, 'b');
    EXPECT_EQ(TcpClientSendAll(&socket, big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    std::string got;
    char buffer[65536];
    // TCP keeps no message borders, and one recv takes at most 65536 bytes, so 300000 bytes need
    // at least five rounds.
    while (got.size() < big.size()) {
        const ssize_t n = ::recv(listener.accepted, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, big);

    ::send(listener.accepted, "hello", 5, 0);
    // The five bytes may come in several callbacks, so the wait is for the collected text and not
    // for a single call.
    ASSERT_TRUE(reports.Wait([&] { return reports.data == "hello"; }));
    ::shutdown(listener.accepted, SHUT_RDWR);
    ASSERT_TRUE(reports.Wait([&] { return reports.closes == 1; }));
    EXPECT_EQ(socket.state.load(), TCP_CLIENT_CLOSED);
}

TEST(TcpClientSocket, CloseFromAnotherThreadEndsTheReceiveThread)
{
    Listener listener;
    TcpClientSocket socket;
    Reports reports;
    reports.Attach(socket);
    ASSERT_EQ(TcpClientInit(&socket, AF_INET, SOCK_STREAM, 0), 1);
    ASSERT_EQ(TcpClientConnect(&socket, "127.0.0.1", listener.port, 1), 1);
    listener.Accept();
    std::thread closer([&] { TcpClientClose(&socket); });
    closer.join();
    // Nothing waits here: once TcpClientClose has returned, the receive thread must have ended and
    // the close must have been reported, exactly once.
    EXPECT_FALSE(socket.threadRunning.load());
    EXPECT_EQ(reports.closes, 1);
    EXPECT_EQ(TcpClientSend(&socket, "x", 1), -1);
}

struct ConnectCase {
    // Becomes part of the test's name, so it must be unique and made of characters gtest accepts
    // there.
    const char* name;
    std::string host;
    // True where the system itself turns the connect down, so that the error code can be checked
    // as well.
    bool refusedPort;
    int state;
};

class TcpClientConnectFailure : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(TcpClientConnectFailure, EndsInTheExpectedState)
{
    const ConnectCase c = GetParam();
    Listener listener;
    listener.Shut();
    TcpClientSocket socket;
    ASSERT_EQ(TcpClientInit(&socket, AF_INET, SOCK_STREAM, 0), 1);
    EXPECT_EQ(TcpClientConnect(&socket, c.host.c_str(), listener.port, 1), 0);
    // A refused connection and an unusable host name end in different states: the first in
    // TCP_CLIENT_CONNECT_FAILED, an empty name or one of 256 characters in TCP_CLIENT_ERROR.
    EXPECT_EQ(socket.state.load(), c.state);
    EXPECT_FALSE(socket.threadStarted.load());
    if (c.refusedPort) {
        EXPECT_EQ(socket.errorCode.load(), ECONNREFUSED);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TcpClientConnectFailure,
    ::testing::Values(ConnectCase{ "Refused", "127.0.0.1", true, TCP_CLIENT_CONNECT_FAILED },
                      ConnectCase{ "Empty", "", false, TCP_CLIENT_ERROR },
                      ConnectCase{ "TooLong", std::string(256, 'h'), false, TCP_CLIENT_ERROR }),
    [](const ::testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

TEST(TcpClientSocket, WithoutSocketNothingWorks)
{
    TcpClientSocket socket;
    // TcpClientInit was not called, so there is no descriptor. Connecting also moves the state to
    // TCP_CLIENT_ERROR, while the calls after it just return their failure values.
    EXPECT_EQ(TcpClientConnect(&socket, "127.0.0.1", 1, 1), 0);
    EXPECT_EQ(socket.state.load(), TCP_CLIENT_ERROR);
    EXPECT_EQ(TcpClientSend(&socket, "x", 1), -1);
    const int on = 1;
    EXPECT_EQ(TcpClientSetOption(&socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on), 0);
    EXPECT_EQ(TcpClientStartReceiveThread(&socket), 0);
}

} // namespace
