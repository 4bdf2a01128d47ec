/*
 * Runs the link layer over a real UDP channel on the loopback address against a scripted socket
 * whose packets are built by hand. The tests cover which address may be linked to, how a greeting
 * ties a link to a uid, and whether the owner or a sink gets a datagram. Callbacks are turned into
 * text lines, and those lines are what the tests compare. Packets cross a real socket, so a test
 * waits for an answer or a line before it judges the result, while connect retries run on a fake
 * clock moved by hand.
 */
#include "BinaryDatagram.h"
#include "FakeTimerSource.h"
#include "PeerAddressBook.h"
#include "PeerLinks.h"
#include "UdpTestPeer.h"
#include "VirConnApi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using peertest::Loopback;
using peertest::LinkDatagram;
using peertest::Packet;
using peertest::UdpTestPeer;

namespace {

constexpr std::uint32_t PEER = 10002;

// Stands in for the links' owner and writes each callback as one line, so the order of the calls
// can be compared as well as their content.
class LinkOwner : public IPeerLinkOwner {
public:
    // Decides whether a hello may claim a link: 10002 is in the set and gets its link, 10007 is
    // not and leaves the link with uid 0.
    bool IsKnownPeer(std::uint32_t uid) override { return known.count(uid) != 0; }
    void OnPeerLinkState(std::uint32_t uid, int state) override
    {
        lines.push_back("link " + std::to_string(uid) + " " + std::to_string(state));
    }
    void OnPeerLinkData(std::uint32_t, const PeerLinkDatagram& d) override
    {
        // The text is cut by the datagram's length and does not rely on a terminating zero after
        // the payload.
        lines.push_back("data " + std::to_string(d.uid) + " " + std::string(d.payload, static_cast<std::size_t>(d.length)));
    }

    std::set<std::uint32_t> known{PEER};
    std::vector<std::string> lines;
};

// Writes the type first and starts with "sink", so a line shows both which receiver was called and
// for which type.
class LineSink : public IPeerLinkSink {
public:
    explicit LineSink(std::vector<std::string>& lines) : m_lines(lines) {}
    void OnPeerLinkDatagram(std::uint32_t, const PeerLinkDatagram& d) override
    {
        m_lines.push_back("sink " + std::to_string(d.type) + " " + std::to_string(d.uid) + " "
                          + std::string(d.payload, static_cast<std::size_t>(d.length)));
    }

private:
    // Held by reference so the test can read the lines directly; the vector has to outlive the
    // sink.
    std::vector<std::string>& m_lines;
};

// Links over a channel of this process to a scripted peer on 127.0.0.1.
class PeerLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The binding has to be set before the channel is created. Port 0 lets the system choose,
        // and the chosen port comes back in port, where the scripted peer sends its packets.
        SetUdpChannelBinding(Loopback(), 0);
        ASSERT_EQ(UdpManagerCreate(&holder, &port, {}), 1);
        int status = -9;
        ASSERT_NE(links.Listen(&holder, &status), 0u);
        ASSERT_EQ(status, PEER_LISTENER_OK);
    }
    void TearDown() override
    {
        // The address book lives outside the fixture, so it is emptied here; an address left in it
        // could let a later test connect where it expects a refusal.
        UdpManagerDestroy(&holder);
        ForgetAllPeerAddresses();
    }

    // The scripted peer opens a link to the listener from short id 50 and greets it as PEER.
    void GreetedLinkFromPeer()
    {
        // Announced before the greeting, because the links accept a peer's claim to a uid only
        // with an address known for it.
        AnnouncePeerAddress(PEER, Loopback(), peer.port());
        peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
        // Takes the answer to the connect off the socket, so that the next Receive sees the answer
        // to the hello and not this one.
        ASSERT_NE(peer.Receive(), "<none>");
        peer.SendTo(port,
                    Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                           LinkDatagram(PEER_DGRAM_HELLO, PEER, std::string(4, '\0'))));
        ASSERT_NE(peer.Receive(), "<none>");
        ASSERT_TRUE(vortest::WaitFor([&] { return !owner.lines.empty(); }));
        ASSERT_EQ(owner.lines, std::vector<std::string>{"link 10002 1"});
        // Drops the "link 10002 1" line, so a test that starts from a greeted link finds only its
        // own lines.
        owner.lines.clear();
    }

    void SendFromPeer(int type, const std::string& payload)
    {
        peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, LinkDatagram(type, PEER, payload)));
    }

    // Declared ahead of the links, so the fake clock is in place before they are built and is
    // destroyed after them. The owner likewise precedes the links that refer to it.
    CFakeTimerSource clock{1000};
    PeerUdpHolder holder;
    int port = 0;
    LinkOwner owner;
    CPeerLinks links{owner};
    UdpTestPeer peer;
};

