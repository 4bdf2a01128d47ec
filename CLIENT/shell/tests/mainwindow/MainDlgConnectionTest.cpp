/*
 * Drives the main window through losing and regaining its server, and through the notices a server
 * can send. One set of tests signs in to a scripted server, then steps a test clock over
 * keep-alive and reconnect deadlines and compares flags, tray icons, popups and dialogs with the
 * requests the server logged. The other set skips the login panel and hands records straight to
 * the window as messages. Advancing the clock fires timers while waiting lets socket traffic in,
 * so a test's result depends on doing the two in the right order.
 */
#include "ConnectionKeeper.h"
#include "ContactListController.h"
#include "LoginDlg.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "ServerConfigController.h"
#include "ServerOwner.h"
#include "ServerSocket.h"
#include "StoredRecords.h"
#include "ViewBeforePage.h"
#include "WaitingQueue.h"

using namespace shelltest;

namespace {

// Counts by prefix, so "LST -tid 'tid_black'" picks out one kind of list request while "LST" would
// take them all. A message shorter than the prefix simply does not match.
std::size_t Count(const std::vector<std::string>& messages, const std::string& start)
{
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.compare(0, start.size(), start) == 0;
    }));
}

// The requests of the main window, written down instead of sent.
class RecordedRequests : public CMainRequests {
public:
    // Returns 1 as the result of a request that went out, so the caller carries on as if it had
    // been sent.
    int SendQuerySta(std::uint32_t uid) override
    {
        staQueries.push_back(uid);
        return 1;
    }
    std::vector<std::uint32_t> staQueries;
};

// Signed in through the login panel against the scripted server, with the contact list built (the
// held messages released and the login time stored, as the list handling does).
class SignedInTest : public MainWindowTest {
protected:
    // Returns nothing so that ASSERT can be used; a failed ASSERT leaves this method but not the
    // test that called it.
    void SignIn(vortest::Fixture& server)
    {
        MakeWindow();
        LoginThroughPanel(dlg(), server.port());
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1; }));
        // The timer is set and run out by hand to release the held messages. That moves the clock
        // by 1011 ms, which is taken off again below so that m_loginTick is the moment the login
        // finished, the point from which the keep-alives are reckoned.
        dlg().SetTimer(TIMER_RELEASE_HELD, 1011);
        timers.Advance(1011);
        m_loginTick = GetTickCount() - 1011;
    }

    // Moves time on to the next keep-alive and lets the answer, if any, come in.
    void NextKeepAlive(ServerLog& serverLog, bool answered)
    {
        // The due time is reckoned from the login and not from the last call, so the 1011 ms
        // already spent are made up for: the first call advances one period less 1011 ms, the next
        // a full period.
        const DWORD due = m_loginTick + TIMER_KEEPALIVE_PERIOD * ++m_keepAlives;
        timers.Advance(due - GetTickCount());
        // The clock stands still while the test waits, so an answer is stamped with exactly the
        // due tick. Without an answer, the request in the server's log is the sign that the
        // keep-alive went out.
        if (answered)
            ASSERT_TRUE(WaitFor([&] { return dlg().Connection().LastServerReply() == due; }));
        else
            ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"EHO").isEmpty());
    }

    // A control line of the scripted server, carried out before this returns.
    static void Control(ServerLog& serverLog, const QByteArray& verb, const QByteArray& arguments = {})
    {
        // Waiting for the DONE line keeps the order: a drop or clock step that follows cannot
        // overtake the change in the server's behaviour.
        serverLog.Control(arguments.isEmpty() ? verb : verb + ' ' + arguments);
        ASSERT_FALSE(serverLog.WaitLine("DONE " + verb).isEmpty());
    }

    // The server drops the link; the main window has gone offline when this returns.
    void LoseConnection(ServerLog& serverLog)
    {
        Control(serverLog, "DROP");
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bOnline == 0; }));
    }

    // Tick at which the login finished; set by SignIn, so NextKeepAlive must not be called before
    // it.
    DWORD m_loginTick = 0;
    // Number of keep-alive periods gone through since the login; raised before use, so the first
    // one falls a full period after m_loginTick.
    int m_keepAlives = 0;
};

} // namespace

