// Files between the chat windows of two signed-in users: this test program is alice, who drops files on
// her chat window with bob; a second copy of it is bob, who answers in his window with the mouse. The
// offers and answers go through the scripted server, the files over the users' direct link; where a file
// must be kept on its way, that link runs through lossy_udp.py, losing nothing until told.

#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "FileExistDlg.h"
#include "FilePage.h"
#include "FileTransSubPage.h"
#include "MyButton.h"
#include "ReceivedFileWrite.h"
#include "TransferTestFiles.h"
#include "ChatWindowTwoClients.h"
#include "VirtualConn.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <optional>

using namespace shelltest;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr char kPortVariable[] = "VOR_CHAT_FILES_PORT";
constexpr char kFolderVariable[] = "VOR_CHAT_FILES_FOLDER";
constexpr char kRelayVariable[] = "VOR_CHAT_FILES_RELAY";
constexpr std::uint32_t kBigBytes = 20 * 1024 * 1024;
constexpr std::uint32_t kSecondBytes = 40 * 1024 * 1024;
// What the path lets through of the second file's datagrams before bob stops it: over the fifth bob waits
// for, well short of the whole.
constexpr int kSecondLetThrough = 16 * 1024 * 1024;
constexpr int kFileWaitMs = 240000;

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

class ChatFilesTwoClientsTest : public ChatWindowTwoClientsTest {
protected:
    // Alice's side: the relay and the server up, bob started as the given test and ready, alice signed in
    // and linked to him (through the path if asked), and her chat window with him open once his engine has
    // answered its version.
    void MeetBob(const char* side, const QString& lifetime, bool throughPath = false)
    {
        m_relay.emplace("relay_server.py", QStringList{"--lifetime", lifetime});
        ASSERT_TRUE(m_relay->started());
        m_server.emplace("main_server.py",
                         QStringList{"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                     QString::number(m_relay->port()), "--lifetime", lifetime});
        ASSERT_TRUE(m_server->started());
        m_serverLog.emplace(*m_server);
        m_bob.emplace(
            kPortVariable, m_server->port(), QStringLiteral("ChatFilesTwoClientsTest.") + QString::fromLatin1(side),
            QList<QPair<QString, QString>>{{QString::fromLatin1(kFolderVariable), m_home.path()},
                                           {QString::fromLatin1(kRelayVariable), QString::number(m_relay->port())}});
        SecondUser& bob = *m_bob;
        ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
        ASSERT_NO_FATAL_FAILURE(SignIn(m_server->port(), "10001", m_relay->port())) << bob.Output();
        if (throughPath) {
            ASSERT_NO_FATAL_FAILURE(OpenPath(lifetime));
            ASSERT_NO_FATAL_FAILURE(LinkUp(kBob, m_home.path(), "path-port", false));
        } else {
            ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-port", QByteArray::number(UdpChannelLocalPort())));
            ASSERT_NO_FATAL_FAILURE(LinkUp(kBob, m_home.path(), "bob-port", false));
        }
        // The scripted server tells no presence: bob is known to be there, so the window announces its
        // transfer version and his engine answers before anything is offered.
        dlg().FindContact(kBob)->presenceClass = kPresenceAvailable;
        m_chat = dlg().OpenChatWindow(dlg().FindContact(kBob), nullptr);
        ASSERT_TRUE(m_chat);
        ASSERT_TRUE(Pump([&] { return Transfers().CheckPeerVersion(kBob) == 0 || bob.Ended(); })) << bob.Output();
    }

    // Bob's start: signed in, the direct link to alice up.
    void BobSignsInAndLinks()
    {
        const QString shared = QString::fromUtf8(qgetenv(kFolderVariable));
        ASSERT_NO_FATAL_FAILURE(
            SignIn(static_cast<quint16>(qgetenv(kPortVariable).toUInt()), "10002", qgetenv(kRelayVariable).toInt()));
        ASSERT_NO_FATAL_FAILURE(WriteNote(shared, "bob-port", QByteArray::number(UdpChannelLocalPort())));
        Say("BOB READY");
        ASSERT_NO_FATAL_FAILURE(LinkUp(kAlice, shared, "alice-port", true));
    }

    // Bob's side: signed in and linked, his inbox made, and alice's offer of the file shown in her window.
    void BobIsOffered(const QString& file)
    {
        ASSERT_NO_FATAL_FAILURE(BobSignsInAndLinks());
        ASSERT_TRUE(QDir().mkpath(Path("inbox")));
        ASSERT_TRUE(
            Pump([&] { return Count(dlg().FindChatWindow(kAlice), QStringLiteral("请求您接收文件“") + file) == 1; }));
        m_chat = dlg().FindChatWindow(kAlice);
    }

    // What alice sends to the path's first port reaches bob from its second, and back; each side finds
    // its port of the path in a note.
    void OpenPath(const QString& lifetime)
    {
        m_path.emplace("lossy_udp.py",
                       QStringList{"--a", QString::number(UdpChannelLocalPort()), "--b",
                                   QString::fromLatin1(WaitNote(m_home.path(), "bob-port")), "--lifetime", lifetime});
        ASSERT_TRUE(m_path->started());
        m_pathLog.emplace(*m_path);
        const QByteArray second = m_pathLog->WaitLine("PORTB ");
        ASSERT_FALSE(second.isEmpty());
        ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-port", second.mid(6).trimmed()));
        ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "path-port", QByteArray::number(m_path->port())));
    }