TEST_F(PeerLinksTest, ALinkGoesOnlyToAnAddressTheServerAnnouncedForThePeer)
{
    // Same uid, address and port as the call that succeeds below; the missing announcement is the
    // one difference. The refusal gives id 0 and leaves no entry behind.
    EXPECT_EQ(links.ConnectPeerLink(PEER, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 0u);
    EXPECT_TRUE(links.List().Entries().empty());
    AnnouncePeerAddress(PEER, Loopback(), peer.port());
    const std::uint32_t id = links.ConnectPeerLink(PEER, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID);
    ASSERT_NE(id, 0u);
    const std::string connect = peer.Receive();
    ASSERT_EQ(connect.size(), 4u);
    // The links choose their own short id, and it is the first byte of the connect packet. The
    // cast keeps an id above 127 from turning negative when it is used to address the answers.
    const int local = static_cast<unsigned char>(connect[0]);

    // Connected: two hellos go out; the peer's answer makes the link its own.
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_ACCEPT, 1));
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
    const std::string hello = Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                                     LinkDatagram(PEER_DGRAM_HELLO, UdpChannelOwnUid(), std::string(4, '\0')));
    EXPECT_EQ(peer.Receive(), hello);
    EXPECT_EQ(peer.Receive(), hello);
    // The owner hears of the link only after this reply. The transfer sent right behind it must
    // therefore give the second line, not the first.
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0,
                             LinkDatagram(PEER_DGRAM_HELLO_REPLY, PEER, std::string(4, '\0'))));
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_DATA, 0, LinkDatagram(PEER_DGRAM_TRANSFER, PEER, "t1")));
    ASSERT_TRUE(vortest::WaitFor([&] { return owner.lines.size() == 2; }));
    EXPECT_EQ(owner.lines, (std::vector<std::string>{"link 10002 1", "data 10002 t1"}));

    // Asked again: the same link, greeted again.
    EXPECT_EQ(links.ConnectPeerLink(PEER, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), id);
    EXPECT_EQ(peer.Receive(), hello);
}

TEST_F(PeerLinksTest, AFailedConnectIsReportedAndForgotten)
{
    AnnouncePeerAddress(PEER, Loopback(), peer.port());
    ASSERT_NE(links.ConnectPeerLink(PEER, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 0u);
    // The first connect goes out at once and each send is given one retry interval, so this many
    // intervals use up the last send too. The timers fire inside Advance, which is why the lines
    // can be read without waiting.
    clock.Advance(VIR_CONN_CONNECT_SENDS * VIR_CONN_CONNECT_RETRY_MS);
    EXPECT_EQ(owner.lines, std::vector<std::string>{"link 10002 2"});
    EXPECT_TRUE(links.List().Entries().empty());
}

TEST_F(PeerLinksTest, AHelloFromAUserNobodyKnowsLeavesTheLinkWithoutOwner)
{
    // The address is announced, so the owner's answer that it does not know 10007 is what keeps
    // the link unclaimed.
    AnnouncePeerAddress(10007, Loopback(), peer.port());
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    peer.Receive();
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                             LinkDatagram(PEER_DGRAM_HELLO, 10007, std::string(4, '\0'))));
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, LinkDatagram(PEER_DGRAM_AUDIO, 10007, "pcm")));
    // The silence shows that the hello got no reply, and the 300 ms also give the channel time to
    // handle both datagrams before the entry is checked.
    EXPECT_EQ(peer.Receive(300), "<none>");
    ASSERT_EQ(links.List().Entries().size(), 1u);
    EXPECT_EQ(links.List().Entries()[0]->uid, 0u);
    EXPECT_TRUE(owner.lines.empty());
}

