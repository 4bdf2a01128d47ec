// The ways a user reaches a chat or a notice from the main window: the tray icon's clicks, the show hot
// keys, the contact tree's double click, and the keys of the main window.

#include "AddFriendNoticeDlg.h"
#include "ChatDlg.h"
#include "ChatFileTasks.h"
#include "ChatRichEd.h"
#include "ConnectionKeeper.h"
#include "ContactTreeCtrl.h"
#include "EarlyGroupPackets.h"
#include "GbkText.h"
#include "GlobalHotKeys.h"
#include "MainTimers.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "NoticeController.h"
#include "NtFileBuilders.h"
#include "NtFileMessage.h"
#include "PresenceStatus.h"
#include "SmsRecvDlg.h"
#include "SystemNoticeDlg.h"
#include "TreeMenuController.h"
#include "UserSettings.h"
#include "WaitingQueue.h"
#include "WindowPlacement.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QScrollBar>
#include <QTest>

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwnUid = 10001;
constexpr std::uint32_t kFriendUid = 10002;
constexpr std::uint32_t kStrangerUid = 10005;
constexpr std::uint32_t kBlackUid = 30003;
constexpr std::uint32_t kFriendsGroup = 250;

// Keeps the uids that SendQueryBsm() is called with, which is how a test sees that a user in no
// list was looked up.
class RecordedRequests : public CMainRequests {
public:
    int SendQueryBsm(std::uint32_t uid) override
    {
        bsmQueries.push_back(uid);
        return 1;
    }
    std::vector<std::uint32_t> bsmQueries;
};

// The group requests, written down instead of sent.
class RecordedGroupRequests : public IGroupRequests {
public:
    int SendGroupAdd(const char*) override { return 1; }
    int SendGroupDelete(const char*) override { return 1; }
    // Renames are kept as "old -> new". The other group requests report success and leave no
    // record.
    int SendGroupRename(const char* oldName, const char* newName) override
    {
        renames.push_back(std::string(oldName) + " -> " + newName);
        return 1;
    }
    int SendGroupMove(const char*, std::uint32_t) override { return 1; }
    std::vector<std::string> renames;
};

// Gives the tests a signed-in window with one user in each list: alice in the contacts under
// "friends", sam among the strangers and eve on the blacklist. The same action can so be tried on
// each list.
class MainDlgOpeningTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_previousRequests = SetMainRequests(&requests);
        MakeWindow();
        g_dwLoginUid = kOwnUid;
        // Until this flag is set the tray takes no single click; one of the tests clears it to
        // check just that.
        g_bContactsLoaded = 1;
        dlg().SetLoginUid(kOwnUid);
        InitUserStore(kOwnUid);
        SetRecordText(dlg().m_ownUser.status, "online");
        auto group = std::make_unique<UserRecord>();
        group->uid = kFriendsGroup;
        SetRecordText(group->nick, "friends");
        dlg().m_listGroups.push_back(std::move(group));
        Add(dlg().m_listContacts, kFriendUid, "alice", "friends");
        Add(dlg().m_listStrangers, kStrangerUid, "sam");
        Add(dlg().m_listBlack, kBlackUid, "eve");
        dlg().InitContactTreeRoots();
        dlg().FillContactTree();
        dlg().ShowMainPanels(true);
        // The group is opened so that alice's row has a place in the view that DoubleClickTree()
        // can click.
        dlg().Tree()->Expand(GroupItem(), true);
    }

    // The previous request object comes back after the base class has cleaned up, so a request
    // sent during that still goes to the recording one.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        SetMainRequests(m_previousRequests);
    }

    // Appends to the given list and leaves the tree alone, so a user added after SetUp() gets a
    // row with the next FillContactTree(). The users start out online, which the sign-out test
    // changes for one of them.
    void Add(UserList& list, std::uint32_t uid, const char* nick, const char* group = "")
    {
        auto record = std::make_unique<UserRecord>();
        record->uid = uid;
        SetRecordText(record->nick, nick);
        SetRecordText(record->group, group);
        SetRecordText(record->status, "online");
        record->presenceClass = kPresenceAvailable;
        list.push_back(std::move(record));
    }

    // Both helpers look the record up on every call and use it unchecked, so the group or user
    // must exist. Asking again each time avoids holding on to an item across a refill of the tree.
    HTREEITEM GroupItem() { return static_cast<HTREEITEM>(dlg().FindGroupRecord(kFriendsGroup)->treeItem); }
    HTREEITEM UserItem(std::uint32_t uid) { return static_cast<HTREEITEM>(dlg().FindUser(uid)->treeItem); }

    void Queue(std::uint32_t kind, std::uint32_t uid, const std::string& text = {})
    {
        auto item = std::make_unique<WaitingItem>();
        item->kind = kind;
        item->uid = uid;
        SetRecordText(item->text, text);
        dlg().Waiting().Queue(std::move(item));
    }

    // A waiting text as the server handler leaves it: the time, then the markup.
    void QueueText(std::uint32_t uid, const char* markup) { Queue(WAITING_KIND_USER_TEXT, uid, std::string("20240506070809") + markup); }

    // The shell's notification: a mouse message of the tray icon.
    void Tray(LPARAM mouseMessage) { SendMessage(dlg().GetSafeHwnd(), WM_TRAY_NOTIFY, TRAY_ICON_ID, mouseMessage); }

    // The click goes to a point in the viewport, so the row is scrolled into view first and its
    // rectangle is asked for after that.
    void DoubleClickTree(HTREEITEM item)
    {
        CContactTreeCtrl& tree = *dlg().Tree();
        tree.scrollTo(tree.Model().IndexOf(item));
        UserDoubleClick(tree.viewport(), tree.GetItemRect(item, true).center());
    }

    // Lets two blink periods pass and reports whether the tray icon was set in that time. Calling
    // it moves the test clock, so other timers may come due as well.
    bool Blinking()
    {
        const std::size_t before = tray.icons.size();
        timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
        return tray.icons.size() != before;
    }

    RecordedRequests requests;
    RecordedGroupRequests groupRequests;
    CMainRequests* m_previousRequests = nullptr;
};

} // namespace

