/*
 * Drives the main window's contact tree against a scripted server, main_server.py, and checks both
 * ends of the exchange. The fixture writes the lists to a file that is passed to the server, then
 * a sign-in helper builds the window, logs in and waits until the groups have tree items. From
 * there the tests follow one path: trigger an action or have the server push a line, wait for the
 * expected log line or state, then compare labels, records, tray or sounds. The waits carry the
 * order, since answers arrive over a connection and a check made too early would see the old
 * state.
 */
#include "ConnectionKeeper.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "FriendController.h"
#include "LoginTestSupport.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MenuXP.h"
#include "PresenceController.h"
#include "SoundTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace shelltest;

namespace {

// The signed-in user's lists as the scripted server hands them out (status numbers: 13 online, 15 busy).
const char kLists[] = R"({
  "groups": ["Work", "Family"],
  "contacts": [
    {"uid": 20001, "nick": "ann", "group": "Work"},
    {"uid": 20002, "nick": "bob", "group": "Work"},
    {"uid": 20003, "nick": "cid", "group": "Family"},
    {"uid": 20004, "nick": "dan"}
  ],
  "black": [{"uid": 30001, "nick": "eve"}],
  "info": {
    "20003": {"nick": "Cid", "status": "15"},
    "40001": {"nick": "Newbie", "status": "13"}
  }
})";

class ContactsServerTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base goes first because the path below is built from its m_home.
        MainWindowTest::SetUp();
        QFile file(m_home.path() + "/lists.json");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no server is started on
        // a list file that could not be written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text is flushed when file goes out of scope at the end of SetUp, which is before a
        // test body starts the server that reads it.
        file.write(kLists);
        m_listsPath = file.fileName();
    }

    // Logs in to the server, waits until the lists and groups are in the tree and lets the connection
    // release what it held.
    CMainDlg& SignIn(vortest::Fixture& server)
    {
        // EXPECT rather than ASSERT, because ASSERT macros return void and this function returns a
        // reference. A failed start is therefore recorded and the sign-in still runs on.
        EXPECT_TRUE(server.started());
        CMainDlg& main = MakeWindow();
        LoginThroughPanel(main, server.port());
        // The loaded flag alone is not enough: GroupText and GroupItem dereference the group
        // record and use its tree item, so the wait also demands both for Family, the last group
        // in the lists.
        EXPECT_TRUE(WaitFor([&] {
            const UserRecord* family = FindRecordByNick(&main.m_listGroups, "Family");
            return g_bContactsLoaded == 1 && family != nullptr && family->treeItem != nullptr;
        }));
        // A first login here asks for every user's details and waits longer.
        EXPECT_EQ(g_first_open_list_store, 1);
        // Moves the test timers on by the longer delay instead of waiting it out in real time.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        return main;
    }

    static QString Text(CMainDlg& main, void* item)
    {
        return main.Tree()->GetItemText(static_cast<HTREEITEM>(item));
    }
    // Looks the group up by its current name and does not check for null, so the group must exist;
    // after a rename only the new name works. The label carries present and total members:
    // "Work(1/2)" is one of two present.
    static QString GroupText(CMainDlg& main, const char* name)
    {
        return Text(main, FindRecordByNick(&main.m_listGroups, name)->treeItem);
    }
    static HTREEITEM GroupItem(CMainDlg& main, const char* name)
    {
        return static_cast<HTREEITEM>(FindRecordByNick(&main.m_listGroups, name)->treeItem);
    }

    // Signs in as the uid in a window of its own; returns once the groups are in the tree.
    CMainDlg& SignInAs(vortest::Fixture& server, const char* uid)
    {
        // Gives up the previous window before the next one is made. Pointers and references a test
        // took from the earlier sign-in must not be used after this.
        m_dlg.reset();
        CMainDlg& main = MakeWindow();
        LoginPorts(server.port(), DeadPort());
        TypeAndLogin(main, uid);
        EXPECT_TRUE(WaitFor([&] {
            const UserRecord* family = FindRecordByNick(&main.m_listGroups, "Family");
            return g_bContactsLoaded == 1 && family != nullptr && family->treeItem != nullptr;
        }));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        return main;
    }

    // The order is fixed as Work, then Family, so {false, true} means that only Family is open.
    static std::vector<bool> Open(CMainDlg& main)
    {
        return {main.Tree()->IsItemExpanded(GroupItem(main, "Work")),
                main.Tree()->IsItemExpanded(GroupItem(main, "Family"))};
    }

    QString m_listsPath;
};

} // namespace

