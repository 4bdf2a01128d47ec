// The demo command (scripts/demo.py, what "scripts/run.sh --demo" runs after the build): its programs are
// copies of this test program, each a demo user who works only through the windows. With two, they sign in by
// themselves from what the demo wrote into their data folders, chat both ways, and one sees the other go away
// and sign out; a text sent meanwhile reaches that user at the next login. The demo then stops everything.
// With three, each copy runs the whole program: one logs out and in again twice (the demo follows each new
// copy of it), all three meet in the demo's conference room and group, one sends the group a file, and
// Ctrl-C ends every program and server. The web engine stays out of the copies (their pages are the demo
// site's, which a test of its own asks for), as it would cost each copy more than the whole test.

#include "CameraBackend.h"
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ClientApp.h"
#include "ClusterListPanel.h"
#include "ClusterRecord.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "GroupFileController.h"
#include "GroupFilePickPanel.h"
#include "GroupFileRecvDlg.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSendPanel.h"
#include "GroupFileSender.h"
#include "LoginTestSupport.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MeetingController.h"
#include "MeetRoomListDlg.h"
#include "MenuXP.h"
#include "PeerUdpChannel.h"
#include "PrivateProfile.h"
#include "RoundTabButton.h"
#include "SearchController.h"
#include "SearchModeDlg.h"
#include "SearchResultDlg.h"
#include "SearchSheet.h"
#include "ServerParameters.h"
#include "SortListCtrl.h"
#include "TestPatternCamera.h"
#include "TransferTestFiles.h"
#include "TreeCtrlEx.h"
#include "TypedText.h"
#include "UdpTestPeer.h"
#include "VideoMeetDlg.h"
#include "VorgrpApi.h"
#include "WaitingQueue.h"
#include "WebSites.h"
#include "WhiteBoardPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

#include <csignal>

using namespace shelltest;

namespace {

constexpr char kSignalsVariable[] = "VOR_DEMO_SIGNALS";
constexpr std::uint32_t kWang = 20001;
constexpr std::uint32_t kLi = 20002;
constexpr std::uint32_t kZhang = 20003;
constexpr std::uint32_t kChen = 20004;
// The demo's conference room and group (scripts/demo/).
constexpr DWORD kRoom = 3001;
constexpr std::uint32_t kGroup = 800;
constexpr qint64 kFileSize = qint64{300} * 1024;
const QString kHello = QStringLiteral("李经理，面料样品已寄出");
const QString kReply = QStringLiteral("收到，谢谢王总");
const QString kWhileAway = QStringLiteral("明天上午十点开会");

// The demo command and what it printed.
class DemoRun {
public:
    DemoRun(const QString& home, const QString& program, const QStringList& programArgs, const QString& signalFolder,
            const QStringList& demoArgs = {})
    {
        QStringList arguments{QStringLiteral(VOR_SOURCE_DIR "/scripts/demo.py"), QStringLiteral("--home"), home,
                              QStringLiteral("--program"), program};
        // The briefcase's port is fixed; a test takes no port the system did not give it.
        arguments << QStringLiteral("--no-briefcase") << demoArgs;
        for (const QString& argument : programArgs)
            arguments << QStringLiteral("--program-arg=") + argument;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSignalsVariable), signalFolder);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("python3"), arguments);
    }
    // A demo left running ends as on Ctrl-C, which ends its programs too.
    ~DemoRun()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
        if (m_process.waitForFinished(30000))
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    // The first printed line that starts with prefix; empty when none came in time.
    QByteArray WaitLine(const QByteArray& prefix, int timeoutMs = 60000)
    {
        QByteArray found;
        vortest::WaitFor(
            [&] {
                m_output += m_process.readAllStandardOutput();
                for (const QByteArray& line : m_output.split('\n')) {
                    if (line.startsWith(prefix) && !m_taken.contains(line)) {
                        found = line;
                        m_taken.append(line);
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0 &&
                       !m_output.contains(prefix);
            },
            timeoutMs);
        return found;
    }
    QList<qint64> ProgramPids()
    {
        QList<qint64> pids;
        for (const QByteArray& line : m_taken) {
            if (line.startsWith("PROGRAM "))
                pids.append(line.split(' ').value(2).toLongLong());
        }
        return pids;
    }
    // Every program the demo printed so far, also those not waited for.
    QList<QByteArray> ProgramLines()
    {
        m_output += m_process.readAllStandardOutput();
        QList<QByteArray> lines;
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith("PROGRAM "))
                lines.append(line);
        return lines;
    }
    bool EndedWell(int timeoutMs)
    {
        return vortest::WaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs) &&
               m_process.exitCode() == 0;
    }
    qint64 Pid() const { return m_process.processId(); }
    std::string Output() { return (m_output + m_process.readAllStandardError()).toStdString(); }

