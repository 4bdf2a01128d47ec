// Command links handed over by a second copy of the program, the display names of the server's nested
// packets, and the small services of the main window, against the scripted server.

#include "ChatDlg.h"
#include "CommandLine.h"
#include "CommandLinkController.h"
#include "CommandMessage.h"
#include "CommandLink.h"
#include "ContactTreeCtrl.h"
#include "DisplayNameController.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MeetingController.h"
#include "PrivateTempFolder.h"
#include "RemarkBackupController.h"
#include "Prompter.h"
#include "SecondUser.h"
#include "ServerEvents.h"
#include "UserLinkController.h"
#include "UserSettings.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstring>

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kBob = 10002;
// Carl is in neither the contacts nor the display names of kLists, so he stands for a user the
// lists don't know.
constexpr std::uint32_t kCarl = 10003;

// The display names differ from the nicks ("Boss" against "me", "Bobby" against "bob"), so a test
// can tell from the text which source a shown name came from.
const char kLists[] = R"({"contacts": [{"uid": 10002, "nick": "bob", "group": ""}],
  "info": {"10001": {"nick": "me"}}, "displaynames": {"10001": "Boss", "10002": "Bobby"}})";

// Each test makes its own server and window, since some need the window up before the login and
// one needs a stored parameter before the window is made.
class CommandLinksTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The queue of pending commands is global and outlives a test, and the tests count its
        // entries exactly, so it has to be empty at the start.
        FreePendingCommands();
        m_lists = WriteLists(m_home, kLists);
    }
    void TearDown() override
    {
        // HandOffsOfOtherKindsOrSizesAreIgnored ends with one command still queued, so the queue
        // is emptied at the end too.
        FreePendingCommands();
        MainWindowTest::TearDown();
        // Windows that delete themselves later would otherwise wait for an event loop that doesn't
        // run again in this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns once bob is in the contact list and the held server events are due. A failed ASSERT
    // in here leaves only this helper, and the calling test goes on.
    void SignIn(vortest::Fixture& server)
    {
        ASSERT_TRUE(server.started());
        LoginThroughPanel(dlg(), server.port());
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1 && dlg().FindContact(kBob) != nullptr; }, 30000));
        // Server events are held back after the login until their release timer fires; without
        // this step a test could act before they are delivered.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    }

    // The built program started with the link on this test's data folder, with this test's socket folder; true
    // when it ended well.
    bool SecondCopy(const QString& link)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables point at the private folder, so the second copy looks for a running one
        // there and not among programs of the user who runs the tests.
        environment.insert(QStringLiteral("TMPDIR"), m_sockets.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_sockets.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VOR_BIN_DIR "/Vorlan"), {link});
        if (!program.waitForStarted(30000))
            return false;
        // This copy's window answers on the event loop while the second one waits for it.
        const bool ended = WaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000);
        // A copy that hangs is killed and waited for, so that it doesn't outlive the QProcess that
        // started it.
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        // The exit code is expected here as well as returned, because only here can the failure
        // show what the second copy wrote to its error output.
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    static CommandLineRecord Record(const char* link)
    {
        CommandLineRecord record;
        EXPECT_TRUE(CmdLinkParse(link, &record)) << link;
        return record;
    }

    vortest::PrivateTempFolder m_sockets;
    QString m_lists;
};

