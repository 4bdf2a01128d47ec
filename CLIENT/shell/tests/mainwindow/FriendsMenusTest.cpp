// The friend, blacklist and stranger commands as a user gives them: a right click on the tree item and a
// click on the menu entry, or a drag between the roots, against the scripted server and a real list store.

#include "AboutDlg.h"
#include "AddFriendNoticeDlg.h"
#include "AddToGroupDlg.h"
#include "AppFolder.h"
#include "CaptionSkin.h"
#include "ChatDlg.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "FriendController.h"
#include "ListRecordText.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MeetingController.h"
#include "PanelTestSupport.h"
#include "TreeMenuController.h"
#include "TreeMenuTestSupport.h"
#include "MenuXP.h"
#include "NoticeController.h"
#include "WaitingQueue.h"
#include "RecentContactsPanel.h"
#include "SkinComboBox.h"
#include "VideoMeetDlg.h"
#include "WhiteBoardPage.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>

using namespace shelltest;

namespace {

// These ids must agree with kLists. In the transaction ids of the requests they appear padded to
// eight digits, so 20001 becomes 'cut_00020001'.
constexpr std::uint32_t kAnn = 20001;
constexpr std::uint32_t kBob = 20002;
constexpr std::uint32_t kEve = 30001;
// Stands in none of the server's lists, only under "info", so the server can give his details but
// SignIn() has to put him into the tree.
constexpr std::uint32_t kStranger = 40001;

// Both contacts are in "Work" and "Home" stays empty, which gives the menu tests a group with
// members and one without. With ann online and bob offline, "Work" reads "Work(1/2)".
const char kLists[] = R"({
  "groups": ["Work", "Home"],
  "contacts": [
    {"uid": 20001, "nick": "ann", "group": "Work"},
    {"uid": 20002, "nick": "bob", "group": "Work"}
  ],
  "black": [{"uid": 30001, "nick": "eve"}],
  "info": {"40001": {"nick": "newbie"}}
})";

// The list that holds a user, as WhereIs() reports it.
enum class Where { Contact, Black, Stranger, Nowhere };

class FriendsMenusTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the file is written into the home folder. The file
        // closes at the end of this method, so its text is complete before a test starts the
        // server on it.
        MainWindowTest::SetUp();
        QFile file(m_home.path() + "/lists.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLists);
        m_listsPath = file.fileName();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // The add-to-group windows went with the main window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Signs in; the lists and groups are in the tree, every listed user's details are stored, ann is
    // online and the stranger is known.
    CMainDlg& SignIn(vortest::Fixture& server, ServerLog& serverLog)
    {
        // The steps wait for one another: groups in the tree, then details in the store, then
        // ann's status. A test that began earlier could see its own change mixed with the rest of
        // the sign-in.
        EXPECT_TRUE(server.started());
        CMainDlg& main = MakeWindow();
        LoginThroughPanel(main, server.port());
        EXPECT_TRUE(WaitFor([&] {
            // A group record exists before it has a tree item, so both are checked; later code
            // uses the item without asking again.
            const UserRecord* home = FindRecordByNick(&main.m_listGroups, "Home");
            return g_bContactsLoaded == 1 && home != nullptr && home->treeItem != nullptr;
        }));
        // The request for everyone's details is held back by a timer. The test moves the timers on
        // instead of waiting in real time.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        EXPECT_TRUE(WaitFor([&] { return Stored(kContactListName).size() == 4 && Stored(kBlackListName).size() == 1; }));
        // The scripted server sends the status change, and the group's counter shows when the
        // client has taken it in.
        serverLog.Control("SEND CHG -uid '20001' -status 'online' -uip '127.0.0.1'");
        EXPECT_TRUE(WaitFor([&] { return GroupText(main, "Work") == QStringLiteral("Work(1/2)"); }));
        // Added directly to the client's list, with no message from the server.
        main.ContactLists().FindOrAddStranger(kStranger);
        return main;
    }

    // The main menu's way, with a menu button the user can hit: the layout sizes the buttons by their skin
    // pictures, which the test home has not.
    static void FromMainMenu(CMainDlg& main, const QString& entry)
    {
        CBitmapRgnButton* button = main.ContactsArea().BottomButton(1234);
        // Only a button without a size is enlarged, as a click on an empty one would hit nothing.
        if (button->size().isEmpty())
            button->resize(24, 24);
        ChooseFromMainMenu(main, entry);
    }

    // The ids the list store keeps in a named list.
    std::set<std::uint32_t> Stored(const char* list)
    {
        std::set<std::uint32_t> ids;
        // A store that can't be opened yet counts as empty, so a WaitFor() around this method
        // simply asks again.
        if (!VormmngOpenLists(g_dwLoginUid))
            return ids;
        std::uint32_t id = 0;
        char text[kListTextSize];
        // First and Next share the id and text buffers, so each id is taken before the next call
        // overwrites it. The set makes the order of the store irrelevant.
        for (bool more = VormmngListFirst(g_dwLoginUid, list, &id, text, sizeof text); more;
             more = VormmngListNext(g_dwLoginUid, list, &id, text, sizeof text))
            ids.insert(id);
        VormmngCloseLists(g_dwLoginUid, 0);
        return ids;
    }

    // Reads the label as the tree shows it, for example "Work(1/2)" for one of two members online.
    // A group that doesn't exist gives an empty string, which fails a comparison instead of
    // crashing.
    static QString GroupText(CMainDlg& main, const char* name)
    {
        const UserRecord* group = FindRecordByNick(&main.m_listGroups, name);
        return group ? main.Tree()->GetItemText(static_cast<HTREEITEM>(group->treeItem)) : QString();
    }

    // The first list that has the user decides, in the order contacts, blacklist, strangers. A
    // user left behind in a later list would go unnoticed here, so the big test also compares the
    // stored lists.
    static Where WhereIs(CMainDlg& main, std::uint32_t uid)
    {
        if (main.FindContact(uid))
            return Where::Contact;
        if (FindUserInList(&main.m_listBlack, uid))
            return Where::Black;
        if (FindUserInList(&main.m_listStrangers, uid))
            return Where::Stranger;
        return Where::Nowhere;
    }

    // Accepts users and groups, trying the users first. The handle must be fetched just before
    // use, because moving a user between lists can give him a new item.
    static HTREEITEM ItemOf(CMainDlg& main, std::uint32_t uid)
    {
        const UserRecord* user = main.FindUser(uid);
        if (user == nullptr)
            user = main.FindGroupRecord(uid);
        return user ? static_cast<HTREEITEM>(user->treeItem) : nullptr;
    }

public:
    // Presses on the user, moves onto the target item and lets go there.
    void Drag(CMainDlg& main, HTREEITEM from, HTREEITEM onto)
    {
        // The mouse events go to the viewport, the widget of a Qt scroll area that receives them.
        // The method is public because the case lambdas call it through a FriendsMenusTest
        // reference, which the derived test class could not do with a protected member.
        QWidget* view = main.Tree()->viewport();
        const QPoint start = TreeItemCentre(main, from);
        QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &press);
        // A press must last for the drag delay before a move counts as a drag; the extra 40 ms go
        // safely past the limit.
        timers.Advance(CContactTreeCtrl::kDragDelayMs + 40);
        // The drag starts a few pixels away and closes the groups; the target is found where it is then.
        const QPoint away = start + QPoint(0, QApplication::startDragDistance() + 2);
        // A move event names no button as its cause but reports the left one as held. The distance
        // is two pixels more than Qt's own drag threshold, so a threshold of 10 gives a move of
        // 12.
        QMouseEvent begin(QEvent::MouseMove, away, view->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &begin);
        // Measured only after the drag has begun, since the closing groups shift the rows. A
        // position taken before would point at another item.
        const QPoint end = main.Tree()->GetItemRect(onto, true).center();
        QMouseEvent move(QEvent::MouseMove, end, view->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, view->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(view, &release);
        RunQueued();
    }

protected:
    // Handed to each server as its "--lists" argument.
    QString m_listsPath;
};