    // Tells the path a command and waits until it holds.
    void PathCommand(const QByteArray& command)
    {
        m_path->process().write(command + '\n');
        ASSERT_FALSE(m_pathLog->WaitLine(command).isEmpty()) << command.constData();
    }

    std::optional<vortest::Fixture> m_relay;
    std::optional<vortest::Fixture> m_path;
    std::optional<vortest::FixtureLog> m_pathLog;
    std::optional<vortest::Fixture> m_server;
    std::optional<ServerLog> m_serverLog;
    std::optional<SecondUser> m_bob;
    QPointer<CChatDlg> m_chat;
};

} // namespace

TEST_F(ChatFilesTwoClientsTest, FilesDroppedOnTheChatWindowArriveWholeStopAndResume)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("big.bin"), kBigBytes, 54));
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("second.bin"), kSecondBytes, 55));
    ASSERT_NO_FATAL_FAILURE(MeetBob("BobTakesTheFiles", QStringLiteral("600"), true));
    SecondUser& bob = *m_bob;
    QPointer<CChatDlg>& chat = m_chat;

    // The 20 MB file: bob takes it into a folder.
    Drop(chat, Path("big.bin"));
    ASSERT_TRUE(History(chat).contains(QStringLiteral("等待 bob 接收文件“big.bin("))) << History(chat).toStdString();
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, QStringLiteral("发送文件“big.bin”成功。")) == 1 || bob.Ended(); },
                     kFileWaitMs))
        << bob.Output();
    ASSERT_TRUE(bob.WaitSaid("BOB GOT ")) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB GOT " + Md5(Path("big.bin")).toStdString()), std::string::npos) << bob.Output();

    // The second file: bob stops it on its way, and alice reads so. The path lets only its first part
    // through until then: the file is on its way however fast the link.
    ASSERT_NO_FATAL_FAILURE(PathCommand("LIMIT " + QByteArray::number(kSecondLetThrough)));
    Drop(chat, Path("second.bin"));
    ASSERT_TRUE(Pump([&] { return bob.Says("BOB STOPPED") || bob.Ended(); }, kFileWaitMs)) << bob.Output();
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, QStringLiteral("对方已经取消了文件“second.bin”的接收。")) == 1
                                  || bob.Ended(); },
                     kFileWaitMs))
        << bob.Output() << History(chat).toStdString();
    ASSERT_TRUE(Pump([&] { return chat->SidePage()->GetFileCount() == 0; }));
    ASSERT_NO_FATAL_FAILURE(PathCommand("OPEN"));

    // Offered again, it goes on from what bob has.
    Drop(chat, Path("second.bin"));
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, QStringLiteral("发送文件“second.bin”成功。")) == 1
                                  || bob.Ended(); },
                     kFileWaitMs))
        << bob.Output();
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB GOT " + Md5(Path("second.bin")).toStdString()), std::string::npos)
        << bob.Output();
    const long long resumed = SaidNumber(bob, QStringLiteral("BOB RESUMES FROM"));
    EXPECT_GT(resumed, 0) << bob.Output();
    EXPECT_LT(resumed, static_cast<long long>(kSecondBytes));
}

