/*
 * Drives virtual connections, which share one UDP port and are told apart by short ids, through
 * handshake, data, rate reports and closing, while the test plays the other end packet by packet.
 * Calls go in through the VirConn functions, and their effects are checked in the packets the
 * scripted peer receives and in the events the callback records. Datagrams cross a real loopback
 * socket, so tests wait for them to arrive. Resends, silence limits and reports hang on a fake
 * clock that the tests move by hand. Datagrams passed to the manager's raw callback are collected
 * separately.
 */
#include "FakeTimerSource.h"
#include "PeerUdpChannel.h"
#include "UdpTestPeer.h"
#include "VirConnApi.h"
#include "VirConnMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using peertest::Loopback;
using peertest::Packet;
using peertest::UdpTestPeer;

namespace {

// One callback report. Only the first argument is kept, since a failure gives its reason there;
// Recorder checks that the other two are 0.
struct Event {
    std::uint32_t id;
    int event;
    int a;
    bool operator==(const Event& other) const = default;
};

// Lets gtest print events when a comparison fails. It is found through the argument's namespace,
// so it has to stay in the same one as Event.
std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << "{" << e.id << ", " << e.event << ", " << e.a << "}";
}

// A manager on 127.0.0.1 whose connections report into one list, a scripted peer, and hand-driven time.
class VirtualConnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The binding has to be set before the manager is created. With port 0 the system chooses,
        // and the port in use comes back through the second argument of UdpManagerCreate.
        SetUdpChannelBinding(Loopback(), 0);
        ASSERT_EQ(UdpManagerCreate(&holder, &port, [this](int, int kind, int length, const char* bytes,
                                                          const sockaddr_in&) {
            EXPECT_EQ(kind, UDP_RAW_DATAGRAM_KIND);
            raw.emplace_back(bytes, static_cast<std::size_t>(length));
        }),
                  1);
    }
    // A test may already have destroyed the manager, as the one about stopping does, so this can
    // be the second call on the same holder.
    void TearDown() override { UdpManagerDestroy(&holder); }

    VirConnCallback Recorder()
    {
        return [this](std::uint32_t id, int event, int a, int b, int c) {
            EXPECT_EQ(b, 0);
            EXPECT_EQ(c, 0);
            events.push_back({id, event, a});
            // Runs after the event is recorded and still inside the callback, so an event caused
            // by the hook lands in the list behind the one that set it off.
            if (onEvent)
                onEvent(id, event);
        };
    }

    // Connections accepted by this listener report through the same recorder, under ids of their
    // own.
    std::uint32_t Listener(int shortId = PEER_LISTEN_SHORT_ID, int kind = VIR_CONN_KIND_UDP)
    {
        const std::uint32_t id = VirConnCreate(&holder, Recorder(), kind);
        EXPECT_EQ(VirConnBind(id, shortId), 1);
        EXPECT_EQ(VirConnListen(id, 5), 0);
        return id;
    }

    // Starts a connect to the peer's short id 6; the local short id from the connect packet.
    std::uint32_t Connect(int& localShortId)
    {
        const std::uint32_t id = VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP);
        EXPECT_EQ(VirConnSetPeer(id, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 1);
        // VirConnSetPeer sends the connect packet itself. The packet's first byte is the sender's
        // short id, and the peer must address its answers to it.
        const std::string connect = peer.Receive();
        EXPECT_EQ(connect.size(), 4u);
        localShortId = static_cast<unsigned char>(connect[0]);
        EXPECT_EQ(connect, Packet(localShortId, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
        return id;
    }

    // A connection in status 3: the peer accepted and got its acknowledgement.
    std::uint32_t Connected(int& localShortId)
    {
        const std::uint32_t id = Connect(localShortId);
        peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, localShortId, VIR_PKT_ACCEPT, 1));
        EXPECT_EQ(peer.Receive(), Packet(localShortId, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
        // Drops the connected event, so tests start from an empty list and count only what
        // follows.
        events.clear();
        return id;
    }

    bool WaitEvents(std::size_t count)
    {
        // Returns as soon as there are enough events, even if there are more; tests that must rule
        // out a surplus compare the whole list or its size afterwards.
        return vortest::WaitFor([&] { return events.size() >= count; }, 5000);
    }

    // Lets datagrams that may still be on their way arrive.
    static void Settle() { vortest::WaitFor([] { return false; }, 150); }
    // Reads away whatever the peer was sent.
    void DrainPeer()
    {
        while (peer.Receive(100) != "<none>") {
        }
    }

    // Gives the data read, or the result in angle brackets when it is not positive, such as "<0>"
    // when nothing waits.
    std::string Read(std::uint32_t id, int bufferLength = 1024)
    {
        // One byte longer than announced, for the zero behind the data. The filling of 'x' makes
        // sure that a zero found there was written by the call.
        std::vector<char> buffer(static_cast<std::size_t>(bufferLength) + 1, 'x');
        const int n = VirConnReceive(id, buffer.data(), bufferLength);
        if (n <= 0)
            return "<" + std::to_string(n) + ">";
        EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
        return std::string(buffer.data(), static_cast<std::size_t>(n));
    }

    // Declared before the manager's holder, so the fake time is in place before any connection
    // exists and is taken down after the holder.
    CFakeTimerSource clock{70000};
    PeerUdpHolder holder;
    int port = 0;
    UdpTestPeer peer;
    std::vector<Event> events;
    std::vector<std::string> raw;
    std::function<void(std::uint32_t, int)> onEvent;
};

TEST_F(VirtualConnTest, AListenerAcceptsANewPeerWhichTheAcknowledgementConnects)
{
    const std::uint32_t listener = Listener();
    peer.SendTo(port, Packet(20, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    // The answer comes from the listener's own short id, which the accepted connection goes on
    // using. The peer's address and its short id 20 then lead later packets to that connection.
    EXPECT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, 20, VIR_PKT_ACCEPT, 1));
    EXPECT_TRUE(events.empty());
    // The listener and the half-open connection: it exists from the connect on, though its owner
    // hears of it only once it is up.
    EXPECT_EQ(UdpManagerOf(&holder)->ConnectionCount(), 2u);

    peer.SendTo(port, Packet(20, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
    ASSERT_TRUE(WaitEvents(1));
    const std::uint32_t accepted = events[0].id;
    EXPECT_NE(accepted, listener);
    EXPECT_EQ(events[0], (Event{accepted, VIR_CONN_EVENT_ACCEPTED, 0}));

    peer.SendTo(port, Packet(20, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "hello"));
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events[1], (Event{accepted, VIR_CONN_EVENT_DATA, 0}));
    EXPECT_EQ(Read(accepted), "hello");
    EXPECT_EQ(Read(accepted), "<0>");

    // A repeated connect reaches the accepted connection, which ignores it.
    peer.SendTo(port, Packet(20, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    EXPECT_EQ(peer.Receive(300), "<none>");
    EXPECT_EQ(UdpManagerOf(&holder)->ConnectionCount(), 2u);
}

TEST_F(VirtualConnTest, DataFromAnAcceptedPeerConnectsItWithoutTheAcknowledgement)
{
    Listener();
    peer.SendTo(port, Packet(21, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    peer.Receive();
    peer.SendTo(port, Packet(21, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "x"));
    // One data packet raises both events, the accepted one first, so an acknowledgement that is
    // lost or overtaken does not hold up the data.
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events[0].event, VIR_CONN_EVENT_ACCEPTED);
    EXPECT_EQ(events[1].event, VIR_CONN_EVENT_DATA);
}

TEST_F(VirtualConnTest, AnAcceptedConnectionWithoutAcknowledgementWaitsWithoutTimeOut)
{
    Listener();
    peer.SendTo(port, Packet(22, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    peer.Receive();
    // Six times the 10000 ms of silence that close a connection which is up; while the
    // acknowledgement is missing, that limit does not apply.
    clock.Advance(60000);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(UdpManagerOf(&holder)->ConnectionCount(), 2u);
}

TEST_F(VirtualConnTest, HandshakeOutcomesOnTheFakeClock)
{
    struct Case {
        const char* what;
        // What the peer answers to the connect (empty: nothing), and how much time then passes.
        int answer;
        DWORD advance;
        std::vector<int> expected; // events, with their a
    };
    const Case cases[] = {
        {"accept", VIR_PKT_ACCEPT, 0, {VIR_CONN_EVENT_CONNECTED, 0}},
        {"refusal", VIR_PKT_REFUSE, 0, {VIR_CONN_EVENT_FAILED, 1}},
        {"three unanswered connects", 0, 3 * VIR_CONN_CONNECT_RETRY_MS, {VIR_CONN_EVENT_FAILED, 2}},
    };
    // The cases share one manager, so each ends by closing its connection and emptying the peer's
    // queue.
    for (const Case& c : cases) {
        events.clear();
        int local = 0;
        const std::uint32_t id = Connect(local);
        if (c.answer)
            peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, c.answer, 1));
        int resends = 0;
        // Moves one retry interval at a time and looks for the packet after each. Connect has
        // already taken the first send, so the first two steps bring a resend each and the third
        // brings the failure with 2.
        for (DWORD t = 0; t < c.advance; t += VIR_CONN_CONNECT_RETRY_MS) {
            clock.Advance(VIR_CONN_CONNECT_RETRY_MS);
            if (peer.Receive(300) == Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1))
                ++resends;
        }
        ASSERT_TRUE(WaitEvents(1)) << c.what;
        EXPECT_EQ(events, (std::vector<Event>{{id, c.expected[0], c.expected[1]}})) << c.what;
        if (c.advance) {
            EXPECT_EQ(resends, VIR_CONN_CONNECT_SENDS - 1) << c.what;
        }
        // A failed connection still exists until its owner closes it, so this returns 0 in every
        // case.
        EXPECT_EQ(VirConnClose(id, 0), 0) << c.what;
        // An accepted connect leaves an acknowledgement and the FIN of its closing behind; without
        // this, the next Connect would take one of them for its connect packet.
        DrainPeer();
    }
}

TEST_F(VirtualConnTest, ARedirectMovesTheConnectToTheNamedShortId)
{
    int local = 0;
    const std::uint32_t id = Connect(local);
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_REDIRECT, 77));
    // The connection gives up its own short id for 77 and connects again to the same short id of
    // the peer, so the accept below has to be addressed to 77.
    EXPECT_EQ(peer.Receive(), Packet(77, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, 77, VIR_PKT_ACCEPT, 1));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(events, (std::vector<Event>{{id, VIR_CONN_EVENT_CONNECTED, 0}}));

    events.clear();
    // The acknowledgement of the first connection is still unread, and Connect expects the next
    // packet to be a connect.
    DrainPeer();
    const std::uint32_t second = Connect(local);
    // A redirect to 0 names no short id to move to, so the connect fails at once, without waiting
    // for its retries.
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_REDIRECT, 0));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(events, (std::vector<Event>{{second, VIR_CONN_EVENT_FAILED, VIR_CONN_FAILED_NO_REDIRECT}}));
}

