/*
 * Tests how the user's own status changes: by idle time, by status commands and by the server's
 * acknowledgement. MainDlgPresenceTest puts a recorder in place of the real sender, so its tests
 * can compare the exact list of keywords sent; the closing test signs in to a scripted server and
 * reads its log instead. Idle minutes pass by advancing recorded timers, not by waiting. Options
 * are written after the window is made, since making it reads them.
 */
#include "ConnectionKeeper.h"
#include "ContactsArea.h"
#include "DiscussController.h"
#include "DiscussMessages.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MainHeadPanel.h"
#include "PresenceController.h"
#include "SessionBus.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace shelltest;

namespace {

// The status changes the main window sends, written down.
class RecordedStatus : public shelltest::InstalledRequests {
public:
    int SendStatusChange(const char* status) override
    {
        // Building a std::string copies the keyword, so the record stays right when the caller's
        // status buffer is overwritten by a later change.
        sent.emplace_back(status);
        return 1;
    }
    std::vector<std::string> sent;
};

using Sent = std::vector<std::string>;

// The idle monitor library's shared block gets a name of this process's own before any test loads the
// library, and goes at the end: other programs of the same user, tests among them, never write its
// last-input tick.
class OwnIdleBlock : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The process id keeps two test programs running at once from sharing a block, and the 1
        // passed to setenv replaces a name inherited from the environment.
        name = "/Vorstam.shelltest." + std::to_string(getpid());
        setenv("VORSTAMON_SHM", name.c_str(), 1);
    }
    void TearDown() override { shm_unlink(name.c_str()); }
    std::string name;
};

// GoogleTest owns the registered object and deletes it, so nothing here may. The pointer exists to
// give the registration an initializer that runs at program start, before the tests.
const auto* const g_ownIdleBlock = ::testing::AddGlobalTestEnvironment(new OwnIdleBlock);

class MainDlgPresenceTest : public MainWindowTest {
protected:
    RecordedStatus requests;
};

} // namespace

TEST_F(MainDlgPresenceTest, AwayAfterTheIdleMinutesAndBackOnInputAcrossTheTickWrap)
{
    struct Case {
        const char* name;
        DWORD start;
        const char* status;
        bool switches;
    };
    // The tick is a 32-bit millisecond count. The second start is 300000 below the maximum, so it
    // wraps halfway through the ten minutes. The third is 599500 below it: not yet wrapped after
    // 599000 ms, wrapped at 600000, so the wrap falls between the two checks. Comparing absolute
    // ticks would fail here; an unsigned difference stays right.
    const Case cases[] = {
        {"ordinary ticks", 100000, "online", true},
        {"wrap during the idle time", 0xFFFFFFFFu - 5 * 60000, "online", true},
        {"wrap right before the switch", 0xFFFFFFFFu - 10 * 60000 + 500, "online", true},
        {"busy is never switched", 100000, "busy", false},
    };
    for (const Case& c : cases) {
        RecordingTimers clock(c.start);
        SetRecordText(g_szLoginStatus, c.status);
        requests.sent.clear();
        idle.installs = idle.removals = 0;
        CMainDlg& main = MakeWindow();
        g_Settings.bLeaveIdle = 1;
        g_Settings.nIdleMinutes = 10;
        EXPECT_EQ(idle.installs, 1) << c.name;
        ASSERT_EQ(main.m_bOnline, 1);

        clock.Advance(10 * 60000 - 1000);
        EXPECT_TRUE(requests.sent.empty()) << c.name;
        clock.Advance(1000);
        if (!c.switches) {
            EXPECT_TRUE(requests.sent.empty()) << c.name;
            EXPECT_STREQ(g_szLoginStatus, c.status) << c.name;
        } else {
            EXPECT_EQ(requests.sent, Sent{"away"}) << c.name;
            EXPECT_STREQ(g_szLoginStatus, "away") << c.name;
            EXPECT_EQ(main.Presence().IdleState().bAutoAway, 1) << c.name;

            clock.Advance(5 * 60000);
            EXPECT_EQ(requests.sent.size(), 1u) << c.name;
            idle.Input();
            clock.Advance(1000);
            EXPECT_EQ(requests.sent, (Sent{"away", "online"})) << c.name;
            EXPECT_STREQ(g_szLoginStatus, "online") << c.name;
        }
        // The window is destroyed inside the round, while the clock it runs on still exists; the
        // monitor's removal can be counted only after that.
        m_dlg.reset();
        EXPECT_EQ(idle.removals, 1) << c.name;
    }
}

