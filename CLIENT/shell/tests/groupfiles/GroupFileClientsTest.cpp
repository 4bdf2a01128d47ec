// Three users signed in to the scripted server: this test program is alice, who sends a file to the group
// of her online contacts; copies of it are bob, who takes the file through relay_server.py, and carol,
// who refuses it. Every "groupfile" and "dtrans" message goes through the server.

#include "GroupFileRecvDlg.h"
#include "GroupFilePickPanel.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSendPanel.h"
#include "GroupFileSender.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"
#include "MyButton.h"
#include "SecondUser.h"
#include "TransferReaper.h"
#include "TransferTestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>

using namespace shelltest;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr std::uint32_t kCarol = 10003;
constexpr char kPortVariable[] = "VOR_GROUP_FILE_PORT";
constexpr char kFolderVariable[] = "VOR_GROUP_FILE_FOLDER";
constexpr char kRelayVariable[] = "VOR_GROUP_FILE_RELAY";
constexpr qint64 kSize = 5 * 1024 * 1024;

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}, {"uid": 10003, "nick": "carol"}]},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}]},
  "10003": {"contacts": [{"uid": 10001, "nick": "alice"}]}
}})";

class GroupFileClientsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_pace.start();
    }

    void TearDown() override
    {
        m_dlg.reset();
        ReapPending();
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_dwLoginUid = 0;
    }

    // Serves the loop with the windows' timers at the pace of real time (the sessions and the other users
    // run on real time) until done or timeoutMs.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return vortest::WaitFor(
            [&] {
                const qint64 now = m_pace.elapsed();
                timers.Advance(static_cast<DWORD>(now - m_paced));
                m_paced = now;
                return done();
            },
            timeoutMs);
    }

    // Returns once the server has named its file relay.
    void SignIn(quint16 port, const char* uid, int relayPort)
    {
        MakeWindow();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        ASSERT_TRUE(Pump([&] { return dlg().IsLoginDone() && g_bContactsLoaded == 1; }));
        ASSERT_TRUE(Pump([&] { return g_ClientSettings.nEndpointAPort == relayPort; }))
            << g_ClientSettings.nEndpointAPort;
    }

    static void Say(const QByteArray& line)
    {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }

    // A receiving user's start: signed in; then the offer's window, once it opens.
    CGroupFileRecvDlg* WaitOffer(const char* uid, QString* folder)
    {
        const QByteArray port = qgetenv(kPortVariable);
        if (port.isEmpty())
            return nullptr;
        *folder = QString::fromLocal8Bit(qgetenv(kFolderVariable));
        SignIn(static_cast<quint16>(port.toUInt()), uid, qgetenv(kRelayVariable).toInt());
        if (HasFatalFailure())
            return nullptr;
        Say(QByteArray("READY ") + uid);
        CGroupFileRecvDlg* window = nullptr;
        Pump([&] {
            CGroupFileSender* sender = dlg().GroupFileSender();
            if (sender && !sender->ReceiveList().empty())
                window = qobject_cast<CGroupFileRecvDlg*>(sender->ReceiveList().front()->panel.data());
            return window != nullptr;
        });
        return window;
    }

    SecondUser Start(quint16 serverPort, int relayPort, const char* caseName)
    {
        return SecondUser(kPortVariable, serverPort,
                          QStringLiteral("GroupFileClientsTest.") + QString::fromLatin1(caseName),
                          {{QString::fromLatin1(kFolderVariable), m_home.path()},
                           {QString::fromLatin1(kRelayVariable), QString::number(relayPort)}});
    }

    QString Path(const char* name) const { return QDir(m_home.path()).filePath(QString::fromLatin1(name)); }

    QElapsedTimer m_pace;
    qint64 m_paced = 0;
};

} // namespace

TEST_F(GroupFileClientsTest, BobTakesTheFileThroughTheRelayAndCarolRefusesIt)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("samples.bin"), kSize, 65));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--tran-port",
                                               QString::number(relay.port()), "--lifetime", "300"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob = Start(server.port(), relay.port(), "BobAcceptsTheOffer");
    SecondUser carol = Start(server.port(), relay.port(), "CarolRefusesTheOffer");
    ASSERT_TRUE(bob.WaitSaid("READY 10002")) << bob.Output();
    ASSERT_TRUE(carol.WaitSaid("READY 10003")) << carol.Output();
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", relay.port()));

    // Both are signed in: they count as online contacts, and alice may send to groups.
    for (std::uint32_t uid : {kBob, kCarol}) {
        UserRecord* contact = dlg().FindContact(uid);
        ASSERT_NE(contact, nullptr);
        contact->presenceClass = kPresenceAvailable;
    }
    dlg().m_ownUser.isGSF = 1;
    dlg().m_ownUser.maxGSF = 10;
    ASSERT_EQ(dlg().StartGroupFileSend(nullptr), 1);
    CGroupFileSendDlg* window = dlg().GroupFileSender()->SendWindow();
    ASSERT_NE(window, nullptr);
    window->RecipientTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    window->PickPanel()->PathEdit()->setText(Path("samples.bin"));
    QTest::mouseClick(window->SendButton(), Qt::LeftButton);
    ASSERT_EQ(window->State(), CGroupFileSendDlg::kSending);

    ASSERT_TRUE(Pump([&] { return window->State() == CGroupFileSendDlg::kFinished || bob.Ended(); }, 120000))
        << bob.Output() << carol.Output();
    CGroupFileSender& sender = *dlg().GroupFileSender();
    ASSERT_NE(sender.FindSend(kBob, 1), nullptr);
    ASSERT_NE(sender.FindSend(kCarol, 1), nullptr);
    EXPECT_EQ(window->PanelOf(*sender.FindSend(kBob, 1))->StatusText(), QStringLiteral("向对方发送文件成功！\r\n"));
    EXPECT_EQ(window->PanelOf(*sender.FindSend(kCarol, 1))->StatusText(), QStringLiteral("对方拒绝接收文件！\r\n"));
    ASSERT_TRUE(bob.EndedWell("BOB DONE")) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB RESULT " + Md5(Path("samples.bin")).toStdString()), std::string::npos)
        << bob.Output();
    ASSERT_TRUE(carol.EndedWell("CAROL DONE")) << carol.Output();
}

TEST_F(GroupFileClientsTest, BobAcceptsTheOffer)
{
    QString folder;
    CGroupFileRecvDlg* window = WaitOffer("10002", &folder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a receiving user of the group file test";
    ASSERT_NE(window, nullptr);
    const QString saved = QDir(folder).filePath(QStringLiteral("bob.bin"));
    prompter.AnswerFile(saved);
    QTest::mouseClick(window->AcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(Pump([&] { return window->State() == CGroupFileRecvDlg::kEnded; }, 120000));
    Say("BOB RESULT " + Md5(saved));
    EXPECT_EQ(window->StatusText(), QStringLiteral("文件接收成功 。\r\n"));
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(GroupFileClientsTest, CarolRefusesTheOffer)
{
    QString folder;
    CGroupFileRecvDlg* window = WaitOffer("10003", &folder);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a receiving user of the group file test";
    ASSERT_NE(window, nullptr);
    prompter.AnswerMessageBox(IDYES);
    QTest::mouseClick(window->RefuseButton(), Qt::LeftButton);
    // The refusal leaves once it has gone out.
    Pump([] { return false; }, 500);
    Say("CAROL DONE");
}
