#include "ConnectionKeeper.h"
#include "HeldSecret.h"
#include "LoginDlg.h"
#include "LoginList.h"
#include "LoginStatusDlg.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <string>

using namespace shelltest;

namespace {

std::vector<std::string> Commands(const std::vector<std::string>& messages)
{
    std::vector<std::string> commands;
    for (const std::string& message : messages)
        commands.push_back(message.substr(0, 3));
    return commands;
}

bool Has(const std::vector<std::string>& messages, const std::string& part)
{
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

class LoginSequenceTest : public MainWindowTest {
protected:
    CLoginDlg& Panel() { return *dlg().LoginPanel(); }
    CLoginStatusDlg& Status() { return *Panel().StatusPanel(); }

    void Ports(quint16 first, quint16 second, quint16 third = 0) { LoginPorts(first, second, third); }
    void Login() { TypeAndLogin(dlg()); }

    // Opens the main window and logs in to the server (the other ports lead nowhere).
    void LoginTo(vortest::Fixture& server)
    {
        ASSERT_TRUE(server.started());
        MakeWindow();
        LoginThroughPanel(dlg(), server.port());
    }

    bool WaitLoggedIn() { return WaitFor([&] { return dlg().m_bLoginDone == 1; }); }
};

} // namespace

TEST_F(LoginSequenceTest, UidAndPasswordLogInAndTheMainWindowTakesOver)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    CMainDlg& main = MakeWindow();
    Ports(server.port(), DeadPort());
    Login();
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_TRUE(Status().isVisible());
    ASSERT_TRUE(WaitLoggedIn());

    EXPECT_FALSE(Panel().isVisible());
    EXPECT_FALSE(Status().isVisible());
    EXPECT_TRUE(main.Tree()->isVisible());
    EXPECT_EQ(g_dwLoginUid, 10001u);
    EXPECT_STREQ(g_szServerTime, "20261214070001");
    EXPECT_EQ(GetServerOwnerWindow(), main.GetSafeHwnd());
    char stored[32] = {};
    ASSERT_TRUE(GetTextParam(0, "last_user", stored, sizeof stored));
    EXPECT_STREQ(stored, "10001");
    ASSERT_TRUE(GetTextParam(0, "login_type", stored, sizeof stored));
    EXPECT_STREQ(stored, "1");
    // The record store stays open for the session: a chat window's read needs no open of the file.
    std::vector<VormmngRecord> page;
    EXPECT_TRUE(VormmngNewestRecords(10001, 10002, 50, page));

    // Version check, negotiation and login in plain text, then the after-login requests enciphered.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"GRP").isEmpty());
    const std::vector<std::string> received = serverLog.Received();
    // What the answered lists bring on (the backup query, ...) may already follow.
    std::vector<std::string> commands = Commands(received);
    commands.resize(std::min<std::size_t>(commands.size(), 7));
    EXPECT_EQ(commands, (std::vector<std::string>{"UDT", "PRO", "LOG", "INF", "LST", "LST", "GRP"}));
    EXPECT_TRUE(Has(received, "-tid 'udt_012'"));
    EXPECT_TRUE(Has(received, "-src '10001'"));
    EXPECT_TRUE(Has(received, "-tid 'inf_mee'"));

    // Signed in, the password is held only sealed and as its verifier: the panel keeps no clear copy.
    EXPECT_TRUE(Panel().m_passwordEdit->text().isEmpty());
    EXPECT_EQ(std::string(Panel().m_szPassword), "");
    EXPECT_TRUE(LoginPassword().Matches("secret"));
    EXPECT_FALSE(LoginPassword().Matches("secre"));
}

TEST_F(LoginSequenceTest, RefusalShowsItsTextAndTheBackButtonReturnsToThePanel)
{
    vortest::Fixture server("main_server.py", {"--nak", "--nak-code", "24"});
    LoginTo(server);
    ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
    EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::RefusalText(24));
    EXPECT_EQ(Panel().m_bRefused, 1);
    // The server closing afterwards adds nothing.
    Status().m_backButton->click();
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_FALSE(Status().isVisible());
    EXPECT_EQ(GetMainServerSocket(), nullptr);
    EXPECT_EQ(dlg().m_bLoginDone, 0);
}

