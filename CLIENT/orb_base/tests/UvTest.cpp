/*
 * Runs the datagram client and server against each other, and each of them against bare sockets
 * that send hand-made datagrams. Sockets, timers and callbacks are served by a loop on its own
 * thread. The callbacks write short texts into a locked log, which the test thread empties and
 * compares. Time is a counter that only the tests move, so limits of several seconds are reached
 * without real waiting. After a send or a move of the clock a test has to let the loop catch up
 * before it looks at a log or socket.
 */
#include "LoopTestSupport.h"
#include "orb_live.h"
#include "orb_sem.h"
#include "orb_uvc.h"
#include "orb_uvs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using looptest::freePort;
using looptest::waitUntil;

// Microseconds, starting at 5000 seconds. It is atomic because the loop thread reads it through
// fakeClock while the test thread adds to it.
std::atomic<int64_t> g_nowUs{int64_t{5000} * 1000000};

void fakeClock(m2_timeval* tv)
{
    m2_timeval_from_us(tv, g_nowUs.load());
}

// Two header bytes, type and flag, come before the payload, so a 64-character key makes a datagram
// of 66 bytes. The braces build the string from single characters, which keeps a flag of 0 that
// would end a C string.
std::string datagram(uint8_t type, uint8_t flag, const std::string& payload = {})
{
    std::string d{static_cast<char>(type), static_cast<char>(flag)};
    return d + payload;
}

// As long as a real key, so a datagram carrying it can be turned down only for its content.
const std::string kOtherKey(64, 'Z');

// A bare socket on loopback that plays the other side by hand.
struct Peer : looptest::Bound {
    Peer() : Bound(SOCK_DGRAM) {}
    void send(const std::string& bytes, uint16_t to) const
    {
        looptest::sendTo(fd, bytes.data(), static_cast<int>(bytes.size()), to);
    }
    // Every datagram queued so far, oldest first; loopback delivery is immediate.
    std::vector<std::string> drain() const
    {
        std::vector<std::string> got;
        char buffer[20000];
        for (;;) {
            // Without MSG_DONTWAIT the last call would block. On an empty queue it returns -1,
            // which ends the loop; the buffer is larger than the 10240 bytes a write sends at
            // most.
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                return got;
            got.emplace_back(buffer, static_cast<size_t>(n));
        }
    }
};

int countOf(const std::vector<std::string>& got, const std::string& one)
{
    int n = 0;
    for (const std::string& d : got)
        n += d == one ? 1 : 0;
    return n;
}

// What the callbacks saw, in order, as short texts.
struct Events {
    std::mutex m;
    std::vector<std::string> log;
    void add(const std::string& e)
    {
        // Callbacks add on the loop thread while take runs on the test thread, so both hold the
        // mutex.
        std::lock_guard<std::mutex> g(m);
        log.push_back(e);
    }
    // Hands out the log and empties it, so each check sees only what happened since the one
    // before. An empty result therefore proves silence over that stretch.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> g(m);
        auto out = log;
        log.clear();
        return out;
    }
};

using Log = std::vector<std::string>;

Events* ev(void* u)
{
    return static_cast<Events*>(u);
}

void cConnected(orb_uvc*, void* u) { ev(u)->add("connected"); }
void cFailed(orb_uvc*, void* u) { ev(u)->add("failed"); }
void cLost(orb_uvc*, void* u) { ev(u)->add("lost"); }
void cData(orb_uvc*, void* u, const char* bytes, int length) { ev(u)->add("data:" + std::string(bytes, static_cast<size_t>(length))); }
// The length logged for a raw datagram includes the header, unlike the data callback, which gets
// the payload alone.
void cRaw(orb_uvc*, void* u, const char* ip, uint16_t port, const char*, int length)
{
    ev(u)->add("raw:" + std::string(ip) + ":" + std::to_string(port) + ":" + std::to_string(length));
}

// State shared by the server callbacks through their user pointer. lastId is set when a client
// arrives and is what the tests pass to write and delete; deleteWhenClosed makes the closed
// callback remove the client itself.
struct ServerSide {
    Events events;
    orb_uvs* s = nullptr;
    int lastId = -1;
    bool deleteWhenClosed = false;
};

ServerSide* side(void* u)
{
    return static_cast<ServerSide*>(u);
}

// Called from callbacks, which run with the lock let go: the test's owner may be freeing the server.
int stateOf(orb_uvs* s, int id)
{
    // Locking fails once the handle has been freed, and then the answer is 0. The search needs the
    // lock because the loop thread changes the table of clients.
    if (!__orb_sem_lock(s))
        return 0;
    void* v = nullptr;
    int state = m2_ihash_find(s->by_id, id, &v) ? static_cast<orb_uvs_client*>(v)->state : 0;
    __orb_sem_unlock(s);
    return state;
}

// The middle field is 1 when the id reported inside the callback is that of the newest client, so
// "data:1:hello" checks the id along with the payload.
void sData(orb_uvs* s, void* u, const char* bytes, int length)
{
    side(u)->events.add("data:" + std::to_string(orb_uvs_GetThisClientId(s) == side(u)->lastId) + ":" +
                        std::string(bytes, static_cast<size_t>(length)));
}

