/*
 * Runs whole program starts inside the test process and checks how the program binds its updater
 * library, opens its store, shows its window and lets everything go again. The application object
 * reports its steps to an observer that appends them to a list, and the fixture's window hook adds
 * an entry, calls the test's callback and shuts the window down so that Run returns. Tests
 * therefore set paths, environment and callbacks before Run, look at live state inside the
 * callback, and compare steps, messages and files afterwards. Settings, the login uid and the quit
 * flags are process globals, so the fixture resets them around a test. The tests at the end also
 * look at the built binaries, the parsing of command texts and the loading of the group library.
 */
#include "AppFolder.h"
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ClientApp.h"
#include "ComRuntime.h"
#include "CommandLine.h"
#include "CopyData.h"
#include "DataFolderLock.h"
#include "EarlyGroupPackets.h"
#include "FixtureLog.h"
#include "GbkText.h"
#include "IAnimatorFace.h"
#include "LoginDlg.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "PrivateTempFolder.h"
#include "ServerParameters.h"
#include "StoredRecords.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <csignal>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// Builds a path in the build's output folder, where the tests find both the real libraries and the
// stub updaters.
std::string BinFile(const char* name) { return std::string(VOR_BIN_DIR) + "/" + name; }

// A program start in a temporary home with a recorded order of steps, the main window's desktop
// neighbours replaced by fakes, and a main window that ends the program as soon as it runs.
class StartupTest : public ::testing::Test {
protected:
    // Runs after the members are built and before the test body, so a test can still replace any
    // path, hook or service set here before it calls Run.
    void SetUp() override
    {
        // These globals outlive a test. Without the reset a start would see the settings, the
        // signed-in user or the quit and restart flags that an earlier test in the same process
        // left behind.
        g_Settings = GlobalSettings();
        g_ClientSettings = ClientSettings();
        g_dwLoginUid = 0;
        g_bQuitting = 0;
        g_bContactsLoaded = 0;
        g_bRestartAfterExit = 0;
        SetPasswordProtection(&m_protection);
        m_app.SetUpdaterLibraryPaths({BinFile("libVorUpdater.so")});
        // The step arrives as a view, so its text is copied into a string of the list's own and
        // stays valid after the report returns.
        m_app.SetStepObserver([this](std::string_view step) { steps.emplace_back(step); });
        MainDlgServices services;
        // The application gets plain pointers and the fixture keeps the objects. Because a groups
        // service is among them, these starts report no loading of a group library.
        services.tray = &tray;
        services.popup = &popup;
        services.peers = &peers;
        services.groups = &groups;
        m_app.SetMainWindowServices(services);
        // The order matters: visibility is noted before the test can change it, the home address
        // is emptied before the callback runs, and ShutDown comes last because it is what lets Run
        // return. A test that sets its own hook loses all of this and must end the window by other
        // means, such as a signal.
        m_app.SetMainWindowHook([this](CMainDlg& main) {
            steps.push_back(main.isVisible() ? "MainWindowShown" : "MainWindowHidden");
            NoWebHost();
            onMainWindow(main);
            main.ShutDown();
        });
        // Notes which program would be started and reports success, so a restart is tested without
        // a second process.
        m_app.SetProgramStarter([this](const QString& program) {
            started.push_back(program);
            return true;
        });
    }
    // The seeded configuration names the product's site: the login panel would load its page from there.
    static void NoWebHost() { SetRecordText(g_ClientSettings.szHomeUrl, ""); }

    // Called before the members are destroyed, so the default password protection is back in place
    // while m_protection still exists.
    void TearDown() override
    {
        SetPasswordProtection(DefaultPasswordProtection());
        g_Settings = GlobalSettings();
        g_ClientSettings = ClientSettings();
        // A start leaves the address of the server port variable in this record; an empty record
        // keeps later tests from seeing it.
        g_ProtocolServerFields = ProtocolServerFields{};
        g_bRestartAfterExit = 0;
        g_bQuitting = 0;
    }

    // The first argument stands for the program's own name, so the default is a start without
    // parameters. The return value is the exit status that the tests compare with 0 or 1.
    int Run(QStringList arguments = {QStringLiteral("Vorlan")}) { return m_app.Run(arguments); }

    // Gives the texts of the boxes shown so far, in order, so that a test can compare them all
    // with one expected list.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& question : prompter.Questions())
            texts.push_back(question.text.toStdString());
        return texts;
    }

    vortest::TempHome home;
    // The main window listens for hand-offs under its title; other test programs must not meet it.
    vortest::PrivateTempFolder sockets;
    FakeProtection m_protection;
    RecordingTimers timers;
    CScriptedPrompter prompter;
    // Declared before the four fakes because they are built with a reference to it; members are
    // made in the order of their declaration.
    Log log;
    FakeTray tray{log};
    FakePopup popup{log};
    FakePeers peers{log};
    FakeGroups groups{log};
    std::vector<std::string> steps;
    std::vector<QString> started;
    // Does nothing by default, so the hook can call it without a check: calling an empty
    // std::function throws.
    std::function<void(CMainDlg&)> onMainWindow = [](CMainDlg&) {};
    // Declared last and so destroyed first, while the fakes, the step list and the callback that
    // its hooks refer to still exist.
    CClientApp m_app;
};

// The steps a start reports when the updater library loads and all its exports are found. Tests
// append what should follow, or take a shorter front part for a start that stops during the
// binding.
const std::vector<std::string> kBind = {
    "LoadUpdater",
    "Resolve ApplyPendingUpdate",
    "Resolve CreateDataModule",
    "Resolve FreeDataModule",
    "Resolve CreateNewUserForm",
    "Resolve ShowNewUserForm",
    "Resolve FreeNewUserForm",
    "Resolve QueryServer",
};