TEST_F(MainDlgOpeningTest, EveryKindOfWaitingItemLeavesTheQueueOnTheTraysDoubleClick)
{
    // What a notice opens: a friend notice of its user, a notice viewer, a received-SMS window, or nothing.
    enum class Opens { FriendNotice, Viewer, Sms, Nothing };
    struct Case {
        std::uint32_t kind;
        std::uint32_t uid;
        std::string text;
        Opens opens;
        QString shown; // the window's message, content or text
    };
    // The cases stand in queue order, because a double click takes the front item. They also show
    // what becomes of the text: requests get a fixed first line, BRD, ADS and SMS lines give up
    // only their -content value, and a system sender's text follows an empty line.
    const Case cases[] = {
        {WAITING_KIND_REQUEST_ACCEPTED, kFriendUid, "", Opens::FriendNotice, QStringLiteral("对方通过了您的添加请求\n\n")},
        {WAITING_KIND_AUTH_ASKED, 40001, "let me in", Opens::FriendNotice, QStringLiteral("对方请求您通过认证\n\nlet me in")},
        {WAITING_KIND_REQUEST_REFUSED, 40002, "", Opens::FriendNotice, QStringLiteral("拒绝您的身份验证\n\n")},
        {WAITING_KIND_ADDED_BY, 40003, "", Opens::FriendNotice, QStringLiteral("将您列入好友名单\n")},
        {WAITING_KIND_BROADCAST, 7, "BRD -content 'maintenance tonight' -timenow '20240506070809'\n", Opens::Viewer,
         QStringLiteral("maintenance tonight")},
        {WAITING_KIND_ADS, 8, "ADS -content 'new fabrics'\n", Opens::FriendNotice, QStringLiteral("\nnew fabrics")},
        {WAITING_KIND_SMS, 9, "SMS -content 'call me'\n", Opens::Sms, QStringLiteral("call me")},
        {WAITING_KIND_WEB_MESSAGES, 10, "", Opens::Nothing, QString()},
        {0, 500, "from the system", Opens::FriendNotice, QStringLiteral("\nfrom the system")},
        // Group notices open through the group library; without its object they are dropped. A sender
        // below the first user id makes any item a system notice.
        {WAITING_KIND_GROUP_NOTICE_FIRST, 0, "joined the group", Opens::Nothing, QString()},
        {WAITING_KIND_GROUP_MESSAGE, 0, "group talk", Opens::FriendNotice, QStringLiteral("\ngroup talk")},
    };
    for (const Case& c : cases)
        Queue(c.kind, c.uid, c.text);
    ASSERT_TRUE(Blinking());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both sizes are taken before the click, so a round checks that exactly one item left the
        // queue and, where the kind calls for it, that exactly one window was added.
        const std::size_t waiting = dlg().Waiting().Items().size();
        const std::size_t windows = dlg().m_msgWindows.size();
        Tray(WM_LBUTTONDBLCLK);
        EXPECT_EQ(dlg().Waiting().Items().size(), waiting - 1);
        EXPECT_TRUE(prompter.Questions().empty());
        // Friend notices are found by the uid of their sender. Viewers and SMS windows are read
        // from the end of m_msgWindows, which is right only if the list has just grown, so that is
        // asserted first.
        switch (c.opens) {
        case Opens::FriendNotice: {
            CAddFriendNoticeDlg* notice = dlg().Notices().FindAddFriendNotice(c.uid);
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->MessageText(), c.shown);
            // The notice is closed within its round, so that the windows do not pile up while
            // later items open theirs.
            notice->close();
            break;
        }
        case Opens::Viewer: {
            ASSERT_EQ(dlg().m_msgWindows.size(), windows + 1);
            auto* viewer = qobject_cast<CSystemNoticeDlg*>(dlg().m_msgWindows.back().window);
            ASSERT_NE(viewer, nullptr);
            EXPECT_EQ(viewer->View()->toPlainText(), c.shown);
            break;
        }
        case Opens::Sms: {
            ASSERT_EQ(dlg().m_msgWindows.size(), windows + 1);
            auto* sms = qobject_cast<CSmsRecvDlg*>(dlg().m_msgWindows.back().window);
            ASSERT_NE(sms, nullptr);
            EXPECT_EQ(sms->FieldText(1034), c.shown);
            break;
        }
        // The item is used up without a window: it left the queue above, and the window list has
        // to be as long as before.
        case Opens::Nothing:
            EXPECT_EQ(dlg().m_msgWindows.size(), windows);
            break;
        }
    }
    EXPECT_EQ(tray.icons.back(), TrayIconKind::Online);
    EXPECT_FALSE(Blinking()) << "nothing waits, nothing blinks";
    // With nothing waiting the double click brings the window back from the tray.
    dlg().hide();
    Tray(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(dlg().isVisible());
}