TEST_F(ContactsServerTest, TheListsFillTheTreeAndPresenceMovesAndCounts)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    CContactTreeCtrl& tree = *main.Tree();
    // Neither ann nor bob has an entry under "info", so both count as members but not as present.
    EXPECT_EQ(GroupText(main, "Work"), QStringLiteral("Work(0/2)"));
    EXPECT_EQ(tree.GetParentItem(static_cast<HTREEITEM>(main.FindContact(20001)->treeItem)), GroupItem(main, "Work"));
    // dan has no group in the lists, so he hangs directly under the contact root.
    EXPECT_EQ(tree.GetParentItem(static_cast<HTREEITEM>(main.FindContact(20004)->treeItem)), main.m_hContactRoot);
    EXPECT_EQ(tree.Children(main.m_hBlackRoot).size(), 1u);
    EXPECT_EQ(Text(main, FindUserInList(&main.m_listBlack, 30001)->treeItem), QStringLiteral("eve(离线)"));

    // Every user's details are asked for, and the answers fill the tree.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"INF -tid 'inf_init' -uid '20003'").isEmpty());
    // cid's details give status 15, busy, which counts as present: Family goes from 0/1 to 1/1.
    // The nick from the details also replaces the listed one, "cid" becoming "Cid".
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Family") == QStringLiteral("Family(1/1)"); }));
    EXPECT_EQ(Text(main, main.FindContact(20003)->treeItem), QStringLiteral("Cid(忙碌)"));

    // Recording begins only here, so played holds nothing from the sign-in. The switches below are
    // set before the status line is sent, as they must be in place when it arrives.
    RecordingSoundOutput sound;
    g_Settings.bSoundOn = 1;
    main.m_bLoginSettled = 1;
    serverLog.Control("SEND CHG -uid '20002' -status 'online' -uip '127.0.0.1'");
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Work") == QStringLiteral("Work(1/2)"); }));
    const HTREEITEM work = GroupItem(main, "Work");
    // bob is listed after ann, yet is now the first child of Work: coming online moved him to the
    // top.
    EXPECT_EQ(tree.GetItemData(tree.GetChildItem(work)), 20002u);
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(work)), QStringLiteral("bob(在线)"));
    EXPECT_STREQ(main.FindContact(20002)->uip, "127.0.0.1");
    EXPECT_EQ(sound.played.size(), 1u);
    EXPECT_TRUE(popup.shown.empty()) << "the popup option is off";

    // Turned on between the two changes, so the single popup expected below can only come from bob
    // signing out.
    g_Settings.bOnlineCardTip = 1;
    serverLog.Control("SEND CHG -uid '20002' -status 'logout'");
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Work") == QStringLiteral("Work(0/2)"); }));
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].text, QStringLiteral("\n用户 bob 已经离线。\n"));
    EXPECT_EQ(sound.played.size(), 1u) << "signing out plays nothing";
}

// The steps build on one another. After the move Work holds only bob, while Family, later Home,
// holds cid and ann; deleting Work at the end therefore takes bob alone.
TEST_F(ContactsServerTest, GroupRequestsAreSentAndFollowTheAnswers)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    // The details answers are in: cid is present.
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Family") == QStringLiteral("Family(1/1)"); }));

    main.OnCreateGroup();
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"GRP -tid 'grp_add' -cmd 'add' -group").isEmpty());
    // Two groups came from the server, so a third record means the new one was taken in.
    ASSERT_TRUE(WaitFor([&] { return main.m_listGroups.size() == 3; }));
    // Ends a label edit still open on the new group before the following steps change the tree.
    main.Tree()->EndEditLabelNow(true);

    ASSERT_EQ(main.MoveContactToGroup("Family", 20001), 1);
    ASSERT_FALSE(
        serverLog.WaitLine("RECV 1 enciphered \"GRP -tid 'grp_move' -cmd 'move' -group 'Family' -uid '20001'").isEmpty());
    // cid is present and ann is not, so Family becomes 1/2 and Work keeps only bob, 0/1.
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Family") == QStringLiteral("Family(1/2)"); }));
    EXPECT_EQ(GroupText(main, "Work"), QStringLiteral("Work(0/1)"));
    EXPECT_STREQ(main.FindContact(20001)->group, "Family");

    // The number is the group's id: 251 goes with Family here, 250 with Work in the refused
    // rename.
    ASSERT_EQ(main.RequestGroupRename("Family", "Home", 251), 1);
    ASSERT_FALSE(serverLog
                     .WaitLine("RECV 1 enciphered \"GRP -tid 'grp_rename' -cmd 'rename' -oldgroup 'Family' -newgroup 'Home'")
                     .isEmpty());
    ASSERT_TRUE(WaitFor([&] { return FindRecordByNick(&main.m_listGroups, "Home") != nullptr; }));
    EXPECT_EQ(GroupText(main, "Home"), QStringLiteral("Home(1/2)"));
    // Contacts keep their group by name, so a rename has to reach the members' records as well as
    // the group's.
    EXPECT_STREQ(main.FindContact(20001)->group, "Home");

    // OnDeleteGroup takes no argument and works on the selected item. The reply to its question is
    // queued beforehand, because the call asks before it returns.
    main.Tree()->SelectItem(GroupItem(main, "Work"));
    prompter.AnswerMessageBox(IDOK);
    main.OnDeleteGroup();
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"GRP -tid 'grp_del' -cmd 'del' -group 'Work'").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return FindRecordByNick(&main.m_listGroups, "Work") == nullptr; }));
    // Deleting a group removes its contacts too; bob is not moved to the root.
    EXPECT_EQ(main.FindContact(20002), nullptr);
}

