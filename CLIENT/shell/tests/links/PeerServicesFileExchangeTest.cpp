#include "FexTable.h"
#include "PeerServices.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <endian.h>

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
    int SendDirect(std::uint32_t, int, int, bool, const char*, int) override { return 1; }
    int SendRelayed(std::uint32_t, std::uint32_t, const char*, int) override { return 0; }
};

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
        spec.size = 1400;
        spec.direction = 0;
        spec.address = htonl(INADDR_LOOPBACK);
        spec.port = kPeerPort;
        ASSERT_EQ(FexAddTask(spec), 1);
    }
    void TearDown() override
    {
        FexShutdown();
        FexSetTransport(nullptr);
    }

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
    EXPECT_EQ(Deliver(block, 7, kPeerPort), 0);
    EXPECT_EQ(m_services.OnFileExchange(nullptr, 0, htonl(INADDR_LOOPBACK), kPeerPort), 0);
    EXPECT_EQ(log.lines(QStringLiteral("file exchange datagram")).size(), 2);
    // The uid the packet names does not matter; a socket the task does not expect is refused.
    EXPECT_EQ(Deliver(block, static_cast<int>(block.size()), kPeerPort + 1), 0);
    EXPECT_EQ(Deliver(block, static_cast<int>(block.size()), kPeerPort), 1);
}