// The first list is taken by value, so kBind can be passed again and again without being changed.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The whole list is compared, so a step that is added, dropped or moved fails the test. What
// exists only while the program runs is checked in the callback, and that it is gone again is
// checked after Run.
TEST_F(StartupTest, StartsOpensTheStoreShowsTheWindowAndShutsDownInOrder)
{
    bool storeOpenWhileRunning = false;
    onMainWindow = [&](CMainDlg& main) {
        // Looked up here and stored in a flag, because the folder is still on the disk after the
        // run and would not show when it was made.
        storeOpenWhileRunning = QFileInfo(home.file("Users")).isDir();
        EXPECT_EQ(g_pApp, &m_app);
        EXPECT_EQ(m_app.m_pMainDlg, &main);
        EXPECT_EQ(main.windowTitle(), MainWindowTitle());
        EXPECT_NE(m_app.m_pfnCreateDataModule, nullptr);
        EXPECT_EQ(m_app.m_imgSmall.images.size(), 14);
        EXPECT_NE(EarlyGroupPackets(), nullptr);
    };
    EXPECT_EQ(Run(), 0);

    // The freeing order has a reason: FreeDataModule and FreeNewUserForm are exports of the
    // updater library, so they must come before FreeUpdater lets the library go.
    EXPECT_EQ(
        steps,
        Join(kBind,
             {
                 "ApplyPendingUpdate",      "ParseCommandLine",     "PrepareAppFolder",       "LoadGlobalConfiguration",
                 "SetClientVersion",        "StartLocalStore",      "BuildImageLists",        "CreatePictureControl",
                 "RegisterAnimatorControl", "LoadServerParameters", "HandServerParameters",   "CreateGroupPacketQueue",
                 "RunMainWindow",           "MainWindowShown",      "CloseServerSocket",      "FreePendingCommands",
                 "FreeImageLists",          "CloseStores",          "DeleteGroupPacketQueue", "FreeDataModule",
                 "FreeNewUserForm",         "FreeUpdater",          "DestroyMainWindow",
             }));
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_TRUE(storeOpenWhileRunning);
    EXPECT_EQ(m_app.m_strAppFolder, home.path().toStdString() + "/");
    EXPECT_STREQ(g_szClientVersion, "c1.00.011057");
    EXPECT_STREQ(GetLocalIpText(), "c1.00.011057");
    EXPECT_STREQ(g_strSrvIp, g_Settings.szServerHost);
    EXPECT_EQ(g_wSrvPort, g_Settings.nTcpPort);
    EXPECT_EQ(g_wSrvUdpPort, g_Settings.nUdpPort);
    // The protocol side holds the address of the port variable, not a copy, so a later change of
    // g_wSrvPort is seen there too.
    EXPECT_EQ(g_ProtocolServerFields.tcpPort, &g_wSrvPort);
    EXPECT_EQ(m_app.m_hUpdater, nullptr);
    EXPECT_EQ(EarlyGroupPackets(), nullptr);
    EXPECT_TRUE(m_app.m_imgSmall.images.isEmpty());
    EXPECT_TRUE(started.empty());
}

TEST_F(StartupTest, TheMainWindowsShopQueryReachesTheBoundLibraryWhichWithoutServersAnswersNothing)
{
    // Starts as a text no answer would have, so an empty reply can be told from a query that was
    // not made.
    std::string reply = "unset";
    onMainWindow = [&](CMainDlg& main) { reply = main.Updater().QueryServer("20001"); };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(reply, "");
}

// One application object is run twice, once for each signal, which also shows that a finished run
// leaves it fit for another.
TEST_F(StartupTest, TermAndIntEndTheProgramThroughItsOwnShutdown)
{
    const std::vector<std::string> shutdown = {"CloseServerSocket", "FreePendingCommands", "FreeImageLists",
                                               "CloseStores",       "DeleteGroupPacketQueue", "FreeDataModule",
                                               "FreeNewUserForm",   "FreeUpdater",         "DestroyMainWindow"};
    constexpr std::uint32_t kUser = 10001;
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Both passes share the list; without this the tail of the second pass could be compared
        // with entries of the first.
        steps.clear();
        // Set only after exec returns, so it shows that the signal also ended the dialog's inner
        // loop and did not leave it hanging over a closed window.
        bool dialogEnded = false;
        // A signed-in user, and the signal comes while a short dialog runs its own loop over the main window.
        m_app.SetMainWindowHook([&, signal](CMainDlg& main) {
            steps.emplace_back("MainWindowShown");
            NoWebHost();
            // Shutdown saves settings under the signed-in uid, and the check below looks for them
            // there.
            g_dwLoginUid = kUser;
            QDialog prompt(&main);
            prompt.setModal(true);
            // A zero timer fires only when an event loop runs, and the next one is inside exec.
            // The signal is therefore raised while the dialog is up and not before it.
            QTimer::singleShot(0, [signal] { ::raise(signal); });
            prompt.exec();
            dialogEnded = true;
        });
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(dialogEnded);
        ASSERT_GE(steps.size(), shutdown.size());
        // Only the end of the list is compared, since the start of the program is covered by the
        // test of the full order.
        EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(shutdown.size()), steps.end()), shutdown);
        EXPECT_EQ(g_bQuitting, 1);

        // The user's settings were written on the way out, as when the user quits.
        VormmngStartup();
        // The program closed its store on the way out, so it is opened again here on the same
        // folder to read what was written.
        VormmngSetRootFolder((home.path() + "/Users/").toUtf8().constData());
        char text[32] = {};
        EXPECT_TRUE(GetTextParam(kUser, "save_window_pos_x", text, sizeof text));
        VormmngShutdown();
        VormmngFinish();
        g_dwLoginUid = 0;
        // Removes the saved settings, so the second pass cannot succeed on the file of the first.
        QDir(home.file("Users/10001")).removeRecursively();
    }
    // With a null new action sigaction only reports the handler in force and changes nothing.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the program's handler goes with it";
}

