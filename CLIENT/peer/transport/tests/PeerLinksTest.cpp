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

class LinkOwner : public IPeerLinkOwner {
public:
    bool IsKnownPeer(std::uint32_t uid) override { return known.count(uid) != 0; }
    void OnPeerLinkState(std::uint32_t uid, int state) override
    {
        lines.push_back("link " + std::to_string(uid) + " " + std::to_string(state));
    }
    void OnPeerLinkData(std::uint32_t, const PeerLinkDatagram& d) override
    {
        lines.push_back("data " + std::to_string(d.uid) + " " + std::string(d.payload, static_cast<std::size_t>(d.length)));
    }

    std::set<std::uint32_t> known{PEER};
    std::vector<std::string> lines;
};

// Links over a channel of this process to a scripted peer on 127.0.0.1.
class PeerLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUdpChannelBinding(Loopback(), 0);
        ASSERT_EQ(UdpManagerCreate(&holder, &port, {}), 1);
        int status = -9;
        ASSERT_NE(links.Listen(&holder, &status), 0u);
        ASSERT_EQ(status, PEER_LISTENER_OK);
    }
    void TearDown() override
    {
        UdpManagerDestroy(&holder);
        ForgetAllPeerAddresses();
    }

    CFakeTimerSource clock{1000};
    PeerUdpHolder holder;
    int port = 0;
    LinkOwner owner;
    CPeerLinks links{owner};
    UdpTestPeer peer;
};

TEST_F(PeerLinksTest, ALinkGoesOnlyToAnAddressTheServerAnnouncedForThePeer)
{
    EXPECT_EQ(links.ConnectPeerLink(PEER, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID), 0u);
    EXPECT_TRUE(links.List().Entries().empty());
    AnnouncePeerAddress(PEER, Loopback(), peer.port());
    const std::uint32_t id = links.ConnectPeerLink(PEER, Loopback(), peer.port(), PEER_LISTEN_SHORT_ID);
    ASSERT_NE(id, 0u);
    const std::string connect = peer.Receive();
    ASSERT_EQ(connect.size(), 4u);
    const int local = static_cast<unsigned char>(connect[0]);

    // Connected: two hellos go out; the peer's answer makes the link its own.
    peer.SendTo(port, Packet(PEER_LISTEN_SHORT_ID, local, VIR_PKT_ACCEPT, 1));
    EXPECT_EQ(peer.Receive(), Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
    const std::string hello = Packet(local, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                                     LinkDatagram(PEER_DGRAM_HELLO, UdpChannelOwnUid(), std::string(4, '\0')));
    EXPECT_EQ(peer.Receive(), hello);
    EXPECT_EQ(peer.Receive(), hello);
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
    clock.Advance(VIR_CONN_CONNECT_SENDS * VIR_CONN_CONNECT_RETRY_MS);
    EXPECT_EQ(owner.lines, std::vector<std::string>{"link 10002 2"});
    EXPECT_TRUE(links.List().Entries().empty());
}

TEST_F(PeerLinksTest, AHelloFromAUserNobodyKnowsLeavesTheLinkWithoutOwner)
{
    AnnouncePeerAddress(10007, Loopback(), peer.port());
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    peer.Receive();
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                             LinkDatagram(PEER_DGRAM_HELLO, 10007, std::string(4, '\0'))));
    peer.SendTo(port, Packet(50, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, LinkDatagram(PEER_DGRAM_AUDIO, 10007, "pcm")));
    EXPECT_EQ(peer.Receive(300), "<none>");
    ASSERT_EQ(links.List().Entries().size(), 1u);
    EXPECT_EQ(links.List().Entries()[0]->uid, 0u);
    EXPECT_TRUE(owner.lines.empty());
}

} // namespace