// A session without X11 (Wayland): the idle monitor library asks the desktop's idle monitor on the
// session bus, and the main window goes away after the set minutes and back on input on the desktop.
TEST_F(MainDlgPresenceTest, AwayWithoutX11FromTheDesktopIdleMonitorOnTheSessionBus)
{
    vortest::SessionBus bus;
    ASSERT_TRUE(bus.started());
    vortest::IdleMonitorStandIn desktop;
    ASSERT_TRUE(desktop.started());
    ASSERT_TRUE(desktop.SetIdleMs(60 * 60000)) << "nobody at the desktop for an hour";
    RecordingTimers clock(100000);
    idleMonitor = &LibraryIdleMonitor();
    CMainDlg& main = MakeWindow();
    g_Settings.bLeaveIdle = 1;
    g_Settings.nIdleMinutes = 10;

    // The desktop already reports 3600000 ms without input, six times the limit. If that figure
    // alone decided, the request would go out before the full ten minutes.
    clock.Advance(10 * 60000 - 1000);
    EXPECT_TRUE(requests.sent.empty()) << "the minutes count from the sign-in";
    clock.Advance(1000);
    EXPECT_EQ(requests.sent, Sent{"away"});
    EXPECT_EQ(main.Presence().IdleState().bAutoAway, 1);

    ASSERT_TRUE(desktop.SetIdleMs(300));
    clock.Advance(1000);
    EXPECT_EQ(requests.sent, (Sent{"away", "online"}));
    m_dlg.reset();
}

TEST_F(MainDlgPresenceTest, WithoutHooksOrWithTheOptionOffNothingSwitches)
{
    for (const bool hooks : {false, true}) {
        idle.hooks = hooks ? 1 : 0;
        requests.sent.clear();
        MakeWindow();
        // The login panel has read the options; the test's come after.
        g_Settings.nIdleMinutes = 1;
        // Each round leaves one reason not to switch: without hooks the option is on, with hooks
        // it is off. Five minutes pass against a limit of one, so a wrong switch would show.
        g_Settings.bLeaveIdle = hooks ? 0 : 1;
        timers.Advance(5 * 60000);
        EXPECT_TRUE(requests.sent.empty()) << (hooks ? "option off" : "no hooks");
        m_dlg.reset();
    }
}

TEST_F(MainDlgPresenceTest, StatusCommandsSendOnlyAChange)
{
    CMainDlg& main = MakeWindow();
    main.Presence().OnStatusCommand("online");
    EXPECT_TRUE(requests.sent.empty());
    // The commands pair in order with the keywords expected below, 32817 with busy through 32774
    // with online. Each asks for a status other than the current one, so seven commands give seven
    // requests; a repeat would send nothing, as online did above.
    for (unsigned command : {32817u, 32821u, 32822u, 32820u, 32819u, 32818u, 32774u})
        EXPECT_TRUE(main.Presence().OnStatusMenuCommand(command));
    EXPECT_EQ(requests.sent, (Sent{"busy", "away", "idle", "phone", "sleep", "rest", "online"}));
    // The own card, details and picture belong to other windows.
    EXPECT_FALSE(main.Presence().OnStatusMenuCommand(40002));
    EXPECT_EQ(requests.sent.size(), 7u);
}

TEST_F(MainDlgPresenceTest, HidingWithAnOpenDiscussionAsksFirst)
{
    CMainDlg& main = MakeWindow();
    ASSERT_NE(main.Discussions().OpenWindow(2001, true, {10001, 0, "me"}, "talk"), nullptr);
    ASSERT_TRUE(main.Presence().HasOpenDiscussion());

    // The answer is laid down before the command, since the question is asked and answered while
    // OnStatusCommand runs. Cancel leaves both the request list and the status as they were.
    prompter.AnswerMessageBox(IDCANCEL);
    main.Presence().OnStatusCommand("hide");
    EXPECT_TRUE(requests.sent.empty());
    EXPECT_STREQ(g_szLoginStatus, "online");
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("    您还在会议室或者讨论组中，确实要退出吗？   "));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("警告"));

    prompter.AnswerMessageBox(IDOK);
    main.Presence().OnStatusCommand("hide");
    EXPECT_EQ(requests.sent, Sent{"hide"});
    // Other keywords never ask.
    main.Presence().OnStatusCommand("busy");
    EXPECT_EQ(prompter.Questions().size(), 2u);
    KeyedListRemove(&main.m_msgWindows, 2001u);
}