// One row of the table below: what the user does, and what the server, the store, the tree and the
// group counter must show afterwards.
struct ListChangeCase {
    const char* name;
    // Gets the fixture and the window as arguments because every row runs in a main window of its
    // own, made after the table.
    std::function<void(FriendsMenusTest&, CMainDlg&)> act;
    std::uint32_t uid;
    QString question; // empty: none asked
    const char* request; // the start of the message the server receives; nullptr: none
    Where after;
    std::set<std::string> storedIn; // the named lists that keep the uid afterwards
    QString workAfter;
};

} // namespace

TEST_F(FriendsMenusTest, EachListChangeReachesTheServerTheStoreTheTreeAndTheCounters)
{
    // Returns an action to be run later. The tree item is looked up when the action runs, as there
    // is no window yet while the table is being built.
    const auto menu = [](std::uint32_t uid, const char* entry) {
        return [uid, entry](FriendsMenusTest&, CMainDlg& main) {
            ChooseFromTreeMenu(main, ItemOf(main, uid), QString::fromUtf8(entry));
        };
    };
    // The drag counterpart: it drops the user on the blacklist root or on the contact root, whose
    // handles are also read when the action runs.
    const auto drag = [](std::uint32_t uid, bool toBlack) {
        return [uid, toBlack](FriendsMenusTest& test, CMainDlg& main) {
            test.Drag(main, ItemOf(main, uid), toBlack ? main.m_hBlackRoot : main.m_hContactRoot);
        };
    };
    // Ann is the online one of two, so taking her out turns "Work(1/2)" into "Work(0/1)". Rows
    // about the stranger or eve must leave that text alone, even when they become contacts,
    // because they arrive under the contact root and not in a group. The stranger's questions show
    // his number, as his nick has not been fetched at that point.
    const ListChangeCase cases[] = {
        {"delete contact", menu(kAnn, "删除好友"), kAnn, QStringLiteral("您确认把 ann 从好友名单中删除吗？"),
         "DEL -tid 'del_con00020001' -item 'contact' -uid '20001'", Where::Nowhere, {}, QStringLiteral("Work(0/1)")},
        {"contact to blacklist by menu", menu(kAnn, "放入阻止人名单"), kAnn,
         QStringLiteral("您确认把 ann 放到阻止人名单吗？"), "ADD -tid 'cut_00020001' -item 'black' -uid '20001'",
         Where::Black, {"black"}, QStringLiteral("Work(0/1)")},
        {"contact to blacklist by drag", drag(kAnn, true), kAnn, QStringLiteral("您确认把 ann 放到阻止人名单吗？"),
         "ADD -tid 'cut_00020001' -item 'black'", Where::Black, {"black"}, QStringLiteral("Work(0/1)")},
        {"stranger to blacklist by menu", menu(kStranger, "放入阻止人名单"), kStranger,
         QStringLiteral("您确认把 40001 放到阻止人名单吗？"), "ADD -tid 'cut_00040001' -item 'black'", Where::Black,
         {"black"}, QStringLiteral("Work(1/2)")},
        {"stranger to blacklist by drag", drag(kStranger, true), kStranger,
         QStringLiteral("您要把 40001 添加到阻止人名单吗？"), "ADD -tid 'cut_00040001' -item 'black'", Where::Black,
         {"black"}, QStringLiteral("Work(1/2)")},
        {"off the blacklist", menu(kEve, "删除阻止人名单"), kEve, QStringLiteral("您确认把 eve 从阻止人名单中删除吗？"),
         "DEL -tid 'del_bla00030001' -item 'black' -uid '30001'", Where::Nowhere, {}, QStringLiteral("Work(1/2)")},
        {"delete stranger", menu(kStranger, "删除陌生人"), kStranger, {}, nullptr, Where::Nowhere, {},
         QStringLiteral("Work(1/2)")},
        {"stranger to contacts by menu", menu(kStranger, "加为好友"), kStranger, {},
         "ADD -tid 'add_unk00040001' -item 'contact' -uid '40001'", Where::Contact, {"contact"},
         QStringLiteral("Work(1/2)")},
        {"blacklisted to contacts by drag", drag(kEve, false), kEve, {},
         "ADD -tid 'add_bla00030001' -item 'contact' -uid '30001'", Where::Contact, {"contact"},
         QStringLiteral("Work(1/2)")},
    };
    for (const ListChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per row, so its lists are unchanged by the row before.
        vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
        ServerLog serverLog(server);
        CMainDlg& main = SignIn(server, serverLog);
        // Puts the user among the recent contacts first; otherwise the later check that he was
        // removed from there would prove nothing.
        main.ContactsArea().RecentAddUser(c.uid);
        // Questions are counted from here, so that one asked during the sign-in is not taken for
        // this row's.
        const std::size_t asked = prompter.Questions().size();
        // The answer has to be ready before the action, which brings up the message box and goes
        // on with whatever it returns.
        prompter.AnswerMessageBox(IDOK);
        c.act(*this, main);
        if (c.request != nullptr) {
            EXPECT_FALSE(serverLog.WaitLine(QByteArray("RECV 1 enciphered \"") + c.request).isEmpty());
        }
        // Polled because some changes wait for the server: a user becomes a contact only once the
        // request has been accepted.
        ASSERT_TRUE(WaitFor([&] { return WhereIs(main, c.uid) == c.after; })) << static_cast<int>(WhereIs(main, c.uid));
        if (c.question.isEmpty()) {
            EXPECT_EQ(prompter.Questions().size(), asked);
        } else {
            ASSERT_EQ(prompter.Questions().size(), asked + 1);
            EXPECT_EQ(prompter.Questions().back().text, c.question);
        }
        // All three named lists are checked against the row, so a user who was added to the new
        // list but not removed from the old one is caught.
        for (const char* list : {kContactListName, kBlackListName, kUnknownListName})
            EXPECT_EQ(Stored(list).count(c.uid), c.storedIn.count(list)) << list;
        const UserRecord* user = main.FindUser(c.uid);
        // For a user who is nowhere this falls through to the contact root, which has no effect
        // because the comparison is made only when a record exists.
        const HTREEITEM root = c.after == Where::Black ? main.m_hBlackRoot
            : c.after == Where::Stranger               ? main.m_hStrangerRoot
                                                       : main.m_hContactRoot;
        if (user != nullptr) {
            EXPECT_EQ(main.Tree()->GetParentItem(static_cast<HTREEITEM>(user->treeItem)), root);
        }
        EXPECT_EQ(GroupText(main, "Work"), c.workAfter);
        // Only a user who became a contact stays among the recent contacts.
        const auto& recent = main.ContactsArea().RecentContactsPanel()->Entries();
        const bool recentStays = std::any_of(recent.begin(), recent.end(),
                                             [&](const RecentEntry& entry) { return entry.kind == 1 && entry.uid == c.uid; });
        EXPECT_EQ(recentStays, c.after == Where::Contact);
        // Nothing else left the user's lists.
        EXPECT_EQ(main.Tree()->Children(main.m_hBlackRoot).size(), main.m_listBlack.size());
        // The next case starts from a fresh program home and store.
        TearDown();
        // The stored lists live under "Users" and would otherwise show the next row the results of
        // this one. SetUp() has to follow the manual TearDown(), also after the last row, because
        // the framework calls TearDown() once more at the end.
        QDir(m_home.path() + "/Users").removeRecursively();
        SetUp();
    }
}

