// A discussion group of three programs signed in to the scripted server: this test program is alice, who
// starts it from the main menu and invites the others; copies of it are carol, invited first, and bob, who
// learns of carol from the host's list. Their "NMT" messages all go through the server. In another case the
// third program is dave, whom nobody invited, and who tries to get in through carol.

#include "ChatFontStyle.h"
#include "ChatMarkup.h"
#include "DiscussController.h"
#include "DiscussDlg.h"
#include "DiscussInviteDlg.h"
#include "DiscussMessages.h"
#include "DiscussStartDlg.h"
#include "InviteDlg.h"
#include "MenuRichEditCtrl.h"
#include "MenuXP.h"
#include "ModalWatcher.h"
#include "PanelTestSupport.h"
#include "PresenceController.h"
#include "SeveralUsers.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace shelltest;

namespace {

// These uids have to agree with the keys in kLists and with the strings given to SignIn,
// SignInAsCopy and Invite, such as "10003" for kCarol.
constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
constexpr std::uint32_t kCarol = 10003;
constexpr std::uint32_t kDave = 10004;
// The environment variables are how a copy learns its part: without a port its test skips itself,
// and the stranger's test also needs the discussion id.
constexpr char kPortVariable[] = "VOR_DISCUSSION_PORT";
constexpr char kIdVariable[] = "VOR_DISCUSSION_ID";

// Alice, bob and carol are in each other's contacts, while dave has none and is in nobody's. The
// nicks matter to the checks: RemoveFromMenu looks for "carol" in the member list, and carol waits
// for "bob: from bob".
const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}, {"uid": 10003, "nick": "carol"}],
            "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}, {"uid": 10003, "nick": "carol"}],
            "info": {"10002": {"nick": "bob"}}},
  "10003": {"contacts": [{"uid": 10001, "nick": "alice"}, {"uid": 10002, "nick": "bob"}],
            "info": {"10003": {"nick": "carol"}}},
  "10004": {"info": {"10004": {"nick": "dave"}}}
}})";

// The host's tests and the copies' tests share this fixture, so each program drives its own dlg()
// with the same helpers. The programs keep in step through the words a copy says and the lines
// that appear in the discussion windows.
class DiscussionThreeClientsTest : public SeveralUsersTest {
protected:
    // The handlers go first, so that none is left to act on a window during the base's teardown.
    // The menu setting is a global that the host's tests turn on, so it is put back for the next
    // test in this process.
    void TearDown() override
    {
        m_watchers.Clear();
        SeveralUsersTest::TearDown();
        g_ClientSettings.bMenuExtras = 0;
    }

    // The side has to be the exact name of a TEST_F of this fixture, because it becomes the test
    // the copy is asked to run.
    SecondUser Start(quint16 serverPort, const char* side)
    {
        return SecondUser(kPortVariable, serverPort,
                          QStringLiteral("DiscussionThreeClientsTest.") + QString::fromLatin1(side));
    }

    // A copy's start: signed in as uid.
    void SignInAsCopy(const char* uid) { SignIn(static_cast<quint16>(qgetenv(kPortVariable).toUInt()), uid); }

