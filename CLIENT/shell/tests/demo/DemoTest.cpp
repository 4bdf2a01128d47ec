// The demo command (scripts/demo.py, what "scripts/run.sh --demo" runs after the build): its two programs are
// copies of this test program, each a demo user who works only through the windows. They sign in by
// themselves from what the demo wrote into their data folders, chat both ways, and one sees the other go away
// and sign out; a text sent meanwhile reaches that user at the next login. The demo then stops everything.

#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "LoginTestSupport.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MenuXP.h"
#include "ServerParameters.h"
#include "WaitingQueue.h"

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

using namespace shelltest;

namespace {

constexpr char kSignalsVariable[] = "VOR_DEMO_SIGNALS";
constexpr std::uint32_t kWang = 20001;
constexpr std::uint32_t kLi = 20002;
const QString kHello = QStringLiteral("李经理，面料样品已寄出");
const QString kReply = QStringLiteral("收到，谢谢王总");
const QString kWhileAway = QStringLiteral("明天上午十点开会");

// The demo command and what it printed.
class DemoRun {
public:
    DemoRun(const QString& home, const QString& program, const QStringList& programArgs, const QString& signalFolder)
    {
        QStringList arguments{QStringLiteral(VOR_SOURCE_DIR "/scripts/demo.py"), QStringLiteral("--home"), home,
                              QStringLiteral("--program"), program};
        for (const QString& argument : programArgs)
            arguments << QStringLiteral("--program-arg=") + argument;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSignalsVariable), signalFolder);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("python3"), arguments);
    }
    ~DemoRun()
    {
        if (m_process.state() == QProcess::NotRunning)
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

// Reads the data folder the demo gave this copy before the test's own home replaces it.
struct DemoFolder {
    QByteArray folder = qgetenv("VORLAN_HOME");
};

class DemoUser : public DemoFolder, public MainWindowTest {
protected:
    // Uses the demo's data folder and configuration as the program does at its start.
    void UseDemoFolder()
    {
        qputenv("VORLAN_HOME", folder);
        VormmngSetRootFolder((folder + "/Users/").constData());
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

    static void Say(const QString& line)
    {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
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