TEST_F(SignedInTest, KeepAliveGoesOutEveryPeriodWhileTheServerAnswers)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    for (int i = 0; i < 7; ++i)
        NextKeepAlive(serverLog, true);
    EXPECT_EQ(dlg().m_bOnline, 1);
    EXPECT_EQ(Count(serverLog.Received(), "EHO"), 7u);
    char stored[32] = {};
    // The sign-in also leaves the server's time in the user's settings. The local check after a
    // lost connection depends on that value, as the test with another copy on this machine shows.
    ASSERT_TRUE(GetTextParam(10001, "login_time", stored, sizeof stored));
    EXPECT_STREQ(stored, g_szServerTime);
}

TEST_F(SignedInTest, SilentServerGoesOfflineAndTheLoginComesBackOnTheReconnectTimer)
{
    vortest::Fixture server("main_server.py", {"--ignore", "EHO"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    // Five unanswered keep-alives are still tolerated. The sixth tick drops the connection instead
    // of sending, which is why the server's count stays at five.
    for (int i = 0; i < 5; ++i)
        NextKeepAlive(serverLog, false);
    EXPECT_EQ(dlg().m_bOnline, 1);
    // Sixty seconds without a sign of life: the connection is dropped at this tick.
    timers.Advance(TIMER_KEEPALIVE_PERIOD);
    EXPECT_EQ(dlg().m_bOnline, 0);
    EXPECT_STREQ(dlg().m_ownUser.status, "logout");
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Offline);
    EXPECT_EQ(GetMainServerSocket(), nullptr);
    EXPECT_EQ(Count(serverLog.Received(), "EHO"), 5u);

    // The wait has two stages: the local check comes first and opens no socket, and the reconnect
    // timer makes its first attempt one period later.
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY);
    EXPECT_EQ(GetMainServerSocket(), nullptr);
    timers.Advance(RECONNECT_PERIOD);
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bOnline == 1; }));
    EXPECT_EQ(dlg().Connection().ReconnectAttempts(), 0);
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Online);
    // The 2 is the server's number for the connection, so this line belongs to the relogin.
    // Waiting for it makes sure that the log is complete enough for the counts below.
    ASSERT_FALSE(serverLog.WaitLine("RECV 2 enciphered \"SCF").isEmpty());
    const std::vector<std::string> received = serverLog.Received();
    EXPECT_EQ(Count(received, "LOG"), 2u);
    EXPECT_EQ(Count(received, "SCF -tid 'UFC_10001'"), 1u);
    // The relogin went without a dialog, and the reconnect timer stopped.
    EXPECT_TRUE(prompter.Questions().empty());
    // One more period would bring a third connection, and with it a third PRO, if the timer were
    // still running.
    timers.Advance(RECONNECT_PERIOD);
    EXPECT_NE(GetMainServerSocket(), nullptr);
    EXPECT_EQ(Count(serverLog.Received(), "PRO"), 2u);
}

TEST_F(SignedInTest, LoginElsewhereInTheMeantimeEndsAndRestartsTheProgram)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    // Has to be in place before the drop so that the relogin meets it. The time lies far ahead of
    // any login made by this test, so the server appears to have seen a later one.
    Control(serverLog, "LASTLOGIN", "10001 20991231235959");
    LoseConnection(serverLog);
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY + RECONNECT_PERIOD);
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("为获取最新的用户信息，请重新登录沃澜!"));
    EXPECT_EQ(g_bRestartAfterExit, 1);
    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_EQ(dlg().m_bOnline, 0);
    EXPECT_TRUE(dlg().IsDestroyed());
}

// The loss itself is told at once; then every fifth failed reconnect tells it again.
TEST_F(SignedInTest, ALostConnectionAndEveryFifthFailedReconnectShowTheNetworkPopup)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    // The server stops listening before it drops the link; the other way round, a reconnect could
    // still get through.
    Control(serverLog, "STOPLISTEN");
    LoseConnection(serverLog);
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].kind, POPUP_KIND_NETWORK);
    EXPECT_EQ(popup.shown[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(popup.shown[0].text, QStringLiteral("\n网络故障, 稍后将重新连接。\n"));
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY);
    std::vector<std::size_t> popups;
    for (int failure = 1; failure <= 10; ++failure) {
        timers.Advance(RECONNECT_PERIOD);
        // A socket right after the tick proves that an attempt was started. Only then does its
        // disappearance mean a failure; without this check the wait below could succeed on a tick
        // that did nothing.
        ASSERT_NE(GetMainServerSocket(), nullptr);
        ASSERT_TRUE(WaitFor([] { return GetMainServerSocket() == nullptr; })) << failure;
        popups.push_back(popup.shown.size());
    }
    // One entry for each failure, counting the popup of the loss itself: failures 1 to 4 leave it
    // at 1, the fifth makes it 2, and the tenth makes it 3.
    EXPECT_EQ(popups, (std::vector<std::size_t>{1, 1, 1, 1, 2, 2, 2, 2, 2, 3}));
    EXPECT_EQ(popup.shown[1].text, popup.shown[0].text);

    Control(serverLog, "LISTEN");
    // The failures have not ended the retries, so a single period is enough once the server
    // listens again.
    timers.Advance(RECONNECT_PERIOD);
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bOnline == 1; }));
}