    // Gives the first window in the list, which is the new one only while no other discussion is
    // open. The result is null if no window appears in time.
    CDiscussDlg* StartFromMainMenu(const char* name)
    {
        // The handler has to be in place before the menu entry is chosen: a modal window runs its
        // own event loop, so code after the choice could not fill it in.
        m_watchers.WhenModal<CDiscussStartDlg>([name](CDiscussStartDlg& start) {
            QTest::keyClicks(start.NameEdit(), QString::fromUtf8(name));
            QTest::mouseClick(start.findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        });
        ChooseFromMainMenu(dlg(), QStringLiteral("发起多人讨论组"));
        if (!Pump([&] { return !dlg().Discussions().Windows().empty(); }))
            return nullptr;
        return dlg().Discussions().Windows().front().window;
    }

    // The host's "邀请在线好友" with the account typed into the invite window.
    void Invite(CDiscussDlg& talk, const char* account)
    {
        // Set before the click for the same reason as in the start window. The lambda keeps only
        // the pointer to the account, so the text has to live until the window opens; the callers
        // pass literals.
        m_watchers.WhenModal<CInviteDlg>([account](CInviteDlg& invite) {
            invite.Accounts().setText(QString::fromLatin1(account));
            QTest::mouseClick(invite.Button(1), Qt::LeftButton);
        });
        QTest::mouseClick(talk.Button(CDiscussDlg::IDC_INVITE), Qt::LeftButton);
    }

    // The discussion window a copy opens by taking the invitation that comes with "接受".
    CDiscussDlg* WaitInvited()
    {
        QPushButton* accept = nullptr;
        // Every pass looks through the top-level windows again, since the prompt opens whenever
        // the invitation arrives. A hidden prompt does not count, and the wait goes on until the
        // button itself is found.
        const auto asked = [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* prompt = dynamic_cast<CDiscussInviteDlg*>(window);
                if (prompt && prompt->isVisible())
                    accept = prompt->findChild<QPushButton*>(QStringLiteral("button1"));
            }
            return accept != nullptr;
        };
        // The long limit covers the host's earlier steps: bob, for one, is invited only after
        // carol has joined.
        if (!Pump(asked, 120000))
            return nullptr;
        QTest::mouseClick(accept, Qt::LeftButton);
        if (!Pump([&] { return !dlg().Discussions().Windows().empty(); }))
            return nullptr;
        return dlg().Discussions().Windows().front().window;
    }

    static void Write(CDiscussDlg& talk, const QString& text)
    {
        talk.activateWindow();
        QTest::keyClicks(talk.Input(), text);
        // The stored send key: Enter, or Ctrl+Enter.
        QTest::keyClick(talk.Input(), Qt::Key_Return, g_Settings.nSendKey == 1 ? Qt::ControlModifier : Qt::NoModifier);
    }

    // Searches the whole text of the view, so a line that came earlier counts too, and so does one
    // written in this window. Each awaited text therefore has to be new to the conversation, or
    // the wait proves nothing.
    bool Hears(CDiscussDlg& talk, const QString& text, int timeoutMs = 60000)
    {
        return Pump([&] { return talk.View()->toPlainText().contains(text); }, timeoutMs);
    }

    // A set makes the comparison independent of the order of joining. It also hides duplicates,
    // which the checks on Members().size() would show.
    static std::set<std::uint32_t> MemberUids(const CDiscussDlg& talk)
    {
        std::set<std::uint32_t> uids;
        for (const auto& member : talk.Members())
            uids.insert(member.uid);
        return uids;
    }

    // The host's "请出讨论组" on a member, from the right-click menu of the member list.
    static void RemoveFromMenu(CDiscussDlg& talk, const QString& name)
    {
        QListWidget* members = talk.MemberList();
        // The match is on the whole name, and value(0) gives null when nobody has it, so the
        // assertion stops here instead of using a missing item.
        QListWidgetItem* item = members->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Queued before the right click, because the menu may hold sendEvent until it closes; the
        // timer then fires inside the menu's loop. An assertion that fails in the lambda leaves
        // only the lambda, not RemoveFromMenu.
        QTimer::singleShot(0, [] {
            ASSERT_TRUE(WaitFor([] { return dynamic_cast<CMenuXP*>(QApplication::activePopupWidget()) != nullptr; }));
            auto* menu = dynamic_cast<CMenuXP*>(QApplication::activePopupWidget());
            QAction* kick = menu->actions().value(0);
            ASSERT_NE(kick, nullptr);
            EXPECT_EQ(kick->text(), QStringLiteral("请出讨论组"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(kick).center());
        });
        const QPoint at = members->visualItemRect(item).center();
        // visualItemRect is in viewport coordinates, so the event goes to the viewport and not to
        // the list, and the global position is mapped from there as well.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, members->viewport()->mapToGlobal(at));
        QApplication::sendEvent(members->viewport(), &rightClick);
    }

    // The number the scripted server gave the connection that signed in as uid, or -1.
    static int ClientOf(ServerLog& log, std::uint32_t uid)
    {
        // The closing quote is part of the pattern, so a uid that merely begins with the same
        // digits does not match.
        const QByteArray src = "-uid '" + QByteArray::number(uid) + "'";
        for (const QByteArray& line : log.Lines()) {
            // The number is the second word, so a line starting "RECV 3 " gives 3. The first
            // sign-in found is the one used.
            if (line.startsWith("RECV ") && line.contains("\"LOG ") && line.contains(src))
                return line.split(' ').value(1).toInt();
        }
        return -1;
    }

    // Has to be the log's complete line, for example "RELAY 3 1" from client 3 to client 1, since
    // CountLines compares whole lines; "RELAY 3 12" is then not counted by mistake.
    static QByteArray RelayLine(int from, int to) { return "RELAY " + QByteArray::number(from) + " " + QByteArray::number(to); }

    static std::ptrdiff_t CountLines(ServerLog& log, const QByteArray& line)
    {
        const auto& lines = log.Lines();
        return std::count(lines.begin(), lines.end(), line);
    }

    ModalWatcher m_watchers;
};

} // namespace