// One login that ends in a message box: the arguments for the test server that provoke it, and the
// UTF-8 text the box must begin with.
struct LoginBoxCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    QStringList server; // empty: nobody listens on any port
    const char* box;
};

// Puts the process-wide fatal-exit handler back after a case, so the counting one set by the test
// does not stay for later tests.
class TermDuringLoginBoxTest : public StartupTest, public ::testing::WithParamInterface<LoginBoxCase> {
protected:
    void TearDown() override
    {
        g_pfnLoginFatalExit = m_previousFatalExit;
        StartupTest::TearDown();
    }

    // Read while the fixture is built, which is before the test body replaces the handler.
    void (*m_previousFatalExit)() = g_pfnLoginFatalExit;
};

// The signal comes while a box of the login is up: the program ends through its shutdown, which takes the
// login panel with it, and what the box was to do afterwards is not done on the panel that is gone.
TEST_P(TermDuringLoginBoxTest, EndsTheProgramThroughItsShutdown)
{
    const LoginBoxCase c = GetParam();
    // Static because the handler is a plain function pointer and its lambda can capture nothing.
    // It keeps its value from case to case, so it is set to zero again before use.
    static int fatalExits = 0;
    fatalExits = 0;
    g_pfnLoginFatalExit = [] { ++fatalExits; };
    std::unique_ptr<vortest::Fixture> server;
    if (!c.server.isEmpty()) {
        server = std::make_unique<vortest::Fixture>(QStringLiteral("main_server.py"), c.server);
        ASSERT_TRUE(server->started());
    }
    bool boxUp = false;
    // This runs while the login's box is up. It returns once the quit flag is set, so the code
    // behind the box goes on when the shutdown has already begun, which is the moment under test.
    prompter.DuringNextMessageBox([&] {
        boxUp = true;
        ::raise(SIGTERM);
        // The box's own loop runs meanwhile and takes the signal.
        vortest::WaitFor([] { return g_bQuitting == 1; });
    });
    // This hook does not call ShutDown: if the signal did not end the program, Run would not
    // return.
    m_app.SetMainWindowHook([&](CMainDlg& main) {
        steps.emplace_back("MainWindowShown");
        // With no server in the case, all three ports are dead ones and the login runs into its
        // timeout.
        LoginPorts(server ? server->port() : DeadPort(), DeadPort(), DeadPort());
        CLoginDlg& panel = *main.LoginPanel();
        panel.m_nLoginType = CLoginDlg::kLoginByName;
        panel.m_accountList->setEditText(QStringLiteral("alice"));
        panel.m_passwordEdit->setText(QStringLiteral("secret"));
        panel.m_loginButton->click();
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(boxUp);
    // Exactly one question also shows that nothing went on to raise a second box after the first
    // was gone.
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(prompter.Questions()[0].text.startsWith(QString::fromUtf8(c.box)))
        << prompter.Questions()[0].text.toStdString();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "DestroyMainWindow");
    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_EQ(fatalExits, 0) << "the program ended through its shutdown";
}

// The name function gives tests that end in, for example, "/UidBelowThousand". That case starts
// the server with "--uid 999", and the login must then show the box that begins with "严重登录错误".
INSTANTIATE_TEST_SUITE_P(
    LoginBoxes, TermDuringLoginBoxTest,
    ::testing::Values(LoginBoxCase{"NoServerAnswers", {}, "连接服务器超时，请检查网络。"},
                      LoginBoxCase{"UidBelowThousand", {"--uid", "999"}, "严重登录错误"}),
    [](const ::testing::TestParamInfo<LoginBoxCase>& info) { return std::string(info.param.name); });

// Counts, from before the main window is made, each native window it gets and each time it is hidden.
struct MainWindowSightings : QObject {
    // Installed on the application object, so it sees the events of all objects in the main thread
    // and picks out those of a CMainDlg. It returns false on every path, so the events still reach
    // their targets.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!counting || !qobject_cast<CMainDlg*>(object))
            return false;
        // Qt sends this event when a widget's native window handle changes, so the first creation
        // counts as one and making the window anew raises the count.
        if (event->type() == QEvent::WinIdChange)
            ++nativeWindows;
        else if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
    // Switched off just before the shutdown, which hides the window for good reason and must not
    // count.
    bool counting = true;
    int nativeWindows = 0;
    int hides = 0;
};

// The login panel's page starts the web engine a moment after the window is on the screen; neither it nor
// the sign-in may take the window off the screen to make it anew (as a child that draws into a texture would,
// by switching its window to a GPU interface).
TEST_F(StartupTest, TheMainWindowIsMadeOnceAndStaysThroughTheLoginPageAndTheSignIn)
{
    vortest::Fixture site{QStringLiteral("web_site.py")};
    vortest::Fixture server{QStringLiteral("main_server.py")};
    ASSERT_TRUE(site.started());
    ASSERT_TRUE(server.started());
    MainWindowSightings sightings;
    // Must be in place before Run, or the creation of the window would go unseen and the count
    // would not be 1.
    qApp->installEventFilter(&sightings);
    // Replaces the fixture's observer, so the step list stays empty in this test. Writing the
    // address before Run would not do, because LoadGlobalConfiguration comes later and fills the
    // same record; "RunMainWindow" lies after it and before the window is shown.
    m_app.SetStepObserver([&](std::string_view step) {
        // The configuration is read by now: the panel's page comes from the test's own site.
        if (step == "RunMainWindow")
            SetRecordText(g_ClientSettings.szHomeUrl, "http://127.0.0.1:" + std::to_string(site.port()) + "/");
    });
    bool pageAsked = false;
    bool signedIn = false;
    m_app.SetMainWindowHook([&](CMainDlg& main) {
        // Runs however the hook is left, so the window is shut down in any case. Counting stops
        // first, because the shutdown itself hides the window.
        const auto end = qScopeGuard([&] {
            sightings.counting = false;
            main.ShutDown();
        });
        // Reads the site's output line by line until the login page's request appears, passing
        // over other lines. The wait is up to 20 seconds for each line, and a wait without a line
        // ends the loop with pageAsked still false.
        while (!pageAsked && QTest::qWaitFor([&] { return site.process().canReadLine(); }, 20000))
            pageAsked = site.process().readLine().trimmed() == QByteArray("GET /loginad.html");
        // Set only after the page was asked for, so the window has first to live through the start
        // of the web engine and then through the sign-in.
        LoginPorts(server.port(), DeadPort());
        KeyInAndLogin(main);
        signedIn = WaitFor([&] { return main.m_bLoginDone == 1; });
        EXPECT_TRUE(main.isVisible());
    });
    EXPECT_EQ(Run(), 0);
    qApp->removeEventFilter(&sightings);
    EXPECT_TRUE(pageAsked) << "the panel's page was loading";
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(sightings.nativeWindows, 1) << "the window was made again";
    EXPECT_EQ(sightings.hides, 0) << "the window left the screen";
}

TEST_F(StartupTest, ARestartStartsTheNewCopyOnlyAfterEverythingIsClosed)
{
    // The flag is set while the window is up and acted on only at the end of Run: the new copy
    // starts after the updater library is freed, when the store is closed as well.
    onMainWindow = [](CMainDlg&) { g_bRestartAfterExit = 1; };
    EXPECT_EQ(Run(), 0);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
              (std::vector<std::string>{"FreeUpdater", "StartNewCopy", "DestroyMainWindow"}));
    ASSERT_EQ(started.size(), 1u);
    // On Linux this link leads to the executable of the running process, which here is the test
    // program itself.
    EXPECT_EQ(started[0], QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
}

TEST_F(StartupTest, RefreshingTheFriendListStartsTheNewCopyOnlyAfterTheStoreIsClosed)
{
    // The answer is laid in before the run, because the command asks its question while
    // SendMessage is still waiting for it to finish.
    prompter.AnswerMessageBox(IDYES);
    onMainWindow = [](CMainDlg& main) { SendMessage(main.GetSafeHwnd(), WM_MAIN_COMMAND, 40041, 0); };
    EXPECT_EQ(Run(), 0);
    // Gives the position of a step's first report, or the length of the list when it was not
    // reported. The ASSERT_LT below therefore proves that the new copy was started before its
    // place is compared.
    const auto at = [this](const char* step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    ASSERT_LT(at("StartNewCopy"), static_cast<std::ptrdiff_t>(steps.size()));
    EXPECT_LT(at("CloseStores"), at("StartNewCopy"));
    EXPECT_LT(at("FreeUpdater"), at("StartNewCopy"));
    ASSERT_EQ(started.size(), 1u);
}

// A class of the picture control made by the program itself: creation succeeds, nothing is registered.
class CFakeAnimatorFactory final : public IClassFactory {
public:
    // Follows the COM rule that a refused interface leaves null in the result and returns
    // E_NOINTERFACE.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = (iid == IID_IUnknown || iid == IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The factory lives on the test's stack, so references are not counted and Release destroys
    // nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Ignores the interface asked for and hands out the factory itself; for this test it is enough
    // that creation succeeds with a pointer that is not null.
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override
    {
        ++made;
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    int made = 0;
};

TEST_F(StartupTest, AWorkingPictureControlIsNotRegisteredAgain)
{
    CFakeAnimatorFactory factory;
    // Registered before Run, so the program's attempt to create the control finds this class. In
    // the other starts that attempt is followed by "RegisterAnimatorControl".
    ASSERT_EQ(CoRegisterClassObject(CLSID_AnimatorFace, &factory), S_OK);
    EXPECT_EQ(Run(), 0);
    // COM must let go of the factory before it leaves the scope of this test.
    CoRevokeClassObject(CLSID_AnimatorFace);
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "RegisterAnimatorControl"), 0);
}

TEST_F(StartupTest, MissingLibraryEndsBeforeAnythingElse)
{
    // The temporary home holds no such file, so loading fails at the first step. With no library
    // bound there is nothing to free, and the list has a single entry.
    m_app.SetUpdaterLibraryPaths({home.file("libVorUpdater.so").toStdString()});
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(steps, std::vector<std::string>{"LoadUpdater"});
    EXPECT_EQ(Messages(), std::vector<std::string>{"Load VorUpdater.dll failed !"});
    EXPECT_FALSE(QFileInfo::exists(home.file("Users")));
}

TEST_F(StartupTest, MissingExportEndsAfterItAndLooksNoFurther)
{
    m_app.SetUpdaterLibraryPaths({BinFile("updater_stub_no5.so")});
    EXPECT_EQ(Run(), 1);
    // Six entries are "LoadUpdater" and five lookups, the last being "Resolve ShowNewUserForm". A
    // lookup is reported even when it fails, so the missing export is the last one named, and the
    // library that did load is still freed.
    EXPECT_EQ(steps, Join(std::vector<std::string>(kBind.begin(), kBind.begin() + 6), {"FreeUpdater"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"load function error !"});
    EXPECT_EQ(m_app.m_hUpdater, nullptr);
}

// An update in progress is no error: the exit status is 0 and no box appears. The run ends before
// the data module is in use, so "FreeDataModule" is not among the steps.
TEST_F(StartupTest, AnUpdateUnderWayEndsQuietly)
{
    m_app.SetUpdaterLibraryPaths({BinFile("updater_stub_swapping.so")});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(steps, Join(kBind, {"ApplyPendingUpdate", "FreeUpdater"}));
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_FALSE(QFileInfo::exists(home.file("Users")));
}

TEST_F(StartupTest, EmbeddingFlagEndsWithoutAWindow)
{
    EXPECT_EQ(Run({QStringLiteral("Vorlan"), QStringLiteral("-Embedding")}), 0);
    // The run stops right after the command line is read, before the data folder is prepared.
    // Unlike the ending at "ApplyPendingUpdate", this one has a data module to free.
    EXPECT_EQ(steps, Join(kBind, {"ApplyPendingUpdate", "ParseCommandLine", "FreeDataModule", "FreeUpdater"}));
}

TEST_F(StartupTest, UnreadableServerParametersEndWithTheConfigurationMessage)
{
    QFile users(home.file("Users"));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly)); // a file where the store's folder belongs
    users.close();
    EXPECT_EQ(Run(), 1);
    ASSERT_GE(steps.size(), 3u);
    // Only the last three steps are compared: after the failed load the program frees the data
    // module and the library and goes no further.
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
              (std::vector<std::string>{"LoadServerParameters", "FreeDataModule", "FreeUpdater"}));
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text,
              QStringLiteral(" 沃澜配置出现严重问题，请先卸载并手工删除Vorlan安装目录，然后重新安装。\r\n\r\n"));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("警告"));
}

