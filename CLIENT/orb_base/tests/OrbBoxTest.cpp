/*
 * Drives orb_box handles both without a thread and with a loop thread of their own, using real
 * loopback sockets and timers. Callbacks report through a user pointer into objects on the test's
 * stack, and the test polls for the result with a time limit. Destroying a threaded handle only
 * starts its end, so tests wait until the handle is no longer valid before those objects go away.
 * The fixture then checks that the count of live records is back at its starting value.
 */
#include "LoopTestSupport.h"
#include "orb_box.h"
#include "orb_live.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using looptest::freePort;
using looptest::waitUntil;

class OrbBoxTest : public ::testing::Test {
protected:
    // The facade registry is made on first use and kept; it is made here so that it is not
    // counted as a leftover.
    void SetUp() override
    {
        ASSERT_EQ(orb_box_registry_Setup(), 1);
        baseline = orb_live_count();
    }
    void TearDown() override
    {
        // Records may still be released by the loop thread after a test body ends, so the count is
        // polled instead of compared once.
        EXPECT_TRUE(waitUntil([&] { return orb_live_count() == baseline; }))
            << "loop records left allocated: " << orb_live_count() - baseline;
    }
    long baseline = 0;
};

TEST_F(OrbBoxTest, FreshHandleCountsNoSocketOrTimer)
{
    orb_box* h = orb_box_new();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(orbx_box_IsValid(h), 1);
    EXPECT_EQ(orb_box_GetNumSock(h), 0);
    EXPECT_EQ(orb_box_GetNumTimer(h), 0);
    EXPECT_GE(h->wake_port_a, 21800);
    EXPECT_GE(h->wake_port_b, 31800);
    orb_box_free(h);
    // The freed handle is passed on purpose: calls must recognise it and answer with 0 or -1.
    EXPECT_EQ(orbx_box_IsValid(h), 0);
    EXPECT_EQ(orb_box_GetNumSock(h), -1);
    EXPECT_EQ(orb_box_NewOnceTimer(h, 10, nullptr, nullptr), -1);
    EXPECT_EQ(orb_box_IsTimerExist(h, 51200), 0);
}

TEST_F(OrbBoxTest, TakenWakePortIsSkipped)
{
    orb_box* first = orb_box_new();
    ASSERT_NE(first, nullptr);
    uint16_t next = static_cast<uint16_t>(first->wake_port_a + 1);
    int holder = looptest::udpSocket();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(next);
    // The bind fails if another process already has the port, so the check for this exact port
    // below is made only when it succeeded.
    bool held = bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    orb_box* second = orb_box_new();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->wake_port_a, first->wake_port_a);
    if (held) {
        EXPECT_NE(second->wake_port_a, next);
    }
    // The first wake port stays below 31800, where the range of the second one begins.
    EXPECT_LT(second->wake_port_a, 21800 + 10000);
    orb_box_free(second);
    orb_box_free(first);
    close(holder);
}

// The text is written before count is raised, so a test that sees the atomic count can read the
// text without a lock. This holds for one datagram; a further one could change the text during the
// read.
struct Inbox {
    std::atomic<int> count{0};
    std::string last;
};

void onDatagram(void*, void* user, int, char* bytes, int length, m2_peer_addr*)
{
    auto in = static_cast<Inbox*>(user);
    in->last.assign(bytes, static_cast<size_t>(length));
    in->count++;
}

TEST_F(OrbBoxTest, SocketAddedFromForeignThreadIsServedAtOnce)
{
    orb_box* h = orbx_ThreadBox_create();
    ASSERT_NE(h, nullptr);
    Inbox in;
    uint16_t port = freePort(SOCK_DGRAM);
    int fd = orb_box_NewUdpServer(h, "127.0.0.1", port, onDatagram, &in);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(orb_box_GetNumSock(h), 1);
    int sender = looptest::udpSocket();
    looptest::sendTo(sender, "abc", 3, port);
    // Far below the 10-second keep-alive: only the wake-up can explain an answer this fast.
    EXPECT_TRUE(waitUntil([&] { return in.count.load() == 1; }, 2000));
    EXPECT_EQ(in.last, "abc");
    close(sender);
    orbx_ThreadBox_destroy(h);
    // The loop may still use the Inbox until the handle turns invalid, so this wait must come
    // before the test returns.
    EXPECT_TRUE(waitUntil([&] { return orbx_box_IsValid(h) == 0; }));
    EXPECT_EQ(orb_box_GetNumSock(h), -1);
    EXPECT_EQ(orb_box_NewUdpServer(h, "127.0.0.1", port, onDatagram, &in), -1);
    EXPECT_EQ(orb_box_TcpWrite(h, fd, "x", 1), -1);
}