TEST_F(LoginSequenceTest, AWrongPasswordHoldsTheNextLoginBackForLongerEachTimeUpToTenSeconds)
{
    vortest::Fixture server("main_server.py", {"--nak", "--nak-code", "24"});
    ServerLog serverLog(server);
    LoginTo(server);
    const int holds[] = {3, 6, 9, 10};
    for (std::size_t round = 0; round < std::size(holds); ++round) {
        SCOPED_TRACE(round);
        // The refusal shows at once.
        ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
        EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::RefusalText(24));
        Status().m_backButton->click();
        ASSERT_TRUE(Panel().isVisible());
        EXPECT_FALSE(Panel().m_loginButton->isEnabled());
        EXPECT_EQ(Panel().m_loginButton->text(), QStringLiteral("登录(%1)").arg(holds[round]));
        const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
        if (round == 0 && !folder.isEmpty())
            EXPECT_TRUE(dlg().grab().save(folder + QStringLiteral("/login-wrong-password-hold.png")));
        // Enter on the panel does not try either.
        QTest::keyClick(Panel().m_passwordEdit, Qt::Key_Return);
        EXPECT_TRUE(Panel().isVisible());
        timers.Advance(CLoginDlg::kHoldTick * (holds[round] - 1));
        EXPECT_FALSE(Panel().m_loginButton->isEnabled());
        timers.Advance(CLoginDlg::kHoldTick);
        ASSERT_TRUE(Panel().m_loginButton->isEnabled());
        EXPECT_EQ(Panel().m_loginButton->text(), QStringLiteral("登录(&S)"));
        Login();
        EXPECT_FALSE(Panel().isVisible());
    }
    // One connection per try: none went out while the button was held.
    ASSERT_FALSE(serverLog.WaitLine("CONNECT 5").isEmpty());
    EXPECT_TRUE(serverLog.WaitLine("CONNECT 6", 0).isEmpty());
}

// The server cannot read a login keyed by a wrong password; its refusal still comes at once, without the
// fifteen seconds of the time-out, which the fake clock never lets pass here.
TEST_F(LoginSequenceTest, AWrongPasswordTypedIsRefusedAtOnceAndTheRightOneThenLogsIn)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_TRUE(server.started());
    MakeWindow();
    Ports(server.port(), DeadPort());
    KeyInAndLogin(dlg(), "10001", "secrez");

    ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
    EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::RefusalText(24));
    EXPECT_TRUE(Status().m_backButton->isVisible());
    EXPECT_FALSE(serverLog.WaitLine("UNREADABLE 1").isEmpty());
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(dlg().grab().save(folder + QStringLiteral("/login-wrong-password.png")));

    QTest::mouseClick(Status().m_backButton, Qt::LeftButton);
    ASSERT_TRUE(Panel().isVisible());
    timers.Advance(CLoginDlg::kHoldTick * 3);
    ASSERT_TRUE(Panel().m_loginButton->isEnabled());
    RetypeField(Panel().m_passwordEdit, "secret");
    QTest::mouseClick(Panel().m_loginButton, Qt::LeftButton);
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_EQ(g_dwLoginUid, 10001u);
}