TEST_F(MainDlgOpeningTest, TheTraysDoubleClickOpensTheSendersChatWithAllItsTexts)
{
    QueueText(kFriendUid, "<b>one</b>");
    QueueText(kStrangerUid, "other");
    QueueText(kFriendUid, "two");
    // One double click serves the sender of the front item, including the text that stands behind
    // the stranger's. The stranger's own text is passed over and stays.
    Tray(WM_LBUTTONDBLCLK);
    CChatDlg* chat = dlg().FindChatWindow(kFriendUid);
    ASSERT_NE(chat, nullptr);
    const QString history = chat->HistoryEdit()->toPlainText();
    EXPECT_LT(history.indexOf(QStringLiteral("one")), history.indexOf(QStringLiteral("two")));
    ASSERT_EQ(dlg().Waiting().Items().size(), 1u);
    EXPECT_EQ(dlg().Waiting().Items().front()->uid, kStrangerUid);
    EXPECT_TRUE(Blinking()) << "the stranger's text still waits";
}

TEST_F(MainDlgOpeningTest, WaitingTextsOfASenderBlacklistedSinceLeaveTheQueue)
{
    // The texts are put straight into the queue, since one received from a blacklisted sender
    // would not get there. This is the state left when a user is blacklisted after writing. One
    // double click then clears both texts.
    QueueText(kBlackUid, "spam");
    QueueText(kBlackUid, "more");
    Tray(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    EXPECT_EQ(dlg().FindChatWindow(kBlackUid), nullptr);
    EXPECT_FALSE(Blinking());
}

TEST_F(MainDlgOpeningTest, ASingleClickWaitsForTheDoubleClickAndThenOpensTheFirstItem)
{
    QueueText(kFriendUid, "one");
    QueueText(kStrangerUid, "two");
    // A lone click takes effect after the double-click interval plus 50 milliseconds. With an
    // interval of 400 that is 450: at 449 nothing has opened, at 450 the chat is there.
    const UINT slack = static_cast<UINT>(QApplication::doubleClickInterval() + 50);

    // The first click of a double click: the double click opens one item, the click adds nothing.
    Tray(WM_LBUTTONUP);
    // The double click calls off the click that is still pending. If it did not, the stranger's
    // chat would open too once the time is over.
    Tray(WM_LBUTTONDBLCLK);
    timers.Advance(slack);
    EXPECT_NE(dlg().FindChatWindow(kFriendUid), nullptr);
    EXPECT_EQ(dlg().FindChatWindow(kStrangerUid), nullptr);

    // A click alone opens the next one once the double-click time is over.
    Tray(WM_LBUTTONUP);
    timers.Advance(slack - 1);
    EXPECT_EQ(dlg().FindChatWindow(kStrangerUid), nullptr);
    timers.Advance(1);
    EXPECT_NE(dlg().FindChatWindow(kStrangerUid), nullptr);

    // Before the contact list arrived the tray takes no single click.
    g_bContactsLoaded = 0;
    QueueText(kFriendUid, "three");
    Tray(WM_LBUTTONUP);
    timers.Advance(slack);
    // A right click does not use up the waiting item either.
    Tray(WM_RBUTTONUP);
    EXPECT_EQ(dlg().Waiting().Items().size(), 1u);
    // The message is the same and only the icon's id differs, so the handler has to compare the id
    // before it acts. The waiting item must survive this.
    EXPECT_EQ(SendMessage(dlg().GetSafeHwnd(), WM_TRAY_NOTIFY, TRAY_ICON_ID + 1, WM_LBUTTONDBLCLK), 1)
        << "another icon's message is not taken";
    EXPECT_EQ(dlg().Waiting().Items().size(), 1u);
}

using TrayIconTest = MainWindowTest;

TEST_F(TrayIconTest, TheProgramsTrayIconTellsTheMainWindowOfItsDoubleClick)
{
    // The program's own tray in place of the fake: its icon's activations arrive as the shell's mouse messages.
    CMainDlg main(nullptr, MainDlgServices{nullptr, &popup, &peers, &groups, &updater, &idle});
    // The null first service makes the window create a tray of its own, which the lookup and the
    // cast below depend on. The window belongs to this test, and the other services are the
    // fixture's.
    ASSERT_TRUE(main.Create());
    SetRecordText(main.m_ownUser.status, "online");
    auto* icon = main.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    auto item = std::make_unique<WaitingItem>();
    // An advertisement opens a friend notice under its uid, so the window can be looked up as
    // notice 1 further down.
    item->kind = WAITING_KIND_ADS;
    item->uid = 1;
    main.Waiting().Queue(std::move(item));
    // A cast to a reference throws std::bad_cast if the tray is of another type, so the test stops
    // here instead of reading a wrong object.
    const auto& trayIcon = dynamic_cast<CMainTrayIcon&>(main.Tray());
    timers.Advance(TIMER_WAITING_BLINK_PERIOD);
    // Which phase comes first is left open. One picture is read after each of two periods, and
    // they must differ with one of them blank.
    const TrayIconKind phase = trayIcon.Icon();
    timers.Advance(TIMER_WAITING_BLINK_PERIOD);
    EXPECT_NE(trayIcon.Icon(), phase) << "it blinks while the notice waits";
    EXPECT_TRUE(phase == TrayIconKind::Blank || trayIcon.Icon() == TrayIconKind::Blank);

    // A double click comes as a press, then the double click itself.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(main.Waiting().Items().empty());
    CAddFriendNoticeDlg* notice = main.Notices().FindAddFriendNotice(1);
    ASSERT_NE(notice, nullptr) << "the notice's window opened";
    EXPECT_EQ(trayIcon.Icon(), TrayIconKind::Online);
    // A single click left over from the press would act once this time has passed. The notice must
    // still be the same window, with nothing opened beside it.
    timers.Advance(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(main.Notices().FindAddFriendNotice(1), notice);
    EXPECT_TRUE(main.m_msgWindows.empty()) << "the press was no single click of its own";
    EXPECT_TRUE(prompter.Questions().empty());
}

TEST_F(MainDlgOpeningTest, TheShowHotKeysOpenTheFirstItemAndAreRegisteredOnlyWhenChosen)
{
    QueueText(kFriendUid, "one");
    // The message is posted, as a hot key's message also comes through the queue, and RunQueued()
    // delivers it. It has the same effect as a click on the tray icon: the first waiting sender's
    // chat opens.
    PostMessage(dlg().GetSafeHwnd(), WM_HOTKEY, HOTKEY_SHOW_SECOND, 0);
    RunQueued();
    EXPECT_NE(dlg().FindChatWindow(kFriendUid), nullptr);
    EXPECT_TRUE(dlg().Waiting().Items().empty());

    const struct {
        int option;
        bool registered;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        // The log is emptied in each round, so a registration found there belongs to this round's
        // option and not to an earlier one.
        log.clear();
        g_Settings.bHotKey = c.option;
        // The option is set before the timer is armed, because registering happens when the delay
        // is over and not when the option changes.
        dlg().SetTimer(TIMER_HOT_KEYS, TIMER_HOT_KEYS_DELAY);
        timers.Advance(TIMER_HOT_KEYS_DELAY);
        EXPECT_EQ(Contains(log, "hot keys register"), c.registered) << c.option;
    }
}

TEST_F(MainDlgOpeningTest, ADoubleClickInTheTreeOpensTheChatOfAContactOrStrangerOnly)
{
    QueueText(kFriendUid, "waited");
    DoubleClickTree(UserItem(kFriendUid));
    CChatDlg* chat = dlg().FindChatWindow(kFriendUid);
    ASSERT_NE(chat, nullptr);
    // Opening the chat from the tree also delivers what was waiting for that user, so the text is
    // in the history and the queue is empty.
    EXPECT_TRUE(chat->HistoryEdit()->toPlainText().contains(QStringLiteral("waited")));
    EXPECT_TRUE(dlg().Waiting().Items().empty());

    DoubleClickTree(UserItem(kStrangerUid));
    EXPECT_NE(dlg().FindChatWindow(kStrangerUid), nullptr);

    // The blacklist's root is opened so that eve's row can be clicked. Without a visible row the
    // missing chat would prove nothing.
    dlg().Tree()->Expand(dlg().m_hBlackRoot, true);
    DoubleClickTree(UserItem(kBlackUid));
    EXPECT_EQ(dlg().FindChatWindow(kBlackUid), nullptr);
    EXPECT_TRUE(prompter.Questions().empty()) << "the tree opens nothing for a blacklisted user";

    // A group closes and opens once per double click: its first click toggles it, nothing after.
    DoubleClickTree(GroupItem());
    EXPECT_FALSE(dlg().Tree()->IsItemExpanded(GroupItem()));
    DoubleClickTree(GroupItem());
    EXPECT_TRUE(dlg().Tree()->IsItemExpanded(GroupItem()));
}

TEST_F(MainDlgOpeningTest, ASingleClickOpensOrClosesAGroupAndTheListStaysWhereItWas)
{
    // The group sits between two long ones, so the list can stay put whether it opens or closes.
    const auto addGroup = [&](std::uint32_t gid, const char* name, bool first) {
        auto group = std::make_unique<UserRecord>();
        group->uid = gid;
        SetRecordText(group->nick, name);
        auto& groups = dlg().m_listGroups;
        // The tree follows the order of this list, so one group put at its head and one at its
        // tail leave "friends" between them.
        groups.insert(first ? groups.begin() : groups.end(), std::move(group));
        // Twenty contacts are numbered from a hundred times the group's id: 251 gives 25100 to
        // 25119 and 252 gives 25200 to 25219. They clash neither with each other nor with the
        // fixture's users.
        for (std::uint32_t uid = gid * 100; uid < gid * 100 + 20; ++uid)
            Add(dlg().m_listContacts, uid, "filler", name);
    };
    addGroup(251, "above", true);
    addGroup(252, "below", false);
    // The new groups and contacts get their items here, and only then can they be expanded below.
    dlg().FillContactTree();
    CContactTreeCtrl& tree = *dlg().Tree();
    for (std::uint32_t gid : {251u, 252u, kFriendsGroup})
        tree.Expand(static_cast<HTREEITEM>(dlg().FindGroupRecord(gid)->treeItem), true);
    // At a height of 120 the forty filler rows cannot all be in view, so there is a scroll
    // position to keep. The group is centred, which leaves rows on both sides of it.
    tree.resize(tree.width(), 120);
    tree.scrollTo(tree.Model().IndexOf(GroupItem()), QAbstractItemView::PositionAtCenter);
    // Pending layout work is done before the scroll bar is read, since a late layout could move
    // the list and look like an effect of the click.
    QCoreApplication::processEvents();
    const int position = tree.verticalScrollBar()->value();
    ASSERT_GT(position, 0);

    // The group was expanded above, so the first click closes it and the second opens it. Its
    // rectangle is asked for again before each click.
    for (const bool expandedAfter : {false, true}) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.GetItemRect(GroupItem(), true).center());
        EXPECT_EQ(tree.IsItemExpanded(GroupItem()), expandedAfter);
        EXPECT_EQ(tree.verticalScrollBar()->value(), position);
    }
    EXPECT_EQ(dlg().FindChatWindow(kFriendUid), nullptr) << "a click on a group opens no chat";
}