private:
    QProcess m_process;
    QByteArray m_output;
    QList<QByteArray> m_taken;
};

// A process that no longer runs (gone, or a zombie nobody waited for yet).
bool Gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

bool Listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    return probe.waitForConnected(2000);
}

QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class DemoTest : public MainWindowTest {};
using DemoThreeUsersTest = DemoTest;
using DemoSiteTest = DemoTest;

// Reads the data folder the demo gave this copy before the test's own home replaces it.
struct DemoFolder {
    QByteArray folder = qgetenv("VORLAN_HOME");
};

std::uint32_t UidOfFolder(const QByteArray& folder)
{
    return QFileInfo(QString::fromLocal8Bit(folder)).fileName().toUInt();
}

// The copy shows no web page: no login advertisement (no home page), no advertisements beside chats and
// groups (the user's option off, in the store opened on the folder).
void KeepWebPagesOut(const QByteArray& folder)
{
    WritePrivateProfileString("WebSites", "HomePage", "", (folder + "/VorlanConfig.ini").constData());
    SetBoolParam(UidOfFolder(folder), "enable_web_ad", 0);
}

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class DemoUser : public DemoFolder, public MainWindowTest {
protected:
    // Uses the demo's data folder and configuration as the program does at its start.
    void UseDemoFolder()
    {
        qputenv("VORLAN_HOME", folder);
        VormmngSetRootFolder((folder + "/Users/").constData());
        KeepWebPagesOut(folder);
        ASSERT_TRUE(LoadServerParameters(0));
        LoginPorts(g_Settings.nTcpPort, DeadPort());
    }

    UserRecord* Contact(std::uint32_t uid) { return dlg().FindContact(uid); }

    bool SeesStatus(std::uint32_t uid, const char* keyword, int timeoutMs = 30000)
    {
        return WaitFor([&] { return Contact(uid) && std::string(Contact(uid)->status) == keyword; }, timeoutMs);
    }

    // Double-clicks the contact in the tree, its group opened first.
    CChatDlg* OpenChatFromTree(std::uint32_t uid)
    {
        CContactTreeCtrl& tree = *dlg().Tree();
        auto item = static_cast<HTREEITEM>(Contact(uid)->treeItem);
        const HTREEITEM group = tree.GetParentItem(item);
        if (group && !tree.IsItemExpanded(group))
            UserDoubleClick(tree.viewport(), tree.GetItemRect(group, true).center());
        UserDoubleClick(tree.viewport(), tree.GetItemRect(item, true).center());
        return dlg().FindChatWindow(uid);
    }

    // Types the text (the input method commits it) and sends it with Ctrl+Enter, the default send key.
    static void TypeAndSend(CChatDlg& chat, const QString& text)
    {
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(chat.InputEdit(), &typed);
        QTest::keyClick(chat.InputEdit(), Qt::Key_Return, Qt::ControlModifier);
    }

    static bool Shows(CChatDlg& chat, const QString& text)
    {
        return WaitFor([&] { return chat.HistoryEdit()->toPlainText().contains(text); }, 30000);
    }

    // Picks a presence in the status menu the header's text line opens.
    void ChooseStatus(unsigned command)
    {
        CMainHeadPanel& header = *dlg().ContactsArea().HeadPanel();
        QTest::mouseClick(&header, Qt::LeftButton, {}, header.TextRect().center());
        auto* menu = dlg().findChild<CMenuXP*>(QStringLiteral("statusMenu"));
        ASSERT_NE(menu, nullptr);
        menu->FindCommand(command)->trigger();
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens what waits behind the program's own tray icon, with a double click.
    void DoubleClickTray()
    {
        auto* icon = dlg().findChild<QSystemTrayIcon*>();
        ASSERT_NE(icon, nullptr);
        emit icon->activated(QSystemTrayIcon::Trigger);
        emit icon->activated(QSystemTrayIcon::DoubleClick);
    }

    // The two copies tell each other a step is done with a file in the folder the demo test gave them.
    static void Signal(const QString& folder, const char* name)
    {
        QFile file(folder + "/" + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static bool WaitSignal(const QString& folder, const char* name)
    {
        return WaitFor([&] { return QFile::exists(folder + "/" + QLatin1String(name)); }, 60000);
    }

    void WangsPart(const QString& signalFolder);
    void LisPart(const QString& signalFolder);
};

void DemoUser::WangsPart(const QString& signalFolder)
{
    CChatDlg* chat = OpenChatFromTree(kLi);
    ASSERT_NE(chat, nullptr);
    TypeAndSend(*chat, kHello);
    ASSERT_TRUE(Shows(*chat, kReply));
    Say(QStringLiteral("SIDE 20001 GOT REPLY"));

    ASSERT_TRUE(SeesStatus(kLi, "away"));
    Say(QStringLiteral("SIDE 20001 SEES 20002 AWAY"));
    Signal(signalFolder, "away-seen");
    ASSERT_TRUE(SeesStatus(kLi, "logout"));
    Say(QStringLiteral("SIDE 20001 SEES 20002 OFFLINE"));
    TypeAndSend(*chat, kWhileAway);
    ASSERT_TRUE(WaitFor([&] { return chat->QueuedCount() == 0; })) << "the server took it";
    Signal(signalFolder, "offline-text-sent");
}

void DemoUser::LisPart(const QString& signalFolder)
{
    ASSERT_TRUE(WaitFor([&] { return !dlg().Waiting().Items().empty(); }, 30000));
    DoubleClickTray();
    CChatDlg* chat = dlg().FindChatWindow(kWang);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(Shows(*chat, kHello));
    Say(QStringLiteral("SIDE 20002 GOT HELLO"));
    TypeAndSend(*chat, kReply);
    ASSERT_TRUE(WaitFor([&] { return chat->QueuedCount() == 0; }));

    ChooseStatus(32821); // 离开
    ASSERT_TRUE(WaitFor([&] { return std::string(dlg().m_ownUser.status) == "away"; }));
    // Signed out only once the other saw the change, which a quick sign-out would overtake.
    ASSERT_TRUE(WaitSignal(signalFolder, "away-seen"));
    ChooseStatus(32785); // 离线
    ASSERT_TRUE(WaitSignal(signalFolder, "offline-text-sent"));
    ChooseStatus(32774); // 在线: the next login
    ASSERT_TRUE(Shows(*chat, kWhileAway));
    Say(QStringLiteral("SIDE 20002 GOT OFFLINE TEXT"));
}

} // namespace

// One copy of the program as the demo starts it; runs only under the demo test below.
TEST_F(DemoUser, Side)
{
    const QString signalFolder = QString::fromLocal8Bit(qgetenv(kSignalsVariable));
    if (signalFolder.isEmpty() || folder.isEmpty())
        GTEST_SKIP() << "runs only as a program of the demo test";
    UseDemoFolder();
    // The program's own tray icon, the fakes for the rest.
    MainDlgServices services{nullptr, &popup, &peers, &groups, &updater, &idle};
    m_dlg = std::make_unique<CMainDlg>(nullptr, services);
    ASSERT_TRUE(m_dlg->Create());
    // Nobody clicks: the remembered user signs in by himself.
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1 && g_bContactsLoaded == 1; }, 60000));
    // What the connection held while the lists came is let go, as the program's timer does.
    timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    // A text waits behind the tray icon instead of opening its window.
    g_Settings.bAutoPopupMessage = 0;
    const std::uint32_t own = g_dwLoginUid;
    const std::uint32_t other = own == kWang ? kLi : kWang;
    ASSERT_TRUE(SeesStatus(other, "online", 60000));
    Say(QStringLiteral("SIDE %1 SEES %2 ONLINE").arg(own).arg(other));
    if (own == kWang)
        WangsPart(signalFolder);
    else
        LisPart(signalFolder);
    if (!HasFailure())
        Say(QStringLiteral("SIDE %1 DONE").arg(own));
}

