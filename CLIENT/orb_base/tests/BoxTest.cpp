/*
 * Tests the m2_box event loop on real sockets, pipes and timers of the local machine. The fixture
 * makes a fresh box for each test and checks afterwards that no loop record is left. A test adds
 * its handles and timers, starts the loop, which blocks, and lets a callback end it with
 * m2_box_BreakLoop; the callbacks leave what they saw in a record passed as user pointer, and the
 * expectations follow once the loop has returned. Tests on timer order replace the clock with
 * g_now, which moves only when a test moves it.
 */
#include "LoopTestSupport.h"
#include "RefusingPort.h"
#include "m2_box.h"
#include "orb_live.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace {

using looptest::freePort;

// Tests only add to it and it is not set back between them, so for the timers time never runs
// backwards.
m2_timeval g_now{5000, 0};

void fakeClock(m2_timeval* tv)
{
    *tv = g_now;
}

class BoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the box is made, so that the box's own records count as left over if
        // m2_box_free misses one.
        baseline = orb_live_count();
        box = m2_box_malloc();
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        m2_box_free(box);
        // The clock is global to the timers, so a fake one left in place would stop time for the
        // following tests.
        m2_timer_SetClock(nullptr);
        EXPECT_EQ(orb_live_count(), baseline) << "loop records left allocated";
    }
    // A guard timer that ends a loop that would otherwise hang on a fault.
    void guard(int ms = 3000)
    {
        // Needs the real clock: under fakeClock time stands still while the loop runs, and a guard
        // set for later would not come due.
        m2_box_timer_AddOnceTimer(box, ms, [](void* h, void*, int, int) { m2_box_BreakLoop(static_cast<m2_box*>(h)); },
                                  nullptr);
    }
    long baseline = 0;
    m2_box* box = nullptr;
};

// Gathers what the TCP and UDP halves of one test saw. Either half may finish first, so both final
// callbacks call maybeEnd, and only the second one ends the loop.
struct Traffic {
    m2_box* box = nullptr;
    int accepted = -1;
    int connected = 0;
    int failed = 0;
    int clientClosed = 0;
    int readsAfterClose = 0;
    std::string serverGot;
    std::string udpEcho;
    void maybeEnd()
    {
        if (clientClosed && !udpEcho.empty())
            m2_box_BreakLoop(box);
    }
};

void onServerRead(void* h, void* user, int fd, char* bytes, int length)
{
    auto t = static_cast<Traffic*>(user);
    // A stream may deliver the five bytes in pieces, so they are gathered and the connection is
    // deleted only when the word is complete. That deletion is what the client then sees as its
    // close.
    t->serverGot.append(bytes, static_cast<size_t>(length));
    if (t->serverGot == "hello")
        m2_box_sock_Delete(static_cast<m2_box*>(h), fd);
}

void onAccept(void* h, void* user, int, int fd, const char* ip, uint16_t)
{
    auto t = static_cast<Traffic*>(user);
    EXPECT_STREQ(ip, "127.0.0.1");
    // The accepted connection gets a read callback but none for a close, since here it is the
    // server side that ends it.
    t->accepted = m2_box_sock_AddRemoteTcpClient(static_cast<m2_box*>(h), fd, onServerRead, t, nullptr, nullptr);
}

void onConnected(void* h, void* user, int fd)
{
    static_cast<Traffic*>(user)->connected++;
    EXPECT_EQ(m2_box_sock_TcpWrite(static_cast<m2_box*>(h), fd, "hello", 5), 5);
}

void onFailed(void*, void* user, int)
{
    static_cast<Traffic*>(user)->failed++;
}

void onClientRead(void*, void* user, int, char*, int)
{
    auto t = static_cast<Traffic*>(user);
    // The server sends nothing back over TCP, so the one thing of interest is a read reported
    // after the close, which must not happen.
    if (t->clientClosed)
        t->readsAfterClose++;
}

void onClientClosed(void*, void* user, int)
{
    auto t = static_cast<Traffic*>(user);
    t->clientClosed++;
    t->maybeEnd();
}

