// Relayed media offers ("avtcp" "PUT") that reach a signed-in user through the scripted server, the way any
// other signed-in user could send them: only an offer for a talk the user asked for, naming the relay the
// server announced, makes the program connect anywhere.

#include "ChatDlg.h"
#include "ChatTalk.h"
#include "TwoClientTransfers.h"

#include <QAbstractButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

using namespace shelltest;

namespace {

constexpr std::uint32_t kBob = 10002;
constexpr std::uint32_t kCarol = 10003;
constexpr std::uint32_t kStranger = 10009;

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}, {"uid": 10003, "nick": "carol"}],
            "info": {"10001": {"nick": "alice"}}}
}})";

// A listener that keeps every connection made to it and what came over it.
class Listener {
public:
    Listener() { m_server.listen(QHostAddress::LocalHost, 0); }

    quint16 Port() const { return m_server.serverPort(); }

    // What each connection sent so far, in the order they came.
    std::vector<QByteArray> Openings()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            m_sockets.emplace_back(socket);
        std::vector<QByteArray> openings;
        for (const auto& socket : m_sockets) {
            m_received[socket.get()] += socket->readAll();
            openings.push_back(m_received[socket.get()]);
        }
        return openings;
    }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    std::map<QTcpSocket*, QByteArray> m_received;
};

QByteArray PutOffer(std::uint32_t src, const char* random, quint16 port)
{
    return QStringLiteral("SEND SWH -tid '%1_10001' -src '%1' -dst '10001' -cmd 'avtcp' -subcmd 'PUT' -result 'yes' "
                          "-random '%2' -ip '127.0.0.1' -port '%3'")
        .arg(src)
        .arg(QString::fromLatin1(random))
        .arg(port)
        .toLatin1();
}

class MediaRelayOffersTest : public TwoClientTransfersTest {};

} // namespace

TEST_F(MediaRelayOffersTest, OnlyAnOfferForAnAskedTalkThroughTheAnnouncedRelayMakesAConnection)
{
    Listener relay;
    Listener elsewhere;
    ASSERT_GT(relay.Port(), 0);
    ASSERT_GT(elsewhere.Port(), 0);
    vortest::Fixture server("main_server.py", {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                               QString::number(relay.Port()), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", relay.Port()));

    // Alice asks bob for a voice talk with her chat window's button.
    UserRecord* bob = dlg().FindContact(kBob);
    ASSERT_NE(bob, nullptr);
    CChatDlg* chat = dlg().OpenChatWindow(bob, nullptr);
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(chat->m_pPeer, nullptr);
    chat->m_pPeer->presenceClass = kPresenceAvailable;
    QAbstractButton* voice = nullptr;
    for (auto* button : chat->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("语音"))
            voice = button;
    }
    ASSERT_NE(voice, nullptr);
    QTest::mouseClick(voice, Qt::LeftButton);
    ASSERT_EQ(chat->Talk().State().audioRequestSent, 1);

    struct Offer {
        std::uint32_t src;
        const char* random;
        quint16 port;
    };
    const Offer hostile[] = {
        {kStranger, "stranger", relay.Port()},  // somebody who is no contact
        {kCarol, "notalk", relay.Port()},       // a contact nobody asked for a talk
        {kBob, "elsewhere", elsewhere.Port()},  // the asked peer, naming another listener than the relay
    };
    for (const Offer& offer : hostile)
        serverLog.Control(PutOffer(offer.src, offer.random, offer.port));
    // Last, the offer of the talk alice asked for: once its connection came, the others were handled.
    serverLog.Control(PutOffer(kBob, "asked", relay.Port()));

    ASSERT_TRUE(Pump([&] {
        const std::vector<QByteArray> openings = relay.Openings();
        return !openings.empty() && openings.back().contains("asked");
    }, 30000)) << "the asked talk's session reaches the relay";
    const std::vector<QByteArray> openings = relay.Openings();
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_TRUE(openings[0].contains("GET")) << openings[0].toStdString();
    EXPECT_TRUE(elsewhere.Openings().empty());
    EXPECT_EQ(Services()->MediaRelay().SessionCount(), 1u);
}