// A file that cannot be opened gives "<missing>", so a copy that was not made is told apart from
// an empty one.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(StartupTest, AnEmptyHomeIsSeededAndTheWindowClosesFromItsCaption)
{
    const QString installed = QStringLiteral(VOR_BIN_DIR);
    // Names the folder that a new home is filled from; the files compared below must match it byte
    // for byte.
    m_app.SetInstalledDataFolder(installed.toStdString());
    const QImage closeNormal(installed + "/skins/caption/close_normal.bmp");
    ASSERT_FALSE(closeNormal.isNull());
    bool closedFromCaption = false;
    int closeGlyphPixels = 0;
    onMainWindow = [&](CMainDlg& main) {
        const QRect close = main.CloseRect();
        const QImage shot = main.grab(close).toImage();
        // Takes the skin's pixel at (8, 8) as the colour of the glyph and counts the pixels of
        // exactly that colour in the grabbed button. A button drawn without the skin would show
        // too few of them.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                closeGlyphPixels += shot.pixel(x, y) == closeNormal.pixel(8, 8) ? 1 : 0;
        QTest::mouseClick(&main, Qt::LeftButton, {}, close.center());
        // Lets events that the click left in the queue run before visibility is read.
        QCoreApplication::processEvents();
        closedFromCaption = !main.isVisible();
    };
    EXPECT_EQ(Run(), 0);

    EXPECT_GT(closeGlyphPixels, 6) << "the close button is drawn from the seeded skin";
    EXPECT_TRUE(closedFromCaption);
    for (const char* file : {"VorlanConfig.ini", "skins/LoginStatusBG.bmp", "skins/caption/caption_band.bmp",
             "skins/main/bottom_bar.bmp", "sound/startup.wav", "sound/call.wav", "UserHead/system_userhead.ini",
             "UserHead/head0.bmp", "UserHead/head3.bmp"}) {
        const QString name = QString::fromLatin1(file);
        EXPECT_EQ(FileBytes(home.file(name)), FileBytes(installed + "/" + name)) << file;
    }
    // Only data is copied into the home; the libraries stay beside the program.
    EXPECT_FALSE(QFileInfo::exists(home.file("libVorUpdater.so")));
}