TEST_F(VirtualConnTest, ARepeatedAcceptIsAcknowledgedAgainButConnectsOnce)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_ACCEPT, 1));
    // The peer repeats its accept when the first acknowledgement was lost, so each accept must be
    // answered even though the connection is already up.
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(VirConnSend(id, "x", 1), 1);
}

TEST_F(VirtualConnTest, EndingsOnTheFakeClock)
{
    struct Case {
        const char* what;
        bool fin;
        DWORD silence;
    };
    const Case cases[] = {
        {"the peer's FIN", true, 0},
        {"10000 ms of silence", false, VIR_CONN_SILENCE_MS},
    };
    for (const Case& c : cases) {
        int local = 0;
        const std::uint32_t id = Connected(local);
        if (c.fin) {
            peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_FIN, 0));
        } else {
            // Stops one tick before the limit, where nothing may have happened yet; the tick after
            // it must bring the close.
            clock.Advance(c.silence - VIR_CONN_TICK_MS);
            EXPECT_TRUE(events.empty()) << c.what;
            clock.Advance(VIR_CONN_TICK_MS);
        }
        ASSERT_TRUE(WaitEvents(1)) << c.what;
        EXPECT_EQ(events, (std::vector<Event>{{id, VIR_CONN_EVENT_CLOSED, 0}})) << c.what;
        // The id is still known here, so sending gives 0. Only the owner's VirConnClose removes
        // the connection from the map.
        EXPECT_EQ(VirConnSend(id, "x", 1), 0) << c.what;
        // The owner closes it: no second event.
        EXPECT_EQ(VirConnClose(id, 0), 0) << c.what;
        EXPECT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(VirConnFind(id), nullptr) << c.what;
        DrainPeer();
        events.clear();
    }
}