// A sink takes its type's datagrams, read and attributed as the owner would get them, and the owner no
// longer sees them; other types still go to the owner, and taking the sink away gives them back.
TEST_F(PeerLinksTest, ASinkTakesItsTypeInPlaceOfTheOwner)
{
    std::vector<std::string> taken;
    LineSink sink(taken);
    // A sink is set per datagram type and not per link, so it can be in place before any link
    // exists.
    ASSERT_TRUE(links.SetSink(PEER_DGRAM_TRANSFER, &sink));
    ASSERT_NO_FATAL_FAILURE(GreetedLinkFromPeer());

    SendFromPeer(PEER_DGRAM_TRANSFER, "t1");
    SendFromPeer(PEER_DGRAM_AUDIO, "pcm");
    // The two datagrams end in different lists, so both have to be waited for.
    ASSERT_TRUE(vortest::WaitFor([&] { return taken.size() == 1 && owner.lines.size() == 1; }));
    EXPECT_EQ(taken, std::vector<std::string>{"sink 51 10002 t1"});
    EXPECT_EQ(owner.lines, std::vector<std::string>{"data 10002 pcm"});

    ASSERT_TRUE(links.SetSink(PEER_DGRAM_TRANSFER, nullptr));
    SendFromPeer(PEER_DGRAM_TRANSFER, "t2");
    ASSERT_TRUE(vortest::WaitFor([&] { return owner.lines.size() == 2; }));
    EXPECT_EQ(owner.lines.back(), "data 10002 t2");
    EXPECT_EQ(taken.size(), 1u);
}

// A sink sees only what the owner would: a datagram dropped as malformed or as someone else's reaches
// neither, and greetings stay the links' own.
TEST_F(PeerLinksTest, ASinkGetsNothingTheLinksRefuse)
{
    std::vector<std::string> taken;
    LineSink sink(taken);
    // Covers the two greeting types and values outside the range: zero, one past the last type,
    // and 255.
    for (const int type : {PEER_DGRAM_HELLO, PEER_DGRAM_HELLO_REPLY, 0, PEER_DGRAM_LAST + 1, 255})
        EXPECT_FALSE(links.SetSink(type, &sink)) << type;
    ASSERT_TRUE(links.SetSink(PEER_DGRAM_TRANSFER, &sink));
    ASSERT_NO_FATAL_FAILURE(GreetedLinkFromPeer());

    // Shorter than the binary header; naming another uid than the link's.
    peer.SendTo(
        port,
        Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, LinkDatagram(PEER_DGRAM_TRANSFER, PEER, "").substr(0, 3)));
    // Whole and from the right address, so the foreign uid 10007 is the only reason to drop it.
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, LinkDatagram(PEER_DGRAM_TRANSFER, 10007, "x")));
    // Acts as a marker: it is sent last on the same socket, so once its line is there the two bad
    // datagrams have been handled and an empty sink list means something.
    SendFromPeer(PEER_DGRAM_AUDIO, "after");
    ASSERT_TRUE(vortest::WaitFor([&] { return owner.lines.size() == 1; }));
    EXPECT_EQ(owner.lines, std::vector<std::string>{"data 10002 after"});
    EXPECT_TRUE(taken.empty());
}

} // namespace