TEST_F(StartupTest, TheStandardDialogsSpeakChineseWhileTheProgramRuns)
{
    QString okWhileRunning;
    // The dialog must be made inside the callback, because its button texts are translated while
    // the program's texts are installed. If no button box is found the text stays empty and the
    // comparison fails.
    onMainWindow = [&](CMainDlg& main) {
        QColorDialog colours(&main);
        if (auto* buttons = colours.findChild<QDialogButtonBox*>())
            okWhileRunning = buttons->button(QDialogButtonBox::Ok)->text();
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(okWhileRunning, QStringLiteral("确定"));
    // Without an installed translation Qt returns the source text, so "OK" shows that the run took
    // its texts away again.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK")) << "the texts go with the program";
}

TEST_F(StartupTest, AHomeThatCannotBeMadeEndsWithAMessageAndWritesNothing)
{
    QFile blocker(home.file("blocker"));
    // A plain file as the parent stops the folder from being made whatever rights the test runs
    // with; a folder without write permission would not stop root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unusable = home.file("blocker/vorlan");
    // Set after the fixture has made its temporary home, so this path is the one the start uses.
    qputenv("VORLAN_HOME", unusable.toUtf8());
    m_app.SetInstalledDataFolder(VOR_BIN_DIR);

    EXPECT_EQ(Run(), 1);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 3, steps.end()),
              (std::vector<std::string>{"PrepareAppFolder", "FreeDataModule", "FreeUpdater"}));
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(prompter.Questions()[0].text.contains(unusable)) << prompter.Questions()[0].text.toStdString();
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("错误"));
    // Hidden entries are listed too, so a lock or settings file written beside the blocker would
    // also be found.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("blocker")});
    EXPECT_EQ(m_app.m_hUpdater, nullptr);
}