void onUdpServer(void* h, void*, int fd, char* bytes, int length, m2_peer_addr* peer)
{
    ASSERT_GT(length, 0);
    // The loop puts a NUL behind the datagram, which lets a callback read the bytes as text;
    // length does not count it.
    EXPECT_EQ(bytes[length], 0);
    m2_box_sock_UdpWrite(static_cast<m2_box*>(h), fd, bytes, length, peer);
}

void onUdpClient(void*, void* user, int, char* bytes, int length, m2_peer_addr* peer)
{
    auto t = static_cast<Traffic*>(user);
    t->udpEcho.assign(bytes, static_cast<size_t>(length));
    EXPECT_STREQ(peer->ip_text, "127.0.0.1");
    t->maybeEnd();
}

TEST_F(BoxTest, ServesTcpUdpAndTimersInOneLoop)
{
    Traffic t;
    t.box = box;
    uint16_t tcpPort = freePort(SOCK_STREAM);
    uint16_t udpPort = freePort(SOCK_DGRAM);
    int server = m2_box_sock_AddLocalTcpServer(box, "127.0.0.1", tcpPort, onAccept, &t);
    ASSERT_GT(server, 0);
    int client = m2_box_sock_AddLocalTcpClient(box, "127.0.0.1", tcpPort, onConnected, &t, onFailed, &t, onClientRead,
                                               &t, onClientClosed, &t);
    ASSERT_GT(client, 0);
    ASSERT_GT(m2_box_sock_AddLocalUdpServer(box, "127.0.0.1", udpPort, onUdpServer, nullptr), 0);
    int udpClient = m2_box_sock_AddLocalUdpClient(box, "127.0.0.1", udpPort, onUdpClient, &t);
    ASSERT_GT(udpClient, 0);
    // Sent before the loop runs: the server socket is already bound, so the datagram waits in its
    // buffer until the first pass.
    ASSERT_EQ(m2_box_sock_UdpWriteByIp(box, udpClient, "ping", 4, "127.0.0.1", udpPort), 4);
    // The TCP listener, the TCP client and the two UDP sockets; the accepted connection joins them
    // only while the loop runs.
    EXPECT_EQ(m2_box_sock_GetNumSock(box), 4);
    guard();

    m2_box_StartLoop(box);

    EXPECT_EQ(t.connected, 1);
    EXPECT_EQ(t.failed, 0);
    EXPECT_GT(t.accepted, 0);
    EXPECT_EQ(t.serverGot, "hello");
    EXPECT_EQ(t.clientClosed, 1);
    EXPECT_EQ(t.readsAfterClose, 0);
    EXPECT_EQ(t.udpEcho, "ping");
    EXPECT_EQ(m2_box_sock_IsExist(box, client), 1) << "a closed socket stays until deleted";
    // This one is gone because onServerRead deleted it, in contrast to the client, which was
    // merely closed by its peer.
    EXPECT_EQ(m2_box_sock_IsExist(box, t.accepted), 0);
}

TEST_F(BoxTest, ConnectionToClosedPortFails)
{
    Traffic t;
    t.box = box;
    uint16_t port = vortest::RefusingPort();
    int fd = m2_box_sock_AddLocalTcpClient(
        box, "127.0.0.1", port, onConnected, &t,
        [](void* h, void* user, int) {
            static_cast<Traffic*>(user)->failed++;
            m2_box_BreakLoop(static_cast<m2_box*>(h));
        },
        &t, onClientRead, &t, onClientClosed, &t);
    // Adding the client succeeds although nobody listens: the refusal is reported later, through
    // the failed callback.
    ASSERT_GT(fd, 0);
    guard();
    m2_box_StartLoop(box);
    EXPECT_EQ(t.failed, 1);
    EXPECT_EQ(t.connected, 0);
    EXPECT_EQ(m2_box_sock_IsExist(box, fd), 1);
    m2_box_sock_Delete(box, fd);
    EXPECT_EQ(m2_box_sock_GetNumSock(box), 0);
}