// The link drops before the lists are whole: the relogin asks for them again, and the tree fills.
TEST_F(SignedInTest, ListsCutOffByADropAreAskedForAgainAfterTheRelogin)
{
    vortest::Fixture server("main_server.py", {"--ignore", "LST"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    MakeWindow();
    LoginThroughPanel(dlg(), server.port());
    // The first request must have reached the server while it still ignores LST. If answering were
    // switched on earlier, the lists might arrive before the drop and nothing would be cut off.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"LST").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1; }));
    Control(serverLog, "ANSWER", "LST");
    LoseConnection(serverLog);
    EXPECT_FALSE(dlg().ContactLists().ListsApplied());
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY + RECONNECT_PERIOD);
    ASSERT_TRUE(WaitFor([&] { return dlg().m_bOnline == 1; }));
    ASSERT_TRUE(WaitFor([&] { return dlg().ContactLists().ListsApplied(); }));
    const std::vector<std::string> received = serverLog.Received();
    // Two of each: one on the connection that was lost and one after the relogin.
    EXPECT_EQ(Count(received, "LST -tid 'tid_contact'"), 2u);
    EXPECT_EQ(Count(received, "LST -tid 'tid_black'"), 2u);
    EXPECT_EQ(Count(received, "GRP"), 2u);
    ASSERT_NE(dlg().WaitingPage(), nullptr);
    EXPECT_TRUE(dlg().WaitingPage()->isHidden()) << "no more \"正在从服务器上获得信息\"";
}

TEST_F(SignedInTest, AUserWhoChoseToLogOutIsNotReconnected)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    // Set before the drop, because the handling of the loss already looks at it: neither the popup
    // nor the reconnect may follow.
    dlg().Connection().SetManualOffline(true);
    LoseConnection(serverLog);
    EXPECT_TRUE(popup.shown.empty()) << "leaving was the user's own choice";
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY + RECONNECT_PERIOD * 3);
    // Only the closed connection is left: no new one was started.
    ASSERT_NE(GetMainServerSocket(), nullptr);
    EXPECT_TRUE(GetMainServerSocket()->Closed());
    EXPECT_EQ(g_bQuitting, 0);
}

TEST_F(SignedInTest, AnotherCopyHereThatSignedInEndsTheProgram)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    // Here the later login is written to this machine's own settings and not to the server. It is
    // therefore noticed at the local check, before a reconnect is tried, and the program ends
    // without asking the server.
    ASSERT_TRUE(SetTextParam(10001, "login_time", "20991231235959"));
    LoseConnection(serverLog);
    EXPECT_EQ(g_bQuitting, 0);
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY);
    EXPECT_EQ(g_bQuitting, 1);
    // The quit flag is up as soon as the timer has fired; the box and the end of the window are
    // looked at after the queued calls have run.
    RunQueued();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("该用户在本机已经登录。"));
    EXPECT_TRUE(dlg().IsDestroyed());
}

TEST_F(SignedInTest, ServerNoticesThatEndTheSession)
{
    struct Case {
        const char* line;
        const char* text;
    };
    // Each notice ends the program, so each round needs a server and a main window of its own.
    for (const Case& c :
         {Case{"NAK -tid 'msg_00020001_00001' -e '22'", "该用户已经在其他地方登录，网络被断开。\r\n\r\n稍后请重新登陆服务器。"},
          Case{"NTE -cmd 'relogerr'", "服务器通知, 帐户信息已被系统管理员更新或相同的帐户在其它地方登录,\r\n"
                                      "需要退出目前登录以便获得最新帐户信息!"}}) {
        vortest::Fixture server("main_server.py");
        ASSERT_TRUE(server.started());
        ServerLog serverLog(server);
        // The round before left this flag at 1; without the reset, the check further down would
        // pass without the notice having done anything.
        g_bQuitting = 0;
        SignIn(server);
        // The prompter keeps its questions across the rounds, so the wait is for one more than
        // before and not for a first one.
        const std::size_t asked = prompter.Questions().size();
        serverLog.Control(QByteArray("SEND ") + c.line);
        ASSERT_TRUE(WaitFor([&] { return prompter.Questions().size() > asked; })) << c.line;
        EXPECT_EQ(prompter.Questions().back().text, QString::fromUtf8(c.text));
        EXPECT_TRUE(dlg().Connection().ManualOffline());
        EXPECT_EQ(g_bQuitting, 1);
        EXPECT_TRUE(dlg().IsDestroyed());
        // The destroyed window is let go while this round's server still exists, and the next
        // SignIn makes a new one.
        m_dlg.reset();
    }
}

