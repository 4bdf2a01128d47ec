#include "BinaryDatagram.h"
#include "ConnectionKeeper.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "PeerAddressBook.h"
#include "PeerChannelServices.h"
#include "PeerPing.h"
#include "PeerUdpChannel.h"
#include "UdpTextFrame.h"
#include "UdpTestPeer.h"
#include "VirtualConn.h"

#include <QFile>

using namespace shelltest;
using peertest::Loopback;
using peertest::LinkDatagram;
using peertest::Packet;
using peertest::UdpTestPeer;

namespace {

constexpr std::uint32_t CONTACT = 10002;

const char kLists[] = R"({"contacts": [{"uid": 10002, "nick": "bee", "group": "Work"},
                                    {"uid": 10003, "nick": "cee", "group": "Work"},
                                    {"uid": 10004, "nick": "dee", "group": "Work"}]})";

// The main window with its own peer services (no fake in their place), signed in to the scripted
// server with its UDP side, the channel bound to 127.0.0.1.
class PeerChannelServicesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetUdpChannelBinding(Loopback(), 0);
        QFile file(m_home.path() + "/lists.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLists);
        file.close();
        server = std::make_unique<vortest::Fixture>("main_server.py",
                                                    QStringList{"--udp", "--lists", file.fileName()});
        ASSERT_TRUE(server->started());
        serverLog = std::make_unique<ServerLog>(*server);
        udpPort = serverLog->WaitLine("UDP ").mid(4).toInt();
        ASSERT_GT(udpPort, 0);
    }
    void TearDown() override
    {
        m_dlg.reset();
        SetUdpChannelBinding(0, UDP_CHANNEL_FIRST_PORT);
        MainWindowTest::TearDown();
    }

    // Signs in through the login panel and lets the main window's channel timer run (call it with
    // ASSERT_NO_FATAL_FAILURE).
    void SignIn()
    {
        MakeWindowWithOwnPeerServices();
        LoginThroughPanel(dlg(), server->port());
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1 && g_bContactsLoaded == 1; }));
        dlg().SetTimer(TIMER_RELEASE_HELD, 1011);
        timers.Advance(1011);
        // The server names its UDP port in its configuration answer.
        ASSERT_TRUE(WaitFor([&] { return UdpServerPort() == udpPort && UdpChannelStarted(); }))
            << UdpServerPort() << " " << UdpChannelStarted();
        services_ = dynamic_cast<CPeerChannelServices*>(&dlg().Peers());
        ASSERT_NE(services_, nullptr);
    }

    CPeerLinks& Links() { return services_->Links(); }

    // The scripted peer opens a link to the main window's listener.
    void OpenLinkFrom(const UdpTestPeer& peer, int shortId)
    {
        peer.SendTo(UdpChannelLocalPort(), Packet(shortId, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
        ASSERT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, shortId, VIR_PKT_ACCEPT, 1));
        peer.SendTo(UdpChannelLocalPort(), Packet(shortId, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
        ASSERT_TRUE(WaitFor([&] { return Links().List().Entries().size() == 1; }));
    }

    void Hello(const UdpTestPeer& peer, int shortId, std::uint32_t uid)
    {
        peer.SendTo(UdpChannelLocalPort(), Packet(shortId, PEER_LISTEN_SHORT_ID, VIR_PKT_DATA, 0,
                                                  LinkDatagram(PEER_DGRAM_HELLO, uid, std::string(4, '\0'))));
    }

    // A link of the contact from the address announced for it, greeted and answered.
    void ContactLinkFrom(const UdpTestPeer& peer, int shortId)
    {
        AnnouncePeerAddress(CONTACT, Loopback(), peer.port());
        ASSERT_NO_FATAL_FAILURE(OpenLinkFrom(peer, shortId));
        Hello(peer, shortId, CONTACT);
        ASSERT_NE(peer.Receive(), "<none>");
    }

    // A greeted link of the user from the peer, beside the links there are.
    void UserLinkFrom(const UdpTestPeer& peer, int shortId, std::uint32_t uid)
    {
        const std::size_t before = Links().List().Entries().size();
        AnnouncePeerAddress(uid, Loopback(), peer.port());
        peer.SendTo(UdpChannelLocalPort(), Packet(shortId, PEER_LISTEN_SHORT_ID, VIR_PKT_CONNECT, 1));
        ASSERT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, shortId, VIR_PKT_ACCEPT, 1));
        peer.SendTo(UdpChannelLocalPort(), Packet(shortId, PEER_LISTEN_SHORT_ID, VIR_PKT_ACCEPT_ACK, 0));
        ASSERT_TRUE(WaitFor([&] { return Links().List().Entries().size() == before + 1; }));
        Hello(peer, shortId, uid);
        ASSERT_NE(peer.Receive(), "<none>");
        ASSERT_TRUE(WaitFor([&] { return Links().List().FindByUid(uid, PEER_CONN_KIND_ANY) != nullptr; }));
    }

    // The server tells the main window where the contact's channel is: the peer's port on this host.
    void AnnounceContactAt(const UdpTestPeer& peer)
    {
        const std::string port = std::to_string(peer.port());
        serverLog->Control(QByteArray::fromStdString("SEND PTP -tid 'ptp_go_00010002' -src '10002' -dst '10001' -inip "
                                                     "'127.0.0.1' -inport '" + port + "' -exip '127.0.0.1' -export '"
                                                     + port + "' -result 'go'"));
    }

    // A "PTP" text datagram naming the contact as its sender, with the result given.
    static std::string PtpFrom(std::uint32_t src, const char* result)
    {
        const std::string msg = "PTP -tid 'ptp_" + std::string(result) + "' -src '" + std::to_string(src)
            + "' -dst '10001' -result '" + result + "' -version 'c1.00.011057'\n";
        char out[512];
        const int length = PackUdpCommand("PTP", ("ptp_" + std::string(result)).c_str(), UDP_FRAME_TEXT,
                                          static_cast<std::int16_t>(msg.size()), msg.c_str(), out, sizeof out);
        return std::string(out, static_cast<std::size_t>(length));
    }

    // The datagrams that reach the peer within firstMs and after that until none comes for a while.
    static std::vector<std::string> Drain(const UdpTestPeer& peer, int firstMs = 5000, int quietMs = 300)
    {
        std::vector<std::string> got;
        for (std::string d = peer.Receive(firstMs); d != "<none>"; d = peer.Receive(quietMs))
            got.push_back(d);
        return got;
    }

    static int CountWith(const std::vector<std::string>& datagrams, const std::string& head, const std::string& part)
    {
        int n = 0;
        for (const std::string& d : datagrams)
            n += d.rfind(head, 0) == 0 && d.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    UserRecord& Contact() { return *dlg().FindContact(CONTACT); }

    // The messages the server received that start with head and hold part, once there are at least count.
    std::vector<std::string> ServerGot(const std::string& head, const std::string& part, std::size_t count = 1)
    {
        std::vector<std::string> found;
        WaitFor([&] {
            found.clear();
            for (const std::string& m : serverLog->Received()) {
                if (m.rfind(head, 0) == 0 && m.find(part) != std::string::npos)
                    found.push_back(m);
            }
            return found.size() >= count;
        });
        return found;
    }

    std::unique_ptr<vortest::Fixture> server;
    std::unique_ptr<ServerLog> serverLog;
    int udpPort = 0;
    CPeerChannelServices* services_ = nullptr;
};