// The loop thread alone touches got, while the test thread reads the atomics. done is set last, so
// the other counters are final enough to check once it is seen.
struct Stream {
    orb_box* h = nullptr;
    std::atomic<int> connected{0};
    std::atomic<int> closed{0};
    std::atomic<int> failed{0};
    std::string got;
    std::atomic<bool> done{false};
};

TEST_F(OrbBoxTest, TcpClientWritesFromConnectedCallback)
{
    orb_box* h = orbx_ThreadBox_create();
    ASSERT_NE(h, nullptr);
    Stream s;
    s.h = h;
    uint16_t port = freePort(SOCK_STREAM);
    // The lambdas capture nothing; the Stream travels as the user pointer and is passed on to the
    // receive callback of the accepted socket.
    auto onAccept = [](void* hh, void* user, int, int fd, const char*, uint16_t) {
        orb_box_AcceptTcpClient(
            static_cast<orb_box*>(hh), fd,
            [](void* h2, void* u, int cfd, char* bytes, int length) {
                auto st = static_cast<Stream*>(u);
                st->got.append(bytes, static_cast<size_t>(length));
                // TCP may deliver the five blocks of 200 in any slices, so the bytes are added up.
                // At 1000 the server side closes, which triggers the client's closed callback.
                if (st->got.size() == 1000)
                    orb_box_DeleteSock(static_cast<orb_box*>(h2), cfd);
            },
            user, nullptr, nullptr);
    };
    ASSERT_GT(orb_box_NewTcpServer(h, "127.0.0.1", port, onAccept, &s), 0);
    int fd = orb_box_NewTcpClient(
        h, "127.0.0.1", port,
        [](void* hh, void* user, int cfd) {
            static_cast<Stream*>(user)->connected++;
            std::string block(200, 'q');
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(orb_box_TcpWrite(static_cast<orb_box*>(hh), cfd, block.data(), 200), 200);
        },
        &s, [](void*, void* user, int) { static_cast<Stream*>(user)->failed++; }, &s, nullptr, nullptr,
        [](void*, void* user, int) {
            auto st = static_cast<Stream*>(user);
            st->closed++;
            st->done = true;
        },
        &s);
    ASSERT_GT(fd, 0);
    EXPECT_TRUE(waitUntil([&] { return s.done.load(); }));
    EXPECT_EQ(s.connected.load(), 1);
    EXPECT_EQ(s.closed.load(), 1);
    EXPECT_EQ(s.failed.load(), 0);
    // A close by the peer is reported but does not remove the client socket from the handle.
    EXPECT_EQ(orb_box_IsSockExist(h, fd), 1);
    orbx_ThreadBox_destroy(h);
    EXPECT_TRUE(waitUntil([&] { return orbx_box_IsValid(h) == 0; }));
}

TEST_F(OrbBoxTest, DestroyFromOwnCallbackEndsTheLoop)
{
    orb_box* h = orbx_ThreadBox_create();
    ASSERT_NE(h, nullptr);
    std::atomic<int> fired{0};
    // The timer would repeat every 5 ms, so a count of exactly 1 shows that no callback runs after
    // the destroy.
    ASSERT_GT(orb_box_NewLoopTimer(
                  h, 5,
                  [](void* hh, void* user, int, int) {
                      ++*static_cast<std::atomic<int>*>(user);
                      orbx_ThreadBox_destroy(static_cast<orb_box*>(hh));
                  },
                  &fired),
              0);
    EXPECT_TRUE(waitUntil([&] { return orbx_box_IsValid(h) == 0; }));
    EXPECT_EQ(fired.load(), 1);
}

TEST_F(OrbBoxTest, FreeFromForeignThreadLeavesFreeingToTheLoop)
{
    orb_box* h = orbx_ThreadBox_create();
    ASSERT_NE(h, nullptr);
    // The timer lies far beyond the 5 seconds waitUntil allows, so the loop has to end because of
    // the free and not because the timer fires.
    ASSERT_GT(orb_box_NewOnceTimer(
                  h, 60000, [](void*, void*, int, int) {}, nullptr),
              0);
    orb_box_free(h);
    EXPECT_TRUE(waitUntil([&] { return orbx_box_IsValid(h) == 0; }));
}

} // namespace