// Bob's program ends while a file is on its way to him, as a crash would: alice's window says the file
// failed instead of its item vanishing without a word.
TEST_F(ChatFilesTwoClientsTest, AReceiverWhoDiesMidFileLeavesTheSenderANotice)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("second.bin"), kSecondBytes, 56));
    ASSERT_NO_FATAL_FAILURE(MeetBob("BobTakesAFileAndDies", QStringLiteral("300")));
    SecondUser& bob = *m_bob;
    QPointer<CChatDlg>& chat = m_chat;

    Drop(chat, Path("second.bin"));
    ASSERT_TRUE(Pump([&] { return (chat && chat->SidePage()->GetFileCount() == 1) || bob.Ended(); }, kFileWaitMs))
        << bob.Output();
    const auto serial = static_cast<std::int32_t>(chat->SidePage()->FilePage()->DirectItems().front()->Serial());
    ASSERT_TRUE(
        Pump([&] { return Transfers().GetSendFileBytesDone(kBob, serial) > 1024L * 1024 || bob.Ended(); }, kFileWaitMs))
        << bob.Output();
    bob.Kill();
    ASSERT_EQ(Transfers().GetSendFileState(kBob, serial), 2) << "still on its way when bob went";
    // Ten seconds of silence on the link pass at once; then the wait for another road.
    timers.Advance(VIR_CONN_SILENCE_MS);
    const QString notice = QStringLiteral("发送文件“second.bin”错误，网络故障，发送数据超时或网络已经关闭。");
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, notice) == 1; }, 90000)) << History(chat).toStdString();
    EXPECT_EQ(chat->SidePage()->GetFileCount(), 0);
}

TEST_F(ChatFilesTwoClientsTest, BobTakesAFileAndDies)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as the second user of the chat file test";
    ASSERT_NO_FATAL_FAILURE(BobIsOffered(QStringLiteral("second.bin")));
    const QString inbox = Path("inbox");
    QPointer<CChatDlg>& chat = m_chat;
    prompter.AnswerFile(inbox);
    Click(chat, QStringLiteral("接收"));
    // Alice ends this program on the way.
    Pump([] { return false; }, kFileWaitMs);
}

// Bob's disk fills while the file is on its way: bob reads why and keeps nothing of it, and alice reads that
// bob could not save it, not a sharing conflict.
TEST_F(ChatFilesTwoClientsTest, AReceiverWhoseDiskIsFullLeavesTheSenderTheRealCause)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("报价单.xls"), kBigBytes, 57));
    ASSERT_NO_FATAL_FAILURE(MeetBob("BobsDiskFillsUp", QStringLiteral("300")));
    SecondUser& bob = *m_bob;
    QPointer<CChatDlg>& chat = m_chat;

    Drop(chat, Path("报价单.xls"));
    const QString notice = QStringLiteral("发送文件“报价单.xls”失败，对方没能保存文件。");
    ASSERT_TRUE(Pump([&] { return !chat || Count(chat, notice) == 1 || bob.Ended(); }, kFileWaitMs))
        << History(chat).toStdString() << bob.Output();
    ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "told", "1"));
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
    EXPECT_EQ(Count(chat, notice), 1) << History(chat).toStdString();
    EXPECT_FALSE(History(chat).contains(QStringLiteral("共享冲突"))) << History(chat).toStdString();
    EXPECT_FALSE(History(chat).contains(QStringLiteral("发送文件“报价单.xls”成功"))) << History(chat).toStdString();
    EXPECT_EQ(chat->SidePage()->GetFileCount(), 0);
}