// A server silent after the negotiation began checked neither the uid nor the password: what the user is told
// is the time-out, never the text of a wrong uid or password.
TEST_F(LoginSequenceTest, NoAnswerWithinFifteenSecondsAfterNegotiationShowsTheTimeOutText)
{
    struct Silence {
        const char* unanswered;
        QByteArray sent;
    };
    MakeWindow();
    for (const Silence& silence : {Silence{"PRO", "RECV 1 plain \"PRO"}, Silence{"LOG", "RECV 1 enciphered \"LOG"}}) {
        SCOPED_TRACE(silence.unanswered);
        vortest::Fixture server("main_server.py", {"--ignore", QString::fromLatin1(silence.unanswered)});
        ASSERT_TRUE(server.started());
        ServerLog serverLog(server);
        LoginThroughPanel(dlg(), server.port());
        ASSERT_FALSE(serverLog.WaitLine(silence.sent).isEmpty());
        ASSERT_TRUE(WaitFor([&] { return Panel().m_bNegotiated == 1; }));
        timers.Advance(CLoginDlg::kTimeoutPeriod - 1);
        EXPECT_FALSE(Status().m_text->isVisible());
        timers.Advance(1);
        EXPECT_TRUE(Status().m_text->isVisible());
        EXPECT_EQ(Status().m_text->text(), QStringLiteral("连接服务器超时，请检查网络。"));
        EXPECT_TRUE(Status().m_backButton->isVisible());
        EXPECT_EQ(GetMainServerSocket(), nullptr);
        QTest::mouseClick(Status().m_backButton, Qt::LeftButton);
        ASSERT_TRUE(Panel().isVisible());
    }
}

TEST_F(LoginSequenceTest, PortsAreTriedInTheirOrderAndASilentVersionCheckMovesOn)
{
    vortest::Fixture server("main_server.py", {"--ignore", "UDT"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    MakeWindow();
    const quint16 dead = DeadPort();
    Ports(dead, server.port(), server.port());
    Login();
    // The first port refuses, the second takes the connection and its version check stays unanswered.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 plain \"UDT").isEmpty());
    EXPECT_EQ(Panel().Attempts().size(), 3u);
    EXPECT_TRUE(Panel().Attempts()[1]->tried);
    EXPECT_FALSE(Panel().Attempts()[2]->tried);
    EXPECT_EQ(g_wSrvPort, server.port());
    timers.Advance(CLoginDlg::kTimeoutPeriod);
    EXPECT_TRUE(Panel().Attempts()[2]->tried);
    ASSERT_FALSE(serverLog.WaitLine("RECV 2 plain \"UDT").isEmpty());

    // The last attempt fails too: the panel comes back with the network-failure box, once.
    timers.Advance(CLoginDlg::kTimeoutPeriod);
    RunQueued();
    EXPECT_TRUE(Panel().isVisible());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("网络连接失败"));
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("连接服务器超时，请检查网络。"));
}

TEST_F(LoginSequenceTest, NobodyListeningOnAnyPortShowsTheNetworkFailureOnce)
{
    MakeWindow();
    Ports(DeadPort(), DeadPort(), DeadPort());
    Login();
    ASSERT_TRUE(WaitFor([&] { return Panel().isVisible(); }));
    RunQueued();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("网络连接失败"));
    for (const auto& attempt : Panel().Attempts())
        EXPECT_TRUE(attempt->tried);
}

TEST_F(LoginSequenceTest, NewerVersionPromptsAndCancelGoesOnWithTheLogin)
{
    vortest::Fixture server("main_server.py", {"--version", "c9.99.999999"});
    ServerLog serverLog(server);
    LoginTo(server);
    ASSERT_TRUE(WaitFor([&] { return Status().Prompt()->isVisible(); }));
    EXPECT_STREQ(Status().Prompt()->Answer().url, "http://127.0.0.1/update.html");
    EXPECT_TRUE(Status().Prompt()->m_okButton->isEnabled());
    // The prompt waits as long as the user needs.
    timers.Advance(CLoginDlg::kTimeoutPeriod * 2);
    EXPECT_TRUE(Status().Prompt()->isVisible());
    Status().Prompt()->m_cancelButton->click();
    EXPECT_FALSE(Status().Prompt()->isVisible());
    EXPECT_TRUE(Status().WaitPictureShown());
    EXPECT_FALSE(Status().Prompt()->m_okButton->isEnabled());
    ASSERT_TRUE(WaitLoggedIn());
}