TEST_F(VirtualConnTest, ClosingAConnectionThatIsUpTellsTheOwnerAndThePeer)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    EXPECT_EQ(VirConnClose(id, 0), 0);
    // Checked without waiting, as the event is raised inside VirConnClose.
    EXPECT_EQ(events, (std::vector<Event>{{id, VIR_CONN_EVENT_CLOSED, 0}}));
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_FIN, 0));
    // The first close removed the connection, so its id is unknown now.
    EXPECT_EQ(VirConnClose(id, 0), -1);
}

TEST_F(VirtualConnTest, TheOwnerMayCloseAConnectionFromInsideItsEvent)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    // Closing inside the data event raises the closed event before the data callback returns, and
    // the hook then closes the same connection once more. That inner call must not add a third
    // event.
    onEvent = [](std::uint32_t connId, int event) {
        if (event == VIR_CONN_EVENT_CLOSED || event == VIR_CONN_EVENT_DATA)
            VirConnClose(connId, 0);
    };
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, "bye"));
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ(events, (std::vector<Event>{{id, VIR_CONN_EVENT_DATA, 0}, {id, VIR_CONN_EVENT_CLOSED, 0}}));
    EXPECT_EQ(VirConnFind(id), nullptr);
}

TEST_F(VirtualConnTest, DataOf699BytesGoesOut700DoNot)
{
    int local = 0;
    const std::uint32_t unconnected = Connect(local);
    EXPECT_EQ(VirConnSend(unconnected, "x", 1), 0);
    const std::uint32_t id = Connected(local);
    // A result of 0 means that nothing was sent: the connection is not up, or the data is empty or
    // too long. An unknown id gives -1.
    EXPECT_EQ(VirConnSend(id, std::string(700, 'a').data(), 700), 0);
    EXPECT_EQ(VirConnSend(id, "", 0), 0);
    EXPECT_EQ(VirConnSend(id, std::string(699, 'b').data(), 699), 699);
    // With the 4 header bytes, the largest data packet is a datagram of 703 bytes.
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, std::string(699, 'b')));
    EXPECT_EQ(VirConnSend(99999999, "x", 1), -1);
}