TEST_F(MainDlgOpeningTest, ASingleClickOnAGroupsArrowOpensOrClosesItOnce)
{
    CContactTreeCtrl& tree = *dlg().Tree();
    const QRect row = tree.visualRect(tree.Model().IndexOf(GroupItem()));
    // The arrow stands in the indentation before the row's own rectangle, so the click goes half
    // an indentation to its left. With a row starting at 20 and an indentation of 20 the point is
    // x = 10.
    const QPoint arrow(row.left() - tree.indentation() / 2, row.center().y());
    ASSERT_GT(arrow.x(), 0) << "the group has its arrow left of the row";
    const bool before = tree.IsItemExpanded(GroupItem());
    // Each click must toggle the group once. If the press and the release both toggled it, it
    // would end up as it began and the first check would fail.
    for (const bool expandedAfter : {!before, before}) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, arrow);
        EXPECT_EQ(tree.IsItemExpanded(GroupItem()), expandedAfter);
    }
}

TEST_F(MainDlgOpeningTest, StartingAChatFollowsTheListTheUserIsIn)
{
    // The answer depends on the list: the user's own uid gives 0 silently, a contact gives 1, a
    // blacklisted user gives 0 with one prompt, and a uid in no list gives 0 after a query was
    // sent for it.
    EXPECT_EQ(dlg().TreeMenus().StartChatWithUser(kOwnUid), 0);
    EXPECT_EQ(dlg().TreeMenus().StartChatWithUser(kFriendUid), 1);
    EXPECT_EQ(dlg().TreeMenus().StartChatWithUser(kBlackUid), 0);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text,
              QStringLiteral("用户 eve(30003) 在您的阻止人名单中，不能向阻止人名单中的用户发送留言！"));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dlg().TreeMenus().StartChatWithUser(50001), 0);
    EXPECT_EQ(requests.bsmQueries, std::vector<std::uint32_t>{50001});
    EXPECT_EQ(dlg().FindChatWindow(50001), nullptr);
}