// A Chinese desktop's data folder has a Chinese name: the program starts in it, signs in, and what was
// said is still there at the next start.
TEST_F(StartupTest, AHomeUnderAChineseFolderStartsSignsInAndKeepsItsHistory)
{
    // The path has Chinese characters and a space, and two levels that do not exist yet, so the
    // program has to make them both.
    const QString chinese = home.file(QStringLiteral("沃澜/我的 数据"));
    qputenv("VORLAN_HOME", chinese.toUtf8());
    m_app.SetInstalledDataFolder(VOR_BIN_DIR);
    vortest::Fixture server("main_server.py", {"--lifetime", "120"});
    ASSERT_TRUE(server.started());
    constexpr std::uint32_t kPeer = 10002;
    std::vector<std::vector<std::string>> kept;
    // The first start sends a message and the second only reads. Both store what they find in
    // kept, so the two entries can be held to the same expectation.
    for (const bool first : {true, false}) {
        onMainWindow = [&](CMainDlg& main) {
            LoginThroughPanel(main, server.port());
            // A failed ASSERT leaves only this callback. The fixture's hook still shuts the window
            // down and Run returns, and the missing entry shows up in the size check of kept.
            ASSERT_TRUE(WaitFor([&] { return main.m_bLoginDone == 1; }, 30000));
            main.SetTimer(TIMER_RELEASE_HELD, 1011);
            timers.Advance(1011);
            UserRecord* peer = AddOnlineContact(main, kPeer, "bob");
            if (first) {
                CChatDlg* chat = main.OpenChatWindow(peer, nullptr);
                ASSERT_NE(chat, nullptr);
                chat->InputEdit()->insertPlainText(QStringLiteral("样品已寄出"));
                chat->OnSend();
                // The text is looked for in the store only after the send queue has emptied.
                ASSERT_TRUE(WaitFor([&] { return chat->QueuedCount() == 0; }));
            }
            // Read while the program runs and its store is still open, at the end of each start.
            kept.push_back(vortest::StoredRecordTexts(10001, kPeer));
        };
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(prompter.Questions().empty()) << prompter.Questions().front().text.toStdString();
    }
    EXPECT_EQ(m_app.m_strAppFolder, chinese.toStdString() + "/");
    ASSERT_EQ(kept.size(), 2u);
    for (const std::vector<std::string>& records : kept) {
        // Exactly one record after the second start means the message was neither lost nor written
        // twice.
        ASSERT_EQ(records.size(), 1u);
        // The store keeps texts in GBK, so the expected text is converted before it is searched
        // for.
        EXPECT_NE(records[0].find(Utf8ToGbk("样品已寄出")), std::string::npos) << records[0];
    }
    EXPECT_TRUE(QFileInfo(chinese + QStringLiteral("/Users/10001")).isDir());
    EXPECT_TRUE(QFileInfo(chinese + QStringLiteral("/skins/caption/caption_band.bmp")).isFile());
}