TEST_F(DiscussionThreeClientsTest, TheHostsMembersTalkAMembersKickIsIgnoredAndTheHostRemovesOne)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "300"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob = Start(server.port(), "BobsSide");
    SecondUser carol = Start(server.port(), "CarolsSide");
    // Both copies have to be signed in before the host invites anybody.
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_TRUE(carol.WaitSaid("CAROL READY")) << carol.Output();
    g_ClientSettings.bMenuExtras = 1;
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001"));

    CDiscussDlg* talk = StartFromMainMenu("plan");
    ASSERT_NE(talk, nullptr);
    ASSERT_TRUE(IsDiscussionId(talk->Id()));
    // Carol comes first; bob, who comes later, is told of her by the host.
    Invite(*talk, "10003");
    // The host's own list leaves the host out, so carol alone makes 1 and bob makes 2. The
    // members' lists leave alice out too but contain the member itself.
    ASSERT_TRUE(Pump([&] { return talk->Members().size() == 1; }, 120000)) << carol.Output();
    Invite(*talk, "10002");
    ASSERT_TRUE(Pump([&] { return talk->Members().size() == 2; }, 120000)) << bob.Output();
    EXPECT_EQ(MemberUids(*talk), (std::set<std::uint32_t>{kBob, kCarol}));
    // Both have to know each other before the talk begins, since bob's line is to reach carol as
    // well as the host.
    ASSERT_TRUE(bob.WaitSaid("BOB KNOWS CAROL")) << bob.Output();
    ASSERT_TRUE(carol.WaitSaid("CAROL KNOWS BOB")) << carol.Output();

    // A line of the host reaches both; bob's line reaches the host and carol.
    Write(*talk, QStringLiteral("hello all"));
    ASSERT_TRUE(Hears(*talk, QStringLiteral("hello all"))) << "the server took it";
    ASSERT_TRUE(Hears(*talk, QStringLiteral("from bob"), 120000)) << bob.Output();
    ASSERT_TRUE(carol.WaitSaid("CAROL HEARD BOTH")) << carol.Output();

    // Bob's program sends "kick" to the host and to carol, then a line: once the line is here, so was the
    // kick, and nothing changed.
    ASSERT_TRUE(Hears(*talk, QStringLiteral("after the kick"), 120000)) << bob.Output();
    EXPECT_FALSE(talk->IsClosing());
    EXPECT_EQ(dlg().Discussions().Find(talk->Id()), talk);
    EXPECT_EQ(MemberUids(*talk), (std::set<std::uint32_t>{kBob, kCarol}));
    // Carol checks that her window is still open before saying this. Removing her earlier could
    // close the window under those checks.
    ASSERT_TRUE(carol.WaitSaid("CAROL STILL IN")) << carol.Output();

    // The host removes carol: her window tells everybody it leaves and closes.
    ASSERT_NO_FATAL_FAILURE(RemoveFromMenu(*talk, QStringLiteral("carol")));
    ASSERT_TRUE(Pump([&] { return talk->Members().size() == 1; }, 120000)) << carol.Output();
    EXPECT_EQ(talk->Members().front().uid, kBob);
    // Carol says these words only if none of her checks failed, so a failure in the copy shows up
    // here.
    EXPECT_TRUE(carol.EndedWell("CAROL DONE")) << carol.Output();
    ASSERT_TRUE(bob.WaitSaid("BOB SAW CAROL GO")) << bob.Output();

    // The host leaves: bob's window closes.
    prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(talk->Button(2), Qt::LeftButton);
    EXPECT_FALSE(dlg().Presence().HasOpenDiscussion());
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(DiscussionThreeClientsTest, BobsSide)
{
    // In an ordinary run of all the tests the variable is not set and this side has nobody to talk
    // to, so it skips.
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as a copy in the discussion test";
    ASSERT_NO_FATAL_FAILURE(SignInAsCopy("10002"));
    Say("BOB READY");
    CDiscussDlg* talk = WaitInvited();
    ASSERT_NE(talk, nullptr);
    // Kept as a value because the window goes away during the test; from then on only the id may
    // be used to look for it.
    const int id = talk->Id();
    EXPECT_EQ(talk->HostUid(), kAlice);
    ASSERT_TRUE(Pump([&] { return MemberUids(*talk).count(kCarol) == 1; }));
    EXPECT_EQ(MemberUids(*talk), (std::set<std::uint32_t>{kBob, kCarol}));
    Say("BOB KNOWS CAROL");

    ASSERT_TRUE(Hears(*talk, QStringLiteral("hello all")));
    Write(*talk, QStringLiteral("from bob"));
    ASSERT_TRUE(Hears(*talk, QStringLiteral("from bob"))) << "the server took it";
    // Sent directly and not through the window, in bob's own name. The result 1 tells only that
    // the message was sent; that it has no effect is checked by the host and by carol.
    EXPECT_EQ(NmtSendKick(kBob, kAlice, id), 1);
    EXPECT_EQ(NmtSendKick(kBob, kCarol, id), 1);
    Write(*talk, QStringLiteral("after the kick"));

    ASSERT_TRUE(Pump([&] { return MemberUids(*talk).count(kCarol) == 0; }, 120000));
    Say("BOB SAW CAROL GO");
    ASSERT_TRUE(Pump([&] { return dlg().Discussions().Find(id) == nullptr; }, 120000));
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("    主持人已经退出了讨论组。 "));
    // A failed EXPECT lets the test run on, so the final word is held back unless everything
    // passed.
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(DiscussionThreeClientsTest, CarolsSide)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as a copy in the discussion test";
    ASSERT_NO_FATAL_FAILURE(SignInAsCopy("10003"));
    Say("CAROL READY");
    CDiscussDlg* talk = WaitInvited();
    ASSERT_NE(talk, nullptr);
    const int id = talk->Id();
    // Carol is alone with the host at first; bob appears in her list only once he has accepted his
    // own invitation.
    ASSERT_TRUE(Pump([&] { return MemberUids(*talk).count(kBob) == 1; }, 120000));
    Say("CAROL KNOWS BOB");

    ASSERT_TRUE(Hears(*talk, QStringLiteral("hello all")));
    ASSERT_TRUE(Hears(*talk, QStringLiteral("bob: from bob")));
    Say("CAROL HEARD BOTH");
    ASSERT_TRUE(Hears(*talk, QStringLiteral("after the kick")));
    EXPECT_FALSE(talk->IsClosing());
    EXPECT_EQ(dlg().Discussions().Find(id), talk);
    Say("CAROL STILL IN");

    ASSERT_TRUE(Pump([&] { return dlg().Discussions().Find(id) == nullptr; }, 120000));
    ASSERT_FALSE(prompter.Questions().empty());
    // The text tells a removal from the host's leaving, which also closes the window but shows bob
    // a different message.
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("      主持人把您请出了会议室！    "));
    if (!HasFailure())
        Say("CAROL DONE");
}

