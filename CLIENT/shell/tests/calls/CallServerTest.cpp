// Call messages over the scripted server, each user driving the program through its windows only: the
// test program is the caller; for the three-user case two copies of it sign in as the other users.

#include "CallRecvDlg.h"
#include "CallSentDlg.h"
#include "CallTestSupport.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "SecondUser.h"
#include "SendingWaitDlg.h"
#include "SkinListCtrl.h"
#include "Vormmng.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace shelltest;

namespace {

constexpr std::uint32_t kCaller = 10001;
// The environment variables that carry the server's port to the copies of the program. Their tests
// skip themselves when the variable is empty, so an ordinary run of all tests does not wait for a
// caller.
constexpr char kBobPort[] = "VOR_CALL_BOB_PORT";
constexpr char kCarolPort[] = "VOR_CALL_CAROL_PORT";

// Alice and bob hold the group-send right, bob because his answer goes out through the compose
// window too. Carol has no right and only receives, so her test must not wait for one.
const char kThreeUsers[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}, {"uid": 10003, "nick": "carol"}],
            "info": {"10001": {"nick": "alice", "isGSM": "true", "maxGSM": "30"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}],
            "info": {"10002": {"nick": "bob", "isGSM": "true", "maxGSM": "30"}}},
  "10003": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10003": {"nick": "carol"}}}
}})";

// Each test starts a server, signs in with SignIn and works the windows. The same fixture serves
// the caller and the two other users, who run in their own processes and differ in port, uid and
// m_needsRight.
class CallServerTest : public CallWindowTest {
protected:
    // Signs in as uid through the login panel; what the connection held is released when this returns.
    void SignIn(quint16 port, const char* uid)
    {
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        if (!m_dlg)
            MakeWindow();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        // The contacts must be there before the timer is advanced, and the right arrives later
        // still with the own user's info. Without the last wait a test could press the group-send
        // button before the right is known.
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        ASSERT_TRUE(WaitFor([&] { return dlg().m_ownUser.isGSM != 0 || !m_needsRight; }, 10000));
    }

    // Types a call into the compose window and sends it; the requests after the first go on the timer.
    void Send(CCallNewDlg& compose, const QString& recipients, const QString& subject, const QString& content)
    {
        // An empty argument keeps the recipients the window already has, which is how an answer
        // keeps its prefilled addressee.
        if (!recipients.isEmpty())
            compose.Recipients().setText(recipients);
        compose.Subject().setText(subject);
        compose.Content().setPlainText(content);
        Click(compose.Button(IDOK));
        // Each round moves the test clock by one send step until the wait box closes. The bound of
        // 60 leaves room for the 34 requests that follow the first of 35, and ends the loop if the
        // box stays open.
        for (int i = 0; i < 60 && compose.WaitBox(); ++i)
            timers.Advance(CCallNewDlg::kSendStep);
    }

    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        // The waiting parent process reads this output through its own end, and text not going to
        // a terminal may stay in the buffer, so each line is flushed at once.
        std::fflush(stdout);
    }

    // Cleared before SignIn by a user whose info grants no group-send right; otherwise the wait
    // for isGSM would run its full 10 seconds and fail.
    bool m_needsRight = true;
};

} // namespace