TEST_F(LoginSequenceTest, NewerVersionConfirmedOpensItsPageAndTheLoginGoesOn)
{
    static QString opened;
    g_pfnOpenWebAddress = [](const QString& address) {
        opened = address;
        return true;
    };
    vortest::Fixture server("main_server.py", {"--version", "c9.99.999999"});
    ServerLog serverLog(server);
    LoginTo(server);
    ASSERT_TRUE(WaitFor([&] { return Status().Prompt()->isVisible(); }));
    QTest::keyClick(Status().Prompt()->m_okButton, Qt::Key_Return);
    EXPECT_EQ(opened, QStringLiteral("http://127.0.0.1/update.html"));
    EXPECT_FALSE(Status().Prompt()->isVisible());
    EXPECT_TRUE(Status().WaitPictureShown());
    EXPECT_EQ(Panel().m_bCheckUpdateFirst, 0);
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_FALSE(Status().isVisible());
    const std::vector<std::string> commands = Commands(serverLog.Received());
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
              (std::vector<std::string>{"UDT", "PRO", "LOG"}));
    g_pfnOpenWebAddress = [](const QString&) { return false; };
}

TEST_F(LoginSequenceTest, RefusedVersionCheckGoesOnWithTheNegotiation)
{
    vortest::Fixture server("main_server.py", {"--udt", "nak"});
    LoginTo(server);
    ASSERT_TRUE(WaitLoggedIn());
}

TEST_F(LoginSequenceTest, UidBelowThousandInTheAnswerEndsTheProgramWithoutStoringAnything)
{
    static int exits = 0;
    g_pfnLoginFatalExit = [] { ++exits; };
    vortest::Fixture server("main_server.py", {"--uid", "999"});
    ASSERT_TRUE(server.started());
    MakeWindow();
    Ports(server.port(), DeadPort());
    Panel().m_nLoginType = CLoginDlg::kLoginByName;
    Panel().m_accountList->setEditText(QStringLiteral("alice"));
    Panel().m_passwordEdit->setText(QStringLiteral("secret"));
    Panel().OnOK();
    ASSERT_TRUE(WaitFor([&] { return exits == 1; }));
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(prompter.Questions()[0].text.startsWith(QStringLiteral("严重登录错误")));
    char stored[32];
    EXPECT_FALSE(GetTextParam(0, "last_user", stored, sizeof stored));
    EXPECT_EQ(dlg().m_bLoginDone, 0);
    g_pfnLoginFatalExit = [] {};
}

TEST_F(LoginSequenceTest, ServerMoveGoesToTheNamedServerWithoutAnotherVersionCheck)
{
    vortest::Fixture target("main_server.py");
    ASSERT_TRUE(target.started());
    vortest::Fixture first("main_server.py", {"--redirect", QStringLiteral("127.0.0.1:%1").arg(target.port())});
    ASSERT_TRUE(first.started());
    ServerLog targetLog(target);
    MakeWindow();
    Ports(first.port(), DeadPort());
    Login();
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_EQ(g_wSrvPort, target.port());
    const std::vector<std::string> received = targetLog.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().substr(0, 3), "PRO");
}

TEST_F(LoginSequenceTest, ALoginReplyMovesTheLoginToTheNamedServerWhichChecksTheVersionFirst)
{
    vortest::Fixture target("main_server.py");
    ASSERT_TRUE(target.started());
    vortest::Fixture first("main_server.py", {"--log-redirect", QStringLiteral("127.0.0.1:%1").arg(target.port())});
    ASSERT_TRUE(first.started());
    ServerLog targetLog(target);
    MakeWindow();
    Ports(first.port(), DeadPort());
    Login();
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_EQ(g_wSrvPort, target.port());
    const std::vector<std::string> commands = Commands(targetLog.Received());
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
              (std::vector<std::string>{"UDT", "PRO", "LOG"}));
}

// The first server moves the login to the second, which names another server in turn: the login follows one
// move per attempt and never goes back to a server it tried, so it ends after its attempts.
struct SecondMove {
    const char* name;
    int to; // 0: back to the first server, 1: a third server, 2: no address
    bool atLogin; // the move answers LOG instead of PRO
};

class LoginMoveTest : public LoginSequenceTest, public ::testing::WithParamInterface<SecondMove> {};

