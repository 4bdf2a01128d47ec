// Files between the chat windows of two signed-in users whose transfer engines stay silent, as a client
// that knows only the older file exchange: this test program is alice, a second copy of it is bob. The
// first file goes from alice to bob through the direct session at the file relay (no direct path yet);
// the second from bob to alice over their direct UDP path in the exchange table's blocks.

#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "DirectTransferSession.h"
#include "SessionState.h"
#include "TransferTestFiles.h"
#include "ChatWindowTwoClients.h"
#include "UserRecord.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

using namespace shelltest;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr char kPortVariable[] = "VOR_CHAT_EXCHANGE_PORT";
constexpr char kFolderVariable[] = "VOR_CHAT_EXCHANGE_FOLDER";
constexpr char kRelayVariable[] = "VOR_CHAT_EXCHANGE_RELAY";
constexpr std::uint32_t kFirstBytes = 3 * 1024 * 1024 + 17;
// Whole blocks and a short last one.
constexpr std::uint32_t kSecondBytes = 300 * 700 + 123;
constexpr int kFileWaitMs = 90000;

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

    // The peer's window. The scripted server tells no presence and no client version: the peer is known to
    // be there, with the client version of this program.
    QPointer<CChatDlg> OpenChat(std::uint32_t peer)
    {
        UserRecord* user = dlg().FindContact(peer);
        user->presenceClass = kPresenceAvailable;
        SetRecordText(user->clientVersion, g_szClientVersion);
        return dlg().OpenChatWindow(user, nullptr);
    }

    SecondUser StartBob(quint16 serverPort, int relayPort)
    {
        return SecondUser(kPortVariable, serverPort,
                          QStringLiteral("ChatExchangeTwoClientsTest.BobTakesAndSends"),
                          {{QString::fromLatin1(kFolderVariable), m_home.path()},
                           {QString::fromLatin1(kRelayVariable), QString::number(relayPort)}});
    }
};

} // namespace

TEST_F(ChatExchangeTwoClientsTest, FilesGoBothWaysOverTheOlderExchange)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("first.bin"), kFirstBytes, 61));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                               QString::number(relay.port()), "--lifetime", "300"});
    ASSERT_TRUE(server.started());
    SecondUser bob = StartBob(server.port(), relay.port());
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_NO_FATAL_FAILURE(SignInSilently(server.port(), "10001", relay.port()));
    QPointer<CChatDlg> chat = OpenChat(kBob);
    ASSERT_TRUE(chat);
    dlg().FindContact(kBob)->presenceClass = kPresenceAvailable;
    ASSERT_TRUE(chat->UsesOlderExchange());

    // The first file: no direct path, so bob takes it through the direct session at the relay.
    Drop(chat, Path("first.bin"));
    ASSERT_TRUE(History(chat).contains(QStringLiteral("等待 bob 接收文件“first.bin("))) << History(chat).toStdString();
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, QStringLiteral("文件传输成功。")) == 1 || bob.Ended(); },
                     kFileWaitMs))
        << bob.Output() << History(chat).toStdString();
    EXPECT_TRUE(History(chat).contains(QStringLiteral("对方同意接收文件，开始发送文件。")));
    ASSERT_TRUE(bob.WaitSaid("BOB GOT ")) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB GOT " + Md5(Path("first.bin")).toStdString()), std::string::npos)
        << bob.Output();
    ASSERT_TRUE(Pump([&] { return chat->DirectSession() == nullptr; }));

    // The second file comes from bob over the direct path: alice takes it into her folder.
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-port", QByteArray::number(UdpChannelLocalPort())));
    const int bobPort = WaitNote(m_home.path(), "bob-port").toInt();
    ASSERT_GT(bobPort, 0);
    ASSERT_NO_FATAL_FAILURE(DirectPathTo(kBob, bobPort));
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-direct", "1"));
    ASSERT_TRUE(Pump([&] { return Count(chat, QStringLiteral("对方请求您接收文件“second.bin")) == 1 || bob.Ended(); }))
        << bob.Output();
    const QString inbox = Path("alice-inbox");
    ASSERT_TRUE(QDir().mkpath(inbox));
    prompter.AnswerFile(inbox);
    Click(chat, QStringLiteral("接收"));
    EXPECT_EQ(chat->ExchangeMode(), 0) << "the direct path takes the blocks";
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, QStringLiteral("文件接收成功，保存为：")) == 1 || bob.Ended(); },
                     kFileWaitMs))
        << bob.Output() << History(chat).toStdString();
    const QString second = QDir(inbox).filePath(QStringLiteral("second.bin"));
    EXPECT_EQ(QFileInfo(second).size(), static_cast<qint64>(kSecondBytes));
    ASSERT_TRUE(bob.WaitSaid("BOB SENT ")) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB SENT " + Md5(second).toStdString()), std::string::npos) << bob.Output();
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(ChatExchangeTwoClientsTest, BobTakesAndSends)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the older exchange test";
    const QString shared = QString::fromLocal8Bit(qgetenv(kFolderVariable));
    ASSERT_NO_FATAL_FAILURE(SignInSilently(static_cast<quint16>(port.toUInt()), "10002",
                                           qgetenv(kRelayVariable).toInt()));
    Say("BOB READY");
    const QString inbox = Path("inbox");
    ASSERT_TRUE(QDir().mkpath(inbox));

    // Alice's offer opens her window here; bob takes the file.
    ASSERT_TRUE(Pump([&] {
        return Count(dlg().FindChatWindow(kAlice), QStringLiteral("对方请求您接收文件“first.bin")) == 1;
    }));
    QPointer<CChatDlg> chat = dlg().FindChatWindow(kAlice);
    prompter.AnswerFile(inbox);
    Click(chat, QStringLiteral("接收"));
    ASSERT_TRUE(Pump([&] { return Count(chat, QStringLiteral("文件传输成功。")) == 1; }, kFileWaitMs))
        << History(chat).toStdString();
    Say("BOB GOT " + Md5(QDir(inbox).filePath(QStringLiteral("first.bin"))));

    // Bob's file goes back over the direct path that both now know.
    ASSERT_NO_FATAL_FAILURE(WriteNote(shared, "bob-port", QByteArray::number(UdpChannelLocalPort())));
    ASSERT_NO_FATAL_FAILURE(DirectPathTo(kAlice, WaitNote(shared, "alice-port").toInt()));
    WaitNote(shared, "alice-direct");
    const QString second = Path("second.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(second, kSecondBytes, 62));
    dlg().FindContact(kAlice)->presenceClass = kPresenceAvailable;
    EXPECT_STREQ(dlg().FindContact(kAlice)->clientVersion, g_szClientVersion) << "alice's offer named it";
    Drop(chat, second);
    ASSERT_TRUE(Pump([&] { return Count(chat, QStringLiteral("文件发送成功!")) == 1; }, kFileWaitMs))
        << History(chat).toStdString();
    Say("BOB SENT " + Md5(second));
    if (!HasFailure())
        Say("BOB DONE");
}
