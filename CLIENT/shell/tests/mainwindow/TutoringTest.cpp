// Paid tutoring as the signed-in program meets it: the switches in the configuration, the own account from the
// scripted charge server, and a teacher's request arriving from the server in a chat window.

#include "ChargeCenter.h"
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MyButton.h"
#include "SecondUser.h"

#include <QFile>

#include <algorithm>

using namespace shelltest;

namespace {

// The charge amounts are decimal strings, while the program keeps whole fen: the tests expect
// "12.50" as 1250 and "3.00" as 300.
const char kLists[] = R"({"contacts": [{"uid": 10002, "nick": "teacher"}],
  "info": {"10001": {"nick": "alice"}},
  "charge": {"10001": {"price": "0.00", "money": "12.50", "type": "1"},
             "10002": {"price": "3.00", "money": "0.00", "type": "2"}}})";

class TutoringTest : public MainWindowTest {
protected:
    // Writes the charge section before the window is made and the login starts, so that this run
    // goes by it.
    void SignIn(quint16 port, bool switchOn)
    {
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        // Appending keeps what a test wrote to the configuration beforehand, such as the present
        // page.
        ASSERT_TRUE(config.open(QIODevice::Append));
        // The leading newline puts the section header on a line of its own even when the existing
        // text doesn't end with one.
        config.write(switchOn ? "\n[charge]\nenable=1\nserver_uid=90000\n" : "\n[charge]\nenable=0\n");
        config.close();
        MakeWindow();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), "10001");
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // The settings are global and outlive the test. Going back to the defaults before loading
        // keeps a switch set here from reaching the next test.
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
    }
};

} // namespace

TEST_F(TutoringTest, WithTheSwitchOnTheOwnAccountComesFromTheChargeServer)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), true);
    // Seeing the request in the server's log first ties the amount checked next to an answer from
    // the charge server.
    ASSERT_FALSE(serverLog.WaitLine("CHARGE 1 GetInfomation 10001").isEmpty());
    ASSERT_TRUE(WaitFor([] { return ProgramChargeCenter().Own().moneyFen == 1250; }));
    EXPECT_TRUE(ProgramChargeCenter().Enabled());
    EXPECT_EQ(ProgramChargeCenter().ChargeServerUid(), 90000u);
}

TEST_F(TutoringTest, WithTheSwitchOffATeachersRequestStillReachesTheChatWindow)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), false);
    EXPECT_FALSE(ProgramChargeCenter().Enabled());
    serverLog.Control("SEND SWH -tid 'SWH_chrg_10001' -dst '10001' -src '10002' -cmd 'charge' -subcmd 'operate' "
                      "-tradestr '1000210001202612150000001a2b3c4d' -price '3.00' -request 'go'");
    // The test opens no window itself, so one for 10002 can only come from the arriving request.
    ASSERT_TRUE(WaitFor([&] { return dlg().FindChatWindow(10002) != nullptr; }));
    CChatDlg* chat = dlg().FindChatWindow(10002);
    EXPECT_TRUE(chat->HistoryEdit()->toPlainText().contains(QStringLiteral("陪练单价为: 3.00元/分钟")));
    EXPECT_EQ(ProgramChargeCenter().State(), CChargeCenter::kRequested);
    // The student asks the charge server for the teacher's account before answering.
    ASSERT_FALSE(serverLog.WaitLine("CHARGE 1 GetInfomation 10002").isEmpty());
    // The log line shows only that the question reached the server; the account stays null until
    // the answer is back, and the next line dereferences it.
    ASSERT_TRUE(WaitFor([] { return ProgramChargeCenter().Account(10002) != nullptr; }));
    EXPECT_EQ(ProgramChargeCenter().Account(10002)->priceFen, 300);
}