TEST_F(PeerChannelServicesTest, AfterLoginTheChannelListensOnShortId6AndShutdownStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    EXPECT_GT(UdpChannelLocalPort(), 0);
    EXPECT_NE(Links().ListenerId(), 0u);
    EXPECT_NE(services_->Ping(), nullptr);
    dlg().ShutDown();
    EXPECT_FALSE(UdpChannelStarted());
}

TEST_F(PeerChannelServicesTest, APeerLinkBelongsToTheContactOnlyFromTheAddressTheServerAnnounced)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer peer;
    // Nobody announced this address for the contact: its hello closes the link.
    ASSERT_NO_FATAL_FAILURE(OpenLinkFrom(peer, 31));
    Hello(peer, 31, CONTACT);
    EXPECT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, 31, VIR_PKT_FIN, 0));
    EXPECT_TRUE(Links().List().Entries().empty());

    // Announced: the hello is answered and the link is the contact's.
    AnnouncePeerAddress(CONTACT, Loopback(), peer.port());
    ASSERT_NO_FATAL_FAILURE(OpenLinkFrom(peer, 32));
    Hello(peer, 32, CONTACT);
    EXPECT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, 32, VIR_PKT_DATA, 0,
                                     LinkDatagram(PEER_DGRAM_HELLO_REPLY, g_dwLoginUid, std::string(4, '\0'))));
    ASSERT_EQ(Links().List().Entries().size(), 1u);
    const PeerConnEntry& entry = *Links().List().Entries()[0];
    EXPECT_EQ(entry.uid, CONTACT);
    EXPECT_EQ(entry.connected, 1u);

    // A hello naming someone else on the contact's link ends it.
    Hello(peer, 32, 10009);
    EXPECT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, 32, VIR_PKT_FIN, 0));
    EXPECT_TRUE(Links().List().Entries().empty());
}