TEST_F(ContactsServerTest, ARefusedRenameKeepsTheOldName)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--group-nak"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    ASSERT_EQ(main.RequestGroupRename("Work", "Office", 250), 1);
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"GRP -tid 'grp_rename'").isEmpty());
    // A refusal changes no name that could be waited for. Without this wait the checks below would
    // pass before the answer had even arrived.
    ASSERT_TRUE(WaitFor([&] { return !main.GroupRequests().Pending(); }));
    EXPECT_STREQ(main.FindGroupRecord(250)->nick, "Work");
    EXPECT_STREQ(main.FindContact(20001)->group, "Work");
    EXPECT_EQ(FindRecordByNick(&main.m_listGroups, "Office"), nullptr);
}

TEST_F(ContactsServerTest, AnAcceptedContactJoinsTheTreeWithItsDetails)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    ASSERT_EQ(main.Friends().AddContact(40001, 2), 1);
    // The uid is padded to eight digits in the tid: 40001 becomes 00040001.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"ADD -tid 'add_qry00040001'").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return main.FindContact(40001) != nullptr; }));
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"INF -tid 'inf_new' -uid '40001'").isEmpty());
    // The contact's record appears before its details do, so existence and nick need separate
    // waits.
    ASSERT_TRUE(WaitFor([&] { return std::string(main.FindContact(40001)->nick) == "Newbie"; }));
    const UserRecord* added = main.FindContact(40001);
    EXPECT_EQ(main.Tree()->GetParentItem(static_cast<HTREEITEM>(added->treeItem)), main.m_hContactRoot);
    EXPECT_EQ(Text(main, added->treeItem), QStringLiteral("Newbie(在线)"));
}

TEST_F(ContactsServerTest, OwnStatusChangeIsSentAndShownOnTheAnswer)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    CMainHeadPanel& header = *main.ContactsArea().HeadPanel();
    EXPECT_TRUE(header.isVisible());
    // Drops the icons set during sign-in, so the wait for a non-empty list below reacts only to
    // the status change.
    tray.icons.clear();

    // The text line of the header opens the status menu.
    QTest::mouseClick(&header, Qt::LeftButton, {}, header.TextRect().center());
    auto* menu = main.findChild<CMenuXP*>(QStringLiteral("statusMenu"));
    ASSERT_NE(menu, nullptr);
    menu->FindCommand(32817)->trigger();
    // Triggering the action directly does not close the popup as a click on the entry would.
    menu->close();
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"CHG -tid 'chg_0231' -status 'busy'").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !tray.icons.empty(); }));
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Present);
    EXPECT_EQ(header.StateText(), QStringLiteral("忙碌"));
    EXPECT_STREQ(main.m_ownUser.status, "busy");

    // The same keyword again sends nothing; the next change is the one that follows.
    main.Presence().OnStatusMenuCommand(32817);
    main.Presence().OnStatusMenuCommand(32800);
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"CHG -tid 'chg_0231' -status 'hide'").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return tray.icons.back() == TrayIconKind::Hidden; }));
    EXPECT_EQ(header.StateText(), QStringLiteral("隐身"));
    // Read only after the "hide" request was seen: a repeated "busy" would have been sent before
    // it and would already be here, making three.
    const std::vector<std::string> received = serverLog.Received();
    const auto changes = std::count_if(received.begin(), received.end(), [](const std::string& m) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        return m.rfind("CHG", 0) == 0;
    });
    EXPECT_EQ(changes, 2);
}

namespace {

// A rename of the group through the tree's own keys: F2, the new name, Enter.
void RenameThroughTheTree(CMainDlg& main, HTREEITEM group, const QString& name)
{
    // Needs an active window, since keyboard focus takes effect only there. A failed ASSERT leaves
    // just this helper, and the calling test goes on.
    CContactTreeCtrl& tree = *main.Tree();
    tree.SelectItem(group);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(tree.indexWidget(tree.Model().IndexOf(group)));
    ASSERT_NE(edit, nullptr);
    // The edit opens with the old name; selecting it makes the typed text replace it.
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
    // The edit hands its text over once the key press is through.
    RunQueued();
}

} // namespace