TEST_F(MainDlgOpeningTest, NoKeyClosesTheMainWindowAndF2AndEnterRenameAGroup)
{
    dlg().show();
    // The keys go to the window and to the tree, because a key press that a child widget does not
    // take is passed on to its parent.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dlg(), static_cast<Qt::Key>(key));
        QTest::keyClick(dlg().Tree(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(dlg().isVisible()) << key;
        EXPECT_FALSE(dlg().IsDestroyed()) << key;
    }

    // The tree is attached again with the recording group requests, so that the rename below is
    // written down where the test can read it.
    dlg().AttachContactTree(dlg().Tree(), &dlg().StoredLists(), &groupRequests, &dlg());
    dlg().activateWindow();
    // Keyboard focus takes effect in an active window, so the test waits for activation before it
    // selects the group and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg()));
    CContactTreeCtrl& tree = *dlg().Tree();
    tree.SelectItem(GroupItem());
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_F2);
    ASSERT_EQ(dlg().m_bRenamingGroup, 1);
    // The edit field is a widget laid over the group's row. It exists only while the rename is
    // under way, hence the check on m_bRenamingGroup before this.
    auto* edit = qobject_cast<QLineEdit*>(tree.indexWidget(tree.Model().IndexOf(GroupItem())));
    ASSERT_NE(edit, nullptr);
    // The old name is selected so that typing replaces it; otherwise the new text would be added
    // to "friends".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("family"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The edit hands its text over once the key press is through.
    RunQueued();
    EXPECT_EQ(dlg().m_bRenamingGroup, 0);
    EXPECT_EQ(groupRequests.renames, std::vector<std::string>{"friends -> family"});
    EXPECT_TRUE(dlg().isVisible());
}