TEST_F(PeerChannelServicesTest, APeersFinRemovesItsLink)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ContactLinkFrom(peer, 33));
    peer.SendTo(UdpChannelLocalPort(), Packet(33, PEER_LISTEN_SHORT_ID, VIR_PKT_FIN, 0));
    EXPECT_TRUE(WaitFor([&] { return Links().List().Entries().empty(); }));
}

TEST_F(PeerChannelServicesTest, ThePeersTimeoutMakesTheCheckAskTheServerForAPunchAndThenTimeOutItself)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    serverLog->Control("SEND SWH -tid '3' -src '10002' -dst '10001' -cmd 'newptp' -subcmd 'status' -status "
                       "'pTimeout'");
    // The contact has no link and no known direct path: the UDP server is asked to have it punch.
    EXPECT_FALSE(serverLog->WaitLine("PUNCH 10001 10002 none").isEmpty());
    EXPECT_EQ(services_->Ping()->State(CONTACT), PEER_PING_PINGING);
    timers.Advance(PEER_PING_TRIES * PEER_PING_PERIOD_MS);
    for (int i = 1; i < PEER_PING_TRIES; ++i)
        EXPECT_FALSE(serverLog->WaitLine("PUNCH 10001 10002 none").isEmpty()) << i;
    // Five attempts later the contact is told, through the server.
    std::string notice;
    EXPECT_TRUE(WaitFor([&] {
        for (const std::string& message : serverLog->Received()) {
            if (message.rfind("SWH", 0) == 0 && message.find("'pTimeout'") != std::string::npos)
                notice = message;
        }
        return !notice.empty();
    }));
    EXPECT_NE(notice.find("-src '10001' -dst '10002' -cmd 'newptp' -subcmd 'status' -status 'pTimeout'"),
              std::string::npos)
        << notice;
}

TEST_F(PeerChannelServicesTest, AReachabilityCheckOfAPeerWithALinkEndsReached)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer peer;
    ASSERT_NO_FATAL_FAILURE(ContactLinkFrom(peer, 34));
    services_->Ping()->PingPeer(CONTACT);
    EXPECT_EQ(services_->Ping()->HasAddress(CONTACT), 1);
    EXPECT_TRUE(services_->Ping()->IsDone(CONTACT));
    // Signing out ends every link and check.
    dlg().Connection().GoOffline();
    EXPECT_EQ(peer.Receive(), Packet(PEER_LISTEN_SHORT_ID, 34, VIR_PKT_FIN, 0));
    EXPECT_TRUE(Links().List().Entries().empty());
    EXPECT_EQ(services_->Ping()->State(CONTACT), -1);
}

TEST_F(PeerChannelServicesTest, AnAnsweredPunchConfirmsTheDirectPathAndKeepAlivesFlowOnTheTimer)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer peer;
    UdpTestPeer impostor;
    AnnounceContactAt(peer);
    // The main window punches towards the address the server named.
    EXPECT_GE(CountWith(Drain(peer), "PTP", "-src '10001' -dst '10002'"), 1);

    // A third socket claiming the contact's uid confirms nothing and hears nothing.
    impostor.SendTo(UdpChannelLocalPort(), PtpFrom(CONTACT, "back"));
    EXPECT_EQ(impostor.Receive(500), "<none>");
    EXPECT_EQ(Contact().udpDirect, 0u);

    // The contact's answer "back" from its own address: two "ok" and a confirmed path.
    peer.SendTo(UdpChannelLocalPort(), PtpFrom(CONTACT, "back"));
    EXPECT_EQ(CountWith(Drain(peer), "PTP", "-result 'ok'"), 2);
    EXPECT_EQ(Contact().udpDirect, 1u);
    EXPECT_EQ(Contact().udpIp, Loopback());
    EXPECT_EQ(Contact().udpPort, static_cast<std::uint32_t>(peer.port()));
    EXPECT_STREQ(Contact().clientVersion, "c1.00.011057");
    EXPECT_EQ(services_->Ping()->State(CONTACT), PEER_PING_REACHED);

    // Every run of the keep-alive timer sends one keep-alive to the confirmed path, none elsewhere.
    for (int round = 0; round < 2; ++round) {
        timers.Advance(TIMER_PEER_KEEPALIVE_PERIOD);
        EXPECT_EQ(CountWith(Drain(peer), "KEP", ""), 1) << round;
    }
    EXPECT_EQ(impostor.Receive(300), "<none>");
}

