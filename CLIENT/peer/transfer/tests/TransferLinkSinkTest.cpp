#include "BinaryDatagram.h"
#include "CTransferManage.h"
#include "ManagerPair.h"
#include "PeerAddressBook.h"
#include "PeerLinks.h"
#include "WireDatagram.h"
#include "TransferLinkSink.h"
#include "UdpTestPeer.h"
#include "VirConnApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using peertest::LinkDatagram;
using peertest::Loopback;
using peertest::Packet;
using peertest::UdpTestPeer;
using transfertest::kUidA;
using transfertest::kUidB;
using transfertest::Outbox;

namespace {

constexpr int kPeerShortId = 50;
constexpr std::int32_t kSerial = 5;

// What the links' owner hears; with the sink in place it gets no transfer datagram.
class LinkOwner : public IPeerLinkOwner {
public:
    bool IsKnownPeer(std::uint32_t uid) override { return uid == kUidB; }
    void OnPeerLinkState(std::uint32_t uid, int state) override
    {
        lines.push_back("link " + std::to_string(uid) + " " + std::to_string(state));
    }
    void OnPeerLinkData(std::uint32_t, const PeerLinkDatagram& d) override
    {
        lines.push_back("data " + std::to_string(d.type));
    }

    std::vector<std::string> lines;
};

// The transfer manager wired to the links of a channel of this process as the program wires it, and a
// scripted peer (uid kUidB) on 127.0.0.1 with a greeted link to the listener.
class TransferLinkSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUdpChannelBinding(Loopback(), 0);
        ASSERT_EQ(UdpManagerCreate(&holder, &port, {}), 1);
        int status = -9;
        ASSERT_NE(links.Listen(&holder, &status), 0u);
        manager.Init(kUidA, "127.0.0.1", 1, &out);
        sink = std::make_unique<CTransferLinkSink>(links, manager);

        AnnouncePeerAddress(kUidB, Loopback(), peer.port());
        peer.SendTo(port, Packet(kPeerShortId, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
        ASSERT_NE(peer.Receive(), "<none>");
        peer.SendTo(port,
                    Packet(kPeerShortId, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                           LinkDatagram(PEER_DGRAM_HELLO, kUidB, std::string(4, '\0'))));
        ASSERT_NE(peer.Receive(), "<none>");
        ASSERT_TRUE(vortest::WaitFor([&] { return owner.lines.size() == 1; }));
        owner.lines.clear();
    }

    void TearDown() override
    {
        sink.reset();
        manager.Stop();
        UdpManagerDestroy(&holder);
        ForgetAllPeerAddresses();
    }

    void SendFromPeer(int type, std::uint32_t uid, const std::string& payload)
    {
        peer.SendTo(port,
                    Packet(kPeerShortId, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0, LinkDatagram(type, uid, payload)));
    }

    PeerUdpHolder holder;
    int port = 0;
    LinkOwner owner;
    CPeerLinks links{owner};
    Outbox out;
    CTransferManage manager;
    std::unique_ptr<CTransferLinkSink> sink;
    UdpTestPeer peer;
};

// An acknowledgement of the peer's receiving object reaches the manager, which looks the file up by the
// link's peer and the serial: the file to that peer has no transport yet, and says so. The owner hears
// of none of them, but still of the other types.
TEST_F(TransferLinkSinkTest, TransferDatagramsReachTheManagerWithoutTheOwner)
{
    ASSERT_NE(manager.AddSendFile(kUidB, kSerial, "/tmp/x/file.bin", 0, 100, 0), nullptr);
    vortest::LogCapture log;
    SendFromPeer(PEER_DGRAM_TRANSFER, kUidB, transfertest::WireDatagram(P2P_ROLE_RECEIVER, P2P_KIND_ACK, 1, kSerial));
    SendFromPeer(PEER_DGRAM_AUDIO, kUidB, "pcm");
    ASSERT_TRUE(vortest::WaitFor([&] { return !owner.lines.empty(); }));
    const QStringList notReady = log.lines(QStringLiteral("CTransferManage::ProcessP2pSendDatalen"));
    ASSERT_EQ(notReady.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(notReady[0].contains(QString::fromUtf8("发送方还没有准备好")));
    EXPECT_EQ(owner.lines, std::vector<std::string>{"data 11"});

    // Without the sink the links give them to the owner again.
    sink.reset();
    SendFromPeer(PEER_DGRAM_TRANSFER, kUidB, transfertest::WireDatagram(P2P_ROLE_RECEIVER, P2P_KIND_ACK, 2, kSerial));
    ASSERT_TRUE(vortest::WaitFor([&] { return owner.lines.size() == 2; }));
    EXPECT_EQ(owner.lines.back(), "data 51");
    EXPECT_EQ(log.lines(QStringLiteral("CTransferManage::ProcessP2pSendDatalen")).size(), 1);
}

// A transfer datagram too short for its header or with a role no object has is refused with a line that
// names its peer; the owner does not get it either.
TEST_F(TransferLinkSinkTest, MalformedTransferDatagramsAreRefusedAndLogged)
{
    ASSERT_NE(manager.AddSendFile(kUidB, kSerial, "/tmp/x/file.bin", 0, 100, 0), nullptr);
    struct Case {
        std::string payload;
        QString line;
    };
    const std::vector<Case> cases = {
        {"", QStringLiteral("transfer datagram of 0 bytes from 10002 refused: shorter than its header")},
        {transfertest::WireDatagram(P2P_ROLE_RECEIVER, P2P_KIND_ACK, 1, kSerial).substr(0, 11),
         QStringLiteral("transfer datagram of 11 bytes from 10002 refused: shorter than its header")},
        {transfertest::WireDatagram(3, P2P_KIND_ACK, 1, kSerial),
         QStringLiteral("transfer datagram from 10002 refused: no such role 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        vortest::LogCapture log;
        SendFromPeer(PEER_DGRAM_TRANSFER, kUidB, c.payload);
        EXPECT_TRUE(vortest::WaitFor([&] { return log.lines(c.line).size() == 1; }))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.lines(QStringLiteral("ProcessP2pSendDatalen")).isEmpty());
    }
    EXPECT_TRUE(owner.lines.empty());
}

} // namespace