TEST_F(FriendsMenusTest, CancelledOrUnwrittenChangesLeaveEverythingAsItWas)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    // Cancelled: nothing is sent.
    prompter.AnswerMessageBox(IDCANCEL);
    // The message box gets the cancel answer prepared above, so the menu command stops at the
    // question.
    ChooseFromTreeMenu(main, ItemOf(main, kAnn), QStringLiteral("删除好友"));
    EXPECT_EQ(WhereIs(main, kAnn), Where::Contact);

    // No connection: the request is not written and nothing moves.
    serverLog.Control("DROP");
    // The client must have noticed the lost connection first; a command given earlier could still
    // go out.
    ASSERT_TRUE(WaitFor([&] { return main.m_bOnline == 0; }));
    prompter.AnswerMessageBox(IDOK);
    ChooseFromTreeMenu(main, ItemOf(main, kBob), QStringLiteral("放入阻止人名单"));
    EXPECT_EQ(WhereIs(main, kBob), Where::Contact);
    EXPECT_EQ(Stored(kContactListName).count(kBob), 1u);
    // "cut_" starts the transaction id of a move to the blacklist, so finding it in no message
    // shows that the request was not sent.
    for (const std::string& received : serverLog.Received())
        EXPECT_EQ(received.find("cut_"), std::string::npos) << received;
}