TEST_F(DemoTest, TwoProgramsSignInChatSeePresenceGetOfflineTextsAndEverythingStops)
{
    const QString signalFolder = m_home.file(QStringLiteral("signalFolder"));
    ASSERT_TRUE(QDir().mkpath(signalFolder));
    const QString demoHome = m_home.file(QStringLiteral("demo"));
    DemoRun demo(demoHome, QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=DemoUser.Side")}, signalFolder);
    const QByteArray server = demo.WaitLine("SERVER ");
    ASSERT_FALSE(server.isEmpty()) << demo.Output();
    const auto port = static_cast<quint16>(server.mid(7).toUInt());
    ASSERT_FALSE(demo.WaitLine("PROGRAM 20001").isEmpty()) << demo.Output();
    ASSERT_FALSE(demo.WaitLine("PROGRAM 20002").isEmpty()) << demo.Output();
    // Both programs end by themselves; then the demo stops the servers.
    ASSERT_TRUE(demo.EndedWell(100000)) << demo.Output();
    EXPECT_FALSE(demo.WaitLine("STOPPED", 0).isEmpty()) << demo.Output();

    const QString wang = FileText(demoHome + "/20001.log");
    const QString li = FileText(demoHome + "/20002.log");
    for (const char* said : {"SIDE 20001 SEES 20002 ONLINE", "SIDE 20001 GOT REPLY", "SIDE 20001 SEES 20002 AWAY",
                             "SIDE 20001 SEES 20002 OFFLINE", "SIDE 20001 DONE"})
        EXPECT_TRUE(wang.contains(QLatin1String(said))) << said << "\n" << wang.toStdString();
    for (const char* said : {"SIDE 20002 SEES 20001 ONLINE", "SIDE 20002 GOT HELLO", "SIDE 20002 GOT OFFLINE TEXT",
                             "SIDE 20002 DONE"})
        EXPECT_TRUE(li.contains(QLatin1String(said))) << said << "\n" << li.toStdString();
    // The server kept the text for the user who was away, and gave it at the next login.
    const QString serverLog = FileText(demoHome + "/server.log");
    EXPECT_TRUE(serverLog.contains(QLatin1String("KEPT 20001 20002"))) << serverLog.toStdString();
    EXPECT_TRUE(serverLog.contains(QLatin1String("DELIVERED"))) << serverLog.toStdString();
    for (const qint64 pid : demo.ProgramPids())
        EXPECT_TRUE(Gone(pid)) << pid;
    EXPECT_FALSE(Listening(port));
}

TEST_F(DemoTest, ControlCStopsTheProgramsAndTheServers)
{
    // Programs that would run on: only the demo's stop ends them.
    DemoRun demo(m_home.file(QStringLiteral("demo")), QStringLiteral("/bin/sleep"), {QStringLiteral("600")},
                 m_home.path());
    const QByteArray server = demo.WaitLine("SERVER ");
    ASSERT_FALSE(server.isEmpty()) << demo.Output();
    const auto port = static_cast<quint16>(server.mid(7).toUInt());
    ASSERT_FALSE(demo.WaitLine("PROGRAM 20001").isEmpty()) << demo.Output();
    ASSERT_FALSE(demo.WaitLine("PROGRAM 20002").isEmpty()) << demo.Output();
    ASSERT_TRUE(Listening(port));

    ::kill(static_cast<pid_t>(demo.Pid()), SIGINT);
    ASSERT_TRUE(demo.EndedWell(30000)) << demo.Output();
    EXPECT_FALSE(demo.WaitLine("STOPPED", 0).isEmpty()) << demo.Output();
    for (const qint64 pid : demo.ProgramPids())
        EXPECT_TRUE(Gone(pid)) << pid;
    EXPECT_FALSE(Listening(port));
}

namespace {

// One program of the three-user demo: the whole program (the application object) on the demo's data folder,
// with the windows the user works driven from inside its main window's loop. Message boxes are answered by
// the scripted prompter, which also keeps what they said.
class DemoProgram : public DemoFolder, public ::testing::Test {
protected:
    void SetUp() override
    {
        signalFolder = QString::fromLocal8Bit(qgetenv(kSignalsVariable));
        if (signalFolder.isEmpty() || folder.isEmpty())
            GTEST_SKIP() << "runs only as a program of the demo test";
        uid = UidOfFolder(folder);
        VormmngStartup();
        VormmngSetRootFolder((folder + "/Users/").constData());
        KeepWebPagesOut(folder);
        VormmngShutdown();
        VormmngFinish();
        // Each copy's peer channel takes a port of its own; cameras and the whiteboard are the test builds'.
        SetUdpChannelBinding(peertest::Loopback(), 0);
        m_previousCamera = SetVideoCameraBackend(std::make_shared<CTestPatternCameras>());
        SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH);
        app.SetUpdaterLibraryPaths({VOR_BIN_DIR "/libVorUpdater.so"});
        app.SetGroupLibraryPaths({VOR_BIN_DIR "/libVorgrp.so"});
        app.SetInstalledDataFolder(VOR_BIN_DIR "/");
        // A new copy runs this same case, started the program's way: detached.
        const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name());
        app.SetProgramStarter([filter](const QString& program) { return QProcess::startDetached(program, {filter}); });
    }
    void TearDown() override
    {
        if (m_previousCamera)
            SetVideoCameraBackend(m_previousCamera);
        SetWhiteBoardLibraryPath({});
    }

    // The how-manyth start of this user's program this is (0 for the first); marks this one.
    int CountStart()
    {
        int start = 0;
        while (QFile::exists(SignalPath(QStringLiteral("%1-start-%2").arg(uid).arg(start))))
            ++start;
        Signal(QStringLiteral("%1-start-%2").arg(uid).arg(start));
        return start;
    }

    QString SignalPath(const QString& name) const { return signalFolder + QLatin1Char('/') + name; }
    void Signal(const QString& name) const
    {
        QFile file(SignalPath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool WaitSignal(const QString& name) const
    {
        return WaitFor([&] { return QFile::exists(SignalPath(name)); }, 90000);
    }
    void SayStep(const char* step) const { Say(QStringLiteral("SIDE %1 %2").arg(uid).arg(QLatin1String(step))); }

    // The whole part of this user, from the main window's loop; a logout ends it early.
    void Play(CMainDlg& main, int start);
    void SignIn(CMainDlg& main, int start);
    void LogOut(CMainDlg& main);
    void FindChen(CMainDlg& main);
    void EnterRoom(CMainDlg& main);
    void OpenGroup(CMainDlg& main);
    void SendGroupFile(CMainDlg& main);
    void TakeGroupFile(CMainDlg& main);

    ClusterRecord* Group(CMainDlg& main)
    {
        IGroupLibrary& groups = main.Groups();
        return groups.Manager() ? groups.Entries()->ClusterManager_FindCluster(groups.Manager(), kGroup, 1) : nullptr;
    }
    // The three who play are shown online in the group, the fourth offline.
    bool MembersOnline(CMainDlg& main)
    {
        const ClusterRecord* group = Group(main);
        if (!group || group->members.size() != 4)
            return false;
        for (const auto& member : group->members)
            if (member->uid != uid && (RecordText(member->status) == "online") != (member->uid != kChen))
                return false;
        return true;
    }
    CGroupFileSender* Sender(CMainDlg& main) { return main.GroupFiles().GroupFileSender(); }

    QString signalFolder;
    std::uint32_t uid = 0;
    CScriptedPrompter prompter;
    CClientApp app;
    std::shared_ptr<IVideoCameraBackend> m_previousCamera;
};

void DemoProgram::SignIn(CMainDlg& main, int start)
{
    // A new copy waits at the login panel, the user and the password remembered.
    if (start > 0) {
        ASSERT_TRUE(WaitFor([&] { return main.LoginPanel() && main.LoginPanel()->isVisible(); }, 60000));
        EXPECT_EQ(main.LoginPanel()->m_uidList->currentText(), QString::number(uid));
        QTest::mouseClick(main.LoginPanel()->m_loginButton, Qt::LeftButton);
    }
    ASSERT_TRUE(WaitFor([&] { return main.IsLoginDone() && g_bContactsLoaded == 1; }, 60000));
    Say(QStringLiteral("SIDE %1 SIGNED IN %2").arg(uid).arg(start));
}

void DemoProgram::LogOut(CMainDlg& main)
{
    prompter.AnswerMessageBox(IDYES);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMainMenu(main, QStringLiteral("注销用户")));
    SayStep("LOGS OUT");
}

// The find button, then the nickname: the server's search table answers.
void DemoProgram::FindChen(CMainDlg& main)
{
    ClickBottomButton(main, 1206);
    CSearchSheet* sheet = main.Search().SearchSheet();
    ASSERT_NE(sheet, nullptr);
    QRadioButton* byNick = sheet->ModePage()->NickChoice();
    QTest::mouseClick(byNick, Qt::LeftButton, {}, QPoint(4, byNick->height() / 2));
    vortest::TypeText(sheet->ModePage()->NickEdit(), QStringLiteral("陈静"));
    QTest::mouseClick(sheet->NextButton(), Qt::LeftButton);
    CSortListCtrl* list = sheet->ResultPage()->List();
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 1; }, 30000));
    EXPECT_EQ(list->GetRowData(0), kChen);
    sheet->close();
    SayStep("FOUND 20004");
}

