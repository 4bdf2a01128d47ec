#include "BinaryDatagram.h"
#include "FixtureLog.h"
#include "PeerTestClient.h"
#include "UdpTestPeer.h"
#include "VirtualConn.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using peertest::CPeerTestClient;
using peertest::LinkDatagram;
using peertest::Packet;
using peertest::UdpTestPeer;
using vortest::WaitFor;

namespace {

constexpr std::uint32_t UID_A = 10001;
constexpr std::uint32_t UID_B = 10002;

// Client B: the probe program, driven through its standard input and read through its output.
class Probe {
public:
    explicit Probe(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VOR_BIN_DIR "/peer_probe"), args);
    }
    ~Probe()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("QUIT\n");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    void Command(const std::string& line) { m_process.write(QByteArray::fromStdString(line + "\n")); }

    // The first line after those already read that starts with prefix; empty when none came in time.
    std::string WaitLine(const std::string& prefix, int timeoutMs = 10000)
    {
        std::string found;
        WaitFor(
            [&] {
                while (m_process.canReadLine())
                    m_lines.push_back(m_process.readLine().trimmed().toStdString());
                for (; m_next < m_lines.size(); ++m_next) {
                    if (m_lines[m_next].rfind(prefix, 0) == 0) {
                        found = m_lines[m_next++];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

private:
    QProcess m_process;
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

class PeerLinkLoopback : public ::testing::Test {
protected:
    bool Reported(const std::string& line)
    {
        return WaitFor([&] { return std::find(aLines.begin(), aLines.end(), line) != aLines.end(); });
    }

    // A signed in with its channel up, B started with its own (its channel's port in bPort).
    void StartBoth()
    {
        ASSERT_TRUE(server.started());
        const QByteArray udpLine = log.WaitLine("UDP ");
        ASSERT_FALSE(udpLine.isEmpty());
        const int udpPort = udpLine.mid(4).toInt();

        a.SignIn(server.port());
        ASSERT_TRUE(WaitFor([&] { return a.SignedIn(); }));
        ASSERT_GT(a.StartChannel(udpPort), 0);
        b.emplace(QStringList{QString::number(server.port()), QString::number(udpPort), QString::number(UID_B),
                              QString::number(UID_A)});
        const std::string ready = b->WaitLine("READY ");
        ASSERT_FALSE(ready.empty());
        bPort = std::stoi(ready.substr(6));
        ASSERT_GT(bPort, 0);
    }

    vortest::Fixture server{"main_server.py", {"--udp"}};
    vortest::FixtureLog log{server};
    std::vector<std::string> aLines;
    CPeerTestClient a{UID_A, {UID_B}, [this](const std::string& line) { aLines.push_back(line); }};
    std::optional<Probe> b;
    int bPort = 0;
};

TEST_F(PeerLinkLoopback, TwoClientsPunchThroughConnectAndExchangeData)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    Probe& b = *this->b;

    // B asks first, so the UDP server knows B when A asks: then each side learns the other's address.
    b.Command("GO 10001");
    ASSERT_FALSE(log.WaitLine("PUNCH 10002 10001 1").isEmpty());
    a.Go(UID_B);
    ASSERT_FALSE(log.WaitLine("PUNCH 10001 10002 2").isEmpty());
    ASSERT_TRUE(Reported("ADDRESS 10002"));
    ASSERT_FALSE(b.WaitLine("ADDRESS 10001").empty());
    // B punches A ("back"), A answers "ok": each has heard the other from its announced address. (A's
    // own punches may come before B has heard of A, and are dropped then.)
    ASSERT_TRUE(Reported("VERSION 10002 back"));
    ASSERT_FALSE(b.WaitLine("VERSION 10001 ").empty());

    // A opens the link to B's listener; the hellos name both sides.
    ASSERT_NE(a.ConnectTo(UID_B), 0u);
    ASSERT_TRUE(Reported("LINK 10002 1"));
    ASSERT_FALSE(b.WaitLine("LINK 10001 1").empty());

    ASSERT_GT(a.Send(UID_B, "hello B"), 0);
    EXPECT_FALSE(b.WaitLine("DATA 10001 51 hello B").empty());
    b.Command("SEND 10001 hello A");
    EXPECT_TRUE(Reported("DATA 10002 51 hello A"));

    // A third socket opens a link to B and claims to be A: nothing it sends reaches a handler, and its
    // hello closes its link.
    UdpTestPeer stranger;
    stranger.SendTo(bPort, Packet(40, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
    ASSERT_EQ(stranger.Receive(), Packet(PEER_LISTEN_SHORT_ID, 40, VIR_PKT_ACCEPT, 1));
    stranger.SendTo(bPort, Packet(40, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
    stranger.SendTo(bPort, Packet(40, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                                  LinkDatagram(PEER_DGRAM_TRANSFER, UID_A, "forged before hello")));
    stranger.SendTo(bPort, Packet(40, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                                  LinkDatagram(PEER_DGRAM_HELLO, UID_A, std::string(4, '\0'))));
    EXPECT_EQ(stranger.Receive(), Packet(PEER_LISTEN_SHORT_ID, 40, VIR_PKT_FIN, 0));
    // B's link to A is untouched, and nothing else reached B's handlers in between.
    ASSERT_GT(a.Send(UID_B, "after"), 0);
    EXPECT_EQ(b.WaitLine("DATA "), "DATA 10001 51 after");
    EXPECT_EQ(b.WaitLine("LINK ", 300), "");

    // B leaves: its channel closes the link, A hears of it.
    b.Command("QUIT");
    EXPECT_TRUE(Reported("LINK 10002 5"));
}

// Only B asks the server. A, on one host with B, punches B without asking the server in turn, and B
// believes nothing from A before the server has named A's address to it: A's first hearing of B's
// address asks the server to name A's to B as well, so the two meet without waiting for A's own ask.
TEST_F(PeerLinkLoopback, OneSideAskingIsEnoughForBothToMeet)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    Probe& b = *this->b;

    b.Command("GO 10001");
    ASSERT_TRUE(Reported("ADDRESS 10002"));
    ASSERT_FALSE(b.WaitLine("ADDRESS 10001").empty());
    ASSERT_TRUE(Reported("VERSION 10002 back"));
    ASSERT_FALSE(b.WaitLine("VERSION 10001 ").empty());
}

} // namespace