TEST_F(FriendsMenusTest, ARefusedDeleteIsLoggedAndTheLocalChangeStays)
{
    // The extra arguments make the server refuse each DEL.
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--list-nak", "DEL"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    prompter.AnswerMessageBox(IDOK);
    ChooseFromTreeMenu(main, ItemOf(main, kBob), QStringLiteral("删除好友"));
    // Waits until the request has reached the server, then runs what is queued in the client. Bob
    // was offline, so his removal changes "Work(1/2)" to "Work(1/1)": the online count stays and
    // the total drops.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"DEL -tid 'del_con00020002'").isEmpty());
    RunQueued();
    EXPECT_EQ(WhereIs(main, kBob), Where::Nowhere);
    EXPECT_EQ(GroupText(main, "Work"), QStringLiteral("Work(1/1)"));
}

TEST_F(FriendsMenusTest, EachItemKindOpensItsOwnMenu)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    const UserRecord* home = FindRecordByNick(&main.m_listGroups, "Home");
    const UserRecord* work = FindRecordByNick(&main.m_listGroups, "Work");
    // In these lists "-" stands for a separator and a leading ">" for an entry with a submenu.
    const std::vector<QString> contact = {"发送即时消息", "-", "删除好友", "放入阻止人名单", "-", "添加好友", "创建新组",
                                          ">移动到组", "-", "查看聊天记录", "-", "查看用户名片", "查看用户详细资料",
                                          "查看用户信息"};
    const std::vector<QString> black = {"加为好友", "删除阻止人名单", "-", "添加好友", "创建新组", "-",
                                        "查看聊天记录", "查看用户名片", "查看用户详细资料"};
    // Begins with a separator because the entry above it is absent in the standard configuration;
    // the extended list further down has it.
    const std::vector<QString> stranger = {"-", "加为好友", "删除陌生人", "放入阻止人名单", "-", "添加好友", "创建新组",
                                           "-", "查看呼叫记录", "查看用户名片", "查看用户详细资料"};
    const std::vector<QString> root = {"添加好友", "创建新组"};
    // Sending a message to the group is offered only when it has members, and the separator after
    // that entry goes with it.
    const std::vector<QString> fullGroup = {"向该组发送消息", "-", "重命名组", "删除该组", "-", "添加好友", "创建新组"};
    const std::vector<QString> emptyGroup = {"重命名组", "删除该组", "-", "添加好友", "创建新组"};
    const struct {
        const char* name;
        HTREEITEM item;
        std::vector<QString> entries;
    } cases[] = {
        {"contact", ItemOf(main, kAnn), contact},
        {"blacklisted", ItemOf(main, kEve), black},
        {"stranger", ItemOf(main, kStranger), stranger},
        {"contact root", main.m_hContactRoot, root},
        {"strangers root", main.m_hStrangerRoot, root},
        {"group with members", static_cast<HTREEITEM>(work->treeItem), fullGroup},
        {"empty group", static_cast<HTREEITEM>(home->treeItem), emptyGroup},
    };
    for (const auto& c : cases) {
        // The menu opens by a real right click, which must also select the item under the cursor.
        CMenuXP* menu = RightClickTreeItem(main, c.item);
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(MenuEntries(*menu), c.entries) << c.name;
        EXPECT_EQ(menu->m_clrSelectedBar, 0xFF9966u) << c.name;
        EXPECT_EQ(main.Tree()->GetSelectedItem(), c.item) << c.name;
        menu->close();
        RunQueued();
    }

    // The move submenu lists the groups and checks the contact's own.
    CMenuXP* menu = RightClickTreeItem(main, ItemOf(main, kAnn));
    ASSERT_NE(menu, nullptr);
    QMenu* groups = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("移动到组"))
            groups = action->menu();
    }
    // Only two groups are expected, in the order of the lists: "Work" with the check mark, as ann
    // belongs to it, and "Home" without.
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->actions().size(), 2);
    EXPECT_EQ(groups->actions()[0]->text(), QStringLiteral("Work"));
    EXPECT_TRUE(groups->actions()[0]->isChecked());
    EXPECT_FALSE(groups->actions()[1]->isChecked());
    // The command id itself carries the target: the base value plus the group's uid.
    EXPECT_EQ(COwnerDrawMenu::CommandOf(groups->actions()[1]), ID_MOVE_TO_GROUP_BASE + home->uid);
    menu->close();
    RunQueued();

    // The configuration's switches add their entries.
    g_ClientSettings.bMenuOptionB = 1;
    // The switches are changed in the running program. That is enough because the menu reads them
    // each time it opens.
    g_ClientSettings.bMenuOptionC = 0;
    g_ClientSettings.bMenuExtras = 1;
    menu = RightClickTreeItem(main, ItemOf(main, kStranger));
    ASSERT_NE(menu, nullptr);
    const std::vector<QString> extended = {"发送即时消息", "-", "加为好友", "删除陌生人", "放入阻止人名单", "-", "创建新组",
                                           "-", "查看呼叫记录", "查看用户名片", "查看用户详细资料", "-", "发起多人讨论组"};
    EXPECT_EQ(MenuEntries(*menu), extended);
    menu->close();
    RunQueued();

    // Nowhere over an item: no menu.
    const QPoint below(5, main.Tree()->viewport()->height() - 2);
    QContextMenuEvent outside(QContextMenuEvent::Mouse, below, main.Tree()->viewport()->mapToGlobal(below));
    QApplication::sendEvent(main.Tree()->viewport(), &outside);
    EXPECT_EQ(main.TreeMenus().ContactTreeMenu(), nullptr);
}

