#include "PeerUdpChannel.h"
#include "PeerUdpSocket.h"
#include "ReceiveBatch.h"
#include "UdpTestPeer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

using peertest::Loopback;
using peertest::UdpTestPeer;

namespace {

struct Arrival {
    std::string bytes;
    bool held = false;
    bool terminated = false;
    bool operator==(const Arrival& other) const = default;
};

// A channel on 127.0.0.1 whose raw callback notes every datagram it is handed.
class PeerUdpSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUdpChannelBinding(Loopback(), 0);
        ASSERT_EQ(UdpManagerCreate(&holder, &port,
                                   [this](int, int, int length, const char* bytes, const sockaddr_in&) {
                                       arrivals.push_back({std::string(bytes, static_cast<std::size_t>(length)),
                                                           ReceiveBatchHolds(bytes, length), bytes[length] == '\0'});
                                   }),
                  1);
    }
    void TearDown() override
    {
        SetPeerUdpSendLoss(0, 0);
        UdpManagerDestroy(&holder);
    }

    PeerUdpHolder holder;
    int port = 0;
    UdpTestPeer peer;
    std::vector<Arrival> arrivals;
};

// What queued while the window thread was busy is read many datagrams a call and handed on at one
// notification, in order, each inside the batch of its read and followed by a zero.
TEST_F(PeerUdpSocketTest, DatagramsQueuedTogetherAreHandedOnAtOneNotification)
{
    std::vector<Arrival> sent;
    for (int i = 0; i < 3 * CPeerUdpSocket::kReceiveBatch + 5; ++i) {
        const std::string bytes = "datagram " + std::to_string(i) + std::string(static_cast<std::size_t>(i), 'x');
        peer.SendTo(port, bytes);
        sent.push_back({bytes, true, true});
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(arrivals, sent);
}

// A lossy link for tests and benchmarks: what it drops counts as sent, and nothing of it arrives.
TEST_F(PeerUdpSocketTest, SendLossDropsDatagramsTheSenderCountsAsSent)
{
    SetPeerUdpSendLoss(1.0, 7);
    EXPECT_EQ(UdpManagerSendTo(&holder, "dropped!", 8, Loopback(), peer.port()), 1);
    EXPECT_EQ(peer.Receive(200), "<none>");
    SetPeerUdpSendLoss(0, 0);
    EXPECT_EQ(UdpManagerSendTo(&holder, "arrives!", 8, Loopback(), peer.port()), 1);
    EXPECT_EQ(peer.Receive(), "arrives!");
}

// Datagrams sent together to one address, most of one size: they arrive whole and in order, each with its
// zero behind it, whether the system carried those of one size as one (segmentation and receive offload)
// or one by one. The first run is longer than one segmented send carries.
TEST_F(PeerUdpSocketTest, DatagramsSentTogetherArriveOneByOneInOrder)
{
    PeerUdpHolder other;
    int otherPort = 0;
    ASSERT_EQ(UdpManagerCreate(&other, &otherPort, [](int, int, int, const char*, const sockaddr_in&) {}), 1);
    std::vector<std::string> heads;
    std::vector<std::string> bodies;
    constexpr int kCount = 210;
    for (int i = 0; i < kCount; ++i) {
        heads.push_back("head" + std::to_string(i % 10));
        // Sizes in runs (the last as small as acknowledgements), and a different one alone in between.
        const std::size_t size = i == 150 ? 100 : (i < 150 ? 640 : (i < 180 ? 300 : 12));
        bodies.push_back(std::string(size, static_cast<char>('a' + i % 26)));
    }
    std::vector<iovec> parts;
    std::vector<Arrival> sent;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        parts.push_back({heads[i].data(), heads[i].size()});
        parts.push_back({bodies[i].data(), bodies[i].size()});
        sent.push_back({heads[i] + bodies[i], true, true});
    }
    EXPECT_EQ(UdpManagerOf(&other)->SendRawParts(parts.data(), 2, kCount, Loopback(), port), kCount);
    ASSERT_TRUE(vortest::WaitFor([&] { return arrivals.size() >= sent.size(); }));
    EXPECT_EQ(arrivals, sent);
    UdpManagerDestroy(&other);
}

} // namespace