TEST_F(MainDlgOpeningTest, TypingStatesOfThePeerReachItsChatWindow)
{
    CChatDlg* chat = dlg().OpenChatWindow(dlg().FindUser(kFriendUid), nullptr);
    ASSERT_NE(chat, nullptr);
    PeerControlRecord record;
    record.src = kFriendUid;
    SetRecordText(record.cmd, "typestat");
    // One record is used for all states and only its state field changes. The handler is called
    // directly and has finished when the lambda returns.
    const auto state = [&](const char* text) {
        SetRecordText(record.state, text);
        dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_CONTROL, reinterpret_cast<LPARAM>(&record));
    };
    // "open" and "close" switch the peer's acceptsTypingNotice between 1 and 0. "typing" puts the
    // hint into the chat window, and "close" takes it away again.
    state("open");
    EXPECT_EQ(dlg().FindUser(kFriendUid)->acceptsTypingNotice, 1u);
    state("typing");
    EXPECT_EQ(chat->HintText(), QStringLiteral("alice 正在输入消息……"));
    state("close");
    EXPECT_EQ(dlg().FindUser(kFriendUid)->acceptsTypingNotice, 0u);
    EXPECT_NE(chat->HintText(), QStringLiteral("alice 正在输入消息……"));
}

TEST_F(MainDlgOpeningTest, SignatureAnswersShowAndStoreThePeersSignature)
{
    struct Case {
        const char* name;
        std::string content;
        const char* version;
        const char* shownName;
        std::string shownContent;
    };
    // 99 ASCII bytes and a two-byte character that the 100-byte field would split.
    const std::string straddling = std::string(99, 'a') + "\xD1\xF9";
    // The cases run in turn on the same user and build on each other. The second has no name and
    // no version, so the nick alice stands in and the first case's version stays. In the third the
    // 99 letters remain, with no half character after them.
    const Case cases[] = {
        {"shop", "new collection", "c1.00.011057", "shop", "new collection"},
        {"", "x", "", "alice", "x"},
        {"cut", straddling, "", "cut", std::string(99, 'a')},
    };
    PeerControlRecord record;
    record.src = kFriendUid;
    SetRecordText(record.cmd, "pvtsign");
    SetRecordText(record.state, "back");
    UserRecord* user = dlg().FindUser(kFriendUid);
    char status[64] = {};
    // The status text is fetched as bytes in the program's own encoding. It is joined to the
    // display name first and the whole is converted once, to compare with the tree's text.
    GetStatusDisplayText("online", status, sizeof status);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRecordText(record.text, c.name);
        SetRecordText(record.content, c.content);
        SetRecordText(record.version, c.version);
        EXPECT_EQ(dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_CONTROL, reinterpret_cast<LPARAM>(&record)), 1);
        EXPECT_STREQ(user->signName, c.shownName);
        EXPECT_EQ(std::string(user->signContent), c.shownContent);
        EXPECT_STREQ(user->clientVersion, "c1.00.011057") << "an empty version keeps the known one";
        EXPECT_EQ(dlg().Tree()->GetItemText(UserItem(kFriendUid)),
                  GbkToQString(GetUserDisplayName(user) + "(" + status + ")"));
        char stored[128] = {};
        // The signature is read back from the store as well as from the record in memory. The
        // store is closed again in the same round, before the next answer is handled.
        ASSERT_TRUE(OpenUserStore(kOwnUid));
        EXPECT_TRUE(GetSignContent(kFriendUid, stored, sizeof stored));
        CloseUserStore(kOwnUid);
        EXPECT_EQ(std::string(stored), c.shownContent);
    }

    // Someone in no list changes nothing; a state other than "go" or "back" is dropped.
    record.src = 10999;
    // The result 1 says that the message was taken, not that it changed something: it is the same
    // for a sender in no list as for a known one.
    EXPECT_EQ(dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_CONTROL, reinterpret_cast<LPARAM>(&record)), 1);
    SetRecordText(record.state, "maybe");
    EXPECT_EQ(dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_CONTROL, reinterpret_cast<LPARAM>(&record)), 1);
}

TEST_F(MainDlgOpeningTest, ASignatureRequestMarksThePeersWindowOpen)
{
    UserRecord* user = dlg().FindUser(kFriendUid);
    // Set to 0 beforehand, so that the 1 found at the end can only come from the request.
    user->acceptsTypingNotice = 0;
    PeerControlRecord record;
    record.src = kFriendUid;
    SetRecordText(record.cmd, "pvtsign");
    SetRecordText(record.state, "go");
    record.getver = 1;
    EXPECT_EQ(dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_PEER_CONTROL, reinterpret_cast<LPARAM>(&record)), 1);
    EXPECT_EQ(user->acceptsTypingNotice, 1u);
}