struct Order {
    m2_box* box;
    std::vector<std::string> seen;
    int fdHigh = 0;
};

TEST_F(BoxTest, ReadyHandlesHighestFirstTimersOnlyWhenIdle)
{
    m2_timer_SetClock(fakeClock);
    Order o{box, {}};
    auto onDatagram = [](void*, void* user, int fd, char*, int, m2_peer_addr*) {
        auto ord = static_cast<Order*>(user);
        ord->seen.push_back(fd == ord->fdHigh ? "high" : "low");
    };
    int a = m2_box_sock_AddLocalUdpServer(box, "127.0.0.1", freePort(SOCK_DGRAM), onDatagram, &o);
    int b = m2_box_sock_AddLocalUdpServer(box, "127.0.0.1", freePort(SOCK_DGRAM), onDatagram, &o);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Which of the two sockets got the higher number is up to the system, so it is looked up for
    // the callback to name them.
    o.fdHigh = a > b ? a : b;
    int sender = looptest::udpSocket();
    for (int fd : {a, b}) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        // The ports were not kept when the servers were made, so they are read back from the
        // sockets.
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        looptest::sendTo(sender, "x", 1, ntohs(addr.sin_port));
    }
    close(sender);
    m2_box_timer_AddOnceTimer(
        box, 10,
        [](void* h, void* user, int, int) {
            static_cast<Order*>(user)->seen.push_back("timer");
            m2_box_BreakLoop(static_cast<m2_box*>(h));
        },
        &o);
    g_now.tv_sec += 1; // the timer is due before the loop starts
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // Waits until both datagrams have arrived. If the loop started with one socket ready, the
    // order seen would depend on delivery and not on the loop.
    while (!((p[0].revents & POLLIN) && (p[1].revents & POLLIN)))
        poll(p, 2, 1000);

    m2_box_StartLoop(box);

    // The timer was a good 900 ms overdue from the start and still comes last, because both
    // sockets were ready in the first pass.
    EXPECT_EQ(o.seen, (std::vector<std::string>{"high", "low", "timer"}));
}

// The wait is set for the first timer: one entered while the loop waits on a later one (here from a
// datagram's callback) and due sooner fires at its own time, long before the later one.
TEST_F(BoxTest, AnEarlierTimerEnteredDuringTheWaitFiresFirst)
{
    Order o{box, {}};
    // Doubles as the later timer: the loop goes to sleep for up to 3000 ms, and the 20 ms timer
    // entered by the callback has to shorten the next wait.
    guard(3000);
    const uint16_t port = freePort(SOCK_DGRAM);
    auto onDatagram = [](void* h, void* user, int, char*, int, m2_peer_addr*) {
        static_cast<Order*>(user)->seen.push_back("datagram");
        m2_box_timer_AddOnceTimer(
            static_cast<m2_box*>(h), 20,
            [](void* h, void* user, int, int) {
                static_cast<Order*>(user)->seen.push_back("timer");
                m2_box_BreakLoop(static_cast<m2_box*>(h));
            },
            user);
    };
    ASSERT_GT(m2_box_sock_AddLocalUdpServer(box, "127.0.0.1", port, onDatagram, &o), 0);
    const int sender = looptest::udpSocket();
    looptest::sendTo(sender, "x", 1, port);
    close(sender);

    m2_box_StartLoop(box);

    // Had the loop kept to its first wait, the guard would have ended it at 3000 ms and "timer"
    // would be missing.
    EXPECT_EQ(o.seen, (std::vector<std::string>{"datagram", "timer"}));
}

struct Fired {
    int once = 0;
    int self = 0;
    int keeps = 0;
};