TEST_F(CallServerTest, ThirtyFiveRecipientsGetOneRequestEachAndOneSentRecordListsThirty)
{
    // Builds 35 contacts, 10101 to 10135, and a maximum of 40, so that the send right does not cut
    // the list and the limit of the record itself becomes visible.
    std::string lists = R"({"contacts": [)";
    QStringList uids;
    for (std::uint32_t uid = 10101; uid <= 10135; ++uid) {
        lists += (uid == 10101 ? "" : ",") + std::string(R"({"uid": )") + std::to_string(uid) + R"(, "nick": "u)" +
                 std::to_string(uid) + "\"}";
        uids << QString::number(uid);
    }
    lists += R"(], "info": {"10001": {"nick": "alice", "isGSM": "true", "maxGSM": "40"}}})";
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, lists.c_str()), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), "10001");
    ASSERT_EQ(dlg().m_ownUser.maxGSM, 40);

    CCallPage& page = OpenCallPage();
    Click(page.Button(CCallPage::IDC_GROUP_SEND));
    auto* compose = Shown<CCallNewDlg>();
    ASSERT_NE(compose, nullptr);
    Send(*compose, uids.join(u','), QStringLiteral("通知"), QStringLiteral("明天开会"));
    EXPECT_EQ(compose->WaitBox(), nullptr) << "the wait box closed after the last request";
    EXPECT_FALSE(compose->Button(IDOK)->isEnabled());

    // The requests are read one by one in the typed order, so a missing, doubled or swapped one
    // fails at its uid.
    for (std::uint32_t uid = 10101; uid <= 10135; ++uid) {
        const QByteArray line = serverLog.WaitLine("CALL ");
        ASSERT_FALSE(line.isEmpty()) << uid;
        EXPECT_TRUE(line.endsWith(QByteArray(" 10001 ") + QByteArray::number(uid) + " go")) << line.toStdString();
    }
    // A short wait of 300 ms is enough here, as an empty answer is the expected one.
    EXPECT_TRUE(serverLog.WaitLine("CALL ", 300).isEmpty()) << "no request more";

    std::vector<std::string> sent;
    ForEachCallRecord(kCaller, kCallSentFolder, [&](std::uint32_t, const char* text) {
        sent.emplace_back(text);
        return true;
    });
    ASSERT_EQ(sent.size(), 1u);
    const auto fields = ReadCallFields(sent[0].c_str());
    ASSERT_TRUE(fields.has_value());
    // The record does not hold all 35: dst is the last one sent to, 10135, and the list holds the
    // first 29, 10101 to 10129. With dst that makes the total of 30, and 10130 to 10134 got their
    // request but are not in the record.
    EXPECT_EQ(fields->dst, 10135u);
    EXPECT_EQ(fields->total, 30);
    ASSERT_EQ(fields->listed.size(), 29u);
    EXPECT_EQ(fields->listed.front(), 10101u);
    EXPECT_EQ(fields->listed.back(), 10129u);
    EXPECT_EQ(fields->callid.size(), 19u);
    // The record's tid is built from the compose window's key, which ties the stored call to the
    // window that sent it.
    EXPECT_EQ(CallRecordField(sent[0].c_str(), "tid").value_or(""), "cal_" + std::to_string(compose->Key()));
}

// The right granted without a maximum: the server named no limit, so none but the record's room applies.
TEST_F(CallServerTest, ARightWithoutAMaximumSendsToEveryRecipient)
{
    const char lists[] = R"({"contacts": [{"uid": 10002, "nick": "bob"}, {"uid": 10003, "nick": "carol"}],
                             "info": {"10001": {"nick": "alice", "isGSM": "true"}}})";
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, lists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), "10001");
    // A missing maxGSM reads as 0, which has to mean no limit and not a limit of zero recipients.
    ASSERT_EQ(dlg().m_ownUser.maxGSM, 0);

    CCallPage& page = OpenCallPage();
    Click(page.Button(CCallPage::IDC_GROUP_SEND));
    auto* compose = Shown<CCallNewDlg>();
    ASSERT_NE(compose, nullptr);
    Send(*compose, QStringLiteral("10002,10003"), QStringLiteral("样品"), QStringLiteral("明天寄出"));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(prompter.Questions().empty()) << prompter.Questions().front().text.toStdString();
    for (const char* dst : {" 10001 10002 go", " 10001 10003 go"}) {
        const QByteArray line = serverLog.WaitLine("CALL ");
        EXPECT_TRUE(line.endsWith(dst)) << line.toStdString();
    }
}

