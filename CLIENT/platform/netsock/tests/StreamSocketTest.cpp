/*
 * Drives CStreamSocket and CStreamListener over real sockets, on the loopback address and at a
 * path in the temporary folder. In the TCP tests LoopbackListener and the descriptor from its
 * Accept play the far end with blocking calls, on a second thread where they would otherwise wait
 * for the test's own event loop. The test thread runs that loop inside qWaitFor until the counts
 * Record keeps in Events, or a QPointer turning null, show the outcome.
 */
#include "StreamListener.h"
#include "StreamSocket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// An upper limit only: qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 20000;

// A plain blocking TCP listener on 127.0.0.1 at a port of the kernel's choosing: the far end.
class LoopbackListener {
public:
    // The zeroed address asks for port 0, which lets the kernel choose; getsockname then tells
    // which port it was. If a step fails, m_port stays 0.
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fd, 4) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return m_port; }
    // The accepted far end; the caller closes it.
    int Accept() const { return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

struct Events {
    int connected = 0;
    int errors = 0;
    int lastError = 0;
    int disconnected = 0;
    std::string read;
    // What had been read when disconnected() came.
    std::string readAtClose = "(no close)";
};

// The handlers keep references to both arguments, so events must stay alive as long as the socket
// can emit. The read handler empties the buffer on each signal, in pieces of up to 1000 bytes.
void Record(CStreamSocket& socket, Events& events)
{
    QObject::connect(&socket, &CStreamSocket::connected, [&events] { ++events.connected; });
    QObject::connect(&socket, &CStreamSocket::errorOccurred, [&events](int error) {
        ++events.errors;
        events.lastError = error;
    });
    QObject::connect(&socket, &CStreamSocket::readyRead, [&socket, &events] {
        char bytes[1000];
        std::int64_t got;
        while ((got = socket.Read(bytes, sizeof bytes)) > 0)
            events.read.append(bytes, static_cast<std::size_t>(got));
    });
    QObject::connect(&socket, &CStreamSocket::disconnected, [&events] {
        ++events.disconnected;
        events.readAtClose = events.read;
    });
}

// A socket connected to the listener, and its far end.
int ConnectTo(const LoopbackListener& listener, CStreamSocket& socket, Events& events)
{
    Record(socket, events);
    socket.ConnectToHost("127.0.0.1", listener.Port());
    // This blocks without running the event loop, which works because the kernel completes the
    // handshake by itself; the socket learns of it in the wait below.
    const int far = listener.Accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.connected == 1; }, kWaitMs));
    return far;
}

// Adding i / 251 keeps the bytes from simply repeating every 256: byte 0 is 0, while byte 256 is
// (1792 + 1) & 0xFF = 1. A lost or swapped block therefore shows in the comparison.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(StreamSocketTest, AConnectNobodyTakesEndsInAnErrorAndNoConnect)
{
    std::uint16_t closedPort = 0;
    {
        // The listener is gone at the end of this block, which leaves a port number where nobody
        // listens.
        LoopbackListener gone;
        closedPort = gone.Port();
    }
    CStreamSocket socket;
    Events events;
    Record(socket, events);
    socket.ConnectToHost("127.0.0.1", closedPort);
    EXPECT_EQ(events.errors, 0) << "the outcome comes from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.errors == 1; }, kWaitMs));
    EXPECT_EQ(events.lastError, ECONNREFUSED);
    EXPECT_EQ(events.connected, 0);
    EXPECT_EQ(events.disconnected, 0);
    EXPECT_FALSE(socket.IsOpen());
}