TEST_P(LoginMoveTest, IsRefusedAndTheLoginEndsAfterItsAttempts)
{
    const SecondMove move = GetParam();
    vortest::Fixture first("main_server.py");
    vortest::Fixture second("main_server.py");
    vortest::Fixture third("main_server.py");
    ASSERT_TRUE(first.started() && second.started() && third.started());
    ServerLog firstLog(first);
    ServerLog secondLog(second);
    ServerLog thirdLog(third);
    const QByteArray verb = move.atLogin ? "LOGREDIRECT " : "REDIRECT ";
    firstLog.Control("REDIRECT 127.0.0.1:" + QByteArray::number(second.port()));
    const quint16 targets[] = {first.port(), third.port(), 0};
    const QByteArray host = move.to == 2 ? QByteArray() : QByteArrayLiteral("127.0.0.1");
    secondLog.Control(verb + host + ':' + QByteArray::number(targets[move.to]));
    ASSERT_FALSE(firstLog.WaitLine("DONE REDIRECT").isEmpty());
    ASSERT_FALSE(secondLog.WaitLine("DONE").isEmpty());
    MakeWindow();
    Ports(first.port(), DeadPort());
    Login();

    // The second attempt's port leads nowhere: the panel comes back with the network-failure box, once.
    ASSERT_TRUE(WaitFor([&] { return Panel().isVisible(); }));
    RunQueued();
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("网络连接失败"));
    for (const auto& attempt : Panel().Attempts())
        EXPECT_TRUE(attempt->tried);
    EXPECT_FALSE(secondLog.WaitLine("CONNECT 1").isEmpty());
    EXPECT_TRUE(firstLog.WaitLine("CONNECT 2", 200).isEmpty());
    EXPECT_TRUE(thirdLog.WaitLine("CONNECT", 0).isEmpty());
    EXPECT_EQ(dlg().m_bLoginDone, 0);
}

INSTANTIATE_TEST_SUITE_P(Each, LoginMoveTest,
                         ::testing::Values(SecondMove{"BackToTheFirst", 0, false}, SecondMove{"ToAThird", 1, false},
                                           SecondMove{"ToNoAddress", 2, false},
                                           SecondMove{"BackToTheFirstAtLogin", 0, true},
                                           SecondMove{"ToAThirdAtLogin", 1, true}),
                         [](const ::testing::TestParamInfo<SecondMove>& info) { return std::string(info.param.name); });

TEST_F(LoginSequenceTest, ARetryInTheSameRunStartsAgainFromTheConfiguredPort)
{
    // A refusal that holds nothing back: the user is unknown.
    vortest::Fixture server("main_server.py", {"--nak", "--nak-code", "23"});
    ASSERT_TRUE(server.started());
    MakeWindow();
    const quint16 dead = DeadPort();
    Ports(dead, server.port());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Login();
        ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
        EXPECT_EQ(g_wSrvPort, server.port());
        EXPECT_EQ(g_Settings.nTcpPort, dead);
        ASSERT_EQ(Panel().Attempts().size(), 2u);
        EXPECT_EQ(Panel().Attempts()[0]->port, dead);
        Status().m_backButton->click();
        ASSERT_TRUE(Panel().isVisible());
    }
}

// The server drops the connection at one stage of the login: the request left unanswered until then (none:
// after the acknowledgement, while the lists come) and what the server reports when it came.
struct DropStage {
    const char* unanswered;
    const char* line;
};

class LoginDropTest : public LoginSequenceTest, public ::testing::WithParamInterface<DropStage> {};