TEST_F(MainDlgOpeningTest, GroupPacketsWaitInTheEarlyQueueWhileNoGroupLibraryTakesThem)
{
    ClusterPacketBlock block{};
    SetRecordText(block.packet.cmd, "msg");
    const auto send = [&] {
        return dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_CLUSTER, reinterpret_cast<LPARAM>(&block));
    };
    // Before start-up opened the queue there is nowhere to keep it, and nothing breaks.
    EXPECT_EQ(send(), 1);

    OpenEarlyGroupPackets();
    // The queue is global, so it is closed by a guard: a failed ASSERT returns from the test at
    // once and would otherwise leave the queue open for the tests that follow.
    const auto closeQueue = qScopeGuard(&CloseEarlyGroupPackets);
    EXPECT_EQ(send(), 1);
    SetRecordText(block.packet.cmd, "join");
    EXPECT_EQ(send(), 1);
    // Three packets were sent but two are kept, since the first came before the queue was opened
    // and is gone.
    ASSERT_EQ(EarlyGroupPackets()->size(), 2u);
    // An entry is a byte copy of the whole block. The shared block has been overwritten with
    // "join" since the first kept send, yet the front entry still reads "msg".
    const auto& first = *reinterpret_cast<const ClusterPacketBlock*>(EarlyGroupPackets()->front().constData());
    EXPECT_STREQ(first.packet.cmd, "msg");
    EXPECT_EQ(EarlyGroupPackets()->front().size(), static_cast<qsizetype>(sizeof block));
}

