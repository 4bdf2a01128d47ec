// The login panel alone, in a plain window, against the scripted server: the hand-shake, its refusals and its
// reconnects reach the window around it only through the panel's hooks.

#include "LoginDlg.h"
#include "LoginStatusDlg.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace shelltest;

namespace {

// The main window tests' home, store, clock and fakes; no main window is made.
class LoginWithoutWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 500);
        LoginHooks hooks;
        hooks.updater = [this]() -> IUpdaterEntry& { return updater; };
        hooks.signedIn = [this] {
            ++signedIn;
            // The hand-over comes after the login's own records are stored.
            signedInUid = g_dwLoginUid;
        };
        m_panel = new CLoginDlg(m_window.get(), std::move(hooks));
        m_panel->Create();
        m_panel->setGeometry(m_window->rect());
        m_panel->show();
        m_window->show();
    }

    void TearDown() override
    {
        m_window.reset();
        MainWindowTest::TearDown();
    }

    CLoginDlg& Panel() { return *m_panel; }
    CLoginStatusDlg& Status() { return *m_panel->StatusPanel(); }

    int signedIn = 0;
    std::uint32_t signedInUid = 0;

private:
    std::unique_ptr<QWidget> m_window;
    CLoginDlg* m_panel = nullptr;
};

std::vector<std::string> HandshakeCommands(ServerLog& log, std::size_t count)
{
    std::vector<std::string> commands;
    for (const std::string& message : log.Received()) {
        if (commands.size() < count)
            commands.push_back(message.substr(0, 3));
    }
    return commands;
}

// How a server that never acknowledges the login ends it: what the status panel then says.
struct UnansweredCase {
    const char* name;
    QStringList server;
    // The status text once the server has had its say, and how far the fake clock must go for it.
    QString text;
    DWORD wait;
};

class LoginUnansweredTest : public LoginWithoutWindowTest, public ::testing::WithParamInterface<UnansweredCase> {};

} // namespace

TEST_F(LoginWithoutWindowTest, TheAcknowledgementHandsTheSignedInUserToTheWindowOnce)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    LoginPorts(server.port(), DeadPort());
    TypeAndLogin(Panel());
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_TRUE(Status().isVisible());
    ASSERT_TRUE(WaitFor([&] { return signedIn == 1; }));

    EXPECT_EQ(signedInUid, 10001u);
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_FALSE(Status().isVisible());
    char stored[32] = {};
    ASSERT_TRUE(GetTextParam(0, "last_user", stored, sizeof stored));
    EXPECT_STREQ(stored, "10001");
    // The requests after the login are the window's: the panel sent the hand-shake's three and nothing more.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"LOG").isEmpty());
    RunQueued();
    EXPECT_EQ(HandshakeCommands(serverLog, 4), (std::vector<std::string>{"UDT", "PRO", "LOG"}));
    EXPECT_EQ(signedIn, 1);
    EXPECT_TRUE(prompter.Questions().empty());
}

// The server closes the connection before it answered the login: the panel says so, connects again after its
// delay and the second hand-shake signs the user in.
TEST_F(LoginWithoutWindowTest, ADropBeforeTheAcknowledgementLogsInAgainOnTheSameServer)
{
    vortest::Fixture server("main_server.py", {"--ignore", "LOG"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    LoginPorts(server.port(), DeadPort());
    TypeAndLogin(Panel());
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"LOG").isEmpty());
    serverLog.Control("ANSWER LOG");
    serverLog.Control("DROP");

    ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
    EXPECT_EQ(Status().m_text->text(), CLoginStatusDlg::ConnectionLostText(true));
    EXPECT_EQ(signedIn, 0);
    timers.Advance(CLoginDlg::kRetryDelay - 1);
    EXPECT_TRUE(serverLog.WaitLine("CONNECT 2", 0).isEmpty());
    timers.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return signedIn == 1; }));
    EXPECT_EQ(g_wSrvPort, server.port());
    EXPECT_FALSE(serverLog.WaitLine("RECV 2 enciphered \"LOG").isEmpty());
    RunQueued();
    EXPECT_TRUE(prompter.Questions().empty());
}

TEST_P(LoginUnansweredTest, NeverHandsTheUserToTheWindowAndTheBackButtonReturnsToThePanel)
{
    const UnansweredCase& c = GetParam();
    vortest::Fixture server("main_server.py", c.server);
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    LoginPorts(server.port(), DeadPort());
    TypeAndLogin(Panel());
    ASSERT_FALSE(serverLog.WaitLine("RECV 1").isEmpty());
    if (c.wait != 0) {
        ASSERT_TRUE(WaitFor([&] { return Panel().m_bNegotiated == 1; }));
        timers.Advance(c.wait);
    }
    ASSERT_TRUE(WaitFor([&] { return Status().m_text->isVisible(); }));
    EXPECT_EQ(Status().m_text->text(), c.text);
    RunQueued();
    EXPECT_EQ(signedIn, 0);
    Status().m_backButton->click();
    EXPECT_TRUE(Panel().isVisible());
    EXPECT_EQ(GetMainServerSocket(), nullptr);
    EXPECT_EQ(signedIn, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Each, LoginUnansweredTest,
    ::testing::Values(
        UnansweredCase{"WrongPassword", {"--nak", "--nak-code", "24"}, CLoginStatusDlg::RefusalText(24), 0},
        UnansweredCase{"UnknownUser", {"--nak", "--nak-code", "23"}, CLoginStatusDlg::RefusalText(23), 0},
        UnansweredCase{"SilentAfterTheNegotiation",
                       {"--ignore", "LOG"},
                       QStringLiteral("连接服务器超时，请检查网络。"),
                       CLoginDlg::kTimeoutPeriod}),
    [](const ::testing::TestParamInfo<UnansweredCase>& info) { return std::string(info.param.name); });

TEST_F(LoginWithoutWindowTest, TheNewUserLinkFillsInWhatTheHostsUpdaterMade)
{
    updater.answer = true;
    updater.newNumber = "10077";
    updater.newPassword = "fresh";
    QTest::mouseClick(Panel().m_newUserLink, Qt::LeftButton);
    EXPECT_TRUE(Contains(log, "updater new user"));
    EXPECT_EQ(Panel().m_uidList->currentText(), QStringLiteral("10077"));
    EXPECT_EQ(Panel().m_passwordEdit->text(), QStringLiteral("fresh"));
    EXPECT_TRUE(Panel().m_rememberBox->isChecked());
}