TEST_F(VirtualConnTest, AFullReceiveRingLosesItsOldestPacketAndKeepsTheRestInOrder)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    for (int i = 1; i <= 6; ++i)
        peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, "packet" + std::to_string(i)));
    // Each arrival raises its event, even the sixth, which pushes "packet1" out of a ring that
    // keeps five.
    ASSERT_TRUE(WaitEvents(6));
    for (int i = 2; i <= 6; ++i)
        EXPECT_EQ(Read(id), "packet" + std::to_string(i));
    EXPECT_EQ(Read(id), "<0>");
    // Nothing waits: no more data events on the ticks.
    events.clear();
    clock.Advance(200);
    EXPECT_TRUE(events.empty());
}

TEST_F(VirtualConnTest, UndrainedDataIsAnnouncedAgainOnEveryTick)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, "abcdefgh"));
    ASSERT_TRUE(WaitEvents(1));
    clock.Advance(2 * VIR_CONN_TICK_MS);
    // One event from the arrival and one from each of the two ticks. The event only announces the
    // data, which stays until it is read.
    EXPECT_EQ(events.size(), 3u);
    // A buffer shorter than the packet takes its length less the header.
    EXPECT_EQ(Read(id, 7), "abc");
}

TEST_F(VirtualConnTest, TheHeartbeatReportsTheReceiveRate)
{
    int local = 0;
    Connected(local);
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, std::string(600, 'd')));
    ASSERT_TRUE(WaitEvents(1));
    // Data came: the report follows after 500 ms, with 600 bytes over 500 ms.
    clock.Advance(VIR_CONN_REPORT_BUSY_MS);
    // This makes 1200 bytes a second, reported as type 19, which counts in hundreds, with the
    // value 12.
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, 19, 12));
    // Quiet again: the next report comes 3000 ms later, with nothing received.
    clock.Advance(VIR_CONN_REPORT_MS - VIR_CONN_TICK_MS);
    // One tick before the report is due there must be nothing, which pins the interval from below.
    EXPECT_EQ(peer.Receive(200), "<none>");
    clock.Advance(VIR_CONN_TICK_MS);
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, 18, 0));
}