TEST_F(BoxTest, BoxWithOnlyTimersEndsWhenNothingIsLeft)
{
    m2_timer_SetClock(fakeClock);
    Fired f;
    int id = m2_box_timer_AddOnceTimer(
        box, 100, [](void*, void* user, int, int fired) { static_cast<Fired*>(user)->once = fired; }, &f);
    // Timer ids lie between 51200 and 83967, which makes 32768 of them.
    ASSERT_GE(id, 51200);
    ASSERT_LE(id, 83967);
    g_now.tv_sec += 1;
    // No callback breaks this loop and there is no guard: it has to return by itself once the only
    // timer has fired and no socket is left.
    m2_box_StartLoop(box);
    EXPECT_EQ(f.once, 1);
    EXPECT_EQ(m2_box_timer_IsExist(box, id), 1) << "a fired once timer stays until deleted";
    EXPECT_EQ(m2_box_timer_GetNumTimer(box), 1);
    m2_box_timer_Delete(box, id);
    EXPECT_EQ(m2_box_timer_GetNumTimer(box), 0);
}

TEST_F(BoxTest, TimerThatDeletesItselfStopsOthersKeepFiring)
{
    m2_timer_SetClock(fakeClock);
    Fired f;
    int self = m2_box_timer_AddLoopTimer(
        box, 10,
        [](void* h, void* user, int id, int) {
            static_cast<Fired*>(user)->self++;
            // Inside a callback the box knows which timer is running; m2_box_timer_DeleteThis
            // relies on the same knowledge.
            EXPECT_EQ(m2_box_timer_GetThisId(static_cast<m2_box*>(h)), id);
            m2_box_timer_DeleteThis(static_cast<m2_box*>(h));
        },
        &f);
    int keeps = m2_box_timer_AddLoopTimer(
        box, 10,
        [](void* h, void* user, int, int fired) {
            static_cast<Fired*>(user)->keeps = fired;
            // The last argument counts the firings of this timer, the present one included, so the
            // loop ends during the fifth.
            if (fired == 5)
                m2_box_BreakLoop(static_cast<m2_box*>(h));
        },
        &f);
    // The clock stays at this value while the loop runs, so the five firings come from intervals
    // of 10 ms that are already past, not from waiting.
    g_now.tv_sec += 10;
    m2_box_StartLoop(box);
    EXPECT_EQ(f.self, 1);
    EXPECT_EQ(f.keeps, 5);
    EXPECT_EQ(m2_box_timer_IsExist(box, self), 0);
    EXPECT_EQ(m2_box_timer_IsExist(box, keeps), 1);
}

TEST_F(BoxTest, TimerRefusals)
{
    // An interval of 0 ms is refused with -1, and so is a limit of 0 firings in the next line.
    EXPECT_EQ(m2_box_timer_AddOnceTimer(box, 0, nullptr, nullptr), -1);
    EXPECT_EQ(m2_box_timer_AddLimitTimer(box, 0, 10, nullptr, nullptr), -1);
    int id = m2_box_timer_AddLimitTimer(box, 2, 10, nullptr, nullptr);
    ASSERT_GT(id, 0);
    EXPECT_EQ(m2_box_timer_Refresh(box, id, 10, nullptr, nullptr), 0);
    EXPECT_EQ(m2_box_timer_RefreshTimeout(box, id, 0), 0);
    // Ids start at 51200 and end at 83967, so adding 100000 always leaves the range and names no
    // timer.
    EXPECT_EQ(m2_box_timer_RefreshTimeout(box, id + 100000, 5), 0);
    EXPECT_EQ(m2_box_timer_RefreshTimeout(box, id, 5), 1);
}

// Notes the length of each read and ends the loop at the read numbered stopAt.
struct Reads {
    m2_box* box;
    std::vector<int> lengths;
    size_t stopAt;
};

void collectRead(void* h, void* user, int, char*, int length)
{
    auto r = static_cast<Reads*>(user);
    r->lengths.push_back(length);
    if (r->lengths.size() == r->stopAt)
        m2_box_BreakLoop(static_cast<m2_box*>(h));
}