// The main menu's "网络教室", a double click on the demo's room in the lobby; then everyone is there.
void DemoProgram::EnterRoom(CMainDlg& main)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFromMainMenu(main, QStringLiteral("网络教室")));
    ASSERT_TRUE(WaitFor([&] { return main.Meetings().List() && main.Meetings().List()->ListComplete(); }, 30000));
    QListWidget* list = main.Meetings().List()->RoomList();
    QListWidgetItem* item = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toUInt() == kRoom)
            item = list->item(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("春季订货会"));
    UserDoubleClick(list->viewport(), list->visualItemRect(item).center());
    ASSERT_TRUE(WaitFor([&] { return main.Meetings().FindRoom(kRoom) && main.Meetings().FindRoom(kRoom)->udpLoggedIn; },
                        60000));
    const auto members = [&] {
        return main.Meetings().FindRoom(kRoom) ? main.Meetings().FindRoom(kRoom)->memberCount : -1;
    };
    ASSERT_TRUE(WaitFor([&] { return members() == 3; }, 90000)) << members();
    SayStep("IN ROOM");
}

// The group section's header, then a double click on the demo's group: its chat window, the members' presence.
void DemoProgram::OpenGroup(CMainDlg& main)
{
    CRoundTabButton* tab = main.ContactsArea().SectionTab(1);
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    CClusterListPanel* panel = main.ContactsArea().GroupListPanel();
    ASSERT_TRUE(WaitFor([&] { return panel && panel->isVisible() && panel->GroupItem(kGroup, 1); }, 30000));
    CTreeCtrlEx& tree = *panel->Tree();
    QTreeWidgetItem* item = panel->GroupItem(kGroup, 1);
    tree.scrollToItem(item);
    UserDoubleClick(tree.viewport(), tree.visualItemRect(item).center());
    ASSERT_TRUE(WaitFor([&] { return Group(main) && Group(main)->chatWindow; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return MembersOnline(main); }, 90000));
    SayStep("IN GROUP");
}