// The program says the connection was lost and connects again, and the user ends signed in; no stage shows a
// refusal that did not come, or ends the program.
TEST_P(LoginDropTest, EndsSignedInAgain)
{
    const DropStage stage = GetParam();
    const bool signedIn = stage.unanswered[0] == '\0';
    QStringList arguments;
    if (!signedIn)
        arguments = {"--ignore", QString::fromLatin1(stage.unanswered)};
    vortest::Fixture server("main_server.py", arguments);
    ServerLog serverLog(server);
    LoginTo(server);
    ASSERT_FALSE(serverLog.WaitLine(QByteArray("RECV 1 ") + stage.line).isEmpty());
    if (!signedIn)
        serverLog.Control(QByteArray("ANSWER ") + stage.unanswered);
    serverLog.Control("DROP");

    if (signedIn) {
        // The lists were still coming: offline, as after any drop, and back on the reconnect timer.
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bOnline == 0; }));
        timers.Advance(TIMER_KEEPALIVE_PERIOD);
        timers.Advance(LOCAL_RELOGIN_CHECK_DELAY);
        timers.Advance(RECONNECT_PERIOD);
        EXPECT_TRUE(WaitFor([&] { return dlg().m_bOnline == 1; }));
    } else {
        ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
        EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::ConnectionLostText(true));
        EXPECT_TRUE(Status().m_backButton->isVisible());
        timers.Advance(CLoginDlg::kRetryDelay);
        EXPECT_TRUE(WaitLoggedIn());
    }
    EXPECT_FALSE(serverLog.WaitLine("CONNECT 2").isEmpty());
    RunQueued();
    EXPECT_TRUE(prompter.Questions().empty()) << prompter.Questions().front().text.toStdString();
    EXPECT_EQ(g_bQuitting, 0);
}

INSTANTIATE_TEST_SUITE_P(EachStage, LoginDropTest,
                         ::testing::Values(DropStage{"UDT", "plain \"UDT"}, DropStage{"PRO", "plain \"PRO"},
                                           DropStage{"LOG", "enciphered \"LOG"}, DropStage{"", "enciphered \"LST"}),
                         [](const ::testing::TestParamInfo<DropStage>& info) {
                             return std::string(info.param.unanswered[0] ? info.param.unanswered : "Lists");
                         });

// A server that drops every login gets a few more tries; then the status says the connection was lost.
TEST_F(LoginSequenceTest, AServerThatDropsEveryLoginEndsInTheLostConnectionText)
{
    vortest::Fixture server("main_server.py", {"--ignore", "LOG"});
    ServerLog serverLog(server);
    LoginTo(server);
    for (int connection = 1; connection <= CLoginDlg::kMaxDropRetries + 1; ++connection) {
        ASSERT_FALSE(serverLog.WaitLine("RECV " + QByteArray::number(connection) + " enciphered \"LOG").isEmpty());
        serverLog.Control("DROP");
        ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
        if (connection <= CLoginDlg::kMaxDropRetries) {
            EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::ConnectionLostText(true));
            timers.Advance(CLoginDlg::kRetryDelay);
        }
    }
    EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::ConnectionLostText(false));
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(dlg().grab().save(folder + QStringLiteral("/login-connection-lost.png")));
    timers.Advance(CLoginDlg::kRetryDelay);
    EXPECT_TRUE(serverLog.WaitLine("CONNECT " + QByteArray::number(CLoginDlg::kMaxDropRetries + 2), 500).isEmpty());
    // Back to the panel; the user's next try starts afresh.
    Status().m_backButton->click();
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_TRUE(prompter.Questions().empty());
    EXPECT_EQ(g_bQuitting, 0);
}

TEST_F(LoginSequenceTest, AutomaticLoginSignsTheRememberedUserInAtStartOnlyWhenChosen)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    // What a login with "remember password" left behind.
    ASSERT_TRUE(InitUserStore(10001));
    ASSERT_TRUE(SetTextParam(10001, "is_record_passward", "true"));
    ASSERT_TRUE(SetTextParam(10001, "verify_password", "secret"));
    ASSERT_TRUE(SetTextParam(0, "last_user", "10001"));
    ASSERT_TRUE(StoreLoginListEntry(10001, "INF -tid 'inf_mee'\n"));
    Ports(server.port(), DeadPort());

    // Without automatic login the panel waits for the user: nothing goes to the server.
    ASSERT_TRUE(SetTextParam(0, "enable_auto_login", "false"));
    MakeWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_EQ(dlg().m_bLoginDone, 0);
    EXPECT_TRUE(serverLog.WaitLine("CONNECT", 0).isEmpty());
    m_dlg.reset();

    ASSERT_TRUE(SetTextParam(0, "enable_auto_login", "true"));
    MakeWindow();
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_EQ(g_dwLoginUid, 10001u);
}
