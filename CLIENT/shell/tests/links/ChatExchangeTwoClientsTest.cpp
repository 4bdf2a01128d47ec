// A file offered in the older form between the chat windows of two signed-in users whose transfer engines
// stay silent, as a client that knows only the older file exchange: this test program is alice, a second
// copy of it is bob. Bob's window refuses the offer by itself and says so; alice hears the refusal.

#include "ChatDlg.h"
#include "ChatExchange.h"
#include "ChatRichEd.h"
#include "SessionState.h"
#include "TransferTestFiles.h"
#include "ChatWindowTwoClients.h"
#include "UserRecord.h"

#include <QApplication>
#include <QTest>

using namespace shelltest;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr char kPortVariable[] = "VOR_CHAT_EXCHANGE_PORT";
constexpr char kRelayVariable[] = "VOR_CHAT_EXCHANGE_RELAY";

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

class ChatExchangeTwoClientsTest : public ChatWindowTwoClientsTest {
protected:
    // Signed in with a transfer engine that answers nobody, as an older client's.
    void SignInSilently(quint16 port, const char* uid, int relayPort)
    {
        ASSERT_NO_FATAL_FAILURE(SignIn(port, uid, relayPort));
        Transfers().Stop();
    }
};

} // namespace

TEST_F(ChatExchangeTwoClientsTest, AnOfferInTheOlderFormIsRefusedByTheOtherWindowWhichSaysSo)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("first.bin"), 5000, 61));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "120"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py",
                            {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                             QString::number(relay.port()), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    SecondUser bob(kPortVariable, server.port(), QStringLiteral("ChatExchangeTwoClientsTest.BobRefuses"),
                   {{QString::fromLatin1(kRelayVariable), QString::number(relay.port())}});
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_NO_FATAL_FAILURE(SignInSilently(server.port(), "10001", relay.port()));
    // The scripted server tells no presence and no client version: the peer is known to be there, with the
    // client version of this program.
    UserRecord* peer = dlg().FindContact(kBob);
    peer->presenceClass = kPresenceAvailable;
    SetRecordText(peer->clientVersion, g_szClientVersion);
    QPointer<CChatDlg> chat = dlg().OpenChatWindow(peer, nullptr);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(chat->Exchange().UsesOlderExchange());

    Drop(chat, Path("first.bin"));
    ASSERT_TRUE(History(chat).contains(QStringLiteral("等待 bob 接收文件“first.bin("))) << History(chat).toStdString();
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, QStringLiteral("对方拒绝接收文件！")) == 1 || bob.Ended(); }))
        << bob.Output() << History(chat).toStdString();
    EXPECT_FALSE(History(chat).contains(QStringLiteral("开始发送文件")));
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(ChatExchangeTwoClientsTest, BobRefuses)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the older exchange test";
    ASSERT_NO_FATAL_FAILURE(
        SignInSilently(static_cast<quint16>(port.toUInt()), "10002", qgetenv(kRelayVariable).toInt()));
    Say("BOB READY");

    // Alice's offer opens her window here: it names the file, refuses it and offers nothing to click.
    ASSERT_TRUE(Pump([&] {
        return Count(dlg().FindChatWindow(kAlice), QStringLiteral("系统已经自动拒绝了对方的文件传输请求。")) == 1;
    }));
    QPointer<CChatDlg> chat = dlg().FindChatWindow(kAlice);
    EXPECT_TRUE(History(chat).contains(QStringLiteral("对方请求您接收文件“first.bin(4.9 KB)”。")))
        << History(chat).toStdString();
    EXPECT_TRUE(chat->HistoryEdit()->Links().empty());
    EXPECT_TRUE(prompter.Questions().empty()) << "no save dialog";
    if (!HasFailure())
        Say("BOB DONE");
}