// The group window's "群发文件": the online members checked, the file typed in, "发送"; both take it.
void DemoProgram::SendGroupFile(CMainDlg& main)
{
    const QString path = SignalPath(QStringLiteral("samples.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(path, kFileSize, 104));
    auto* button = Group(main)->chatWindow->findChild<QAbstractButton*>(QStringLiteral("tool5023"));
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    CGroupFileSendDlg* window = Sender(main) ? Sender(main)->SendWindow() : nullptr;
    ASSERT_NE(window, nullptr) << (prompter.Questions().empty() ? std::string()
                                                                : prompter.Questions().back().text.toStdString());
    QTreeWidget* recipients = window->RecipientTree();
    ASSERT_EQ(recipients->topLevelItem(0)->childCount(), 2) << "the two others online";
    recipients->setCurrentItem(recipients->topLevelItem(0));
    QTest::keyClick(recipients, Qt::Key_Space);
    QTreeWidgetItem* all = recipients->topLevelItem(0);
    ASSERT_TRUE(WaitFor(
        [&] { return all->child(0)->checkState(0) == Qt::Checked && all->child(1)->checkState(0) == Qt::Checked; }));
    QTest::keyClicks(window->PickPanel()->PathEdit(), path);
    QTest::mouseClick(window->SendButton(), Qt::LeftButton);
    ASSERT_EQ(window->State(), CGroupFileSendDlg::kSending);
    const auto sent = [&](std::uint32_t to) {
        GroupFileTransfer* record = Sender(main) ? Sender(main)->FindSend(to, 1) : nullptr;
        CGroupFileSendPanel* shown = record ? window->PanelOf(*record) : nullptr;
        return shown && shown->StatusText() == QStringLiteral("向对方发送文件成功！\r\n");
    };
    ASSERT_TRUE(WaitFor([&] { return sent(kLi) && sent(kZhang); }, 90000));
    Say(QStringLiteral("SIDE %1 SENT %2").arg(uid).arg(QString::fromLatin1(transfertest::Md5(path))));
}

// "接收" on the offer, the save path given.
void DemoProgram::TakeGroupFile(CMainDlg& main)
{
    const auto offer = [&]() -> CGroupFileRecvDlg* {
        if (!Sender(main))
            return nullptr;
        for (const auto& record : Sender(main)->ReceiveList())
            if (auto* window = qobject_cast<CGroupFileRecvDlg*>(record->panel.data()))
                return window;
        return nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return offer() && offer()->State() == CGroupFileRecvDlg::kOffered; }, 90000));
    QPointer<CGroupFileRecvDlg> window = offer();
    const QString path = SignalPath(QStringLiteral("%1-samples.bin").arg(uid));
    prompter.AnswerFile(path);
    QTest::mouseClick(window->AcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window || window->State() == CGroupFileRecvDlg::kEnded; }, 90000));
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->StatusText(), QStringLiteral("文件接收成功 。\r\n"));
    Say(QStringLiteral("SIDE %1 GOT %2").arg(uid).arg(QString::fromLatin1(transfertest::Md5(path))));
}