TEST_F(DiscussionThreeClientsTest, AStrangerWhoSaysJoinToAMemberStaysOutside)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "300"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser carol = Start(server.port(), "CarolMeetsAStranger");
    ASSERT_TRUE(carol.WaitSaid("CAROL READY")) << carol.Output();
    g_ClientSettings.bMenuExtras = 1;
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001"));

    CDiscussDlg* talk = StartFromMainMenu("closed");
    ASSERT_NE(talk, nullptr);
    Invite(*talk, "10003");
    ASSERT_TRUE(Pump([&] { return talk->Members().size() == 1; }, 120000)) << carol.Output();

    // Dave learns the discussion's id and sends carol "join" and a line.
    SecondUser dave(kPortVariable, server.port(), QStringLiteral("DiscussionThreeClientsTest.StrangerSaysJoin"),
                    {{QString::fromLatin1(kIdVariable), QString::number(talk->Id())}});
    ASSERT_TRUE(dave.WaitSaid("DAVE SENT")) << dave.Output();
    const int alice = ClientOf(serverLog, kAlice);
    const int carolClient = ClientOf(serverLog, kCarol);
    const int daveClient = ClientOf(serverLog, kDave);
    ASSERT_GE(alice, 0);
    ASSERT_GE(carolClient, 0);
    ASSERT_GE(daveClient, 0);
    // Two relays are expected, the join and the chat line. Waiting for both puts them ahead of the
    // host's next line on the way to carol.
    ASSERT_TRUE(Pump([&] { return CountLines(serverLog, RelayLine(daveClient, carolClient)) >= 2; }));

    // Carol's window had them before this line, and her answer goes to the host alone.
    const std::ptrdiff_t carolsLines = CountLines(serverLog, RelayLine(carolClient, alice));
    Write(*talk, QStringLiteral("after the stranger"));
    ASSERT_TRUE(Hears(*talk, QStringLiteral("carol goes on"), 120000)) << carol.Output();
    ASSERT_TRUE(Pump([&] { return CountLines(serverLog, RelayLine(carolClient, alice)) > carolsLines; }));
    // Checked after her answer to the host is in the log, so a copy of it or a reply to the join
    // would have had its chance to appear. Zero means that dave got nothing from her.
    EXPECT_EQ(CountLines(serverLog, RelayLine(carolClient, daveClient)), 0);
    EXPECT_EQ(MemberUids(*talk), (std::set<std::uint32_t>{kCarol}));

    prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(talk->Button(2), Qt::LeftButton);
    EXPECT_TRUE(carol.EndedWell("CAROL DONE")) << carol.Output();
}