TEST_F(VirtualConnTest, RateReportsKeepTheConnectionAlive)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    // Four steps of half the limit add up to twice the limit, so without the reports the
    // connection would have closed on the way.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(VIR_CONN_SILENCE_MS / 2);
        peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, 20, 10));
        // The report has to be taken in before the clock moves on, or it would count for a later
        // time than the one meant.
        Settle();
    }
    EXPECT_TRUE(events.empty());
    std::uint32_t sent = 0;
    std::uint32_t reported = 0;
    EXPECT_EQ(VirConnFind(id)->GetRates(sent, reported), 1);
    // Type 20 counts in units of 1024, so the peer's reports stand for 10 * 1024 = 10240 bytes a
    // second.
    EXPECT_GT(reported, 0u);
}

TEST_F(VirtualConnTest, TheSendRateIsSampledEvery500msInTheStepsOfTheRateReport)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    const auto conn = VirConnFind(id);
    ASSERT_NE(conn, nullptr);
    struct Sample {
        int bytes;       // sent within the next 500 ms
        std::uint32_t rate;
        std::uint32_t average;
    };
    // 650 bytes in 500 ms are 1300 a second; nothing sent leaves the average alone; 39000 a second go in
    // steps of 1024.
    const Sample samples[] = {{650, 1300, 1300}, {600, 1200, 1250}, {0, 0, 1250}, {30 * 650, 38912, 13804}};
    // The average covers the samples in which something was sent: (1300 + 1200) / 2 = 1250, and
    // after the last one (1300 + 1200 + 38912) / 3 = 13804, where 38912 is 38 * 1024.
    for (const Sample& sample : samples) {
        // Pieces of at most 650 bytes stay below the 699 that one send accepts; 600 goes out as
        // one piece, 19500 as thirty.
        for (int sent = 0; sent < sample.bytes; sent += 650) {
            const int size = std::min(650, sample.bytes - sent);
            ASSERT_EQ(VirConnSend(id, std::string(static_cast<std::size_t>(size), 's').data(), size), size);
        }
        clock.Advance(VIR_CONN_SAMPLE_MS);
        EXPECT_EQ(conn->SendRate(), sample.rate) << sample.bytes;
        EXPECT_EQ(conn->SendRateAverage(), sample.average) << sample.bytes;
    }
    DrainPeer();
}

TEST_F(VirtualConnTest, PacketsFromAForeignAddressReachNoConnection)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    UdpTestPeer stranger;
    // Both short ids are right and only the sender's address differs, so the address must be part
    // of how a connection is found.
    stranger.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_FIN, 0));
    stranger.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, "forged"));
    // Once both have reached the raw callback they have been dealt with, so the empty event list
    // below is not just a matter of checking too early.
    ASSERT_TRUE(vortest::WaitFor([&] { return raw.size() == 2; }));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(VirConnSend(id, "still up", 8), 8);
}

TEST_F(VirtualConnTest, MalformedDatagramsAreDroppedAndTheChannelRunsOn)
{
    Listener(7, VIR_CONN_KIND_TCP);
    int local = 0;
    const std::uint32_t id = Connected(local);
    // The last three have a full header and the right short ids, but carry a type that is not
    // handled, no data at all, or one byte more than the 699 allowed.
    const std::string bad[] = {
        "",
        "a",
        "abc",
        // A kind-1 listener's connect cut to 4 bytes.
        Packet(30, 7, VIR_PKT_CONNECT, 1),
        Packet(PEER_LISTEN_SHORT_ID, local, 40, 0),
        Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0),
        Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, std::string(700, 'z')),
    };
    for (const std::string& datagram : bad)
        peer.SendTo(port, datagram);
    // Sent last, so its event shows that the bad datagrams before it have been handled and that
    // the connection is still up.
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, "fine"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(events, (std::vector<Event>{{id, VIR_CONN_EVENT_DATA, 0}}));
    EXPECT_EQ(Read(id), "fine");
    // None of them may be answered either; above all, the listener on short id 7 must not accept
    // the cut connect.
    EXPECT_EQ(peer.Receive(200), "<none>");
    // The datagrams of 1 to 3 bytes went to the raw callback; the empty one went nowhere.
    EXPECT_EQ(raw.size(), 2u);
}