TEST_F(CallServerTest, ACallTravelsToTwoUsersAndTheReplyIsListedUnderTheSentCall)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kThreeUsers), "--lifetime", "150"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kBobPort, server.port(), "CallServerTest.BobAnswersTheCall");
    SecondUser carol(kCarolPort, server.port(), "CallServerTest.CarolReceivesTheCall");
    // Both users must be signed in with their call page open before alice sends; they report it
    // with these lines.
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_TRUE(carol.WaitSaid("CAROL READY")) << carol.Output();

    SignIn(server.port(), "10001");
    CCallPage& page = OpenCallPage();
    Click(page.Button(CCallPage::IDC_GROUP_SEND));
    auto* compose = Shown<CCallNewDlg>();
    ASSERT_NE(compose, nullptr);
    Send(*compose, QStringLiteral("10002,10003"), QStringLiteral("样品"), QStringLiteral("明天寄出 /:a1"));
    // Both calls went on to the users' programs, and bob's answer came back (it may pass carol's call).
    QByteArrayList calls;
    // The order of the three lines is not fixed, as bob may answer before carol's call is logged.
    // They are collected first, without the five characters of "CALL ", and then looked up by
    // their ending.
    for (int i = 0; i < 3; ++i)
        calls << serverLog.WaitLine("CALL ", 60000).mid(5);
    const auto went = [&](const char* tail) {
        // A line containing "none" does not count as passed on, even if its ending fits.
        return std::any_of(calls.begin(), calls.end(),
                           [&](const QByteArray& line) { return line.endsWith(tail) && !line.contains("none"); });
    };
    EXPECT_TRUE(went(" 10001 10002 go")) << calls.join('|').toStdString();
    EXPECT_TRUE(went(" 10001 10003 go")) << calls.join('|').toStdString();
    EXPECT_TRUE(went(" 10002 10001 back")) << calls.join('|').toStdString() << bob.Output();
    ASSERT_TRUE(WaitFor([&] { return page.List().topLevelItemCount() == 1; }, 10000));
    EXPECT_EQ(page.List().topLevelItem(0)->text(0), QStringLiteral("bob"));
    EXPECT_EQ(page.List().topLevelItem(0)->text(1), QStringLiteral("Re:样品"));

    // The sent call lists bob's reply; sending it again puts carol, the last recipient, first.
    Click(page.Button(CCallPage::IDC_SENT));
    ASSERT_EQ(page.List().topLevelItemCount(), 1);
    // The sent list names the record's dst, here carol as the last recipient, and adds a suffix
    // for the others.
    EXPECT_EQ(page.List().topLevelItem(0)->text(0), QStringLiteral("carol 等"));
    DoubleClickRow(page.List(), 0);
    auto* viewer = Shown<CCallSentDlg>();
    ASSERT_NE(viewer, nullptr);
    Click(viewer->Button(CCallSentDlg::IDC_FOLD));
    ASSERT_EQ(viewer->Replies().topLevelItemCount(), 1);
    EXPECT_EQ(viewer->Replies().topLevelItem(0)->text(0), QStringLiteral("bob"));
    Click(viewer->Button(IDOK));
    // The first compose window is passed in so that it cannot be mistaken for the new one.
    auto* again = Shown<CCallNewDlg>(compose);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Recipients().text(), QStringLiteral("10003,10002"));

    // Checked last, since both programs end by themselves after their part; their output goes into
    // the failure message, as their own checks fail in another process.
    EXPECT_TRUE(bob.EndedWell("BOB DONE")) << bob.Output();
    EXPECT_TRUE(carol.EndedWell("CAROL DONE")) << carol.Output();
}

TEST_F(CallServerTest, BobAnswersTheCall)
{
    const QByteArray port = qgetenv(kBobPort);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the three-user call test";
    SignIn(static_cast<quint16>(port.toUInt()), "10002");
    CCallPage& page = OpenCallPage();
    // Said only after the page is open, because the caller starts sending once it has read this
    // line.
    Say("BOB READY");
    ASSERT_TRUE(WaitFor([&] { return page.List().topLevelItemCount() == 1; }, 60000));
    EXPECT_EQ(page.List().topLevelItem(0)->text(0), QStringLiteral("alice"));
    DoubleClickRow(page.List(), 0);
    auto* viewer = Shown<CCallRecvDlg>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Label(CCallViewerDlg::IDC_SUBJECT).text(), QStringLiteral("样品"));
    Click(viewer->Button(IDOK));
    auto* answer = Shown<CCallNewDlg>();
    ASSERT_NE(answer, nullptr);
    // The recipients stay as the viewer filled them in, and the subject is handed back unchanged,
    // so the answer tests the prefilled values and adds just the content.
    Send(*answer, {}, answer->Subject().text(), QStringLiteral("收到"));
    EXPECT_FALSE(answer->Button(IDOK)->isEnabled()) << "sent";
    // The closing word is held back after any failed check, and the parent test waits for it.
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(CallServerTest, CarolReceivesTheCall)
{
    const QByteArray port = qgetenv(kCarolPort);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the third user of the three-user call test";
    // Has to come before SignIn, which reads it in its last wait.
    m_needsRight = false;
    SignIn(static_cast<quint16>(port.toUInt()), "10003");
    CCallPage& page = OpenCallPage();
    Say("CAROL READY");
    ASSERT_TRUE(WaitFor([&] { return page.List().topLevelItemCount() == 1; }, 60000));
    EXPECT_EQ(page.List().topLevelItem(0)->text(0), QStringLiteral("alice"));
    EXPECT_EQ(page.List().topLevelItem(0)->text(1), QStringLiteral("样品"));
    if (!HasFailure())
        Say("CAROL DONE");
}