TEST_F(DiscussionThreeClientsTest, CarolMeetsAStranger)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as a copy in the discussion test";
    ASSERT_NO_FATAL_FAILURE(SignInAsCopy("10003"));
    Say("CAROL READY");
    CDiscussDlg* talk = WaitInvited();
    ASSERT_NE(talk, nullptr);
    const int id = talk->Id();

    // This wait gives the next two checks their meaning: dave's messages were relayed before this
    // line, so their absence is not just a matter of time.
    ASSERT_TRUE(Hears(*talk, QStringLiteral("after the stranger"), 120000));
    EXPECT_EQ(MemberUids(*talk), (std::set<std::uint32_t>{kCarol}));
    EXPECT_FALSE(talk->View()->toPlainText().contains(QStringLiteral("stranger line")));
    Write(*talk, QStringLiteral("carol goes on"));

    ASSERT_TRUE(Pump([&] { return dlg().Discussions().Find(id) == nullptr; }, 120000));
    if (!HasFailure())
        Say("CAROL DONE");
}

TEST_F(DiscussionThreeClientsTest, StrangerSaysJoin)
{
    const QByteArray id = qgetenv(kIdVariable);
    if (qgetenv(kPortVariable).isEmpty() || id.isEmpty())
        GTEST_SKIP() << "runs only as a copy in the discussion test";
    ASSERT_NO_FATAL_FAILURE(SignInAsCopy("10004"));
    // Dave has no discussion window, so he calls the senders directly with the id from the
    // environment, naming carol and not the host as the receiver.
    EXPECT_EQ(NmtSendJoin(kDave, kCarol, id.toInt(), "dave", 0), 1);
    ChatFontHolder style;
    const std::string line = BuildChatMarkup(style.slot(), "stranger line");
    EXPECT_EQ(NmtSendMsg(kDave, kCarol, id.toInt(), line.c_str(), 0, "htm"), 1);
    if (!HasFailure())
        Say("DAVE SENT");
    // Signed in until the test is over with it, so that both surely leave.
    Pump([] { return false; }, 120000);
}