TEST_F(StartupTest, AHomeGbkCannotNameEndsWithAMessageAndWritesNothing)
{
    // The emoji at the end has no code in GBK, while the two characters before it do, so it alone
    // makes the name unusable.
    const QString unusable = home.file(QStringLiteral("沃澜\U0001F600"));
    qputenv("VORLAN_HOME", unusable.toUtf8());
    m_app.SetInstalledDataFolder(VOR_BIN_DIR);
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(prompter.Questions()[0].text.contains(QStringLiteral("表情符号")))
        << prompter.Questions()[0].text.toStdString();
    // An absent folder lists as empty too, so this holds whether or not the folder itself was
    // made.
    EXPECT_TRUE(QDir(unusable).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing is written there";
}

// A copy that already runs, listening on its own thread as another process would.
class RunningCopy {
public:
    // Returns only after the receiver has tried to listen on its own thread, so a test can read
    // listening at once. The thread is needed because Run keeps the test's own thread busy while
    // it waits for an answer.
    explicit RunningCopy(const QString& title)
    {
        m_thread.start();
        // Made without a parent, since Qt does not move an object that has one to another thread.
        // The counters rise only for messages of the right shape: a full CommandLineRecord for a
        // command, no data for a request to show the window.
        m_receiver = new CCopyDataReceiver([this](DWORD code, const QByteArray& data) {
            if (code == COPYDATA_COMMAND && data.size() == static_cast<int>(sizeof(CommandLineRecord)))
                ++commands;
            if (code == COPYDATA_SHOW_WINDOW && data.isEmpty())
                ++shows;
            return LRESULT{0};
        });
        m_receiver->moveToThread(&m_thread);
        // The blocking call makes it sound to capture the title by reference. It would deadlock if
        // it were made from the receiver's own thread.
        QMetaObject::invokeMethod(m_receiver, [&] { listening = m_receiver->Listen(title); },
                                  Qt::BlockingQueuedConnection);
    }
    ~RunningCopy()
    {
        // The receiver is deleted on the thread it lives on, and that needs a running event loop,
        // so the loop is stopped only afterwards. The wait is needed because a QThread must not be
        // destroyed while it runs.
        QMetaObject::invokeMethod(m_receiver, [this] { delete m_receiver; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listening = false;
    // Raised on the receiver's thread and read on the test's, hence atomic.
    std::atomic<int> commands{0};
    std::atomic<int> shows{0};

private:
    QThread m_thread;
    CCopyDataReceiver* m_receiver = nullptr;
};

// No one holds the data folder here, so the copy is found at "CheckRunningInstance". With a held
// folder the step is "HandToRunningCopy" instead, as the next test shows.
TEST_F(StartupTest, ACommandTakenByARunningCopyEndsBeforeTheStore)
{
    // The configuration is read before the title is asked for, as in a start, so that the copy
    // listens under the title the start will look for.
    LoadGlobalConfiguration();
    RunningCopy running(MainWindowTitle());
    ASSERT_TRUE(running.listening);
    EXPECT_EQ(Run({QStringLiteral("Vorlan"), QStringLiteral("or:cmd=msg?uid=12345")}), 0);
    EXPECT_EQ(running.commands, 1);
    EXPECT_EQ(steps, Join(kBind, {"ApplyPendingUpdate", "ParseCommandLine", "PrepareAppFolder",
                                  "LoadGlobalConfiguration", "SetClientVersion", "CheckRunningInstance",
                                  "FreeDataModule", "FreeUpdater"}));
    EXPECT_FALSE(QFileInfo::exists(home.file("Users")));
}

// One program per data folder: a start on a folder that a running copy holds hands that copy its command, or
// without one brings its window to the front, and ends before the store. The folder is held while the program
// runs and free once it has ended.
TEST_F(StartupTest, AStartOnAHeldDataFolderGoesToTheRunningCopyInsteadOfRunningBeside)
{
    LoadGlobalConfiguration();
    bool heldWhileRunning = false;
    onMainWindow = [&](CMainDlg&) {
        // A second lock object in the same process is refused as well, so the test can try the
        // folder from inside the run. The temporary object is gone at the end of the statement.
        heldWhileRunning = CDataFolderLock().TryLock(GetAppFolder()) == CDataFolderLock::Result::HeldElsewhere;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(heldWhileRunning);

    CDataFolderLock running;
    // Getting the lock here also proves that the finished run gave it up. The test now plays the
    // holder for the starts that follow.
    ASSERT_EQ(running.TryLock(GetAppFolder()), CDataFolderLock::Result::Taken);
    RunningCopy copy(MainWindowTitle());
    ASSERT_TRUE(copy.listening);
    // The first, complete run made this folder. It is removed so that the last check tells about
    // the two later starts alone.
    QDir(home.file("Users")).removeRecursively();
    // The empty link stands for a start without a command and must raise shows; the other must
    // raise commands. After both passes each counter is 1, so neither start did both.
    for (const QString& link : {QString(), QStringLiteral("or:cmd=msg?uid=12345")}) {
        SCOPED_TRACE(link.toStdString());
        steps.clear();
        QStringList arguments{QStringLiteral("Vorlan")};
        if (!link.isEmpty())
            arguments << link;
        EXPECT_EQ(Run(arguments), 0);
        EXPECT_EQ(steps,
                  Join(kBind,
                       {"ApplyPendingUpdate", "ParseCommandLine", "PrepareAppFolder", "LoadGlobalConfiguration",
                        "SetClientVersion", "HandToRunningCopy", "FreeDataModule", "FreeUpdater"}));
    }
    EXPECT_EQ(copy.shows, 1);
    EXPECT_EQ(copy.commands, 1);
    EXPECT_FALSE(QFileInfo::exists(home.file("Users")));
    EXPECT_TRUE(prompter.Questions().empty());
}

TEST_F(StartupTest, AStartWhoseRunningCopyDoesNotAnswerEndsWithAMessageBeforeTheStore)
{
    LoadGlobalConfiguration();
    // The folder is held but nobody listens under the title, which is how a hung copy looks from
    // outside.
    CDataFolderLock running;
    ASSERT_EQ(running.TryLock(GetAppFolder()), CDataFolderLock::Result::Taken);
    // No waiting time, so the start gives up at once instead of holding up the test.
    m_app.SetHandOffWait(0);
    EXPECT_EQ(Run({QStringLiteral("Vorlan"), QStringLiteral("or:cmd=msg?uid=12345")}), 1);
    EXPECT_EQ(steps.back(), "FreeUpdater");
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "StartLocalStore"), steps.end());
    // The command is dropped with the failed start and does not stay in the global queue.
    EXPECT_TRUE(g_PendingCommands.empty());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(prompter.Questions()[0].text.contains(home.path())) << prompter.Questions()[0].text.toStdString();
    EXPECT_TRUE(prompter.Questions()[0].text.contains(QStringLiteral("没有应答")));
    EXPECT_FALSE(QFileInfo::exists(home.file("Users")));
}

TEST_F(StartupTest, WithoutARunningCopyTheCommandWaitsForTheLoginAndGoesAtShutdown)
{
    std::string waiting;
    onMainWindow = [&](CMainDlg&) {
        // The size is checked first because front() on an empty queue is undefined; with any other
        // count waiting stays empty and the comparison below fails.
        if (g_PendingCommands.size() == 1)
            waiting = g_PendingCommands.front()->cmd;
    };
    EXPECT_EQ(Run({QStringLiteral("Vorlan"), QStringLiteral("or:cmd=add?uid=12345")}), 0);
    EXPECT_EQ(waiting, "add");
    // Nobody signs in during this run, so the command is still waiting at the shutdown, where
    // "FreePendingCommands" clears it.
    EXPECT_TRUE(g_PendingCommands.empty());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "CheckRunningInstance"), steps.end());
}

// The program and the libraries beside it find the libraries they link in their own folder, wherever the
// folder is moved: no binary names the folder it was built in.
TEST(ProgramFolderTest, NoBinarySearchesTheFolderItWasBuiltIn)
{
    const QDir bin(QStringLiteral(VOR_BIN_DIR));
    QStringList binaries = bin.entryList({QStringLiteral("*.so")}, QDir::Files);
    // The program has no suffix, so the pattern for libraries does not find it.
    binaries << QStringLiteral("Vorlan");
    for (const QString& name : binaries) {
        SCOPED_TRACE(name.toStdString());
        QProcess readelf;
        // Prints the dynamic section, where a search path appears as RUNPATH or as the older
        // RPATH. A binary with neither entry passes.
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), bin.filePath(name)});
        ASSERT_TRUE(readelf.waitForFinished(30000));
        for (const QByteArray& line : readelf.readAllStandardOutput().split('\n')) {
            if (!line.contains("(RUNPATH)") && !line.contains("(RPATH)"))
                continue;
            // Takes the text between the brackets: from "[$ORIGIN:$ORIGIN/lib]" it keeps
            // "$ORIGIN:$ORIGIN/lib", which the loop splits into two paths. The dynamic loader
            // replaces $ORIGIN with the folder of the binary itself.
            const QByteArray paths = line.mid(line.indexOf('[') + 1).chopped(1);
            for (const QByteArray& path : paths.split(':'))
                EXPECT_TRUE(path == "$ORIGIN" || path.startsWith("$ORIGIN/")) << path.constData();
        }
    }
}