TEST_F(TutoringTest, TheDeploymentSwitchAndTheChargeSectionEachTurnTutoringOn)
{
    // Either switch is enough when it is 1. The fourth row has no enable key and is on through
    // bChargeOn alone; in the last row bChargeOn=2 doesn't count as on.
    const struct {
        const char* text;
        bool on;
    } cases[] = {
        {"[ClientSettings]\nbChargeOn=0\n[charge]\nenable=0\n", false},
        {"[ClientSettings]\nbChargeOn=1\n[charge]\nenable=0\nserver_uid=90000\n", true},
        {"[ClientSettings]\nbChargeOn=0\n[charge]\nenable=1\nserver_uid=90000\n", true},
        {"[ClientSettings]\nbChargeOn=1\n[charge]\nserver_uid=90000\n", true},
        {"[ClientSettings]\nbChargeOn=2\n[charge]\nenable=0\n", false},
    };
    for (const auto& c : cases) {
        // All rows share the same assertions, so a failure has to name the configuration it ran
        // with.
        SCOPED_TRACE(c.text);
        // A new server for each row starts with an empty log, so a CHARGE line can't be left over
        // from the row before.
        vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
        ASSERT_TRUE(server.started());
        ServerLog serverLog(server);
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(c.text);
        config.close();
        // The program reads its switches once at its start.
        g_ClientSettings = ClientSettings();
        LoadGlobalConfiguration();
        MakeWindow();
        LoginPorts(server.port(), DeadPort());
        TypeAndLogin(dlg(), "10001");
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
        EXPECT_EQ(ProgramChargeCenter().Enabled(), c.on);
        if (c.on) {
            EXPECT_FALSE(serverLog.WaitLine("CHARGE 1 GetInfomation 10001").isEmpty());
            EXPECT_EQ(ProgramChargeCenter().ChargeServerUid(), 90000u);
        } else {
            // The rows that are off give no server_uid, and the uid stays 0.
            EXPECT_EQ(ProgramChargeCenter().ChargeServerUid(), 0u);
        }
        m_dlg.reset();
        // Objects handed to deleteLater would otherwise wait for an event loop to get to them;
        // this destroys them before the next row makes its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseServerSocket();
        // Left at 1, the flag would end the next row's wait at once, before its own lists are in.
        g_bContactsLoaded = 0;
    }
}

// The chat window the user opens with a double click on the contact names its button 1327 after the tutoring
// switch and the present page of the configuration, and leaves it out with neither.
TEST_F(TutoringTest, TheChatWindowOpenedFromTheTreeNamesItsChargeButtonAfterTheSwitchAndThePresentPage)
{
    // In the last row the button still exists under its other text but is hidden, so the check is
    // on visibility and not on absence.
    const struct {
        const char* config;
        bool tutoring;
        const char* text;
        bool shown;
    } cases[] = {
        {"", true, "开始计费", true},
        {"\n[WebSites]\nPresentPage=http://127.0.0.1:1/present?uid=%u\n", false, "赠送子弹", true},
        {"", false, "我的公文包", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "60"});
        ASSERT_TRUE(server.started());
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        // Truncating drops the previous row's text; SignIn then appends the charge section, so the
        // second row's file holds both [WebSites] and [charge].
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(c.config);
        config.close();
        SignIn(server.port(), c.tutoring);
        ASSERT_TRUE(WaitFor([&] { return dlg().FindContact(10002) != nullptr; }));
        CContactTreeCtrl& tree = *dlg().Tree();
        const auto item = static_cast<HTREEITEM>(dlg().FindContact(10002)->treeItem);
        // The item has to be scrolled into view first, or its rectangle could lie outside the
        // viewport and the double click would miss it.
        tree.scrollTo(tree.Model().IndexOf(item));
        UserDoubleClick(tree.viewport(), tree.GetItemRect(item, true).center());
        ASSERT_TRUE(WaitFor([&] { return dlg().FindChatWindow(10002) != nullptr; }));
        CChatDlg* chat = dlg().FindChatWindow(10002);
        const auto buttons = chat->findChildren<CMyButton*>();
        // findChildren returns hidden buttons too, which lets the row with shown set to false find
        // its button.
        const auto button = std::find_if(buttons.begin(), buttons.end(),
                                         [&](CMyButton* b) { return b->text() == QString::fromUtf8(c.text); });
        ASSERT_NE(button, buttons.end());
        EXPECT_EQ((*button)->isVisible(), c.shown);
        // The chat window is closed while the main window it was opened from still exists.
        chat->close();
        m_dlg.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseServerSocket();
        g_bContactsLoaded = 0;
    }
}
