/*
 * Hands file exchange packets to the peer services and checks which task of the exchange engine
 * takes them; a result of 1 means taken and 0 refused. The engine is reached through free
 * functions and shared by the whole program, so SetUp gives it a transport, starts it and adds one
 * direct receiving task, and TearDown undoes this. Transports here send nothing over a network.
 * Other tests follow a relayed send through the server's answers and check that stopping the
 * services clears the pictures kept for waiting texts.
 */
#include "ChatPictureQueue.h"
#include "FexTable.h"
#include "FixtureLog.h"
#include "PeerServices.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <endian.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kOwnUid = 10001;
constexpr std::uint32_t kPeerUid = 10002;
constexpr int kPeerPort = 40321;

class NoHost : public IPeerServicesHost {
public:
    bool IsKnownPeer(std::uint32_t) override { return true; }
    void OnPeerLinkState(std::uint32_t, int) override {}
    void OnPeerLinkData(std::uint32_t, const PeerLinkDatagram&) override {}
    bool IsDirectlyReachable(std::uint32_t) override { return false; }
};

// Keeps the acknowledgements the receiving task sends back.
class SilentPeer final : public FexTransport {
public:
    // Reports a direct send as done, so the receiving task can answer a block without a real peer;
    // a relayed send reports 0.
    int SendDirect(std::uint32_t, int, int, bool, const char*, int) override { return 1; }
    int SendRelayed(std::uint32_t, std::uint32_t, const char*, int) override { return 0; }
};

// The packet starts with six little-endian words, 24 bytes: kind, sender, receiver, number of
// blocks, block index and data length. The data after the header is filled with 'd'.
std::vector<char> DataPacket(std::uint32_t total, std::uint32_t index, int dataLength)
{
    std::vector<char> packet(FEX_HEADER_SIZE + static_cast<std::size_t>(dataLength), 'd');
    const std::uint32_t words[] = { htole32(FEX_PACKET_DATA), htole32(kPeerUid), htole32(kOwnUid),
                                    htole32(total), htole32(index), htole32(static_cast<std::uint32_t>(dataLength)) };
    std::memcpy(packet.data(), words, sizeof words);
    return packet;
}

class PeerServicesFileExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FexSetTransport(&m_peer);
        ASSERT_EQ(FexInit(kOwnUid), 1);
        FexTaskSpec spec;
        spec.peerUid = kPeerUid;
        spec.channel = 1;
        spec.mode = FEX_MODE_DIRECT;
        spec.path = QDir(m_home.path()).filePath(QStringLiteral("in.bin")).toStdString();
        // Two blocks of 700 bytes, matching DataPacket(2, 0, 700), which is the first of them.
        spec.size = 1400;
        spec.direction = 0;
        // The address is in network byte order and the port in host order; Deliver passes both in
        // the same form, or the task would not match.
        spec.address = htonl(INADDR_LOOPBACK);
        spec.port = kPeerPort;
        ASSERT_EQ(FexAddTask(spec), 1);
    }
    void TearDown() override
    {
        // The tasks end before the transport they send through is taken away.
        FexShutdown();
        FexSetTransport(nullptr);
    }

    // The length is separate from the packet, so a test can claim fewer bytes than the buffer
    // holds.
    int Deliver(const std::vector<char>& packet, int length, int port)
    {
        return m_services.OnFileExchange(packet.data(), length, htonl(INADDR_LOOPBACK), port);
    }

    vortest::TempHome m_home;
    SilentPeer m_peer;
    NoHost m_host;
    CPeerServices m_services{m_host};
};

} // namespace

TEST_F(PeerServicesFileExchangeTest, ChannelDatagramsReachTheTaskOfTheirSendersAddress)
{
    const auto block = DataPacket(2, 0, 700);
    vortest::LogCapture log;
    // Seven bytes cannot hold the header. This packet and the empty one are refused before a task
    // is looked for, with one log line each.
    EXPECT_EQ(Deliver(block, 7, kPeerPort), 0);
    EXPECT_EQ(m_services.OnFileExchange(nullptr, 0, htonl(INADDR_LOOPBACK), kPeerPort), 0);
    EXPECT_EQ(log.lines(QStringLiteral("file exchange datagram")).size(), 2);
    // The uid the packet names does not matter; a socket the task does not expect is refused.
    EXPECT_EQ(Deliver(block, static_cast<int>(block.size()), kPeerPort + 1), 0);
    EXPECT_EQ(Deliver(block, static_cast<int>(block.size()), kPeerPort), 1);
}