TEST_F(MainDlgPresenceTest, TheTrayAndHeaderFollowTheAcceptedChange)
{
    struct Case {
        const char* keyword;
        TrayIconKind icon;
        const char* header;
    };
    const Case cases[] = {
        {"online", TrayIconKind::Online, "在线"},  {"busy", TrayIconKind::Present, "忙碌"},
        {"phone", TrayIconKind::Present, "电话中"}, {"hide", TrayIconKind::Hidden, "隐身"},
        {"logout", TrayIconKind::Offline, "离线"},
        // A keyword this version does not know.
        {"dancing", TrayIconKind::Offline, nullptr},
    };
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = 10001;
    main.OnLoginSuccess();
    SetRecordText(main.m_ownUser.nick, "Me");
    SetRecordText(g_Settings.szSignName, "");
    SetRecordText(g_Settings.szSignText, "hello");
    for (const Case& c : cases) {
        SetRecordText(g_szLoginStatus, c.keyword);
        // Only the tid is filled in, so the new status has to come from g_szLoginStatus, set just
        // before. The record dies with this round, so the handler must be done with its address
        // when it returns.
        LoginAckRecord ack;
        SetRecordText(ack.tid, "chg_0231");
        main.OnServerMessage(SRVMSG_LOGIN_ACK, reinterpret_cast<LPARAM>(&ack));
        EXPECT_EQ(tray.icons.back(), c.icon) << c.keyword;
        EXPECT_STREQ(main.m_ownUser.status, c.keyword);
        if (c.header)
            EXPECT_EQ(main.ContactsArea().HeadPanel()->StateText(), QString::fromUtf8(c.header)) << c.keyword;
    }
    EXPECT_EQ(main.ContactsArea().HeadPanel()->NameText(), QStringLiteral("Me"));
    EXPECT_EQ(main.ContactsArea().HeadPanel()->SignText(), QStringLiteral("hello"));
}

// Has no recorder, so status requests go out to the scripted server.
class PresenceServerTest : public MainWindowTest {};

TEST_F(PresenceServerTest, AfterLogoutTheProgramStaysOfflineUntilAnotherStatusIsChosen)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_TRUE(server.started());
    CMainDlg& main = MakeWindow();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }));
    timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);

    main.Presence().OnStatusCommand("logout");
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"CHG -tid 'chg_0231' -status 'logout'").isEmpty());
    ASSERT_FALSE(serverLog.WaitLine("CLOSED 1").isEmpty());
    EXPECT_EQ(main.m_bOnline, 0);
    EXPECT_TRUE(main.Connection().ManualOffline());
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Offline);
    EXPECT_EQ(main.ContactsArea().HeadPanel()->StateText(), QStringLiteral("离线"));
    timers.Advance(RECONNECT_PERIOD * 2);
    EXPECT_EQ(GetMainServerSocket(), nullptr) << "no reconnection by itself";

    // Another status signs in again, with that status.
    main.Presence().OnStatusCommand("busy");
    ASSERT_TRUE(WaitFor([&] { return main.m_bOnline == 1; }));
    EXPECT_FALSE(main.Connection().ManualOffline());
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Present);
    EXPECT_EQ(main.ContactsArea().HeadPanel()->StateText(), QStringLiteral("忙碌"));
    std::vector<std::string> logins;
    for (const std::string& message : serverLog.Received()) {
        // With position 0, rfind can match only at the start, so this picks messages that begin
        // with LOG and skips those that hold it further in.
        if (message.rfind("LOG ", 0) == 0)
            logins.push_back(message);
    }
    // One login from the first sign-in and one caused by choosing busy. The assertion ends the
    // test before logins[1] is read when there are fewer.
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_NE(logins[1].find("-status 'busy'"), std::string::npos) << logins[1];
}