TEST_F(PeerChannelServicesTest, APunchAnswerForAUserInNoListIsNotTakenAndAnAddressForOneIsIgnored)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer peer;
    serverLog->Control("SEND PTP -tid 'ptp_go_00010077' -src '10077' -dst '10001' -inip '127.0.0.1' -inport '"
                       + QByteArray::number(peer.port()) + "' -exip '127.0.0.1' -export '"
                       + QByteArray::number(peer.port()) + "' -result 'go'");
    EXPECT_EQ(peer.Receive(500), "<none>");
    // Its answer comes from an address nobody announced for it: dropped.
    peer.SendTo(UdpChannelLocalPort(), PtpFrom(10077, "back"));
    EXPECT_EQ(peer.Receive(500), "<none>");
}

TEST_F(PeerChannelServicesTest, ARelayedMediaCheckWithoutAReceiverIsAnsweredNoThroughTheServer)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const char* const cases[] = {
        "VGo00000000_00010002",
        "XGo00000000_00010002",
        // The text names someone other than the sender the server vouched for.
        "VGo00000000_00010009",
        "VGo",
        // Last, so that the ones before it were handled once its answer is there.
        "AGo00000000_00010002",
    };
    int tid = 50;
    for (const char* content : cases) {
        serverLog->Control("SEND SWH -tid '" + QByteArray::number(++tid) + "' -src '10002' -dst '10001' -cmd "
                           "'chkalive' -content '" + QByteArray(content) + "'");
    }
    const std::vector<std::string> answers = ServerGot("SWH", "'chkalive'", 2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_NE(answers[0].find("VNO"), std::string::npos) << answers[0];
    EXPECT_NE(answers[1].find("ANO"), std::string::npos) << answers[1];
}

// A chat window is conference 0: its answer must name no conference, or the asking side takes it for a
// room's and drops the talk's stream.
TEST_F(PeerChannelServicesTest, AChatWindowAnswersARelayedMediaCheckForConferenceZero)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_NE(dlg().OpenChatWindow(&Contact(), nullptr), nullptr);
    serverLog->Control("SEND SWH -tid '70' -src '10002' -dst '10001' -cmd 'chkalive' -content "
                       "'VGo00000000_00010002'");
    const std::vector<std::string> answers = ServerGot("SWH", "'chkalive'");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find("-content 'VBk00000000_00010001'"), std::string::npos) << answers[0];
}

TEST_F(PeerChannelServicesTest, ASignatureRequestThroughTheServerIsAnsweredWithTheVersionOnlyWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    serverLog->Control("SEND SWH -tid '61' -src '10002' -dst '10001' -cmd 'pvtsign' -request 'go' -getver '1'");
    const std::vector<std::string> first = ServerGot("SWH", "'pvtsign'");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("'c1.00.011057'"), std::string::npos) << first[0];
    EXPECT_EQ(Contact().acceptsTypingNotice, 1u);

    // "typestat" states: "close" clears the flag, a word that is no state changes nothing.
    serverLog->Control("SEND SWH -tid '62' -src '10002' -dst '10001' -cmd 'typestat' -status 'close'");
    EXPECT_TRUE(WaitFor([&] { return Contact().acceptsTypingNotice == 0; }));
    serverLog->Control("SEND SWH -tid '63' -src '10002' -dst '10001' -cmd 'typestat' -status 'open'");
    EXPECT_TRUE(WaitFor([&] { return Contact().acceptsTypingNotice == 1; }));
    serverLog->Control("SEND SWH -tid '64' -src '10002' -dst '10001' -cmd 'typestat' -status 'bogus'");
    serverLog->Control("SEND SWH -tid '65' -src '10002' -dst '10001' -cmd 'pvtsign' -request 'go'");
    const std::vector<std::string> both = ServerGot("SWH", "'pvtsign'", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].find("c1.00.011057"), std::string::npos) << both[1];
    EXPECT_EQ(Contact().acceptsTypingNotice, 1u);
}