TEST_F(FriendsMenusTest, CommandsFindTheirItemAgainAndAVanishedOneDoesNothing)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    // The menu opens on bob; bob leaves before the move command arrives.
    CMenuXP* menu = RightClickTreeItem(main, ItemOf(main, kBob));
    ASSERT_NE(menu, nullptr);
    QAction* home = nullptr;
    for (QAction* action : menu->actions()) {
        // The move submenu is the one entry that has a menu, and its last action is "Home".
        if (action->menu() != nullptr)
            home = action->menu()->actions().back();
    }
    ASSERT_NE(home, nullptr);
    prompter.AnswerMessageBox(IDOK);
    // Deletes bob behind the open menu, whose action still refers to him.
    main.Friends().DeleteContact(kBob);
    ASSERT_EQ(main.FindContact(kBob), nullptr);
    home->trigger();
    menu->close();
    RunQueued();
    // The second round carries out what the first one may have queued, so that a late request
    // would show up in the check below.
    RunQueued();
    for (const std::string& received : serverLog.Received())
        EXPECT_EQ(received.find("GRP -tid 'grp_move'"), std::string::npos) << received;

    // A rename of a group that has gone starts no edit.
    const UserRecord* homeGroup = FindRecordByNick(&main.m_listGroups, "Home");
    // Opening the menu makes the group its target. Closing it keeps that target, so the rename
    // command sent later refers to a group that has gone by then.
    menu = RightClickTreeItem(main, static_cast<HTREEITEM>(homeGroup->treeItem));
    ASSERT_NE(menu, nullptr);
    menu->close();
    // The record goes last, because its tree item handle is needed for the two steps before.
    main.RemoveGroupMembers(static_cast<HTREEITEM>(homeGroup->treeItem));
    main.Tree()->DeleteItem(static_cast<HTREEITEM>(homeGroup->treeItem));
    RemoveUserFromList(&main.m_listGroups, homeGroup->uid);
    main.OnWindowMessage(WM_MAIN_COMMAND, ID_RENAME_GROUP, 0);
    EXPECT_FALSE(main.Tree()->IsEditingLabel());

    // Ids that no command has, and users below 1000, change nothing.
    const std::size_t contacts = main.m_listContacts.size();
    main.OnWindowMessage(WM_MAIN_COMMAND, 6999, 0);
    main.OnWindowMessage(WM_MAIN_COMMAND, 32794, 0);
    // The highest number below the limit, so an off-by-one in the comparison would show.
    main.m_dwMenuContactUid = 999;
    main.OnWindowMessage(WM_MAIN_COMMAND, 32794, 0);
    EXPECT_EQ(main.m_listContacts.size(), contacts);
}

TEST_F(FriendsMenusTest, AnAcceptedFriendOpensTheGroupWindowWhichMovesItIntoTheChosenGroup)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    ChooseFromTreeMenu(main, ItemOf(main, kStranger), QStringLiteral("加为好友"));
    ASSERT_TRUE(WaitFor([&] { return main.FindContact(kStranger) != nullptr; }));
    CAddToGroupDlg* window = nullptr;
    // The window opens on its own after the acceptance, so it is looked for among the top-level
    // windows until it is visible.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CAddToGroupDlg*>(top); dlg && dlg->isVisible())
                window = dlg;
        }
        return window != nullptr;
    }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("添加好友到分组"));
    // The default entry comes first, followed by "Work" and "Home"; that is why index 2 means
    // "Home" below.
    ASSERT_EQ(window->GroupBox()->count(), 3);
    EXPECT_EQ(window->GroupBox()->itemText(0), QStringLiteral("我的服装圈"));
    // The details arrive; the next tick shows the nick.
    ASSERT_TRUE(WaitFor([&] { return std::string(main.FindContact(kStranger)->nick) == "newbie"; }));
    // The message is rebuilt on a timer, not when the nick arrives, so one period has to pass.
    timers.Advance(CAddToGroupDlg::kRefreshPeriod);
    EXPECT_EQ(window->Message(), QStringLiteral("您已经添加了 newbie 到我的服装圈。"));

    // Escape keeps it open; OK with "Home" moves the contact there and closes it.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->GroupBox()->setCurrentIndex(2);
    // The window deletes itself on closing. The guarded pointer turns null then, while the plain
    // one must not be used after the click.
    QPointer<CAddToGroupDlg> guard(window);
    QTest::mouseClick(window->OkButton(), Qt::LeftButton);
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"GRP -tid 'grp_move' -cmd 'move' -group 'Home' -uid '40001'")
                     .isEmpty());
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    // The newcomer is counted as a member but not as online, which gives "Home(0/1)".
    ASSERT_TRUE(WaitFor([&] { return GroupText(main, "Home") == QStringLiteral("Home(0/1)"); }));
}