// The link is followed through both states of the running copy: before the login it is queued and
// runs when the lists arrive, after the login it runs as it comes in.
TEST_F(CommandLinksTest, ASecondCopyHandsItsLinkToTheRunningOneAndEnds)
{
    vortest::Fixture server("main_server.py", {"--lists", m_lists});
    ServerLog serverLog(server);
    MakeWindow();
    // Listening has to begin before the second copy starts, as the hand-off needs someone to
    // receive it.
    ASSERT_TRUE(dlg().CommandLinks().Listen());

    // Only the login panel is up: the link waits for the lists.
    ASSERT_TRUE(SecondCopy(QStringLiteral("or:cmd=msg?uid=10002?passwd=secret")));
    // The size is asserted and not just expected, because front() of an empty queue on the next
    // line would be undefined.
    ASSERT_EQ(g_PendingCommands.size(), 1u);
    EXPECT_STREQ(g_PendingCommands.front()->text, "cmd=msg?uid=10002") << "the password is not kept";
    EXPECT_EQ(dlg().FindChatWindow(kBob), nullptr);
    SignIn(server);
    ASSERT_TRUE(WaitFor([&] { return dlg().FindChatWindow(kBob) != nullptr; }));
    EXPECT_TRUE(g_PendingCommands.empty());

    // Signed in: the link runs at once.
    ASSERT_TRUE(SecondCopy(QStringLiteral("or:cmd=msg?uid=10001")));
    // 10001 is the signed-in user himself, so the link ends in a message box and not in a chat
    // window.
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("系统提示：您不能向自己发送交谈信息！"));

    // "add" asks first; a no sends nothing, a yes sends the request.
    ASSERT_TRUE(SecondCopy(QStringLiteral("or:cmd=add?uid=10003")));
    // The count is two because the prompter still holds the message about the own uid from the
    // step before.
    ASSERT_TRUE(WaitFor([&] { return prompter.Questions().size() == 2; }));
    EXPECT_TRUE(prompter.Questions().back().text.contains(QStringLiteral("10003")));
    // The low four bits of a message box type hold its set of buttons and the icon flags lie above
    // them, so a type of 0x24 gives 4, which is MB_YESNO.
    EXPECT_EQ(prompter.Questions().back().type & 0x0F, MB_YESNO);
    // The answer must be set before the link is handed over, since the question comes up while
    // SecondCopy runs the event loop.
    prompter.AnswerMessageBox(IDYES);
    ASSERT_TRUE(SecondCopy(QStringLiteral("or:cmd=add?uid=10003")));
    ASSERT_TRUE(WaitFor([&] { return !ReceivedStarting(serverLog, "ADD").empty(); }));
    // Two "add" links have been handed over by now, so a single request also proves that the one
    // answered with no sent nothing.
    EXPECT_EQ(ReceivedStarting(serverLog, "ADD").size(), 1u);
    EXPECT_NE(ReceivedStarting(serverLog, "ADD").front().find("'10003'"), std::string::npos);
    EXPECT_TRUE(g_PendingCommands.empty());
}

// No server is needed: without a login an accepted record stays in the queue, where it can be
// counted.
TEST_F(CommandLinksTest, HandOffsOfOtherKindsOrSizesAreIgnored)
{
    MakeWindow();
    const CommandLineRecord record = Record("or:cmd=msg?uid=10002");
    // The hand-off is the plain memory image of the record, so its length must match the record
    // exactly. The refused ones below have another kind, only the first 281 bytes, or one byte too
    // many.
    const QByteArray bytes(reinterpret_cast<const char*>(&record), sizeof record);
    EXPECT_EQ(dlg().CommandLinks().OnCopyData(2, bytes), 0);
    EXPECT_EQ(dlg().CommandLinks().OnCopyData(COPYDATA_COMMAND, bytes.left(281)), 0);
    EXPECT_EQ(dlg().CommandLinks().OnCopyData(COPYDATA_COMMAND, bytes + 'x'), 0);
    EXPECT_TRUE(g_PendingCommands.empty());
    EXPECT_EQ(dlg().CommandLinks().OnCopyData(COPYDATA_COMMAND, bytes), 1);
    EXPECT_EQ(g_PendingCommands.size(), 1u);
}