// A read takes what the socket holds unless the owner set a smaller size (-1: none set).
TEST_F(BoxTest, StreamReadTakesWhatTheSocketHoldsUpToItsMaxReadLen)
{
    // Size limit, bytes written, length of the first read. A limit of 0 still reads one byte, a
    // limit above what is there takes the 60000 that are, and 10240 cuts the first read to 10240.
    struct Case {
        int size;
        int written;
        int firstRead;
    } cases[] = {{-1, 60000, 60000}, {0, 3, 1}, {100000, 60000, 60000}, {10240, 60000, 10240}, {2, 3, 2}};
    for (const Case& c : cases) {
        m2_box* b = m2_box_malloc();
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        Reads r{b, {}, 1};
        ASSERT_EQ(m2_box_sock_AddRemoteTcpClient(b, pair[0], collectRead, &r, nullptr, nullptr), pair[0]);
        // A handle can be in a box only once; the second attempt gives -1 and leaves the first
        // entry working, as the read below shows.
        EXPECT_EQ(m2_box_sock_AddRemoteTcpClient(b, pair[0], collectRead, &r, nullptr, nullptr), -1);
        if (c.size >= 0)
            m2_box_sock_SetMaxReadLen(b, pair[0], c.size);
        std::string data(static_cast<size_t>(c.written), 'z');
        // Written in full before the loop starts, so the first read could take all of it and a
        // shorter one comes from the limit.
        ASSERT_EQ(write(pair[1], data.data(), data.size()), c.written);
        m2_box_StartLoop(b);
        ASSERT_EQ(r.lengths.size(), 1u);
        EXPECT_EQ(r.lengths[0], c.firstRead) << "size " << c.size;
        m2_box_free(b);
        close(pair[1]);
    }
}

// Collects a stream for the test below. The loop ends when expected bytes are there or, with
// deleteOnFirst, through the short timer that sinkRead enters.
struct StreamSink {
    std::string got;
    size_t expected = 0;
    int reads = 0;
    bool deleteOnFirst = false;
    int closed = 0;
};

void sinkRead(void* h, void* user, int, char* bytes, int length)
{
    auto s = static_cast<StreamSink*>(user);
    ++s->reads;
    s->got.append(bytes, static_cast<size_t>(length));
    auto b = static_cast<m2_box*>(h);
    if (s->deleteOnFirst) {
        m2_box_sock_DeleteThis(b);
        // Timers run only in a pass with no ready handle, so this ends the loop after the read's pass.
        m2_box_timer_AddOnceTimer(
            b, 1, [](void* box, void*, int, int) { m2_box_BreakLoop(static_cast<m2_box*>(box)); }, nullptr);
    }
    if (s->got.size() >= s->expected)
        m2_box_BreakLoop(b);
}