class MainDlgNoticeTest : public MainWindowTest {};

TEST_F(MainDlgNoticeTest, ServerConfigurationReplacesLoopbackAddressesByTheServerLoggedInTo)
{
    CMainDlg& main = MakeWindow();
    // The address the client logged in to, which takes the place of a loopback address in the
    // records below.
    SetServerIpText("10.0.0.5");
    ServerConfigRecord record;
    SetRecordText(record.svrver, "2.1");
    record.p2pPort = 9000;
    SetRecordText(record.tranIp, "localhost");
    record.tranPort = 7000;
    SetRecordText(record.gimgIp, "LOCALHOST");
    record.gimgPort = 7100;
    // The record lives on the stack and is passed by address. That works because SendMessage
    // returns only after the window has handled it; PostMessage would leave the window with a
    // dangling pointer.
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_SERVER_CONFIG, reinterpret_cast<LPARAM>(&record));
    EXPECT_STREQ(g_ClientSettings.szEndpointAHost, "10.0.0.5");
    EXPECT_EQ(g_ClientSettings.nEndpointAPort, 7000);
    // The comparison minds case: "localhost" was replaced above, while "LOCALHOST" stays as it
    // came.
    EXPECT_STREQ(g_ClientSettings.szEndpointBHost, "LOCALHOST");
    EXPECT_EQ(main.ServerConfig().Values().wP2pPort, 9000);
    EXPECT_STREQ(main.ServerConfig().Values().szServerVersion, "2.1");
    EXPECT_TRUE(Contains(log, "peers udp server 10.0.0.5:9000"));
    EXPECT_TRUE(Contains(log, "peers relay 10.0.0.5:7000"));
    // Without the group library nobody is told of the picture server.
    EXPECT_FALSE(Contains(log, "groups picture server LOCALHOST:7100"));

    groups.started = true;
    SetRecordText(record.gimgIp, "127.0.0.1");
    SetRecordText(record.tranIp, "127.0.0.0");
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_SERVER_CONFIG, reinterpret_cast<LPARAM>(&record));
    EXPECT_TRUE(Contains(log, "groups picture server 10.0.0.5:7100"));
    EXPECT_STREQ(g_ClientSettings.szEndpointAHost, "10.0.0.5");
}

TEST_F(MainDlgNoticeTest, SystemMessagePopsUpShortenedQueuesAndIsStored)
{
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = 10001;
    ASSERT_TRUE(InitUserStore(10001));
    struct Case {
        std::string content;
        QString shown;
    };
    const std::string twenty(20, 'a');
    // The bytes D6 D0 are one double-byte character. The "c" is a literal of its own because a hex
    // escape takes in all hex digits that follow, and "\xD0c" would be read as a single, too large
    // value.
    const std::string wide = std::string(18, 'b') + "\xD6\xD0" + "c";
    // Twenty bytes are shown whole. Of twenty-one, 19 are kept and "..." is added, unless the cut
    // would split a double-byte character: 18 letters and both bytes of 中 make 20, and just the
    // "c" is dropped.
    const Case cases[] = {
        {twenty, QString::fromStdString(twenty)},
        {twenty + "z", QString::fromStdString(std::string(19, 'a')) + QStringLiteral("...")},
        {wide, QString::fromStdString(std::string(18, 'b')) + QStringLiteral("中...")},
    };
    for (const Case& c : cases) {
        ChatMessageRecord record;
        record.src = 10;
        SetRecordText(record.content, c.content);
        SetRecordText(record.message, "MSG -tid 'sys' -src '10'\n");
        SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_TEXT_MESSAGE, reinterpret_cast<LPARAM>(&record));
        ASSERT_FALSE(popup.shown.empty());
        EXPECT_EQ(popup.shown.back().text, c.shown);
        EXPECT_EQ(popup.shown.back().title, QStringLiteral("系统通知"));
        EXPECT_EQ(popup.shown.back().kind, POPUP_KIND_SYSTEM_NOTICE);
        EXPECT_FALSE(popup.activated.back());
    }
    ASSERT_EQ(main.Waiting().Items().size(), 3u);
    const WaitingItem& first = *main.Waiting().Items().front();
    EXPECT_EQ(first.kind, WAITING_KIND_BROADCAST);
    // The queued items are numbered in a row, so the third lies two above the first.
    EXPECT_EQ(main.Waiting().Items().back()->uid, first.uid + 2);
    // The message handed in had no time field; it is added before the text is queued, and the
    // stored notice read below is the same text.
    EXPECT_NE(std::string(first.text).find("-timenow '"), std::string::npos);
    char notice[512] = {};
    std::uint32_t number = 0;
    ASSERT_TRUE(OpenMessageStore(10001));
    ASSERT_TRUE(VormmngFirstNotice(10001, notice, sizeof notice, &number));
    ASSERT_TRUE(CloseMessageStore(10001));
    EXPECT_EQ(std::string(notice), std::string(first.text));
    EXPECT_EQ(timers.periods.back(), TIMER_WAITING_BLINK_PERIOD);
}