void sClosed(orb_uvs* s, void* u)
{
    int id = orb_uvs_GetThisClientId(s);
    // The state is logged before any deletion, while the client is still in the table: 3 after a
    // close from the client, 2 after it fell silent.
    side(u)->events.add("closed:" + std::to_string(stateOf(s, id)));
    if (side(u)->deleteWhenClosed)
        orb_uvs_DeleteClient(s, id);
}

void sNew(orb_uvs* s, void* u, int id, const char* ip, uint16_t)
{
    side(u)->lastId = id;
    side(u)->events.add("new:" + std::string(ip));
    EXPECT_EQ(orb_uvs_GetThisClientId(s), id);
    // Accepting from within the callback registers the data and closed callbacks for this id.
    // lastId is set before that, so the first data already compares against the right client.
    EXPECT_EQ(orb_uvs_AcceptClient(s, id, sData, u, sClosed, u), 1);
}

void sRaw(orb_uvs*, void* u, const char*, uint16_t, const char* bytes, int length)
{
    // The first byte is the type; read as unsigned, type 200 is logged as 200 and not as -56.
    side(u)->events.add("raw:" + std::to_string(length) + ":" + std::to_string(static_cast<uint8_t>(bytes[0])));
}

class UvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is replaced before the loop exists, so the loop's timers run on fake time from
        // the start.
        m2_timer_SetClock(fakeClock);
        ASSERT_EQ(orb_box_registry_Setup(), 1);
        ASSERT_EQ(orb_sem_Setup(), 1);
        // Counted after both setups and before the loop is made: what the setups keep is no leak,
        // but what the loop and the tests allocate must be gone at the end.
        baseline = orb_live_count();
        loop = orbx_ThreadBox_create();
        ASSERT_NE(loop, nullptr);
    }
    void TearDown() override
    {
        orbx_ThreadBox_destroy(loop);
        // The loop ends on its own thread, so its end is awaited. Only then does the real clock
        // return and the count of live records get compared.
        EXPECT_TRUE(waitUntil([&] { return orbx_box_IsValid(loop) == 0; }));
        m2_timer_SetClock(nullptr);
        EXPECT_TRUE(waitUntil([&] { return orb_live_count() == baseline; }))
            << "records left allocated: " << orb_live_count() - baseline;
    }

    // Moves the loop's clock on in half-second steps; returns once the loop has served every timer
    // that came due and every datagram those timers and earlier sends caused.
    void advance(int ms)
    {
        // advance(1300) makes steps of 500, 500 and 300, so timers due along the way fire in turn
        // and not after one long jump.
        for (int done = 0; done < ms; done += 500)
            step(std::min(500, ms - done));
    }
    void settle() { step(0); }
    void step(int ms)
    {
        // The clock moves first, then a 1 ms timer is set, then the clock moves that 1 ms. Once
        // the timer has fired, the loop has worked at the new time. Every step thus adds 1 ms:
        // advance(1000) really moves 1002 ms, so the tests keep some distance from exact limits.
        g_nowUs += int64_t{ms} * 1000;
        std::atomic<bool> hit{false};
        int id = orb_box_NewOnceTimer(
            loop, 1, [](void*, void* u, int, int) { static_cast<std::atomic<bool>*>(u)->store(true); }, &hit);
        ASSERT_GT(id, 0);
        g_nowUs += 1000;
        // The timer writes to a variable on this stack, so the function stays until the write has
        // happened.
        ASSERT_TRUE(waitUntil([&] { return hit.load(); }));
        orb_box_DeleteTimer(loop, id);
    }

    orb_uvs* startServer(ServerSide& ss, uint16_t* port)
    {
        *port = freePort(SOCK_DGRAM);
        ss.s = orb_uvs_make();
        EXPECT_NE(ss.s, nullptr);
        EXPECT_EQ(orb_uvs_attach(loop, ss.s, *port, sNew, nullptr, sRaw, &ss), 1);
        return ss.s;
    }

    orb_uvc* startClient(Events& e, uint16_t port)
    {
        orb_uvc* c = orb_uvc_make();
        EXPECT_NE(c, nullptr);
        // A socket argument of 0 makes the client open its own.
        EXPECT_EQ(orbx_uvc_attach(loop, c, 0, "127.0.0.1", port, cConnected, &e, cFailed, &e, cData, &e, cLost, &e,
                                  cRaw, &e),
                  1);
        return c;
    }

    // A client of ours connected to a server of ours, both callbacks' first reports taken.
    orb_uvc* connectPair(ServerSide& ss, Events& ce)
    {
        uint16_t port = 0;
        startServer(ss, &port);
        orb_uvc* c = startClient(ce, port);
        // One settle covers the whole handshake, because the datagrams that earlier ones cause are
        // served as well.
        settle();
        // Five connects, five accepts and five confirms make one connection.
        EXPECT_EQ(ce.take(), Log{"connected"});
        EXPECT_EQ(ss.events.take(), Log{"new:127.0.0.1"});
        return c;
    }

    // A client connected to a peer that answers by hand; gives the key it sent.
    std::string connectToPeer(orb_uvc* c, Events& e, const Peer& server)
    {
        EXPECT_EQ(orbx_uvc_attach(loop, c, 0, "127.0.0.1", server.port, cConnected, &e, cFailed, &e, cData, &e, cLost,
                                  &e, cRaw, &e),
                  1);
        settle();
        Log connects = server.drain();
        EXPECT_EQ(connects.size(), 5u);
        // The key follows the two header bytes. All five connects must equal the first, so they
        // carry the same key.
        std::string key = connects.empty() ? std::string() : connects[0].substr(2);
        EXPECT_EQ(countOf(connects, datagram(ORB_UV_CONNECT, 2, key)), 5);
        return key;
    }

    // A hand-driven client connects to the server; gives what the server answered.
    Log peerConnects(const Peer& client, uint16_t port, const std::string& key)
    {
        // A single connect is enough for the server to take the client in.
        client.send(datagram(ORB_UV_CONNECT, 2, key), port);
        settle();
        return client.drain();
    }

    uint16_t clientPort(orb_uvc* c)
    {
        // The system chose the client's port, so a peer has to ask the socket for it before it can
        // send there. It comes in network byte order.
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(c->fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

    long baseline = 0;
    orb_box* loop = nullptr;
};

TEST_F(UvTest, ConnectExchangeAndCloseFromTheClient)
{
    ServerSide ss;
    Events ce;
    orb_uvc* c = connectPair(ss, ce);
    orb_uvs* s = ss.s;
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(c->state, ORB_UVC_CONNECTED);

    // Write returns the bytes sent, 5 of payload and 2 of header. An unknown client id gives 0,
    // while a closed socket further down gives -1.
    EXPECT_EQ(orb_uvc_write(c, "hello", 5), 7);
    EXPECT_EQ(orb_uvs_write(s, ss.lastId, "world", 5), 7);
    EXPECT_EQ(orb_uvs_write(s, ss.lastId + 1, "nobody", 6), 0);
    settle();
    EXPECT_EQ(ss.events.take(), Log{"data:1:hello"});
    EXPECT_EQ(ce.take(), Log{"data:world"});

    // The first of the five copies moves the server's record to state 3 and the others go
    // unreported. The record itself stays until DeleteClient, which is what brings the count to 0.
    orb_uvc_close(c);
    settle();
    EXPECT_EQ(ss.events.take(), Log{"closed:3"}) << "one report for the five close copies";
    EXPECT_EQ(ce.take(), Log{}) << "closing calls no callback of its own";
    EXPECT_EQ(c->state, ORB_UVC_CLOSED);
    EXPECT_EQ(orb_uvc_write(c, "late", 4), -1) << "the socket is gone";
    orb_uvs_DeleteClient(s, ss.lastId);
    EXPECT_EQ(s->count, 0);
    orb_uvc_free(c);
    orb_uvs_free(s);
}

TEST_F(UvTest, DeletedClientHearsItAsLost)
{
    ServerSide ss;
    Events ce;
    orb_uvc* c = connectPair(ss, ce);
    orb_uvs* s = ss.s;
    // Deleting sends the client a close. It reports "lost" as it would after silence, but ends in
    // the state CLOSED and not LOST.
    orb_uvs_DeleteClient(s, ss.lastId);
    settle();
    EXPECT_EQ(ce.take(), Log{"lost"});
    EXPECT_EQ(c->state, ORB_UVC_CLOSED);
    EXPECT_EQ(ss.events.take(), Log{}) << "the client answers a close with nothing";
    orb_uvc_free(c);
    orb_uvs_free(s);
}

TEST_F(UvTest, ClientIsLostAfterTenSilentSeconds)
{
    ServerSide ss;
    Events ce;
    orb_uvc* c = connectPair(ss, ce);
    orb_uvs* s = ss.s;
    orb_uvs_free(s); // says nothing to its clients
    // About 9.5 seconds pass without a sound from the server, still below the limit; the next
    // second crosses the 10 that end the connection.
    advance(9500);
    EXPECT_EQ(ce.take(), Log{});
    advance(1000);
    EXPECT_EQ(ce.take(), Log{"lost"});
    EXPECT_EQ(c->state, ORB_UVC_LOST);
    advance(20000);
    EXPECT_EQ(ce.take(), Log{}) << "lost is reported once";
    orb_uvc_free(c);
}

TEST_F(UvTest, ConnectionStaysUpWhicheverSideSends)
{
    // With neither side writing, keep-alives alone must hold the connection. The 30 seconds are
    // three times the silence limit.
    struct Case {
        bool clientSends;
        bool serverSends;
    } cases[] = {{true, false}, {false, true}, {false, false}, {true, true}};
    for (const Case& k : cases) {
        ServerSide ss;
        Events ce;
        orb_uvc* c = connectPair(ss, ce);
        orb_uvs* s = ss.s;
        int sent = 0;
        for (int second = 0; second < 30; ++second) {
            // A write of one character returns 3 with the header, so this counts complete writes:
            // 0, 30 or 60 by the number of sending sides.
            if (k.clientSends)
                sent += orb_uvc_write(c, "c", 1) == 3 ? 1 : 0;
            if (k.serverSends)
                sent += orb_uvs_write(s, ss.lastId, "s", 1) == 3 ? 1 : 0;
            advance(1000);
        }
        EXPECT_EQ(sent, 30 * (k.clientSends + k.serverSends));
        Log clientSaw = ce.take();
        Log serverSaw = ss.events.take();
        EXPECT_EQ(countOf(clientSaw, "lost"), 0) << k.clientSends << k.serverSends;
        EXPECT_EQ(countOf(serverSaw, "closed:2"), 0) << k.clientSends << k.serverSends;
        EXPECT_EQ(countOf(clientSaw, "data:s"), k.serverSends ? 30 : 0);
        EXPECT_EQ(countOf(serverSaw, "data:1:c"), k.clientSends ? 30 : 0);
        orb_uvc_free(c);
        orb_uvs_free(s);
    }
}

// A data callback that stays open until a free on the test's thread has unregistered its handle.
struct HeldOpen {
    // entered tells the test that the callback is running, and ended is set only after the handle
    // has been unregistered. Both are atomic because two threads use them.
    void* handle = nullptr;
    std::atomic<bool> entered{false};
    std::atomic<bool> ended{false};
};

void holdOpen(void* u)
{
    auto held = static_cast<HeldOpen*>(u);
    held->entered = true;
    // This passes only if free unregisters the handle first and waits for the callback afterwards.
    // Were the order reversed, each side would wait for the other until the time ran out.
    EXPECT_TRUE(waitUntil([&] { return __orb_sem_check(held->handle) == 0; }));
    held->ended = true;
}

void sHeld(orb_uvs*, void* u, const char*, int) { holdOpen(u); }
void cHeld(orb_uvc*, void* u, const char*, int) { holdOpen(u); }

TEST_F(UvTest, FreeReturnsOnlyOnceARunningCallbackHasReturned)
{
    for (bool freeServer : {true, false}) {
        ServerSide ss;
        uint16_t port = 0;
        orb_uvs* s = startServer(ss, &port);
        Events ce;
        orb_uvc* c = orb_uvc_make();
        HeldOpen held;
        held.handle = freeServer ? static_cast<void*>(s) : static_cast<void*>(c);
        ASSERT_EQ(orbx_uvc_attach(loop, c, 0, "127.0.0.1", port, cConnected, &ce, cFailed, &ce, cHeld, &held, cLost,
                                  &ce, cRaw, &ce),
                  1);
        settle();
        ASSERT_EQ(ce.take(), Log{"connected"});
        if (freeServer) {
            // Accepting the connected client a second time swaps its data callback for the one
            // that stays open.
            ASSERT_EQ(orb_uvs_AcceptClient(s, ss.lastId, sHeld, &held, sClosed, &ss), 1);
            orb_uvc_write(c, "x", 1);
        } else {
            orb_uvs_write(s, ss.lastId, "x", 1);
        }
        // The free has to begin while the callback is running, or there would be nothing for it to
        // wait for.
        ASSERT_TRUE(waitUntil([&] { return held.entered.load(); }));
        if (freeServer) {
            orb_uvs_free(s);
            // Read right after free without waiting, since the test is about free not returning
            // early.
            EXPECT_TRUE(held.ended) << "the server's callback was still running";
            orb_uvc_free(c);
        } else {
            orb_uvc_free(c);
            EXPECT_TRUE(held.ended) << "the client's callback was still running";
            orb_uvs_free(s);
        }
        EXPECT_TRUE(waitUntil([&] { return held.ended.load(); })); // held outlives the callback either way
    }
}

// Runs on the loop thread inside the client's own callback, where waiting for that callback to end
// would never finish. The log belongs to the test, so it may still be written after the free.
void cFreeSelf(orb_uvc* c, void* u)
{
    orb_uvc_free(c);
    ev(u)->add("lost");
}

TEST_F(UvTest, CallbackMayFreeItsOwnHandle)
{
    ServerSide ss;
    uint16_t port = 0;
    orb_uvs* s = startServer(ss, &port);
    Events ce;
    orb_uvc* c = orb_uvc_make();
    ASSERT_EQ(orbx_uvc_attach(loop, c, 0, "127.0.0.1", port, cConnected, &ce, cFailed, &ce, cData, &ce, cFreeSelf,
                              &ce, cRaw, &ce),
              1);
    settle();
    ASSERT_EQ(ce.take(), Log{"connected"});
    // The close caused by this deletion makes the client report "lost", and that is where it frees
    // itself.
    orb_uvs_DeleteClient(s, ss.lastId);
    settle();
    EXPECT_EQ(ce.take(), Log{"lost"});
    EXPECT_EQ(orb_uvc_write(c, "x", 1), -1);
    orb_uvs_free(s);
}

TEST_F(UvTest, WriteCutsPayloadToOneDatagram)
{
    ServerSide ss;
    Events ce;
    orb_uvc* c = connectPair(ss, ce);
    orb_uvs* s = ss.s;
    // A datagram holds 10240 bytes, so 10238 are left for the payload. This text is one longer and
    // marks its last character, so exactly the X has to be missing on arrival.
    std::string big(10239, 'b');
    big.back() = 'X';
    EXPECT_EQ(orb_uvc_write(c, big.data(), static_cast<int>(big.size())), 10240);
    // A zero length, a missing text and a negative length each give -1 and send nothing.
    EXPECT_EQ(orb_uvc_write(c, big.data(), 0), -1);
    EXPECT_EQ(orb_uvc_write(c, nullptr, 5), -1);
    EXPECT_EQ(orb_uvs_write(s, ss.lastId, big.data(), -3), -1);
    settle();
    EXPECT_EQ(ss.events.take(), Log{"data:1:" + std::string(10238, 'b')});
    orb_uvc_free(c);
    orb_uvs_free(s);
}

TEST_F(UvTest, UnansweredConnectFailsAfterFourSecondsWithFiveCloses)
{
    Peer server;
    Events ce;
    orb_uvc* c = orb_uvc_make();
    std::string key = connectToPeer(c, ce, server);
    ASSERT_EQ(key.size(), 64u);
    // The port is read while the client's socket is open, for the late accept sent further down.
    uint16_t to = clientPort(c);
    // Eight steps add up to 3908 ms, just under the limit of 4 seconds. The 201 ms that follow go
    // past it.
    advance(3900);
    EXPECT_EQ(ce.take(), Log{});
    EXPECT_EQ(server.drain(), Log{}) << "nothing is repeated while connecting";
    advance(200);
    EXPECT_EQ(ce.take(), Log{"failed"});
    Log closes = server.drain();
    EXPECT_EQ(closes.size(), 5u);
    // The closes carry the client's own key, which ties them to this attempt.
    EXPECT_EQ(countOf(closes, datagram(ORB_UV_CLOSE, 0, key)), 5);
    // Even an accept with the right key must not revive an attempt that has been given up.
    server.send(datagram(ORB_UV_ACCEPT, 0, key), to);
    advance(20000);
    EXPECT_EQ(ce.take(), Log{}) << "a failed client hears nothing more";
    orb_uvc_free(c);
}

TEST_F(UvTest, ConnectingClientEndsOnRefuseOrCloseWithItsKeyOnly)
{
    // Refuse and close count only with the key the client sent. With another key they go to the
    // raw callback at their full length, 2 + 64 = 66. Data before the accept goes there too,
    // although the key is right.
    struct Case {
        uint8_t type;
        uint8_t flag;
        bool ownKey;
        Log expected;
    } cases[] = {
        {ORB_UV_REFUSE, ORB_UV_REFUSE_FULL, true, {"failed"}},
        {ORB_UV_REFUSE, ORB_UV_REFUSE_OTHER_KEY, true, {"failed"}},
        {ORB_UV_CLOSE, 0, true, {"failed"}},
        {ORB_UV_REFUSE, ORB_UV_REFUSE_FULL, false, {"raw:127.0.0.1:P:66"}},
        {ORB_UV_CLOSE, 0, false, {"raw:127.0.0.1:P:66"}},
        {ORB_UV_ACCEPT, 0, false, {"raw:127.0.0.1:P:66"}},
        {ORB_UV_DATA, 0, true, {"raw:127.0.0.1:P:66"}}, // no data before the accept
    };
    for (const Case& k : cases) {
        Peer server;
        Events ce;
        orb_uvc* c = orb_uvc_make();
        std::string key = connectToPeer(c, ce, server);
        server.send(datagram(k.type, k.flag, k.ownKey ? key : kOtherKey), clientPort(c));
        settle();
        Log expected = k.expected;
        // The P in the table stands for the peer's port, which is known only once its socket is
        // bound.
        for (std::string& e : expected) {
            auto at = e.find(":P:");
            if (at != std::string::npos)
                e.replace(at, 3, ":" + std::to_string(server.port) + ":");
        }
        EXPECT_EQ(ce.take(), expected) << int(k.type) << " own key " << k.ownKey;
        // The state still reads CONNECTING after each of these datagrams, also where "failed" was
        // reported.
        EXPECT_EQ(c->state, ORB_UVC_CONNECTING);
        orb_uvc_free(c);
    }
}

TEST_F(UvTest, ConnectedClientHandsForeignDatagramsToRaw)
{
    Peer server;
    Peer stranger;
    Events ce;
    orb_uvc* c = orb_uvc_make();
    std::string key = connectToPeer(c, ce, server);
    uint16_t to = clientPort(c);
    // An accept sent by hand completes the handshake, and the client answers it with five
    // confirms.
    server.send(datagram(ORB_UV_ACCEPT, 0, key), to);
    settle();
    ASSERT_EQ(ce.take(), Log{"connected"});
    EXPECT_EQ(countOf(server.drain(), datagram(ORB_UV_CONFIRM, 0, key)), 5);

    std::string fromServer = "raw:127.0.0.1:" + std::to_string(server.port) + ":";
    std::string fromStranger = "raw:127.0.0.1:" + std::to_string(stranger.port) + ":";
    // A connected client looks at the sender, the length and the key. A lone header byte is too
    // short, and a key with one character added makes 67 bytes and no longer counts as a close.
    // The stranger's close carries the right key but comes from the wrong address. Late copies of
    // accept or refuse with the right key, keep-alives and empty data pass without any report.
    struct Case {
        const Peer* from;
        std::string bytes;
        std::string expected; // empty: nothing at all
    } cases[] = {
        {&server, std::string(1, '\x0f'), fromServer + "1"},
        {&server, datagram(ORB_UV_CLOSE, 0, kOtherKey), fromServer + "66"},
        {&server, datagram(ORB_UV_CLOSE, 0, key + "x"), fromServer + "67"},
        {&server, datagram(ORB_UV_ACCEPT, 0, kOtherKey), fromServer + "66"},
        {&server, datagram(ORB_UV_ACCEPT, 0, key), ""}, // a late copy
        {&server, datagram(ORB_UV_REFUSE, 1, key), ""},
        {&server, datagram(99, 0, "abc"), fromServer + "5"},
        {&server, datagram(ORB_UV_KEEPALIVE, 0, "x"), fromServer + "3"},
        {&server, datagram(ORB_UV_KEEPALIVE, 0), ""},
        {&server, datagram(ORB_UV_DATA, 0), ""},
        {&server, datagram(ORB_UV_DATA, 0, "payload"), "data:payload"},
        {&stranger, datagram(ORB_UV_DATA, 0, "spoof"), fromStranger + "7"},
        {&stranger, datagram(ORB_UV_CLOSE, 0, key), fromStranger + "66"},
    };
    for (const Case& k : cases) {
        k.from->send(k.bytes, to);
        settle();
        Log expected;
        if (!k.expected.empty())
            expected.push_back(k.expected);
        EXPECT_EQ(ce.take(), expected) << k.expected;
    }
    EXPECT_EQ(c->state, ORB_UVC_CONNECTED);
    // Sent last because it is the genuine close and ends the connection the cases above need.
    server.send(datagram(ORB_UV_CLOSE, 0, key), to);
    settle();
    EXPECT_EQ(ce.take(), Log{"lost"});
    EXPECT_EQ(c->state, ORB_UVC_CLOSED);
    orb_uvc_free(c);
}

TEST_F(UvTest, ClientSendsKeepAliveOnlyInTicksWithoutData)
{
    Peer server;
    Events ce;
    orb_uvc* c = orb_uvc_make();
    std::string key = connectToPeer(c, ce, server);
    uint16_t to = clientPort(c);
    server.send(datagram(ORB_UV_ACCEPT, 0, key), to);
    settle();
    ASSERT_EQ(ce.take(), Log{"connected"});
    // Clears the confirms, so the drains below hold only what the ticks send.
    server.drain();
    const std::string keepAlive = datagram(ORB_UV_KEEPALIVE, 0);
    // advance(2000) moves 2004 ms and so crosses one tick of 2 seconds, which gives one
    // keep-alive.
    advance(2000);
    EXPECT_EQ(server.drain(), Log{keepAlive});
    // Data counts as a sign of life, so this tick sends no keep-alive; the next one, without data,
    // does again.
    orb_uvc_write(c, "d", 1);
    advance(2000);
    EXPECT_EQ(server.drain(), Log{datagram(ORB_UV_DATA, 0, "d")});
    advance(2000);
    EXPECT_EQ(server.drain(), Log{keepAlive});
    // The server's keep-alives hold the connection; without them the next idle tick ends it.
    server.send(keepAlive, to);
    advance(4000);
    EXPECT_EQ(ce.take(), Log{});
    advance(10000);
    EXPECT_EQ(ce.take(), Log{"lost"});
    orb_uvc_free(c);
}

TEST_F(UvTest, ServerRefusesAnotherKeyFromAKnownAddressAndIgnoresRepeats)
{
    ServerSide ss;
    uint16_t port = 0;
    orb_uvs* s = startServer(ss, &port);
    Peer client;
    const std::string key(64, 'k');
    Log answers = peerConnects(client, port, key);
    EXPECT_EQ(ss.events.take(), Log{"new:127.0.0.1"});
    EXPECT_EQ(answers.size(), 5u);
    EXPECT_EQ(countOf(answers, datagram(ORB_UV_ACCEPT, 0, key)), 5);

    // A repeated connect with the same key and a confirm get neither an answer nor a report, so
    // the extra copies of a handshake cause nothing.
    client.send(datagram(ORB_UV_CONNECT, 2, key), port);
    client.send(datagram(ORB_UV_CONFIRM, 0, key), port);
    settle();
    EXPECT_EQ(client.drain(), Log{});
    EXPECT_EQ(ss.events.take(), Log{});

    // The address already belongs to a client with another key. The refusal repeats the key just
    // offered, so the sender can match it to its attempt, and the existing client stays.
    client.send(datagram(ORB_UV_CONNECT, 2, kOtherKey), port);
    settle();
    answers = client.drain();
    EXPECT_EQ(answers.size(), 5u);
    EXPECT_EQ(countOf(answers, datagram(ORB_UV_REFUSE, ORB_UV_REFUSE_OTHER_KEY, kOtherKey)), 5);
    EXPECT_EQ(s->count, 1);
    orb_uvs_free(s);
}

TEST_F(UvTest, ServerHandsForeignDatagramsToRaw)
{
    ServerSide ss;
    uint16_t port = 0;
    orb_uvs* s = startServer(ss, &port);
    Peer client;
    Peer stranger;
    const std::string key(64, 'k');
    peerConnects(client, port, key);
    ss.events.take();
    // The numbers are length and type. A lone byte 10 is the connect type without its flag, and a
    // key one character short makes 65 bytes. The stranger never connected, so even well-formed
    // data, keep-alives and closes from it are raw. The last row shows that the known client still
    // gets through.
    struct Case {
        const Peer* from;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {&client, std::string(1, '\x0a'), "raw:1:10"},
        {&stranger, datagram(ORB_UV_CONNECT, 2, key.substr(1)), "raw:65:10"},
        {&stranger, datagram(ORB_UV_DATA, 0, "x"), "raw:3:15"},
        {&stranger, datagram(ORB_UV_KEEPALIVE, 0), "raw:2:16"},
        {&stranger, datagram(ORB_UV_CLOSE, 0, key), "raw:66:14"},
        {&client, datagram(ORB_UV_CLOSE, 0, kOtherKey), "raw:66:14"},
        {&client, datagram(200, 0, "?"), "raw:3:200"},
        {&client, datagram(ORB_UV_DATA, 0, "mine"), "data:1:mine"},
    };
    for (const Case& k : cases) {
        k.from->send(k.bytes, port);
        settle();
        EXPECT_EQ(ss.events.take(), Log{k.expected}) << k.expected;
    }
    EXPECT_EQ(s->count, 1);
    // The closes with a wrong key or from a wrong address must not have touched the client's
    // state.
    EXPECT_EQ(stateOf(s, ss.lastId), ORB_UVS_CONNECTED);
    orb_uvs_free(s);
}

TEST_F(UvTest, SilentClientIsReportedEveryIdleTickUntilDeleted)
{
    ServerSide ss;
    uint16_t port = 0;
    orb_uvs* s = startServer(ss, &port);
    Peer client;
    peerConnects(client, port, std::string(64, 'q'));
    ss.events.take();
    // Ten silent seconds bring one report with state 2. The server's own keep-alives go out
    // meanwhile, one at each of the five ticks.
    advance(10000);
    EXPECT_EQ(ss.events.take(), Log{"closed:2"});
    EXPECT_EQ(countOf(client.drain(), datagram(ORB_UV_KEEPALIVE, 0)), 5) << "one keep-alive per 2 seconds";
    ss.deleteWhenClosed = true;
    // The record was not deleted after the first report, so the next idle tick reports it again;
    // this time the callback removes it.
    advance(10000);
    EXPECT_EQ(ss.events.take(), Log{"closed:2"});
    EXPECT_EQ(s->count, 0);
    // Takes away what arrived up to the deletion, so the next drain covers only the time after it.
    client.drain();
    advance(20000);
    EXPECT_EQ(ss.events.take(), Log{});
    EXPECT_EQ(client.drain(), Log{}) << "a lost client was sent no close and no more keep-alives";
    orb_uvs_free(s);
}

TEST_F(UvTest, ServerKeepAliveSkipsTicksWithData)
{
    ServerSide ss;
    uint16_t port = 0;
    orb_uvs* s = startServer(ss, &port);
    Peer client;
    peerConnects(client, port, std::string(64, 'q'));
    // The client's data alone keeps it alive on the server.
    for (int tick = 0; tick < 10; ++tick) {
        // One datagram per 2 seconds over 20 seconds, twice the silence limit, without a single
        // keep-alive from the client.
        client.send(datagram(ORB_UV_DATA, 0, "up"), port);
        advance(2000);
    }
    EXPECT_EQ(countOf(ss.events.take(), "closed:2"), 0);
    client.drain();
    // Data to the client replaces the server's keep-alive for this tick only; the tick after it
    // sends one again.
    orb_uvs_write(s, ss.lastId, "d", 1);
    advance(2000);
    EXPECT_EQ(client.drain(), Log{datagram(ORB_UV_DATA, 0, "d")});
    advance(2000);
    EXPECT_EQ(client.drain(), Log{datagram(ORB_UV_KEEPALIVE, 0)});
    orb_uvs_free(s);
}

TEST_F(UvTest, FullServerRefusesAndHoldsNoMoreMemory)
{
    ServerSide ss;
    uint16_t port = 0;
    orb_uvs* s = startServer(ss, &port);
    const std::string key(64, 'f');
    const std::string connect = datagram(ORB_UV_CONNECT, 2, key);
    int made = 0;
    // The server tells clients apart by address, so every fresh port is a new client even though
    // the key is the same. A port that cannot be bound is skipped without being counted. The
    // position is kept by the caller, so the second batch goes on behind the first and does not
    // reuse its ports.
    auto connectFromNewPorts = [&](int count, uint16_t* next) {
        for (int done = 0; done < count && *next < 65000; ++*next) {
            int fd = looptest::bindLoopback(SOCK_DGRAM, *next);
            bool bound = fd >= 0;
            if (bound) {
                looptest::sendTo(fd, connect.data(), static_cast<int>(connect.size()), port);
                // The socket is closed at once, because nobody reads the answers to these
                // connects.
                close(fd);
            }
            if (!bound)
                continue;
            ++done;
            if (++made % 200 == 0)
                settle(); // keeps the server's receive queue short
        }
    };
    uint16_t next = 20000;
    connectFromNewPorts(ORB_UVS_MAX_CLIENTS, &next);
    settle();
    // Stops here if the range of ports was too small to fill the server, as the refusals below
    // would then mean nothing.
    ASSERT_EQ(made, ORB_UVS_MAX_CLIENTS);
    ASSERT_EQ(s->count, ORB_UVS_MAX_CLIENTS);
    ss.events.take();

    Peer late;
    // Measured with the server full, so the 501 connects that follow must all be refused without
    // leaving a record behind.
    long before = orb_live_count();
    late.send(connect, port);
    connectFromNewPorts(500, &next);
    settle();
    Log answers = late.drain();
    EXPECT_EQ(answers.size(), 5u);
    EXPECT_EQ(countOf(answers, datagram(ORB_UV_REFUSE, ORB_UV_REFUSE_FULL, key)), 5);
    EXPECT_EQ(s->count, ORB_UVS_MAX_CLIENTS);
    EXPECT_EQ(orb_live_count(), before);
    EXPECT_EQ(ss.events.take(), Log{});
    orb_uvs_free(s);
}

TEST_F(UvTest, CallerSocketIsLeftOpenAndFreedHandlesRefuseEverything)
{
    int fd = looptest::udpSocket();
    Peer server;
    Events ce;
    orb_uvc* c = orb_uvc_make();
    // A socket passed in stays the caller's, so own is 0 and the free below must not close it.
    ASSERT_EQ(orbx_uvc_attach(loop, c, fd, "127.0.0.1", server.port, cConnected, &ce, cFailed, &ce, cData, &ce, cLost,
                              &ce, cRaw, &ce),
              1);
    EXPECT_EQ(c->own, 0);
    EXPECT_EQ(orbx_uvc_attach(loop, c, 0, "127.0.0.1", server.port, cConnected, &ce, cFailed, &ce, cData, &ce, cLost,
                              &ce, cRaw, &ce),
              0)
        << "a second attach is refused";
    orb_uvc_free(c);
    // fcntl gives -1 for a closed descriptor, so any other answer shows that it is still open.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the caller's socket stays open";
    close(fd);

    // On a freed handle write answers -1 and attach 0, and a further close and free are accepted
    // without effect.
    EXPECT_EQ(orb_uvc_write(c, "x", 1), -1);
    EXPECT_EQ(orb_uvc_attach(loop, c, "127.0.0.1", server.port, cConnected, &ce, cFailed, &ce, cData, &ce, cLost, &ce),
              0);
    orb_uvc_close(c);
    orb_uvc_free(c);

    orb_uvs* s = orb_uvs_make();
    ASSERT_NE(s, nullptr);
    // Outside a callback there is no current client, hence -1.
    EXPECT_EQ(orb_uvs_GetThisClientId(s), -1);
    // With 0 in place of a socket the server opens its own and owns it.
    ASSERT_EQ(orbx_uvs_attach(loop, s, 0, sNew, nullptr, sRaw, nullptr), 1);
    EXPECT_EQ(s->own, 1);
    EXPECT_EQ(orb_uvs_AcceptClient(s, 12345, sData, nullptr, sClosed, nullptr), 0);
    orb_uvs_DeleteClient(s, 12345);
    orb_uvs_free(s);
    EXPECT_EQ(orb_uvs_AcceptClient(s, 1, sData, nullptr, sClosed, nullptr), 0);
    EXPECT_EQ(orb_uvs_write(s, 1, "x", 1), -1);
    EXPECT_EQ(orb_uvs_GetThisClientId(s), -1);
    EXPECT_EQ(orbx_uvs_attach(loop, s, 0, sNew, nullptr, sRaw, nullptr), 0);
    orb_uvs_free(s);
    // The refused attach calls must not have sent anything, so the peer has only the connects of
    // the one that succeeded.
    EXPECT_EQ(server.drain().size(), 5u) << "only the five connects of the first attach";
}

TEST_F(UvTest, MissingHostOrPortIsRefusedAndKeepsNothing)
{
    Events ce;
    orb_uvc* c = orb_uvc_make();
    EXPECT_EQ(orb_uvc_attach(loop, c, "127.0.0.1", 0, cConnected, &ce, cFailed, &ce, cData, &ce, cLost, &ce), 0);
    EXPECT_EQ(orb_uvc_attach(loop, c, nullptr, 9, cConnected, &ce, cFailed, &ce, cData, &ce, cLost, &ce), 0);
    // A refused attach leaves no socket in the handle and no timer on the loop. The handle was
    // never attached, but still has to be freed.
    EXPECT_EQ(c->fd, -1);
    EXPECT_EQ(orb_box_GetNumTimer(loop), 0);
    orb_uvc_free(c);
}

} // namespace