// Walks the limits of the parser from both sides: a command of 20 characters fits and one of 21
// does not, and a whole text must have from 6 to 255 characters.
TEST(CommandLineTest, RecordsFromCommandTexts)
{
    CommandLineRecord record;
    ASSERT_TRUE(CmdLinkParse("or:cmd=msg?uid=12345", &record));
    EXPECT_STREQ(record.cmd, "msg");
    // The text keeps everything after the colon, while cmd holds just the value between "cmd=" and
    // the question mark.
    EXPECT_STREQ(record.text, "cmd=msg?uid=12345");
    UidLinkRecord uid;
    EXPECT_TRUE(CmdLinkGetUid(record.text, &uid));
    EXPECT_EQ(uid.uid, 12345u);
    EXPECT_FALSE(CmdLinkGetLogin(record.cmd, record.text));

    ASSERT_TRUE(CmdLinkParse(("xx:uid=1?cmd=" + std::string(20, 'c')).c_str(), &record)) << "prefix not compared";
    EXPECT_EQ(std::string(record.cmd), std::string(20, 'c'));
    EXPECT_FALSE(CmdLinkParse(("xx:uid=1?cmd=" + std::string(21, 'c')).c_str(), &record)) << "command too long";

    EXPECT_FALSE(CmdLinkParse("or:cm", &record)) << "shorter than 6";
    // The part before the filling has 13 characters, so with 243 more the text is 256 long, one
    // over the limit.
    EXPECT_FALSE(CmdLinkParse(("or:cmd=msg?x=" + std::string(243, 'x')).c_str(), &record)) << "longer than 255";
    EXPECT_FALSE(CmdLinkParse("or:uid=12345", &record)) << "no command";
    // Six characters pass the length check, so this text is refused for having no command.
    EXPECT_FALSE(CmdLinkParse("Update", &record)) << "the parameter after an update swap";

    // The program's name is left out and the other arguments are joined with single spaces. The
    // automation switch is recognised with a slash and in last place, as "-Embedding" is with a
    // dash.
    const AppCommandLine line = ParseAppCommandLine({"Vorlan", "-uid", "1000", "-pwd", "x", "/Automation"});
    EXPECT_TRUE(line.embedding);
    EXPECT_EQ(line.commandText, "-uid 1000 -pwd x /Automation");
    EXPECT_FALSE(ParseAppCommandLine({"Vorlan", "Update"}).embedding);
}

TEST(CommandLineTest, ALoginCarryingMessageCommandIsNeverQueued)
{
    vortest::TempHome home;
    // The queue is global, so it is emptied first; the count of 2 below then belongs to this test
    // alone.
    FreePendingCommands();
    // The result is 1 in all four calls, whether or not the text is queued, so the queue has to be
    // looked at as well. A message command with a password is dropped whole, and a text that is no
    // command adds nothing.
    EXPECT_EQ(CheckRunningInstance("or:cmd=msg?uid=12345?passwd=secret"), 1);
    EXPECT_TRUE(g_PendingCommands.empty());
    EXPECT_EQ(CheckRunningInstance("or:cmd=msg?uid=12345"), 1);
    EXPECT_EQ(CheckRunningInstance("not a command"), 1);
    EXPECT_EQ(CheckRunningInstance("or:cmd=add?passwd=secret?uid=12345"), 1);
    ASSERT_EQ(g_PendingCommands.size(), 2u);
    EXPECT_STREQ(g_PendingCommands.front()->text, "cmd=msg?uid=12345");
    // An add command is kept, but its "passwd=secret" part is cut out:
    // "cmd=add?passwd=secret?uid=12345" becomes "cmd=add?uid=12345".
    EXPECT_STREQ(g_PendingCommands.back()->text, "cmd=add?uid=12345") << "the password is never queued";
    FreePendingCommands();
}

// Without a group library of the test's own the program loads libVorgrp.so by name and binds every
// export in ordinal order before its main window runs; a missing library leaves it without groups.
class GroupLibraryStartupTest : public StartupTest {
protected:
    // Runs the program with the given library path and returns the steps from "RunMainWindow" up
    // to, but not including, "MainWindowShown". The services are set anew without groups, which
    // makes the program load the library itself.
    std::vector<std::string> RunWithGroupLibraryAt(const std::string& path)
    {
        MainDlgServices services;
        services.tray = &tray;
        services.popup = &popup;
        services.peers = &peers;
        m_app.SetMainWindowServices(services);
        m_app.SetGroupLibraryPaths({path});
        onMainWindow = [this](CMainDlg& main) { objectBeforeLogin = main.Groups().Exists(); };
        EXPECT_EQ(Run(), 0);
        const auto from = std::find(steps.begin(), steps.end(), "RunMainWindow");
        const auto to = std::find(steps.begin(), steps.end(), "MainWindowShown");
        // Guards the range: if the window were reported before "RunMainWindow", building the list
        // from the two positions would be undefined.
        return to < from ? std::vector<std::string>{} : std::vector<std::string>(from, to);
    }

    // Starts as true, so a check for false passes only if the callback ran and found no object.
    bool objectBeforeLogin = true;
};

TEST_F(GroupLibraryStartupTest, TheProgramLoadsTheGroupLibraryByNameAndBindsItsExportsInOrdinalOrder)
{
    std::vector<std::string> expected = {"RunMainWindow", "LoadGroupLibrary"};
    // The expected order is that of the export table, so a new entry there extends this test by
    // itself.
    for (const VorgrpExport& entry : kVorgrpExports)
        expected.push_back(std::string("Resolve ") + entry.name);
    EXPECT_EQ(RunWithGroupLibraryAt(BinFile("libVorgrp.so")), expected);
    EXPECT_FALSE(objectBeforeLogin) << "the library object is made only at the login";
    EXPECT_TRUE(prompter.Questions().empty());
}

// Loading is tried once and no lookup follows. The helper has already checked that Run returned 0,
// so a missing group library, unlike a missing updater, neither ends the program nor shows a
// message.
TEST_F(GroupLibraryStartupTest, AMissingGroupLibraryLeavesTheProgramRunningWithoutGroups)
{
    EXPECT_EQ(RunWithGroupLibraryAt(home.file("libVorgrp.so").toStdString()),
              (std::vector<std::string>{"RunMainWindow", "LoadGroupLibrary"}));
    EXPECT_FALSE(objectBeforeLogin);
    EXPECT_TRUE(prompter.Questions().empty());
}

} // namespace