TEST_F(MainDlgNoticeTest, TrayBlinksForSendersItKnowsAndReturnsToThePresenceWhenNothingWaits)
{
    CMainDlg& main = MakeWindow();
    auto stranger = std::make_unique<UserRecord>();
    stranger->uid = 30003;
    main.m_listStrangers.push_back(std::move(stranger));
    SetRecordText(main.m_ownUser.status, "online");

    auto text = std::make_unique<WaitingItem>();
    // This sender is in none of the lists, so both ticks give a blank icon and nothing seems to
    // blink.
    text->uid = 40004;
    main.Waiting().Queue(std::move(text));
    tray.icons.clear();
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    EXPECT_EQ(tray.icons, (std::vector<TrayIconKind>{TrayIconKind::Blank, TrayIconKind::Blank}));

    // The waiting item is changed in place to a sender in the strangers' list; now the two ticks
    // must give different icons.
    main.Waiting().Items().front()->uid = 30003;
    tray.icons.clear();
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    ASSERT_EQ(tray.icons.size(), 2u);
    EXPECT_NE(tray.icons[0], tray.icons[1]);

    auto group = std::make_unique<WaitingItem>();
    group->uid = 40004;
    group->kind = WAITING_KIND_GROUP_MESSAGE;
    group->groupMajor = 5;
    group->groupMinor = 6;
    // Replaces the item and frees the old one. Its uid is again the unknown 40004, so what makes
    // it known is the pair 5 and 6, which the group library is set to recognise.
    main.Waiting().Items().front() = std::move(group);
    groups.started = true;
    groups.knownMajor = 5;
    groups.knownMinor = 6;
    tray.icons.clear();
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    EXPECT_NE(tray.icons[0], tray.icons[1]);

    main.Waiting().Free();
    tray.icons.clear();
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 3);
    // Three periods but a single icon: the first tick with an empty queue puts the presence back,
    // and the blinking then leaves the tray alone.
    EXPECT_EQ(tray.icons, (std::vector<TrayIconKind>{TrayIconKind::Online}));
}

TEST_F(MainDlgNoticeTest, StrangerStatusIsAskedForOnItsPeriodWhileSignedIn)
{
    RecordedRequests requests;
    // The earlier requests object is kept and put back at the end, because this one is a local and
    // must not stay registered after the test.
    CMainRequests* previous = SetMainRequests(&requests);
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = 10001;
    main.OnLoginSuccess();
    // No server here to keep alive.
    main.KillTimer(TIMER_KEEPALIVE);
    // A period with no strangers passes without a query, yet the timer goes on: the stranger added
    // afterwards is asked for at the next one.
    timers.Advance(TIMER_STRANGER_QUERY_PERIOD);
    EXPECT_TRUE(requests.staQueries.empty());
    auto stranger = std::make_unique<UserRecord>();
    stranger->uid = 30003;
    main.m_listStrangers.push_back(std::move(stranger));
    timers.Advance(TIMER_STRANGER_QUERY_PERIOD);
    EXPECT_EQ(requests.staQueries, (std::vector<std::uint32_t>{30003}));
    SetMainRequests(previous);
}