// Full reads follow each other within a pass: the bytes still arrive whole and in order, and a callback
// that deletes its handle gets no further read of it.
TEST_F(BoxTest, FullStreamReadsKeepOrderAndStopAtADeletedHandle)
{
    for (bool deleteOnFirst : {false, true}) {
        m2_box* b = m2_box_malloc();
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        StreamSink sink;
        sink.deleteOnFirst = deleteOnFirst;
        std::string data;
        // The letters repeat every 23 bytes, and 1000 is no multiple of 23 (43 times 23 is 989). A
        // read of 1000 bytes lost or out of place thus shifts the pattern and shows in the
        // comparison.
        for (int i = 0; i < 60000; ++i)
            data.push_back(static_cast<char>('a' + i % 23));
        // One byte more than will ever come, so after a deletion the byte count cannot end the
        // loop before a wrong second read would be seen.
        sink.expected = deleteOnFirst ? data.size() + 1 : data.size();
        ASSERT_EQ(
            m2_box_sock_AddRemoteTcpClient(
                b, pair[0], sinkRead, &sink, [](void*, void* u, int) { ++static_cast<StreamSink*>(u)->closed; }, &sink),
            pair[0]);
        m2_box_sock_SetMaxReadLen(b, pair[0], 1000);
        // The fixture's guard works on its own box; this loop runs in b and needs its own.
        m2_box_timer_AddOnceTimer(
            b, 3000, [](void* h, void*, int, int) { m2_box_BreakLoop(static_cast<m2_box*>(h)); }, nullptr);
        ASSERT_EQ(write(pair[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
        m2_box_StartLoop(b);
        if (deleteOnFirst) {
            EXPECT_EQ(sink.reads, 1);
            EXPECT_EQ(sink.got, data.substr(0, 1000));
        } else {
            EXPECT_EQ(sink.got, data);
            // 60000 bytes at 1000 a read make exactly 60 full reads.
            EXPECT_EQ(sink.reads, 60);
        }
        // The far end is still open at this point, so neither the deletion nor the last read may
        // be reported as a close.
        EXPECT_EQ(sink.closed, 0);
        m2_box_free(b);
        close(pair[1]);
    }
}

TEST_F(BoxTest, ImportAndExportOfRawHandles)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    auto noop = [](void*) {};
    EXPECT_EQ(m2_box_sock_ImportSocketId_ForRead(box, p[0], noop, nullptr), 1);
    // Importing a handle that is already in the box gives 0, as do handle 0 and a missing callback
    // in the next two lines.
    EXPECT_EQ(m2_box_sock_ImportSocketId_ForRead(box, p[0], noop, nullptr), 0);
    EXPECT_EQ(m2_box_sock_ImportSocketId_ForRead(box, 0, noop, nullptr), 0);
    EXPECT_EQ(m2_box_sock_ImportSocketId_ForWrite(box, p[1], nullptr, nullptr), 0);
    EXPECT_EQ(m2_box_sock_ExportSocketId(box, p[0]), 1);
    EXPECT_EQ(box->ev.fds.total, 0);
    // F_GETFD gives the descriptor flags, 0 for a pipe end made without close-on-exec, and -1 if
    // the handle had been closed.
    EXPECT_EQ(fcntl(p[0], F_GETFD), 0) << "an exported handle stays open";

    int fd = m2_box_sock_AddLocalUdpServer(box, "127.0.0.1", freePort(SOCK_DGRAM), nullptr, nullptr);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(m2_box_sock_ExportSocketId_ForRead(box, fd), 1);
    EXPECT_EQ(m2_box_sock_IsExist(box, fd), 0);
    // Export also works on a socket the box opened itself: the box forgets it but leaves it open,
    // so the test has to close it.
    EXPECT_EQ(fcntl(fd, F_GETFD), 0);
    close(fd);
    close(p[0]);
    close(p[1]);
}

// 64 clients that each send their next request as soon as the last one is answered: every pass must
// answer each of them once, so no client waits longer than one round of the others.
struct Busy {
    m2_box* box = nullptr;
    std::vector<int> served;
    int rounds = 3;
    int clients = 0;
};

struct BusyClient {
    Busy* busy = nullptr;
    int server = -1;
    int client = -1;
};

TEST_F(BoxTest, EveryReadyClientIsAnsweredOncePerPass)
{
    constexpr int kClients = 64;
    Busy busy{box, {}, 3, kClients};
    // Sized at once and never grown, because the loop keeps pointers to the elements as user
    // pointers.
    std::vector<BusyClient> clients(kClients);
    auto onRequest = [](void* user) {
        auto c = static_cast<BusyClient*>(user);
        char byte = 0;
        // Takes exactly the one byte waiting, so the handle is ready again only through the write
        // at the end of this callback.
        ASSERT_EQ(read(c->server, &byte, 1), 1);
        c->busy->served.push_back(c->server);
        // 3 rounds of 64 clients end the loop at 192 answers.
        if (static_cast<int>(c->busy->served.size()) == c->busy->rounds * c->busy->clients)
            m2_box_BreakLoop(c->busy->box);
        // The answer goes out and the client's next request is there at once.
        ASSERT_EQ(write(c->client, "r", 1), 1);
    };
    for (BusyClient& c : clients) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        c = {&busy, pair[0], pair[1]};
        ASSERT_EQ(m2_box_sock_ImportSocketId_ForRead(box, c.server, onRequest, &c), 1);
    }
    // Every client has a request waiting before the loop starts, so the first pass already finds
    // all 64 ready.
    for (BusyClient& c : clients)
        ASSERT_EQ(write(c.client, "r", 1), 1);
    guard();

    m2_box_StartLoop(box);

    ASSERT_EQ(busy.served.size(), static_cast<size_t>(busy.rounds * kClients));
    for (int round = 0; round < busy.rounds; ++round) {
        // Cuts the record into passes of 64: round 1 covers entries 64 to 127. If a client were
        // served twice before the others had their turn, its handle would appear twice in one
        // slice.
        const auto first = busy.served.begin() + static_cast<std::ptrdiff_t>(round) * kClients;
        std::vector<int> pass(first, first + kClients);
        std::vector<int> sorted = pass;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a client served twice in round " << round;
        EXPECT_EQ(pass, sorted) << "round " << round << " is not served highest handle first";
    }
    for (BusyClient& c : clients) {
        m2_box_sock_ExportSocketId(box, c.server);
        close(c.server);
        close(c.client);
    }
}

struct ManyHandles {
    m2_box* box = nullptr;
    std::vector<int> served;
    size_t expected = 0;
};

// More handles than a select() set holds, and more ready at once than one wait reports: each is served.
TEST_F(BoxTest, ServesMoreReadyHandlesThanOneWaitReports)
{
    // 128 more than one wait can report, so the loop has to come back for the rest.
    constexpr int kHandles = M2_BOX_WAIT_EVENTS + 128;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The 64 on top leave room for the handles the process holds besides these.
    if (limit.rlim_max < static_cast<rlim_t>(kHandles) + 64)
        GTEST_SKIP() << "the process may open only " << limit.rlim_max << " handles";
    const rlimit before = limit;
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ManyHandles many{box, {}, static_cast<size_t>(kHandles)};
    auto onReady = [](void* user) {
        auto m = static_cast<ManyHandles*>(user);
        const int fd = m2_box_sock_GetThisId(m->box);
        m->served.push_back(fd);
        // The byte in the pipe is never read, so the handle would stay ready for ever; taking it
        // out of the box makes sure that it is served once.
        m2_box_sock_ExportSocketId_ForRead(m->box, fd);
        if (m->served.size() == m->expected)
            m2_box_BreakLoop(m->box);
    };
    std::vector<int> handles;
    for (int i = 0; i < kHandles; ++i) {
        // The copies share one read end, so the single byte written below makes all of them ready
        // at the same time.
        handles.push_back(dup(p[0]));
        ASSERT_GT(handles.back(), 0);
        ASSERT_EQ(m2_box_sock_ImportSocketId_ForRead(box, handles.back(), onReady, &many), 1) << "handle " << i;
    }
    ASSERT_EQ(write(p[1], "r", 1), 1);
    guard();

    m2_box_StartLoop(box);

    std::sort(many.served.begin(), many.served.end());
    std::sort(handles.begin(), handles.end());
    // Compared sorted, since only completeness matters here: a handle missed or served twice makes
    // the lists differ.
    EXPECT_EQ(many.served, handles);
    for (int fd : handles)
        close(fd);
    close(p[0]);
    close(p[1]);
    // The limit holds for the whole process, so the earlier value is put back for the tests that
    // follow.
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(BoxTest, HandleClosedBehindTheLoopIsDropped)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    int reads = 0;
    ASSERT_EQ(m2_box_sock_ImportSocketId_ForRead(box, p[0], [](void* u) { ++*static_cast<int*>(u); }, &reads), 1);
    m2_box_timer_AddOnceTimer(box, 20, [](void* h, void*, int, int) { m2_box_BreakLoop(static_cast<m2_box*>(h)); },
                              nullptr);
    testing::internal::CaptureStdout();
    // Closed without telling the box, which still lists the handle when the loop starts.
    close(p[0]);
    m2_box_StartLoop(box);
    std::string out = testing::internal::GetCapturedStdout();
    // The loop names the dead handle on standard output and drops it; the exact text shows that
    // this happened once.
    EXPECT_EQ(out, "_m2_fd_delete_InvalidFd_foreach()->InvalidFd=" + std::to_string(p[0]) + "\n");
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(box->ev.fds.total, 0);
    close(p[1]);
}

} // namespace