void DemoProgram::Play(CMainDlg& main, int start)
{
    ASSERT_NO_FATAL_FAILURE(SignIn(main, start));
    // Zhang logs out and in again twice before he joins the others.
    if (uid == kZhang && start < 2) {
        ASSERT_NO_FATAL_FAILURE(LogOut(main));
        return;
    }
    if (uid == kLi)
        ASSERT_NO_FATAL_FAILURE(FindChen(main));
    ASSERT_NO_FATAL_FAILURE(EnterRoom(main));
    ASSERT_NO_FATAL_FAILURE(OpenGroup(main));
    if (uid == kWang)
        ASSERT_NO_FATAL_FAILURE(SendGroupFile(main));
    else
        ASSERT_NO_FATAL_FAILURE(TakeGroupFile(main));
    for (const auto& question : prompter.Questions())
        if (question.kind == "MessageBox")
            ADD_FAILURE() << "a message came: " << question.caption.toStdString() << ": "
                          << question.text.toStdString();
    if (!HasFailure())
        SayStep("DONE");
}

} // namespace

// One program of the three-user demo; runs only under the demo test below. It stays until the demo ends it.
TEST_F(DemoProgram, Run)
{
    const int start = CountStart();
    app.SetMainWindowHook([this, start](CMainDlg& main) { Play(main, start); });
    EXPECT_EQ(app.Run({QCoreApplication::applicationFilePath()}), 0);
}