TEST_F(MainDlgNoticeTest, RedirectChangesOnlyWhereTheNextReconnectGoes)
{
    CMainDlg& main = MakeWindow();
    // Makes the address one that the configuration names. The second address below is not added,
    // and so the redirect to it leaves the server as it was.
    AddKnownServerHost("10.0.0.9");
    ServerRedirectRecord record;
    SetRecordText(record.address, "10.0.0.9");
    record.port = 6300;
    // Cleared so that timers started along with the window do not count; the redirect itself may
    // start this one timer and no reconnect.
    timers.periods.clear();
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_LOGIN_REDIRECT, reinterpret_cast<LPARAM>(&record));
    EXPECT_STREQ(g_strSrvIp, "10.0.0.9");
    EXPECT_EQ(g_wSrvPort, 6300);
    EXPECT_EQ(timers.periods, (std::vector<UINT>{TIMER_LOGIN_SETTLED_DELAY}));
    // A server the configuration does not name is not followed.
    SetRecordText(record.address, "203.0.113.7");
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_LOGIN_REDIRECT, reinterpret_cast<LPARAM>(&record));
    EXPECT_STREQ(g_strSrvIp, "10.0.0.9");
}

TEST_F(MainDlgNoticeTest, TransportAnswerNamingAnotherServerReconnectsThereAtOnce)
{
    vortest::Fixture target("main_server.py");
    ASSERT_TRUE(target.started());
    ServerLog targetLog(target);
    CMainDlg& main = MakeWindow();
    g_dwLoginUid = 10001;
    AddKnownServerHost("127.0.0.1");
    ProtocolAnswerRecord record;
    SetRecordText(record.cmd, "log");
    SetRecordText(record.serverip, "127.0.0.1");
    record.port = target.port();
    // The clock is not moved after this, so the PRO that reaches the target server cannot come
    // from the reconnect timer.
    SendMessage(main.GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_PROTOCOL, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(g_wSrvPort, target.port());
    ASSERT_FALSE(targetLog.WaitLine("RECV 1 plain \"PRO").isEmpty());
}

TEST_F(MainDlgNoticeTest, UpdateRestartEndsTheProgramForANewStart)
{
    CMainDlg& main = MakeWindow();
    PostMessage(main.GetSafeHwnd(), WM_UPDATE_RESTART, 0, 0);
    // The restart message was posted, not sent, so nothing has happened until the queue is run.
    RunQueued();
    EXPECT_EQ(g_bRestartAfterExit, 1);
    EXPECT_EQ(g_bQuitting, 1);
    EXPECT_TRUE(main.IsDestroyed());
}

TEST_F(SignedInTest, AReceivedTextOfTheLargestSizeIsStoredWhole)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server);
    // Twelve pictures with long names and filler fields up to the largest message there is (36 fields at most).
    std::string line = "MSG -tid 'msg_00010001_00001' -type 'html' -src '10002' -dst '10001' "
                       "-timenow '20261214070000' -content 'look'";
    // The opening text has 110 characters; nine pictures of 626 and three of 628 bring the line to
    // 7628. Fields so far: 6 plus 24, which makes 30.
    for (int n = 1; n <= 12; ++n)
        line += " -img" + std::to_string(n) + " '" + std::string(600, 'p') + ".gif' -img" + std::to_string(n) + "pos '0'";
    // Each of these adds 637 characters: 8265, 8902, 9539, and the fourth reaches 10176 and ends
    // the loop. With the last field below, the message has 35 fields, within the limit of 36.
    for (int n = 1; line.size() < 9593; ++n)
        line += " -f" + std::to_string(n) + " '" + std::string(630, 'v') + "'";
    // The 7 stands for what surrounds the filler: five characters of " -x '", the closing quote,
    // and the newline that ends the message. The line is thus one short of the maximum and reaches
    // it with the newline.
    line += " -x '" + std::string(CMD_MSG_MAX_LEN - line.size() - 7, 'y') + "'";
    ASSERT_EQ(line.size() + 1, static_cast<std::size_t>(CMD_MSG_MAX_LEN));
    serverLog.Control(QByteArray("SEND ") + line.c_str());
    ASSERT_TRUE(WaitFor([] { return !vortest::StoredRecordTexts(10001, 10002).empty(); }));
    // The stored text is compared whole, newline included, so a single byte cut off anywhere
    // between socket and store would show.
    EXPECT_EQ(vortest::StoredRecordTexts(10001, 10002), std::vector<std::string>{line + "\n"});
}