TEST_F(FriendsMenusTest, AStrangersChatWindowAddsHimAndTheAcceptanceMakesHimAContact)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    // A double click on the stranger opens his chat window, as it does for a contact.
    UserDoubleClick(main.Tree()->viewport(), TreeItemCentre(main, ItemOf(main, kStranger)));
    CChatDlg* chat = main.FindChatWindow(kStranger);
    ASSERT_NE(chat, nullptr);
    QAbstractButton* add = nullptr;
    for (auto* button : chat->findChildren<QAbstractButton*>()) {
        // Asks for visibility relative to the chat window, to leave out a button with the same
        // text that is hidden in it.
        if (button->text() == QStringLiteral("加为好友") && button->isVisibleTo(chat))
            add = button;
    }
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"ADD -tid 'add_unk00040001' -item 'contact'").isEmpty());

    // The server's acceptance makes him a contact under the contact root, with his details asked for and the
    // group window open; his chat window goes on with the contact.
    ASSERT_TRUE(WaitFor([&] { return main.FindContact(kStranger) != nullptr; }));
    const UserRecord* contact = main.FindContact(kStranger);
    EXPECT_EQ(main.Tree()->GetParentItem(static_cast<HTREEITEM>(contact->treeItem)), main.m_hContactRoot);
    EXPECT_EQ(FindUserInList(&main.m_listStrangers, kStranger), nullptr);
    EXPECT_EQ(Stored(kContactListName).count(kStranger), 1u);
    EXPECT_EQ(Stored(kUnknownListName).count(kStranger), 0u);
    EXPECT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"INF -tid 'inf_new'").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return std::string(main.FindContact(kStranger)->nick) == "newbie"; }));
    // The stranger's record has been replaced by a contact record. The window must point to the
    // new one, or it would go on with a record that is no longer in any list.
    EXPECT_EQ(chat->m_pPeer, main.FindContact(kStranger));
    // Searches again at each call, so no pointer is kept to a window that may have closed.
    const auto shown = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CAddToGroupDlg*>(top); window && window->isVisible())
                return window;
        }
        return static_cast<CAddToGroupDlg*>(nullptr);
    };
    ASSERT_TRUE(WaitFor([&] { return shown() != nullptr; }));
    shown()->close();

    // A second click on the same window adds nothing: he is a contact now.
    prompter.AnswerMessageBox(IDOK);
    // Gives the command directly, since the button may no longer be offered for a contact. The
    // message box it raises takes the answer prepared above.
    chat->OnCommand(CChatDlg::IDC_ADD_CONTACT);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("您已经添加了这个用户"));
}

TEST_F(FriendsMenusTest, AFriendWhoAcceptsTheRequestLaterOpensTheGroupWindowToo)
{
    // The server passes the request on instead of answering; the answer comes from the other user.
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--ignore", "ADD"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    ChooseFromTreeMenu(main, ItemOf(main, kStranger), QStringLiteral("加为好友"));
    // The request must have arrived before the acceptance is sent, or the answer would come ahead
    // of the question.
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"ADD ").isEmpty());
    // The source is the user who accepts, the destination the one signed in here.
    serverLog.Control("SEND AUT -tid 'aut_res00040001' -src '40001' -dst '10001' -item 'contact' -result 'ok'");
    ASSERT_TRUE(WaitFor([&] { return main.FindContact(kStranger) != nullptr; }));
    const auto shown = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CAddToGroupDlg*>(top); window && window->isVisible())
                return window;
        }
        return static_cast<CAddToGroupDlg*>(nullptr);
    };
    ASSERT_TRUE(WaitFor([&] { return shown() != nullptr; }));
    EXPECT_EQ(shown()->windowTitle(), QStringLiteral("添加好友到分组"));
    shown()->close();
}

TEST_F(FriendsMenusTest, AUserWhoWantsAVerificationBecomesAContactWhenHeAcceptsIt)
{
    // Makes the server answer the ADD with code 33, which the client takes as a demand for
    // verification.
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--add-code", "33"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    ChooseFromTreeMenu(main, ItemOf(main, kStranger), QStringLiteral("加为好友"));
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"ADD ").isEmpty());

    // The server's refusal opens the notice that asks for the verification text.
    ASSERT_TRUE(WaitFor([&] { return main.Notices().FindAddFriendNotice(kStranger) != nullptr; }));
    CAddFriendNoticeDlg* notice = main.Notices().FindAddFriendNotice(kStranger);
    // The notice exists before its edit field is shown, so the two are waited for separately.
    ASSERT_TRUE(WaitFor([&] { return notice->RequestEdit().isVisible(); }));
    EXPECT_TRUE(notice->MessageText().contains(QStringLiteral("对方需要您进行身份验证")));
    QTest::keyClicks(&notice->RequestEdit(), QStringLiteral("from the fair"));
    QTest::mouseClick(notice->Button(CAddFriendNoticeDlg::IDC_SEND_REQUEST), Qt::LeftButton);
    ASSERT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"AUT ").isEmpty());

    // He accepts later: he is a contact, the user is told and the group window opens.
    popup.shown.clear();
    serverLog.Control("SEND AUT -tid 'aut_res00040001' -src '40001' -dst '10001' -item 'contact' -result 'ok'");
    ASSERT_TRUE(WaitFor([&] { return main.FindContact(kStranger) != nullptr; }));
    EXPECT_EQ(FindUserInList(&main.m_listStrangers, kStranger), nullptr);
    EXPECT_EQ(Stored(kContactListName).count(kStranger), 1u);
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].text, QStringLiteral("\n用户 40001 通过了您的添加请求。\n"));
    // The acceptance is also kept as the newest item of the waiting queue.
    ASSERT_FALSE(main.Waiting().Items().empty());
    EXPECT_EQ(main.Waiting().Items().back()->kind, 2u);
    const auto shown = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CAddToGroupDlg*>(top); window && window->isVisible())
                return window;
        }
        return static_cast<CAddToGroupDlg*>(nullptr);
    };
    ASSERT_TRUE(WaitFor([&] { return shown() != nullptr; }));
    shown()->close();
}