TEST_F(CommandLinksTest, LinksThatDoNothingOrAskFirst)
{
    vortest::Fixture server("main_server.py", {"--lists", m_lists});
    ServerLog serverLog(server);
    MakeWindow();
    SignIn(server);
    // The loop runs with no conference server configured; the "joinroom" link further down gets
    // one.
    g_Settings.szConferenceHost[0] = '\0';
    // Record expects every link to parse, so what is checked is how Run treats it. The links carry
    // a uid outside the lists, a wrong key, a uid that is no number, a command in capitals, an
    // unknown command, a meeting without a room, a room on an unconfigured server, and a user who
    // is a friend already.
    for (const char* link : {"or:cmd=msg?uid=999", "or:cmd=msg?xuid=10002", "or:cmd=msg?uid=abc", "or:cmd=MSG?uid=10002",
                             "or:cmd=nothing?uid=10002", "or:cmd=meet?ip=127.0.0.1",
                             "or:cmd=meet?room=5?ip=127.0.0.9:6228", "or:cmd=add?uid=10002"}) {
        dlg().CommandLinks().Run(Record(link));
        // Work that Run posts to the event loop is done first, or a window opened a moment later
        // would escape the checks.
        RunQueued();
        EXPECT_EQ(dlg().FindChatWindow(kBob), nullptr) << link;
        EXPECT_EQ(dlg().Meetings().List(), nullptr) << link;
    }
    // Only "add" of a friend said something: that he is a friend already.
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("您已经添加了这个用户"));

    dlg().CommandLinks().Run(Record("or:cmd=msg?uid=10001"));
    ASSERT_EQ(prompter.Questions().size(), 2u);
    EXPECT_EQ(prompter.Questions()[1].text, QStringLiteral("系统提示：您不能向自己发送交谈信息！"));

    // A room on the configured conference server is entered only after a yes; here the answer is no.
    std::strcpy(g_Settings.szConferenceHost, "127.0.0.1");
    dlg().CommandLinks().Run(Record("or:cmd=joinroom?room=5?ip=127.0.0.1:7000"));
    ASSERT_TRUE(WaitFor([&] { return prompter.Questions().size() == 3; }));
    EXPECT_TRUE(prompter.Questions()[2].text.contains(QStringLiteral("127.0.0.1:7000")));
    // The queue runs once more after the question, so that a room entered in spite of the no would
    // show up here.
    RunQueued();
    EXPECT_EQ(dlg().Meetings().List(), nullptr);
    // Covers the whole test, including the "add" of bob in the loop.
    EXPECT_TRUE(ReceivedStarting(serverLog, "ADD").empty());
}

TEST_F(CommandLinksTest, DisplayNamesComeFromTheServerWhenTheModeIsOn)
{
    vortest::Fixture server("main_server.py", {"--lists", m_lists});
    ServerLog serverLog(server);
    // The mode is stored before the window is made, because the own display name is asked for
    // right after the login.
    ASSERT_TRUE(SetTextParam(kOwn, "display_name_mode", "true"));
    MakeWindow();
    SignIn(server);
    // The own name is asked for after the login and kept under "private_sign".
    ASSERT_FALSE(serverLog.WaitLine("DISPLAYNAME 10001").isEmpty());
    // The server logs the request before its answer has come back and been stored, so the stored
    // value is polled for.
    ASSERT_TRUE(WaitFor([&] {
        char stored[65] = {};
        return GetTextParam(kOwn, "private_sign", stored, sizeof stored) && std::string(stored) == "Boss";
    }));

    dlg().DisplayNames().RequestDisplayName(kBob);
    ASSERT_TRUE(WaitFor([&] { return std::string(dlg().FindContact(kBob)->signName) == "Bobby"; }));
    const UserRecord* bob = dlg().FindContact(kBob);
    // The record and the tree item are checked separately, as the new name has to reach both.
    EXPECT_TRUE(dlg().Tree()->GetItemText(static_cast<HTREEITEM>(bob->treeItem)).startsWith(QStringLiteral("Bobby(")));
    // The saved name can be read only while the user's store is open, so the read stands between
    // OpenUserStore and CloseUserStore.
    ASSERT_TRUE(OpenUserStore(kOwn));
    char kept[65] = {};
    EXPECT_TRUE(GetSignName(kBob, kept, sizeof kept));
    CloseUserStore(kOwn);
    EXPECT_STREQ(kept, "Bobby");

    // An empty name gives the nick back; without the mode nothing is asked.
    dlg().DisplayNames().ApplyDisplayName(kBob, "");
    EXPECT_STREQ(dlg().FindContact(kBob)->signName, "bob");
    ASSERT_TRUE(SetTextParam(kOwn, "display_name_mode", "false"));
    // Carl is asked for and not bob, whose request is already in the server's log: a line with
    // 10003 could come only from this call.
    dlg().DisplayNames().RequestDisplayName(kCarl);
    EXPECT_TRUE(serverLog.WaitLine("DISPLAYNAME 10003", 300).isEmpty());
}