TEST_F(MainDlgOpeningTest, NewChatWindowsOpenBesideTheLastOne)
{
    CChatDlg* first = dlg().OpenChatWindow(dlg().FindUser(kFriendUid), nullptr);
    CChatDlg* second = dlg().OpenChatWindow(dlg().FindUser(kStrangerUid), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // geometry() leaves out the window frame, and CascadedWindowPos() is given that same
    // rectangle, so both sides of the comparison measure alike.
    EXPECT_NE(first->geometry().topLeft(), second->geometry().topLeft());
    EXPECT_EQ(second->geometry().topLeft(), CascadedWindowPos(first->geometry(), second->size(),
                                                              second->screen()->availableGeometry()));
}

// Two programs on one desktop: each one's first chat steps off its own main window instead of taking the
// window manager's place, where the other program's chat already stands.
TEST_F(MainDlgOpeningTest, TheFirstChatWindowOpensOffTheMainWindow)
{
    dlg().show();
    // The main window gets a place away from the corner, so that a chat placed beside it can be
    // told from one placed without regard to it.
    dlg().move(300, 40);
    DoubleClickTree(UserItem(kFriendUid));
    CChatDlg* chat = dlg().FindChatWindow(kFriendUid);
    ASSERT_NE(chat, nullptr);
    const QRect area = chat->screen()->availableGeometry();
    EXPECT_EQ(chat->geometry().topLeft(), CascadedWindowPos(dlg().geometry(), chat->size(), area));
    EXPECT_TRUE(area.contains(chat->geometry()));
}

TEST(WindowPlacementTest, TheStoredPlaceIsTakenOnlyWhenItFitsTheScreen)
{
    const QSize area(1024, 768);
    const QRect current(0, 0, 262, 600);
    // The fallback keeps the current size and ignores the stored one: x is 1024 / 2 - 100 = 412, y
    // is 80, and the size stays 262 by 600.
    const QRect fallback(QPoint(1024 / 2 - 100, 80), current.size());
    // A usable size keeps its place or is moved inside: at (900, 200) the 300 by 650 window goes
    // to 1024 - 300 = 724 and 768 - 650 = 118. The fallback answers a width of 0, a width equal to
    // the area's 1024, a width of 200 below the current 262, and a height of 599 below the current
    // 600.
    const struct {
        QRect stored;
        QRect placed;
    } cases[] = {
        {QRect(100, 50, 300, 650), QRect(100, 50, 300, 650)},
        {QRect(-20, -5, 300, 650), QRect(0, 0, 300, 650)},
        {QRect(900, 200, 300, 650), QRect(1024 - 300, 768 - 650, 300, 650)},
        {QRect(100, 50, 0, 650), fallback},
        {QRect(100, 50, 1024, 650), fallback},
        {QRect(100, 50, 200, 650), fallback},
        {QRect(100, 50, 300, 599), fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoredWindowRect(c.stored, current, area), c.placed) << c.stored.x() << "," << c.stored.width();
}

TEST(WindowPlacementTest, AWindowPastAnEdgeOfTheAreaIsPulledBackWithItsSize)
{
    const QRect area(0, 0, 1024, 768);
    struct Case {
        QRect measured;
        QRect placed;
    };
    // Left and top overshoots go to 0. At x = 900 the right edge would be 1200, so x becomes 1024
    // - 300 = 724; at y = 700 the bottom would be 1300, so y becomes 768 - 600 = 168.
    const Case cases[] = {
        {QRect(100, 50, 300, 600), QRect(100, 50, 300, 600)},
        {QRect(-20, 50, 300, 600), QRect(0, 50, 300, 600)},
        {QRect(100, -5, 300, 600), QRect(100, 0, 300, 600)},
        {QRect(900, 50, 300, 600), QRect(724, 50, 300, 600)},
        {QRect(100, 700, 300, 600), QRect(100, 168, 300, 600)},
        {QRect(-20, -5, 300, 600), QRect(0, 0, 300, 600)},
    };
    // Here one rectangle is both measured and corrected. The last check separates the two: the
    // first argument decides that x must become 0, while y = 60 and the height of 500 are taken
    // from the second and not from the measured 50 and 600.
    for (const Case& c : cases)
        EXPECT_EQ(ClampedToArea(c.measured, c.measured, area), c.placed) << c.measured.x() << "," << c.measured.y();
    // Coordinates that no edge rule touches keep the values of the rectangle corrected.
    EXPECT_EQ(ClampedToArea(QRect(-20, 50, 300, 600), QRect(-20, 60, 300, 500), area), QRect(0, 60, 300, 500));
}

TEST(WindowPlacementTest, CascadedWindowsStepDownAndStartOverAtTheAreasEdge)
{
    const QRect area(0, 0, 1024, 768);
    // A step is 24 pixels right and down. From x = 600 the new right edge is 624 + 400 = 1024,
    // which still fits; from 601 it would be 1025, so the cascade starts over at (24, 24). From y
    // = 460 the bottom would be 484 + 300 = 784, past 768, with the same result.
    EXPECT_EQ(CascadedWindowPos(QRect(100, 100, 400, 300), QSize(400, 300), area), QPoint(124, 124));
    EXPECT_EQ(CascadedWindowPos(QRect(600, 100, 400, 300), QSize(400, 300), area), QPoint(624, 124));
    EXPECT_EQ(CascadedWindowPos(QRect(601, 100, 400, 300), QSize(400, 300), area), QPoint(24, 24));
    EXPECT_EQ(CascadedWindowPos(QRect(100, 460, 400, 300), QSize(400, 300), area), QPoint(24, 24));
}

TEST_F(MainDlgOpeningTest, AFileOfferFromSomeoneInNoListReachesNoWindowWhileTheUserRefusesStrangers)
{
    const int refused = g_Settings.bRefuseUnknown;
    // Builds an offer as message text, reads it back and fills the record from that, so that the
    // window gets what a received message would give it. The result tells whether the sender has a
    // chat window afterwards.
    const auto send = [&](std::uint32_t src) {
        char message[CMD_MSG_BUFFER_SIZE];
        // The checks in this lambda are EXPECT and not ASSERT, because ASSERT returns without a
        // value and does not compile in a function that returns one.
        EXPECT_TRUE(BuildNtFileLaunch("1", src, kOwnUid, "price list.xls", 10, 3, "v0.01", message, sizeof message));
        NtFileMessage read;
        EXPECT_TRUE(ReadNtFileMessage(message, read));
        NtFileRecord offer;
        FillNtFileRecord(read, offer);
        dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_NTFILE, reinterpret_cast<LPARAM>(&offer));
        return dlg().FindChatWindow(src) != nullptr;
    };
    constexpr std::uint32_t kNobody = 10777;

    g_Settings.bRefuseUnknown = 1;
    EXPECT_FALSE(send(kNobody));
    EXPECT_EQ(dlg().FindUser(kNobody), nullptr) << "no stranger is made for a refused offer";
    // The blacklisted sender is turned away here and again with the option off, so the blacklist
    // does not depend on the option.
    EXPECT_FALSE(send(kBlackUid));
    EXPECT_TRUE(send(kStrangerUid)) << "a stranger already listed is no one unknown";

    // With the option off the unknown sender becomes a stranger and the offer opens a window.
    g_Settings.bRefuseUnknown = 0;
    // This round comes second because it puts the unknown sender among the strangers. After that
    // the uid would no longer do for the refused case.
    EXPECT_TRUE(send(kNobody));
    EXPECT_NE(FindUserInList(&dlg().m_listStrangers, kNobody), nullptr);
    EXPECT_FALSE(send(kBlackUid));
    g_Settings.bRefuseUnknown = refused;
}

TEST_F(MainDlgOpeningTest, SigningOutStopsTheFilesOfChatWindowsWhosePeerIsGone)
{
    // Both peers get an offer built the same way, so the difference seen after signing out can
    // only come from their presence.
    for (const std::uint32_t uid : {kFriendUid, kStrangerUid}) {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileLaunch("1", uid, kOwnUid, "a.txt", 10, 3, "v0.01", message, sizeof message));
        NtFileMessage read;
        ASSERT_TRUE(ReadNtFileMessage(message, read));
        NtFileRecord offer;
        FillNtFileRecord(read, offer);
        dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_NTFILE, reinterpret_cast<LPARAM>(&offer));
    }
    // A QPointer turns null if its window is deleted, so keeping one across the sign-out leaves no
    // dangling pointer.
    QPointer<CChatDlg> gone = dlg().FindChatWindow(kFriendUid);
    QPointer<CChatDlg> here = dlg().FindChatWindow(kStrangerUid);
    ASSERT_TRUE(gone && here);
    ASSERT_EQ(gone->Files().CountFileTransfers(), 1);
    ASSERT_EQ(here->Files().CountFileTransfers(), 1);

    // Only alice is marked as logged out before the connection goes down, while the stranger stays
    // available. GoOffline() goes by this, ending alice's transfer with a line in the history and
    // leaving the stranger's offer in place.
    dlg().FindUser(kFriendUid)->presenceClass = kPresenceLoggedOut;
    dlg().Connection().GoOffline();
    EXPECT_EQ(gone->Files().CountFileTransfers(), 0);
    EXPECT_TRUE(gone->HistoryEdit()->toPlainText().contains(QStringLiteral("您已经离线或者网络故障，文件传输失败!")));
    EXPECT_TRUE(gone->HistoryEdit()->Links().empty()) << "the answer links turned plain";
    EXPECT_EQ(here->Files().CountFileTransfers(), 1) << "a peer who was here when the user signed out keeps the offer";
}