TEST_F(DemoThreeUsersTest, OneLogsOutAndInTwiceAllMeetInTheRoomAndTheGroupAFileGoesOutAndCtrlCEndsAll)
{
    const QString signalFolder = m_home.file(QStringLiteral("signalFolder"));
    ASSERT_TRUE(QDir().mkpath(signalFolder));
    const QString demoHome = m_home.file(QStringLiteral("demo"));
    DemoRun demo(demoHome, QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DemoProgram.Run")},
                 signalFolder, {QStringLiteral("--users"), QStringLiteral("3")});
    const QByteArray server = demo.WaitLine("SERVER ");
    ASSERT_FALSE(server.isEmpty()) << demo.Output();
    const auto port = static_cast<quint16>(server.mid(7).toUInt());
    const QByteArray site = demo.WaitLine("SITE ");
    const auto sitePort = static_cast<quint16>(site.mid(5).toUInt());

    const auto log = [&](std::uint32_t uid) { return FileText(demoHome + QStringLiteral("/%1.log").arg(uid)); };
    const auto said = [&](std::uint32_t uid, const QString& line) { return log(uid).contains(line); };
    const auto done = [&] {
        return said(kWang, QStringLiteral("SIDE 20001 DONE")) && said(kLi, QStringLiteral("SIDE 20002 DONE"))
            && said(kZhang, QStringLiteral("SIDE 20003 DONE"));
    };
    const auto failed = [&] {
        for (std::uint32_t uid : {kWang, kLi, kZhang})
            if (log(uid).contains(QLatin1String("[  FAILED  ]")))
                return true;
        return false;
    };
    const bool finished = WaitFor([&] { return done() || failed(); }, 110000);
    for (std::uint32_t uid : {kWang, kLi, kZhang})
        EXPECT_FALSE(log(uid).contains(QLatin1String("[  FAILED  ]"))) << log(uid).toStdString();
    ASSERT_TRUE(finished && done()) << demo.Output() << "\n"
                                    << log(kWang).right(3000).toStdString() << "\n"
                                    << log(kLi).right(3000).toStdString() << "\n"
                                    << log(kZhang).right(3000).toStdString() << "\n"
                                    << FileText(demoHome + QStringLiteral("/server.log")).right(8000).toStdString();

    // The demo followed each of Zhang's three programs, which logged in as the user would. It looks for new
    // programs a few times a second, so the last may be told a moment after it is done.
    QList<QByteArray> zhangs;
    WaitFor(
        [&] {
            zhangs.clear();
            for (const QByteArray& line : demo.ProgramLines())
                if (line.startsWith("PROGRAM 20003 "))
                    zhangs.append(line);
            return zhangs.size() >= 3;
        },
        10000);
    EXPECT_EQ(zhangs.size(), 3) << demo.Output();
    for (const char* step : {"SIDE 20003 SIGNED IN 0", "SIDE 20003 SIGNED IN 1", "SIDE 20003 SIGNED IN 2"})
        EXPECT_TRUE(said(kZhang, QLatin1String(step))) << step;
    EXPECT_TRUE(said(kLi, QStringLiteral("SIDE 20002 FOUND 20004")));
    // Both took the file whole.
    const QRegularExpression sent(QStringLiteral("SIDE 20001 SENT ([0-9a-f]+)"));
    const QString md5 = sent.match(log(kWang)).captured(1);
    ASSERT_FALSE(md5.isEmpty());
    EXPECT_TRUE(said(kLi, QStringLiteral("SIDE 20002 GOT ") + md5));
    EXPECT_TRUE(said(kZhang, QStringLiteral("SIDE 20003 GOT ") + md5));

    // Ctrl-C ends every program, the followed ones too, and every server.
    for (const QByteArray& line : demo.ProgramLines())
        demo.WaitLine(line, 0);
    ::kill(static_cast<pid_t>(demo.Pid()), SIGINT);
    ASSERT_TRUE(demo.EndedWell(30000)) << demo.Output();
    EXPECT_FALSE(demo.WaitLine("STOPPED", 0).isEmpty()) << demo.Output();
    const QList<qint64> pids = demo.ProgramPids();
    EXPECT_EQ(pids.size(), 5);
    for (const qint64 pid : pids)
        EXPECT_TRUE(Gone(pid)) << pid;
    EXPECT_FALSE(Listening(port));
    EXPECT_FALSE(Listening(sitePort));
}