TEST_F(VirtualConnTest, ConnectsGoToTheListenerOtherPacketsFromStrangersToTheRawCallback)
{
    Listener();
    peer.SendTo(port, Packet(23, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "who?"));
    peer.SendTo(port, Packet(23, 8, VIR_PKT_CONNECT, 1));
    peer.SendTo(port, "ABCD");
    // The second of the three is a connect to short id 8, where nobody listens, so it is passed on
    // like any other packet from a stranger.
    ASSERT_TRUE(vortest::WaitFor([&] { return raw.size() == 3; }));
    EXPECT_EQ(raw[0], Packet(23, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "who?"));
    EXPECT_EQ(raw[2], "ABCD");
    // Only the listener: none of these packets may leave a connection behind.
    EXPECT_EQ(UdpManagerOf(&holder)->ConnectionCount(), 1u);
}

TEST_F(VirtualConnTest, ShortIdsWrapFrom254To10AndRunOutAfter245)
{
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 245; ++i) {
        const std::uint32_t id = VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP);
        // The local short id is given out here and not on creation, because it has to be unique
        // only among connections to the same address and peer short id.
        ASSERT_EQ(VirConnSetPeer(id, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 1);
        VirConnPeerInfo info;
        ASSERT_EQ(VirConnGetPeerInfo(id, info), 1);
        // Ids are given out upwards from 10, so the last round, with i = 244, gets 254; that makes
        // 254 - 10 + 1 = 245 of them.
        ASSERT_EQ(info.localShortId, 10 + i);
        ids.push_back(id);
    }
    const std::uint32_t extra = VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP);
    EXPECT_EQ(VirConnSetPeer(extra, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 0);
    // Another peer short id at the same address has all of them free.
    const std::uint32_t other = VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP);
    EXPECT_EQ(VirConnSetPeer(other, Loopback(), peer.port(), 9), 1);

    // Frees short id 12, the third one given out. It is then the only free one, and the search has
    // to wrap past 254 to find it.
    VirConnClose(ids[2], 0);
    const std::uint32_t again = VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP);
    ASSERT_EQ(VirConnSetPeer(again, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 1);
    VirConnPeerInfo info;
    VirConnGetPeerInfo(again, info);
    EXPECT_EQ(info.localShortId, 12);
}

TEST_F(VirtualConnTest, ABoundShortIdTakesOneListener)
{
    Listener();
    const std::uint32_t second = VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP);
    EXPECT_EQ(VirConnBind(second, PEER_LISTEN_SHORT_ID), 0);
    // The bind failed, so this connection has no short id to listen on; -3 is also the answer for
    // an unknown id.
    EXPECT_EQ(VirConnListen(second, 5), -3);
    EXPECT_EQ(VirConnBind(second, 0), 0);
    EXPECT_EQ(VirConnBind(99999999, 5), 0);
    EXPECT_EQ(VirConnListen(99999999, 5), -3);
}

TEST_F(VirtualConnTest, StoppingClosesEveryConnectionSilentlyButTellsThePeers)
{
    int local = 0;
    const std::uint32_t id = Connected(local);
    const std::size_t before = VirConnMapSize();
    UdpManagerDestroy(&holder);
    // Unlike VirConnClose, stopping the manager raises no closed event, so owners must not count
    // on one for their cleanup.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_FIN, 0));
    EXPECT_EQ(VirConnFind(id), nullptr);
    EXPECT_LT(VirConnMapSize(), before);
    // With the manager gone no connection can be made, and the id 0 says so.
    EXPECT_EQ(VirConnCreate(&holder, Recorder(), VIR_CONN_KIND_UDP), 0u);
}