TEST_F(PeerChannelServicesTest, IdleDirectLinksCloseOneATickAfterAWholeTickIdleWhileAChatWindowKeepsItsLink)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer chatting;
    UdpTestPeer idleA;
    UdpTestPeer idleB;
    ASSERT_NO_FATAL_FAILURE(UserLinkFrom(chatting, 41, CONTACT));
    ASSERT_NO_FATAL_FAILURE(UserLinkFrom(idleA, 42, 10003));
    ASSERT_NO_FATAL_FAILURE(UserLinkFrom(idleB, 43, 10004));
    ASSERT_NE(dlg().OpenChatWindow(dlg().FindContact(CONTACT), nullptr), nullptr);

    // The links' own keep-alives come and go as the clock runs; only a FIN counts.
    const auto finOf = [](const UdpTestPeer& peer, int shortId) {
        const std::string fin = Packet(PEER_LISTEN_SHORT_ID, shortId, VIR_PKT_FIN, 0);
        for (const std::string& d : Drain(peer, 300)) {
            if (d == fin)
                return true;
        }
        return false;
    };
    // The first tick finds them idle, and a link is given up only when the tick before found it idle too.
    timers.Advance(TIMER_PEER_LINKS_PERIOD);
    EXPECT_FALSE(finOf(idleA, 42));
    EXPECT_FALSE(finOf(idleB, 43));
    timers.Advance(TIMER_PEER_LINKS_PERIOD);
    const bool firstA = finOf(idleA, 42);
    const bool firstB = finOf(idleB, 43);
    EXPECT_NE(firstA, firstB) << "exactly one link closes in a tick";
    timers.Advance(TIMER_PEER_LINKS_PERIOD);
    EXPECT_TRUE(firstA ? finOf(idleB, 43) : finOf(idleA, 42));
    timers.Advance(TIMER_PEER_LINKS_PERIOD);
    EXPECT_FALSE(finOf(chatting, 41));
    ASSERT_EQ(Links().List().Entries().size(), 1u);
    EXPECT_EQ(Links().List().Entries()[0]->uid, CONTACT);
    EXPECT_EQ(dlg().FindContact(10003)->udpDirect, 0u);
}

TEST_F(PeerChannelServicesTest, AMediaCheckOverUdpIsAnsweredNoUnlessTheChatWindowIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    UdpTestPeer peer;
    AnnouncePeerAddress(CONTACT, Loopback(), peer.port());
    // Waits long for an answer that is due, briefly for one that must not come.
    const auto check = [&](const char* tid, bool answered) {
        char out[64];
        const int length = PackUdpCommand("VAC", tid, UDP_FRAME_TEXT, 0, "", out, sizeof out);
        peer.SendTo(UdpChannelLocalPort(), std::string(out, static_cast<std::size_t>(length)));
        return Drain(peer, answered ? 5000 : 300);
    };
    EXPECT_EQ(CountWith(check("VGo00000000_00010002", true), "VACVNO00000000_00010001", ""), 1);
    EXPECT_EQ(CountWith(check("AGo00000007_00010002", true), "VACANO00000007_00010001", ""), 1);
    // Another medium, or a check from an address not announced for the uid it names: no answer.
    EXPECT_TRUE(check("XGo00000000_00010002", false).empty());
    EXPECT_TRUE(check("VGo00000000_00010003", false).empty());
    // The open chat window answers for itself, straight back to where the check came from.
    ASSERT_NE(dlg().OpenChatWindow(&Contact(), nullptr), nullptr);
    const auto answered = check("VGo00000000_00010002", true);
    EXPECT_EQ(CountWith(answered, "VACVNO", ""), 0);
    EXPECT_EQ(CountWith(answered, "VACVBk", ""), 1);
}

} // namespace