// What the demo's data folders turn on and where their web addresses lead: every page the program opens comes
// from the demo's web site.
TEST_F(DemoSiteTest, TheDataFoldersOfferTheExtrasAndEveryWebAddressIsAPageOfTheDemosSite)
{
    const QString demoHome = m_home.file(QStringLiteral("demo"));
    DemoRun demo(demoHome, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, m_home.path());
    ASSERT_FALSE(demo.WaitLine("SERVER ").isEmpty()) << demo.Output();
    const QByteArray site = demo.WaitLine("SITE ");
    ASSERT_FALSE(site.isEmpty()) << demo.Output();
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(site.mid(5)));
    // The data folders are made before the first program starts.
    ASSERT_FALSE(demo.WaitLine("PROGRAM 20001").isEmpty()) << demo.Output();

    // A user the demo did not start, as one added by hand.
    const QByteArray home = qgetenv("VORLAN_HOME");
    qputenv("VORLAN_HOME", (demoHome + QStringLiteral("/20004")).toLocal8Bit());
    LoadGlobalConfiguration();
    const WebSites sites = ReadWebSites();
    EXPECT_EQ(g_ClientSettings.bMenuExtras, 1);
    char search[300] = {};
    char title[40] = {};
    ASSERT_EQ(BuildTradeSearchUrl(1, search, sizeof search, title, sizeof title, Utf8ToGbk("面料").c_str()), 1);
    const QString login = CommunityPageUrl("/loginad.html");
    const QString userPage = UserPageUrl(kChen);
    const QString tradeRoom = QString::fromLatin1(g_ClientSettings.szTradeRoomUrl);
    qputenv("VORLAN_HOME", home);
    const QString lists = FileText(demoHome + QStringLiteral("/lists.json"));
    const QString help = QRegularExpression(QStringLiteral("\"tagurl\": \"([^\"]*/help)\"")).match(lists).captured(1);

    const struct {
        const char* what;
        QString url;
        QString shows;
    } pages[] = {
        {"the home page", sites.homePage, QStringLiteral("沃澜演示站点")},
        {"a user's page", userPage, QStringLiteral("用户 20004 的个人主页")},
        {"the portal's search", QString::fromLatin1(search), QStringLiteral("“面料” 的搜索结果")},
        {"the web search", sites.searchAddress + QString::fromLatin1(EncodeSearchWords(Utf8ToGbk("面料").c_str())),
         QStringLiteral("“面料” 的搜索结果")},
        {"the search home", sites.searchHome, QStringLiteral("请输入要搜索的关键字")},
        {"the login panel's advertisement", login, QStringLiteral("演示版")},
        {"the help page the server names", help, QStringLiteral("帮助")},
        {"the conference lobby's trade room", tradeRoom, QStringLiteral("采购洽谈室")},
    };
    QNetworkAccessManager web;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.what);
        EXPECT_TRUE(page.url.startsWith(address)) << page.url.toStdString();
        std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(QUrl(page.url))));
        ASSERT_TRUE(WaitFor([&] { return reply->isFinished(); }, 20000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(QString::fromUtf8(reply->readAll()).contains(page.shows)) << page.url.toStdString();
    }
}