// Payloads sent together go out one packet each, the prefix before each payload; the batch stops at the
// first packet that would pass 699 bytes of data, and nothing goes on a connection that is not up.
TEST_F(VirtualConnTest, ABatchGoesOutOnePacketAPayloadUpToTheFirstTooLong)
{
    int local = 0;
    const std::uint32_t unconnected = Connect(local);
    const std::string tooLong(697, 'c');
    // The second's last byte lies apart from the rest of it.
    const VirConnPayload payloads[] = {{"one", 3}, {"two", 2, "o!", 1}, {tooLong.data(), 697}, {"four", 4}};
    EXPECT_EQ(VirConnFind(unconnected)->SendBatch("PRE", 3, payloads, 4), 0);
    const std::uint32_t id = Connected(local);
    const auto conn = VirConnFind(id);
    ASSERT_NE(conn, nullptr);
    // The prefix counts towards the limit: 3 + 697 = 700 is too long. The batch ends there, so
    // "four" stays unsent although it would fit.
    EXPECT_EQ(conn->SendBatch("PRE", 3, payloads, 4), 2);
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "PREone"));
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "PREtwo"));
    EXPECT_EQ(peer.Receive(300), "<none>");
    // The largest that fits; more packets than one call of the socket takes (few enough for the peer's
    // socket to hold).
    const std::string largest(696, 'l');
    const VirConnPayload one{largest.data(), 696};
    // 3 + 696 = 699 is just within the limit.
    EXPECT_EQ(conn->SendBatch("PRE", 3, &one, 1), 1);
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "PRE" + largest));
    const VirConnPayload split{largest.data(), 690, largest.data(), 6};
    const VirConnPayload splitTooLong{largest.data(), 690, largest.data(), 7};
    // Both pieces of a payload count: 3 + 690 + 7 = 700 is refused, while 3 + 690 + 6 = 699 goes
    // out as one packet.
    EXPECT_EQ(conn->SendBatch("PRE", 3, &splitTooLong, 1), 0);
    EXPECT_EQ(conn->SendBatch("PRE", 3, &split, 1), 1);
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "PRE" + largest));
    std::vector<std::string> texts;
    for (int i = 0; i < 70; ++i)
        texts.push_back(std::to_string(i));
    std::vector<VirConnPayload> many;
    for (const std::string& text : texts)
        many.push_back({text.data(), static_cast<int>(text.size())});
    EXPECT_EQ(conn->SendBatch("PRE", 3, many.data(), 70), 70);
    // The peer must see all 70 in the order given, also across the border between two calls of the
    // socket.
    for (const std::string& text : texts)
        ASSERT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "PRE" + text));
    clock.Advance(VIR_CONN_SAMPLE_MS);
    // Packets sent in a batch count towards the send rate just as those of VirConnSend do.
    EXPECT_GT(conn->SendRate(), 0u);
}

// An owner that takes data as it arrives gets each packet's data at once, with a zero behind it, and so it
// does from the connections its listener accepts; nothing waits in the ring and no data event comes.
TEST_F(VirtualConnTest, DataGoesStraightToTheDataHandlerOfTheListenersConnections)
{
    const std::uint32_t listener = Listener();
    std::vector<std::pair<std::uint32_t, std::string>> taken;
    bool terminated = true;
    // Set on the listener before any peer connects; the connection accepted later takes the
    // handler over and calls it with its own id.
    ASSERT_EQ(VirConnSetDataHandler(listener,
                                    [&](std::uint32_t connId, const char* data, int length) {
                                        taken.emplace_back(connId, std::string(data, static_cast<std::size_t>(length)));
                                        terminated = terminated && data[length] == '\0';
                                    }),
              1);
    EXPECT_EQ(VirConnSetDataHandler(99999999, {}), 0);
    peer.SendTo(port, Packet(23, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    peer.Receive();
    peer.SendTo(port, Packet(23, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "first"));
    peer.SendTo(port, Packet(23, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, "second"));
    ASSERT_TRUE(vortest::WaitFor([&] { return taken.size() == 2; }));
    // The only event is the accepted one, raised by the first data packet, as the peer sent no
    // acknowledgement.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, VIR_CONN_EVENT_ACCEPTED);
    const std::uint32_t accepted = events[0].id;
    EXPECT_EQ(taken, (std::vector<std::pair<std::uint32_t, std::string>>{{accepted, "first"}, {accepted, "second"}}));
    EXPECT_TRUE(terminated);
    EXPECT_EQ(Read(accepted), "<0>");
    // Data left in the ring would be announced again on each of these two ticks, so an unchanged
    // count confirms that none was stored.
    clock.Advance(2 * VIR_CONN_TICK_MS);
    EXPECT_EQ(events.size(), 1u);
}

} // namespace