// A relayed packet goes to the relayed task of the sender the server vouched for; the direct task of that
// peer takes none.
TEST_F(PeerServicesFileExchangeTest, RelayedPacketsReachOnlyARelayedTaskOfTheirSender)
{
    const auto block = DataPacket(2, 0, 700);
    EXPECT_EQ(m_services.OnRelayedFileExchange(kPeerUid, block.data(), static_cast<int>(block.size())), 0);
    EXPECT_EQ(m_services.OnRelayedFileExchange(kPeerUid, block.data(), 7), 0);

    FexTaskSpec spec;
    spec.peerUid = kPeerUid + 1;
    spec.channel = 1;
    spec.mode = FEX_MODE_RELAYED;
    spec.path = QDir(m_home.path()).filePath(QStringLiteral("relayed.bin")).toStdString();
    spec.size = 1400;
    spec.direction = 0;
    ASSERT_EQ(FexAddTask(spec), 1);
    // A relayed task exists now, but for uid 10003, so a packet from 10002 still finds none.
    EXPECT_EQ(m_services.OnRelayedFileExchange(kPeerUid, block.data(), static_cast<int>(block.size())), 0);
    // The header still names 10002 as its sender. The block is taken because the uid passed beside
    // it is 10003; the header's does not count.
    EXPECT_EQ(m_services.OnRelayedFileExchange(kPeerUid + 1, block.data(), static_cast<int>(block.size())), 1);
}

// The server's refusal of a relayed block ends the sending task with 24.
TEST_F(PeerServicesFileExchangeTest, TheServersRefusalEndsTheRelayedSend)
{
    class Relaying final : public FexTransport {
    public:
        int SendDirect(std::uint32_t, int, int, bool, const char*, int) override { return 1; }
        int SendRelayed(std::uint32_t, std::uint32_t, const char*, int) override { return ++sent; }
        // Atomic because the test reads it while the engine may be sending on another thread.
        std::atomic<int> sent{ 0 };
    } relaying;
    FexSetTransport(&relaying);
    const QString path = QDir(m_home.path()).filePath(QStringLiteral("out.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1400, 'o'));
    // Closed before the task is added, so that all 1400 bytes are on disk when the engine reads
    // them.
    file.close();
    FexTaskSpec spec;
    spec.peerUid = kPeerUid + 2;
    spec.channel = 1;
    spec.mode = FEX_MODE_RELAYED;
    spec.path = path.toStdString();
    spec.size = 1400;
    ASSERT_EQ(FexAddTask(spec), 1);
    // The send goes one block at a time: the second leaves only after the answer 1 for the first.
    // Waiting for each count makes sure that an answer meets the block it is meant for.
    ASSERT_TRUE(vortest::WaitFor([&] { return relaying.sent == 1; }));
    m_services.OnFileExchangeAnswer(kPeerUid + 2, 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return relaying.sent == 2; }));
    m_services.OnFileExchangeAnswer(kPeerUid + 2, 0);
    int state = FEX_STATE_RUNNING;
    std::uint32_t done = 0;
    EXPECT_TRUE(vortest::WaitFor(
        [&] { return FexGetTaskResult(0, kPeerUid + 2, 1, &done, &state) == 1 && state != FEX_STATE_RUNNING; }));
    EXPECT_EQ(state, FEX_STATE_RELAY_NOT_ACKED);
    // Only the accepted block counts: 700 of 1400 bytes, although both were sent.
    EXPECT_EQ(done, 700u);
    // The transport is a local of this test, so the engine must be stopped and pointed back at
    // m_peer before it goes out of scope. TearDown then shuts down a second time.
    FexShutdown();
    FexSetTransport(&m_peer);
}

// The texts that waited for their pictures were the signed-out user's.
TEST_F(PeerServicesFileExchangeTest, StoppingForgetsTheTextsWaitingForPictures)
{
    ReceivedPictureList list;
    list.count = 1;
    list.names[0] = "a.gif";
    // Kept under the peer and the number 3, outside m_services, so Stop has to clear it itself.
    // Taking it with the same pair must then find nothing.
    KeepReceivedPictures(kPeerUid, 3, list);
    m_services.Stop();
    EXPECT_FALSE(TakeReceivedPictures(kPeerUid, 3, &list));
}