TEST_F(ContactsServerTest, ALostLinkShowsEveryoneOfflineAndTheRelogin)
{
    // The server tells of ann's presence after every relogin.
    vortest::Fixture server("main_server.py",
                            {"--lists", m_listsPath, "--after-login", "CHG -uid '20001' -status 'online' -uip '1.2.3.4'"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The details answers are in (cid is busy); then ann comes online.
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Family") == QStringLiteral("Family(1/1)"); }));
    serverLog.Control("SEND CHG -uid '20001' -status 'online' -uip '1.2.3.4'");
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Work") == QStringLiteral("Work(1/2)"); }));

    // A rename that is on its way when the link goes.
    serverLog.Control("IGNORE GRP");
    ASSERT_FALSE(serverLog.WaitLine("DONE IGNORE").isEmpty());
    RenameThroughTheTree(main, GroupItem(main, "Work"), QStringLiteral("Office"));
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"GRP -tid 'grp_rename'").isEmpty());
    ASSERT_TRUE(main.GroupRequests().Pending());

    serverLog.Control("DROP");
    ASSERT_TRUE(WaitFor([&] { return main.m_bOnline == 0; }));
    for (std::uint32_t uid : {20001u, 20002u, 20003u, 20004u})
        EXPECT_TRUE(Text(main, main.FindContact(uid)->treeItem).endsWith(QStringLiteral("(离线)"))) << uid;
    EXPECT_EQ(main.FindContact(20001)->presenceClass, kPresenceLoggedOut);
    EXPECT_EQ(GroupText(main, "Work"), QStringLiteral("Work(0/2)")) << "under its own name: the rename never came through";
    EXPECT_EQ(GroupText(main, "Family"), QStringLiteral("Family(0/1)"));
    // The lost link must also clear the open request, otherwise the rename after the relogin could
    // not be told from this one.
    EXPECT_FALSE(main.GroupRequests().Pending());

    serverLog.Control("ANSWER GRP");
    ASSERT_FALSE(serverLog.WaitLine("DONE ANSWER").isEmpty());
    // Runs through both reconnect delays on the test timers; the return of m_bOnline to 1 shows
    // that the login is done.
    timers.Advance(LOCAL_RELOGIN_CHECK_DELAY);
    timers.Advance(RECONNECT_PERIOD);
    ASSERT_TRUE(WaitFor([&] { return main.m_bOnline == 1; }));
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Work") == QStringLiteral("Work(1/2)"); }));
    EXPECT_EQ(Text(main, main.FindContact(20001)->treeItem), QStringLiteral("ann(在线)"));
    // The line sent after the relogin names only ann, so cid stays offline although he was busy
    // before the drop.
    EXPECT_EQ(GroupText(main, "Family"), QStringLiteral("Family(0/1)"));

    // Group commands work again after the relogin.
    RenameThroughTheTree(main, GroupItem(main, "Work"), QStringLiteral("Office"));
    // RECV 2 marks the second connection; the requests before the drop were logged as RECV 1.
    ASSERT_FALSE(serverLog.WaitLine("RECV 2 enciphered \"GRP -tid 'grp_rename' -cmd 'rename' -oldgroup 'Work' -newgroup 'Office'")
                     .isEmpty());
    ASSERT_TRUE(WaitFor([&] { return FindRecordByNick(&main.m_listGroups, "Office") != nullptr; }));
    EXPECT_EQ(GroupText(main, "Office"), QStringLiteral("Office(1/2)"));
}

TEST_F(ContactsServerTest, TheGroupsAUserLeftOpenAreOpenAtHisNextLoginAndOnlyHis)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ASSERT_TRUE(server.started());
    // A pointer, because it is set anew to the window of each later sign-in. tree and clickArrow
    // below belong to this first window only.
    CMainDlg* main = &SignInAs(server, "10001");
    ASSERT_EQ(Open(*main), (std::vector<bool>{false, false}));
    // A click on the arrow of each group opens it; a second one closes Work again.
    CContactTreeCtrl& tree = *main->Tree();
    const auto clickArrow = [&](const char* name) {
        // The rectangle is read anew for each click, as opening a group shifts the rows below it.
        // It starts right of the arrow, so half an indentation to the left hits the arrow: with an
        // indentation of 20, 10 pixels.
        const QRect row = tree.visualRect(tree.Model().IndexOf(GroupItem(*main, name)));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() - tree.indentation() / 2, row.center().y()));
    };
    main->show();
    for (const char* name : {"Family", "Work", "Work"})
        clickArrow(name);
    ASSERT_EQ(Open(*main), (std::vector<bool>{false, true}));

    main = &SignInAs(server, "10001");
    EXPECT_EQ(Open(*main), (std::vector<bool>{false, true}));
    main = &SignInAs(server, "10003");
    EXPECT_EQ(Open(*main), (std::vector<bool>{false, false})) << "another user's tree opens as it was for him";
}