TEST_F(CommandLinksTest, RemarkBackupAnswers)
{
    vortest::Fixture server("main_server.py", {"--lists", m_lists});
    ServerLog serverLog(server);
    MakeWindow();
    SignIn(server);
    struct Case {
        const char* msg;
        int result;
    };
    // A query answer gives 0 when its command, condition or uid is absent, or when the uid is no
    // number or no contact. A "mod" answer gives 1 even without a condition, and so does a query
    // with another condition. The last row comes last on purpose: the checks after the loop look
    // for its "Robert", not the "x" of the rows before.
    const Case cases[] = {
        {"BUP -tid 't' -cond 'uid' -uid '10002'\n", 0},
        {"BUP -tid 't' -cmd 'qry' -uid '10002'\n", 0},
        {"BUP -tid 't' -cmd 'qry' -cond 'uid'\n", 0},
        {"BUP -tid 't' -cmd 'qry' -cond 'uid' -uid '10003' -name 'x'\n", 0},
        {"BUP -tid 't' -cmd 'qry' -cond 'uid' -uid 'bob' -name 'x'\n", 0},
        {"BUP -tid 't' -cmd 'mod' -uid '10002'\n", 1},
        {"BUP -tid 't' -cmd 'qry' -cond 'other' -uid '10002' -name 'x'\n", 1},
        {"BUP -tid 't' -cmd 'qry' -cond 'all' -uid '10002' -name 'Robert' -nick 'R'\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlg().OnServerMessage(SRVMSG_BACKUP, reinterpret_cast<LPARAM>(c.msg)), c.result) << c.msg;
    // Asserted because the next line reads through the pointer.
    ASSERT_NE(dlg().FindContact(kBob)->remark.get(), nullptr);
    EXPECT_STREQ(dlg().FindContact(kBob)->remark->name, "Robert");
    // The answer of a query for all contacts is kept like any other.
    char kept[CMD_MSG_BUFFER_SIZE] = {};
    ASSERT_TRUE(OpenUserStore(kOwn));
    EXPECT_TRUE(GetBackupInfoParam(kOwn, kBob, kept, sizeof kept));
    EXPECT_TRUE(CloseUserStore(kOwn));
    EXPECT_NE(std::string(kept).find("'Robert'"), std::string::npos);

    // An acknowledged query changes nothing and sends nothing; an acknowledged change asks for the kept remark.
    EXPECT_EQ(dlg().RemarkBackups().OnBackupAck("BUP_uid_10002"), 1);
    // The id of the request tells what was acknowledged: "BUP_mod_10002" is a change for 10002.
    // Each of these calls returns 1, even for an id whose uid is no number, so only the server's
    // log can tell them apart.
    EXPECT_EQ(dlg().RemarkBackups().OnBackupNak("BUP_mod_10002", 3), 1);
    EXPECT_EQ(dlg().RemarkBackups().OnBackupAck("BUP_mod_bad"), 1);
    EXPECT_EQ(dlg().RemarkBackups().OnBackupAck("BUP_mod_10002"), 1);
    ASSERT_TRUE(WaitFor([&] { return !ReceivedStarting(serverLog, "BUP -tid 'BUP_uid_10002'").empty(); }));
    // The prefix leaves the uid open, so one match proves that the three calls before the last
    // asked for nothing.
    EXPECT_EQ(ReceivedStarting(serverLog, "BUP -tid 'BUP_uid").size(), 1u);
}

TEST_F(CommandLinksTest, MainWindowServices)
{
    MakeWindow();
    UserRecord* away = AddOnlineContact(dlg(), kBob, "bob");
    SetRecordText(away->status, "away");
    dlg().UserLinks().RefreshUserLink(away);
    EXPECT_STREQ(away->status, "away");
    // Only "hide" is turned into "online" by the refresh; "away" above came through unchanged.
    SetRecordText(away->status, "hide");
    dlg().UserLinks().RefreshUserLink(away);
    EXPECT_STREQ(away->status, "online");
    // A null record is allowed; the call has only to return.
    dlg().UserLinks().RefreshUserLink(nullptr);

    // Nobody signs in here, so the uid under which the settings are stored is set by hand.
    g_dwLoginUid = kOwn;
    dlg().SetLoginUid(kOwn);
    g_Settings.bShowQuickSearch = 1;
    // Command 3025 switches the quick search off and 3024 on again. Each changes the setting in
    // memory and stores it as text for the signed-in user.
    dlg().OnCommand(3025);
    EXPECT_EQ(g_Settings.bShowQuickSearch, 0);
    char stored[16] = {};
    EXPECT_TRUE(GetTextParam(kOwn, "is_show_qsearch", stored, sizeof stored));
    EXPECT_STREQ(stored, "false");
    dlg().OnCommand(3024);
    EXPECT_EQ(g_Settings.bShowQuickSearch, 1);
    EXPECT_TRUE(GetTextParam(kOwn, "is_show_qsearch", stored, sizeof stored));
    EXPECT_STREQ(stored, "true");
    // The uid is global and would make a later test look signed in.
    g_dwLoginUid = 0;
}

} // namespace