TEST_F(FriendsMenusTest, AGroupThatWentIsTakenOutOfTheWindowWhichStaysOpen)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    // Built directly with the main window's own hooks, which spares the test the whole request. It
    // is allocated with new because it deletes itself on closing.
    auto* window = new CAddToGroupDlg(&main, kAnn, main.MakeAddToGroupHooks());
    QPointer<CAddToGroupDlg> guard(window);
    window->show();
    const UserRecord* home = FindRecordByNick(&main.m_listGroups, "Home");
    window->GroupBox()->setCurrentIndex(2);
    // Removes the selected group while the window still lists it.
    RemoveUserFromList(&main.m_listGroups, home->uid);
    QTest::mouseClick(window->OkButton(), Qt::LeftButton);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(window->isVisible());
    // The vanished group is dropped, leaving the default entry and "Work", and the selection
    // returns to the first. The user can choose again because the window was not closed.
    EXPECT_EQ(window->GroupBox()->count(), 2);
    EXPECT_EQ(window->GroupBox()->currentIndex(), 0);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("该组不存在或已经被删除，请重新选择分组!"));
    // The close box closes it.
    window->close();
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

TEST_F(FriendsMenusTest, ABlacklistedUserCannotBeWrittenTo)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    const HTREEITEM eve = ItemOf(main, kEve);
    // Both ways to start a chat are tried, the double click and the direct call. Each must be
    // refused, with no chat window made.
    UserDoubleClick(main.Tree()->viewport(), TreeItemCentre(main, eve));
    EXPECT_EQ(main.FindChatWindow(kEve), nullptr);
    EXPECT_EQ(main.TreeMenus().StartChatWithUser(kEve), 0);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text,
              QStringLiteral("用户 eve(30001) 在您的阻止人名单中，不能向阻止人名单中的用户发送留言！"));
}

TEST_F(FriendsMenusTest, ABadPortInTheOptionsLeavesTheAddressStoreAndConnection)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    // Copied before the options are opened, so that the comparison is with the old text and not
    // with the buffer itself.
    const std::string address = g_strSrvIp;
    const auto storedAddress = [] {
        // A missing entry gets a text of its own, so that it can be told from one that is stored
        // empty.
        char stored[256] = {};
        return GetTextParam(0, "more_server_ip", stored, sizeof stored) ? std::string(stored) : std::string("<missing>");
    };
    const std::string storedBefore = storedAddress();
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (!sheet || seen)
            return;
        // Set and the timer stopped before the click, because the click can raise a message box
        // whose event loop would otherwise run this handler again.
        seen = true;
        poll.stop();
        sheet->findChild<QLineEdit*>(QStringLiteral("option1034"))->setText(QStringLiteral("other.host"));
        // 70000 is above the limit of 65535. The new host beside it is well formed, so the test
        // shows that a bad port keeps the address from being taken over too.
        sheet->findChild<QLineEdit*>(QStringLiteral("option1199"))->setText(QStringLiteral("70000"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sheetOk")), Qt::LeftButton);
        // A sheet that stays open after the complaint is dismissed here; otherwise its modal loop
        // would not end and the menu call would not return.
        if (sheet->isVisible())
            QMetaObject::invokeMethod(sheet, "reject");
    });
    poll.start();
    FromMainMenu(main, QStringLiteral("系统参数"));
    ASSERT_TRUE(WaitFor([&] { return seen && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(std::string(g_strSrvIp), address);
    EXPECT_EQ(storedAddress(), storedBefore);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("    端口配置错误，请输入小于65535的整数。"));
    // The connection still carries requests.
    EXPECT_EQ(main.m_bOnline, 1);
    prompter.AnswerMessageBox(IDOK);
    ChooseFromTreeMenu(main, ItemOf(main, kBob), QStringLiteral("删除好友"));
    EXPECT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"DEL -tid 'del_con00020002'").isEmpty());
    // A reconnect would also let the delete request through, so the log is searched for a closed
    // connection.
    for (const QByteArray& line : serverLog.Lines())
        EXPECT_FALSE(line.startsWith("CLOSED")) << line.toStdString();
}