TEST(StreamSocketTest, FromTheFirstSocketOnBrokenPipesAreIgnored)
{
    CStreamSocket socket;
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(StreamSocketTest, AWriteFarLargerThanTheSocketBuffersArrivesWholeAndInOrder)
{
    LoopbackListener listener;
    CStreamSocket socket;
    Events events;
    const int far = ConnectTo(listener, socket, events);
    ASSERT_GE(far, 0);
    socket.SetBufferSizes(0x7FFFF);
    socket.SetKeepAlive(true);
    // Each write after the first finds bytes still queued while the kernel has room again (the reader took all
    // it held): the new bytes must go behind the queue, not straight out.
    const std::string bytes = Pattern(24u << 20);
    // 24 MiB split in three gives exactly three writes of 8388608 bytes.
    const std::size_t third = bytes.size() / 3;
    // Atomic because the test thread polls it while the reader runs; received is looked at only
    // after the join.
    std::atomic<std::size_t> taken{0};
    std::string received;
    std::thread reader([&] {
        char chunk[65536];
        ssize_t got;
        while ((got = ::recv(far, chunk, sizeof chunk, 0)) > 0) {
            received.append(chunk, static_cast<std::size_t>(got));
            taken += static_cast<std::size_t>(got);
        }
    });
    std::size_t inKernel = 0;
    for (std::size_t at = 0; at < bytes.size(); at += third) {
        // Without the event loop nothing queued moves: once the reader has all the kernel took, it has room.
        while (taken < inKernel)
            std::this_thread::yield();
        const std::size_t count = std::min(third, bytes.size() - at);
        EXPECT_TRUE(socket.Write(bytes.data() + at, static_cast<std::int64_t>(count)));
        EXPECT_GT(socket.BytesToWrite(), 0);
        // What was handed over so far less what is still queued is what the kernel took. If the
        // first write leaves 6000000 bytes queued, that is 8388608 - 6000000 = 2388608.
        inKernel = at + count - static_cast<std::size_t>(socket.BytesToWrite());
    }
    // The result is kept and asserted after the join, since leaving the test with a running
    // std::thread would end the program. Abort closes the connection, which lets the reader's
    // recv() return.
    const bool drained = QTest::qWaitFor([&] { return socket.BytesToWrite() == 0; }, kWaitMs);
    socket.Abort();
    reader.join();
    ::close(far);
    ASSERT_TRUE(drained);
    ASSERT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

TEST(StreamSocketTest, APeerCloseIsSeenAfterTheBytesThatCameWithIt)
{
    struct Case {
        const char* name;
        std::string lastWords;
    };
    // The last case, 3 MiB, is more than the 1 MiB the socket reads in one pass, so the bytes are
    // spread over several passes before the end is seen.
    const Case cases[] = {{"close alone", ""},
                          {"bytes with the close", "GOODBYE 1 2 3\n"},
                          {"many bytes with the close", Pattern(3u << 20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackListener listener;
        CStreamSocket socket;
        Events events;
        const int far = ConnectTo(listener, socket, events);
        ASSERT_GE(far, 0);
        // A blocking send of the large case needs the socket to read meanwhile, and that happens
        // in this thread's event loop.
        std::thread writer([&] {
            std::size_t at = 0;
            while (at < c.lastWords.size()) {
                const ssize_t sent = ::send(far, c.lastWords.data() + at, c.lastWords.size() - at, MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                at += static_cast<std::size_t>(sent);
            }
            ::close(far);
        });
        const bool closed = QTest::qWaitFor([&] { return events.disconnected == 1; }, kWaitMs);
        writer.join();
        ASSERT_TRUE(closed);
        // Compared inside EXPECT_TRUE so that a mismatch prints two sizes rather than megabytes of
        // bytes.
        EXPECT_TRUE(events.readAtClose == c.lastWords) << events.readAtClose.size() << " of " << c.lastWords.size();
        EXPECT_EQ(events.errors, 0);
        EXPECT_FALSE(socket.IsOpen());
        EXPECT_FALSE(socket.Write("x", 1));
    }
}

TEST(StreamSocketTest, AnAbortInsideASignalEndsTheSocketQuietly)
{
    LoopbackListener listener;
    auto* socket = new CStreamSocket;
    Events events;
    const int far = ConnectTo(listener, *socket, events);
    ASSERT_GE(far, 0);
    // Qt calls handlers in the order they were connected, so Record's handler has read the "x"
    // before this one aborts.
    QObject::connect(socket, &CStreamSocket::readyRead, [socket] {
        socket->Abort();
        socket->deleteLater();
    });
    // The byte and the close arrive close together; without the abort, the close would bring
    // disconnected().
    ASSERT_EQ(::send(far, "x", 1, MSG_NOSIGNAL), 1);
    ::close(far);
    QPointer<CStreamSocket> watched(socket);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, kWaitMs));
    EXPECT_EQ(events.read, "x");
    EXPECT_EQ(events.disconnected, 0);
}

// The last words written reach the peer ahead of the end, even while the peer's own bytes wait unread:
// closing at once would reset the connection, and the peer would lose what it had not read yet.
TEST(StreamSocketTest, ClosingInOrderDeliversTheLastWordsAndThenTheEnd)
{
    LoopbackListener listener;
    auto* socket = new CStreamSocket;
    Events events;
    const int far = ConnectTo(listener, *socket, events);
    ASSERT_GE(far, 0);
    // An answer the socket never reads: it waits in the kernel when the socket closes.
    ASSERT_EQ(::send(far, "ACK\n", 4, MSG_NOSIGNAL), 4);
    // The 1 MiB tail makes it likely that part of the message is still queued when the close
    // begins, so the queue has to drain first.
    const std::string lastWords = "QUIT 3001\n" + Pattern(1u << 20);
    ASSERT_TRUE(socket->Write(lastWords.data(), static_cast<std::int64_t>(lastWords.size())));
    QPointer<CStreamSocket> watched(socket);
    socket->CloseInOrder(kWaitMs);
    EXPECT_FALSE(socket->Write("x", 1)) << "nothing is taken after the end";

    std::string received;
    int error = 0;
    // Started after CloseInOrder, so the far end has read nothing by then. Its close() at the end
    // is what lets the socket finish before the linger time is up.
    std::thread reader([&] {
        char chunk[65536];
        ssize_t got;
        while ((got = ::recv(far, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
        // A result of 0 is the orderly end, while a reset would give -1 with errno set.
        error = got < 0 ? errno : 0;
        ::close(far);
    });
    const bool gone = QTest::qWaitFor([&] { return watched.isNull(); }, kWaitMs);
    reader.join();
    EXPECT_TRUE(gone) << "the socket goes once the peer has ended too";
    EXPECT_EQ(error, 0) << "an orderly end, no reset";
    EXPECT_TRUE(received == lastWords) << received.size() << " of " << lastWords.size();
    EXPECT_EQ(events.read, "") << "what came at the end is thrown away";
    EXPECT_EQ(events.disconnected + events.errors, 0);
}

TEST(StreamSocketTest, ALocalListenerHandsOverConnectionsBothWays)
{
    // The process id keeps test programs that run at the same time on different paths.
    const std::string path =
        QDir::tempPath().toStdString() + "/netsock-test-" + std::to_string(QCoreApplication::applicationPid());
    CStreamListener listener;
    ASSERT_TRUE(listener.ListenLocal(path));
    CStreamListener second;
    // The failed attempt must also leave the first listener's file in place, as the client
    // connects through it below.
    EXPECT_FALSE(second.ListenLocal(path)) << "a bound path is not taken twice";
    std::string echoed;
    QObject::connect(&listener, &CStreamListener::accepted, [](CStreamSocket* accepted) {
        QObject::connect(accepted, &CStreamSocket::readyRead, [accepted] {
            char bytes[256];
            const std::int64_t got = accepted->Read(bytes, sizeof bytes);
            // Sends back what was read; the accepted socket belongs to the listener, so the test
            // deletes nothing.
            accepted->Write(bytes, got);
        });
    });
    CStreamSocket client;
    Events events;
    Record(client, events);
    client.ConnectToLocal(path);
    ASSERT_TRUE(client.Write("ping", 4)) << "bytes written while connecting wait for the connect";
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.read == "ping"; }, kWaitMs));
    EXPECT_EQ(events.connected, 1);
    listener.Close();
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "closing removes the socket file";
    CStreamSocket late;
    Events lateEvents;
    Record(late, lateEvents);
    // With the file gone connect() fails at once, yet the error still arrives through the event
    // loop.
    late.ConnectToLocal(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lateEvents.errors == 1; }, kWaitMs));
    EXPECT_EQ(lateEvents.lastError, ENOENT);
}