TEST_F(ChatFilesTwoClientsTest, BobsDiskFillsUp)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as the second user of the chat file test";
    ASSERT_NO_FATAL_FAILURE(BobIsOffered(QStringLiteral("报价单.xls")));
    const QString inbox = Path("inbox");
    QPointer<CChatDlg>& chat = m_chat;
    SetReceivedWriteFault(ENOSPC, std::uint64_t{1024} * 1024);
    prompter.AnswerFile(inbox);
    Click(chat, QStringLiteral("接收"));
    const QString told = QStringLiteral("接收文件“报价单.xls”失败，磁盘空间不足，未完成的文件已删除。");
    ASSERT_TRUE(Pump([&] { return Count(chat, told) == 1; }, kFileWaitMs)) << History(chat).toStdString();
    SetReceivedWriteFault(0, 0);
    EXPECT_TRUE(QDir(inbox).isEmpty()) << QDir(inbox).entryList().join(u' ').toStdString();
    ASSERT_TRUE(Pump([&] { return chat->SidePage()->GetFileCount() == 0; }));
    // Alice reads her notice before this program ends.
    WaitNote(QString::fromUtf8(qgetenv(kFolderVariable)), "told");
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(ChatFilesTwoClientsTest, BobTakesTheFiles)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as the second user of the chat file test";
    ASSERT_NO_FATAL_FAILURE(BobSignsInAndLinks());
    const QString inbox = Path("inbox");
    ASSERT_TRUE(QDir().mkpath(inbox));
    const QString offer = QStringLiteral("请求您接收文件“");
    const QString arrived = QStringLiteral("接收文件成功");

    // The first offer opens alice's window here; bob takes the file into his folder.
    ASSERT_TRUE(Pump([&] { return Count(dlg().FindChatWindow(kAlice), offer + "big.bin") == 1; }));
    QPointer<CChatDlg> chat = dlg().FindChatWindow(kAlice);
    prompter.AnswerFile(inbox);
    Click(chat, QStringLiteral("接收"));
    ASSERT_TRUE(Pump([&] { return Count(chat, arrived) == 1; }, kFileWaitMs)) << History(chat).toStdString();
    Say("BOB GOT " + Md5(QDir(inbox).filePath(QStringLiteral("big.bin"))));

    // The second: stopped on its way with the item's stop button.
    ASSERT_TRUE(Pump([&] { return Count(chat, offer + "second.bin") == 1; }));
    prompter.AnswerFile(inbox);
    Click(chat, QStringLiteral("接收"));
    CFilePage* files = chat->SidePage()->FilePage();
    ASSERT_TRUE(Pump([&] {
        const auto items = files->DirectItems();
        return !items.empty() && items.front()->Progress() >= 20;
    }, kFileWaitMs));
    ASSERT_LT(files->DirectItems().front()->Progress(), 100);
    QTest::mouseClick(files->DirectItems().front()->StopButton(), Qt::LeftButton);
    EXPECT_TRUE(History(chat).contains(QStringLiteral("您终止接收文件“second.bin”。")));
    Say("BOB STOPPED");

    // The third: the same file into the same place, continued from where it stopped.
    ASSERT_TRUE(Pump([&] { return Count(chat, offer + "second.bin") == 2; }));
    const QString target = QDir(inbox).filePath(QStringLiteral("second.bin"));
    // What arrived waits beside the name: nothing under it passes for the whole file.
    EXPECT_FALSE(QFileInfo::exists(target));
    Say("BOB RESUMES FROM " + QByteArray::number(QFileInfo(target + QStringLiteral(".part")).size()));
    prompter.AnswerFile(target);
    QTimer ask;
    ask.setInterval(0);
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (auto* exists = qobject_cast<CFileExistDlg*>(QApplication::activeModalWidget())) {
            ask.stop();
            QTest::mouseClick(exists->ContinueButton(), Qt::LeftButton);
        }
    });
    ask.start();
    Click(chat, QStringLiteral("接收"));
    ask.stop();
    ASSERT_TRUE(Pump([&] { return Count(chat, arrived) == 2; }, kFileWaitMs)) << History(chat).toStdString();
    Say("BOB GOT " + Md5(target));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    if (!HasFailure())
        Say("BOB DONE");
}