TEST_F(FriendsMenusTest, TheMessageRecordsOpenFromTheMainMenuAndAUsersFromTheTreeMenu)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    const auto shownWithTitle = [](const QString& title) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Both record windows have the same object name and are open together, so the title
            // tells them apart.
            if (top->objectName() == QStringLiteral("VormmngHistory") && top->isVisible() && top->windowTitle() == title)
                return top;
        }
        return nullptr;
    };
    FromMainMenu(main, QStringLiteral("消息管理器"));
    ASSERT_TRUE(WaitFor([&] { return shownWithTitle(QStringLiteral("消息管理器")) != nullptr; }));
    ChooseFromTreeMenu(main, ItemOf(main, kAnn), QStringLiteral("查看聊天记录"));
    // Titled with the user's name, not the number.
    QWidget* ann = shownWithTitle(QStringLiteral("消息管理器 - ann"));
    ASSERT_NE(ann, nullptr);
    ann->close();
    shownWithTitle(QStringLiteral("消息管理器"))->close();
    // Completes the deletion of the two closed windows inside this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FriendsMenusTest, TheAboutWindowShowsProductAndVersion)
{
    // The icon and caption checks need the program's pictures, which the test home doesn't have by
    // itself.
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = MakeWindow();
    bool seen = false;
    QString title;
    QString text;
    QString skinFolder;
    COLORREF captionText = 0;
    ::testing::AssertionResult icons = ::testing::AssertionFailure() << "not looked at";
    QTimer poll;
    poll.setInterval(10);
    // The about box is modal, so it is examined from a timer running inside its loop. What it
    // shows is copied into locals, as the window is gone when the comparisons are made. The icon
    // result starts as a failure, so a box that was never seen cannot pass.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = qobject_cast<CSkinDialog*>(QApplication::activeModalWidget());
        if (!about || seen)
            return;
        seen = true;
        poll.stop();
        title = about->windowTitle();
        skinFolder = about->SkinFolder();
        captionText = about->CaptionTextColor();
        icons = WearsIcons(*about, kProgramIconBig, kProgramIconSmall);
        auto* edit = about->findChild<QPlainTextEdit*>(QStringLiteral("edit1441"));
        text = edit ? edit->toPlainText() : QString();
        EXPECT_TRUE(edit && edit->isReadOnly());
        // Ends the modal loop, which lets the click on the menu entry return.
        QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
    });
    poll.start();
    // Users reach the about box through the conference window's menu.
    SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH);
    // The library path is global. The guard resets it even when an assertion leaves the test
    // early.
    const auto restorePath = qScopeGuard([] { SetWhiteBoardLibraryPath({}); });
    CVideoMeetDlg* room = main.Meetings().OpenRoom(801, "room", "subject", nullptr, 0, 21);
    ASSERT_NE(room, nullptr);
    QMenuBar* bar = room->MenuBar();
    QAction* help = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->text() == QStringLiteral("帮助(&H)"))
            help = action;
    }
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help).center());
    QMenu* menu = help->menu();
    ASSERT_NE(menu, nullptr);
    // The entry is clicked by position, so the menu has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* aboutEntry = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("关于(&A)"))
            aboutEntry = action;
    }
    ASSERT_NE(aboutEntry, nullptr);
    const QPoint entry = menu->actionGeometry(aboutEntry).center();
    // Moves onto the entry before the click, as a user's mouse would, so that the menu has it as
    // its current one.
    QTest::mouseMove(menu, entry);
    QTest::mouseClick(menu, Qt::LeftButton, {}, entry);
    ASSERT_TRUE(WaitFor([&] { return seen && !QApplication::activeModalWidget(); }));
    // The conference window is left and deleted before the checks, which use only the copied
    // values.
    room->Leave();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(title, QStringLiteral("关于 %1").arg(GbkToQString(g_ClientSettings.szProductName)));
    EXPECT_EQ(skinFolder, QString::fromStdString(GetAppPath("Skins//caption//")));
    EXPECT_EQ(captionText, MakeColorRef(11, 91, 152)) << "the caption skin is loaded";
    EXPECT_TRUE(icons) << "the program's mark: big as the window icon, small in the caption";
    EXPECT_TRUE(text.startsWith(GbkToQString(g_ClientSettings.szProductName))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("版本信息："))) << text.toStdString();
    EXPECT_TRUE(text.contains(GbkToQString(g_szClientVersion))) << text.toStdString();
    EXPECT_LE(text.size(), 400);
}

// Writes the pictures of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(FriendsMenusTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    // A normal run ends here as skipped, so it needs no server and writes no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server, serverLog);
    CMenuXP* menu = RightClickTreeItem(main, ItemOf(main, kAnn));
    ASSERT_NE(menu, nullptr);
    RunQueued();
    // Renders the widget itself into the picture, so other windows on the screen don't matter.
    EXPECT_TRUE(menu->grab().save(folder + "/contact-menus.png"));
    menu->close();

    auto* window = new CAddToGroupDlg(&main, kAnn, main.MakeAddToGroupHooks());
    window->show();
    // One refresh period passes so that the message is filled in before the picture is taken.
    timers.Advance(CAddToGroupDlg::kRefreshPeriod);
    RunQueued();
    EXPECT_TRUE(window->grab().save(folder + "/add-to-group.png"));
    window->close();

    // Shown without a modal loop, so the test can go on to grab it. As a local it is destroyed
    // before TearDown() removes its parent.
    CAboutDlg about(&main);
    about.show();
    RunQueued();
    EXPECT_TRUE(about.grab().save(folder + "/about.png"));
}
