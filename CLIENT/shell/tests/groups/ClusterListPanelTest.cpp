/*
 * Runs the main window's group list against the real group library and checks how the library's
 * events change the tree, the waiting notices, the menus and the windows opened from them. Tests
 * put records straight into the library's manager and then send WM_CLUSTER_EVENT to the main
 * window; a record has to be appended before its event, since events for unknown records are
 * dropped. A forwarding wrapper between window and library writes down invite calls. Further
 * fixtures add a logged-in, visible window for button clicks and, without the library, the queue
 * for early group packets.
 */
#include "ChatRichEd.h"
#include "ChatWindowController.h"
#include "groups/GroupLibraryWindow.h"
#include "ClusterEvents.h"
#include "ClusterListPanel.h"
#include "ClusterManager.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "ComRuntime.h"
#include "ContactsArea.h"
#include "EarlyGroupPackets.h"
#include "GbkText.h"
#include "GroupController.h"
#include "GroupFileController.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSender.h"
#include "GroupInviteDlg.h"
#include "GroupLibraryBinding.h"
#include "IAnimatorFace.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MediaController.h"
#include "MenuXP.h"
#include "ModalWatcher.h"
#include "NoticeController.h"
#include "NoticeRecordDlg.h"
#include "PanelTestSupport.h"
#include "SkinListCtrl.h"
#include "RecipientChooserDlg.h"
#include "ScreenCaptureCtrl.h"
#include "ScreenCaptureDlg.h"
#include "ScreenSource.h"
#include "TreeCtrlEx.h"
#include "Vormmng.h"
#include "WaitingQueue.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <set>

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwnUid = 10001;

// A null parent gives an empty list, so a group item that was not found shows up as a failed
// comparison instead of a crash.
std::vector<QString> ChildTexts(const QTreeWidgetItem* parent)
{
    std::vector<QString> texts;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        texts.push_back(parent->child(i)->text(0));
    return texts;
}

// A 640 x 480 screen whose every pixel tells where it is.
class GeneratedScreen : public IScreenSource {
public:
    // QImage shares its pixels, so returning it by value is cheap, and a test can still compare
    // the captured part with the image member afterwards.
    QImage GrabScreen() override { return image; }

    static QImage Make()
    {
        QImage screen(640, 480, QImage::Format_RGB32);
        // Red repeats every 251 columns and green every 241 rows; blue tells such repeats apart.
        // Pixel (0, 0) gives 0, 0, 0 and (251, 0) gives 0, 0, 12, so a picture cut from the wrong
        // place cannot match.
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                screen.setPixel(x, y, qRgb(x % 251, y % 241, (x + y) % 239));
        return screen;
    }

    QImage image = Make();
};

// Here button is the one that changed and held is the state after the event: a left press passes
// the left button in both, a move passes no button but left held, and a release passes left with
// nothing held. sendEvent returns after the widget has handled the event.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The real library as the main window sees it, with the invite dialog's export written down before it
// runs (the library then opens the dialog).
class InviteRecordingGroups : public IGroupLibrary {
public:
    explicit InviteRecordingGroups(IGroupLibrary& library)
        : m_library(library)
    {
        // The entries are plain function pointers and carry no object, so the static replacements
        // find the wrapper through s_current. Two wrappers alive at once would mix up their
        // records.
        s_current = this;
    }
    ~InviteRecordingGroups() override { s_current = nullptr; }

    bool Exists() const override { return m_library.Exists(); }
    void Start(const GroupLibraryStart& start) override { m_library.Start(start); }
    void Stop() override { m_library.Stop(); }
    void SetPictureServer(const char* address, int port) override { m_library.SetPictureServer(address, port); }
    bool FindCluster(std::uint32_t majorId, std::uint32_t minorId) const override
    {
        return m_library.FindCluster(majorId, minorId);
    }
    int OnClusterPacket(const ClusterPacketBlock& block) override { return m_library.OnClusterPacket(block); }
    int OnRequestAck(const ServerReplyRecord& reply) override { return m_library.OnRequestAck(reply); }
    int OnRequestNak(const ServerReplyRecord& reply) override { return m_library.OnRequestNak(reply); }
    int OnMemberDetails(const UserInfoRecord& details) override { return m_library.OnMemberDetails(details); }
    ClusterManager* Manager() const override { return m_library.Manager(); }
    // Copies the library's table afresh on each call and swaps two entries in the copy. The result
    // points into this object, so it is valid as long as the wrapper lives; the copy is mutable
    // because the method is const. A library without entries still yields null.
    const VorgrpEntries* Entries() const override
    {
        const VorgrpEntries* entries = m_library.Entries();
        if (!entries)
            return nullptr;
        m_entries = *entries;
        m_entries.ClusterManager_ShowInviteDlg = &ShowInviteDlg;
        m_entries.ClusterManager_InviteUser = &InviteUser;
        return &m_entries;
    }

    // "<major>/<minor> <uid>" for each invite dialog asked for.
    std::vector<std::string> invites;
    // "<major>/<minor> <uid>" for each invitation sent.
    std::vector<std::string> invitations;

private:
    // Writes the call down and passes it on through m_library's own table. Using the wrapper's
    // Entries() here would lead straight back to this function and never end.
    static int InviteUser(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid,
                          const char* text, int sendFlag)
    {
        s_current->invitations.push_back(std::to_string(majorid) + "/" + std::to_string(minorid) + " "
                                         + std::to_string(uid));
        return s_current->m_library.Entries()->ClusterManager_InviteUser(self, majorid, minorid, uid, text, sendFlag);
    }

    static int ShowInviteDlg(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
    {
        s_current->invites.push_back(std::to_string(majorid) + "/" + std::to_string(minorid) + " "
                                     + std::to_string(uid));
        return s_current->m_library.Entries()->ClusterManager_ShowInviteDlg(self, majorid, minorid, uid);
    }

    static inline InviteRecordingGroups* s_current = nullptr;
    IGroupLibrary& m_library;
    mutable VorgrpEntries m_entries;
};

} // namespace

// The panel over the real group library, its manager filled with records as the library keeps them.
class ClusterListPanelTest : public MainWindowTest {
protected:
    // The library is loaded before the window that is given the wrapper around it, and started
    // before the panel takes its manager. The panel first gets the binding's plain entries; a test
    // that wants invite calls from the panel recorded hands it the wrapper's entries instead.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_dwLoginUid = kOwnUid;
        own.uid = kOwnUid;
        SetRecordText(own.nick, "me");
        ASSERT_TRUE(binding.Load());
        CMainDlg& main = MakeWindow(&library);
        // Set once more after the window is built, so that the library starts with this uid
        // whatever building the window left in the global.
        g_dwLoginUid = kOwnUid;
        binding.Start({kOwnUid, &own, 0, 1, 0, "", 0});
        ASSERT_TRUE(binding.Exists());
        main.ContactsArea().CreateGroupListPanel();
        panel = main.ContactsArea().GroupListPanel();
        panel->SetClusterManager(binding.Manager(), binding.Entries());
        panel->resize(200, 300);
        // Emptied because tests compare the whole queue; a notice left over from the setup would
        // show up in WaitingKinds().
        main.Waiting().Items().clear();
    }

    // The panel lets go of the manager before the library stops, so that it holds no pointers into
    // a stopped library while the window is taken down.
    void TearDown() override
    {
        panel->SetClusterManager(nullptr, nullptr);
        binding.Stop();
        MainWindowTest::TearDown();
        g_dwLoginUid = 0;
    }

    // Puts a group into the manager without telling the window; the tree shows it once an event
    // such as CLUSTER_EVT_JOINED follows. The manager owns the record, so the reference holds as
    // long as the record stays in its list. The title is given in UTF-8 and stored as GBK.
    ClusterRecord& AddGroup(std::uint32_t major, std::uint32_t minor, const char* title, std::uint32_t owner)
    {
        auto group = std::make_unique<ClusterRecord>();
        group->majorid = major;
        group->minorid = minor;
        group->ownerUid = owner;
        SetRecordText(group->title, Utf8ToGbk(title));
        group->receiveSettings = std::make_unique<ClusterReceiveSettings>();
        return *binding.Manager()->m_clusters.Append(std::move(group));
    }

    // Adds the record to the group but no row to the tree; that takes a group or member event.
    // Uids are not checked for duplicates. The status is a plain word such as "busy", stored
    // unconverted.
    static UserRecord& AddMember(ClusterRecord& group, std::uint32_t uid, const char* nick, const char* status)
    {
        auto member = std::make_unique<UserRecord>();
        member->uid = uid;
        SetRecordText(member->nick, Utf8ToGbk(nick));
        SetRecordText(member->status, status);
        return *group.members.Append(std::move(member));
    }

    // The notice carries the ids and also the addresses of both records. For these events subject
    // is the member's address, while the message and refusal tests below put a bare uid there.
    // SendMessage returns after handling, so the notice can live on the stack.
    LRESULT MemberEvent(UINT code, ClusterRecord& group, const UserRecord& member)
    {
        ClusterNotice notice;
        notice.majorid = group.majorid;
        notice.minorid = group.minorid;
        notice.subject = reinterpret_cast<std::uintptr_t>(&member);
        notice.group = reinterpret_cast<std::uintptr_t>(&group);
        return SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, code, reinterpret_cast<LPARAM>(&notice));
    }

    // The library's notifications reach the main window, as in the program.
    void ConnectLibraryToMainWindow() { binding.Manager()->m_hostWindow = dlg().GetSafeHwnd(); }

    // For these codes the LPARAM is the group record itself and not a ClusterNotice. The code
    // alone tells the receiver which of the two it gets, so a code sent through the wrong helper
    // would be read as the wrong type.
    LRESULT GroupEvent(UINT code, ClusterRecord& group)
    {
        return SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, code, reinterpret_cast<LPARAM>(&group));
    }

    // Lists the kinds in queue order with the newest last, so the tests can follow the queue
    // growing from {14} to {14, 13} and {14, 13, 15}.
    std::vector<std::uint32_t> WaitingKinds()
    {
        std::vector<std::uint32_t> kinds;
        for (const auto& item : dlg().Waiting().Items())
            kinds.push_back(item->kind);
        return kinds;
    }

    // Declared before the wrapper, which keeps a reference to it: members are built in this order
    // and destroyed in reverse, so the wrapper goes first.
    CGroupLibraryBinding binding{{std::string(VOR_BIN_DIR) + "/libVorgrp.so"}};
    InviteRecordingGroups library{binding};
    UserRecord own;
    CClusterListPanel* panel = nullptr;
};

TEST_F(ClusterListPanelTest, MembersAreGroupedOnlineThenPresentThenOfflineAndTheUserAlwaysCountsAsOnline)
{
    ClusterRecord& group = AddGroup(7, 5, "布料", kOwnUid);
    struct Arrival {
        std::uint32_t uid;
        const char* nick;
        const char* status;
    };
    // The blocks are mixed on purpose, with an offline member arriving first, so that plain
    // arrival order cannot pass. The user's own record says "logout" and still has to count as
    // online.
    const Arrival arrivals[] = {
        {20001, "off1", "logout"}, {20002, "busy1", "busy"}, {20003, "on1", "online"}, {kOwnUid, "me", "logout"},
        {20004, "away1", "away"},  {20005, "hid", "hide"},   {20006, "idle1", "idle"},
    };
    for (const Arrival& a : arrivals)
        AddMember(group, a.uid, a.nick, a.status);
    GroupEvent(CLUSTER_EVT_JOINED, group);
    GroupEvent(CLUSTER_EVT_ONLINE_DONE, group);

    QTreeWidgetItem* item = panel->GroupItem(7, 5);
    ASSERT_NE(item, nullptr);
    // Five of seven: on1, the user, busy1, away1 and idle1 count as there, while off1 and the
    // hidden member do not.
    EXPECT_EQ(item->text(0), QStringLiteral("布料(5/7)"));
    EXPECT_TRUE(panel->Tree()->IsItemBold(item)) << "the user owns the group";
    // Within each block the order of arrival is kept: on1 before the user, then busy1, away1 and
    // idle1, then off1 and hid. Busy, away and idle share the middle block, and a hidden member is
    // shown as offline.
    EXPECT_EQ(ChildTexts(item), (std::vector<QString>{
                                    QStringLiteral("on1(在线)"), QStringLiteral("me(在线)"), QStringLiteral("busy1(忙碌)"),
                                    QStringLiteral("away1(离开)"), QStringLiteral("idle1(空闲)"),
                                    QStringLiteral("off1(离线)"), QStringLiteral("hid(离线)")}));

    // A member gone busy leaves the online block and lands after the last busy member.
    SetRecordText(FindMemberByUid(group.members, 20003)->status, "busy");
    MemberEvent(CLUSTER_EVT_MEMBER_DETAILS, group, *FindMemberByUid(group.members, 20003));
    // The tree now reads me, busy1, away1, idle1, on1, off1, hid: the online block has shrunk to
    // the user at 0, and on1 closes the middle block at 4.
    EXPECT_EQ(ChildTexts(item)[0], QStringLiteral("me(在线)"));
    EXPECT_EQ(ChildTexts(item)[4], QStringLiteral("on1(忙碌)"));

    // Removing the last busy item moves the mark to the one before it: the next busy member follows that.
    panel->RemoveMemberItem(7, 5, 20003);
    UserRecord& late = AddMember(group, 20007, "late", "rest");
    MemberEvent(CLUSTER_EVT_MEMBER_ADDED, group, late);
    // With on1 gone, idle1 at 3 ends the middle block, so the newcomer takes 4, ahead of off1. The
    // status "rest" belongs to that block too.
    EXPECT_EQ(ChildTexts(item)[4], QStringLiteral("late(休息中)"));
}

TEST_F(ClusterListPanelTest, AGroupWhoseOnlyMemberIsTheUserShowsOneOfOne)
{
    ClusterRecord& group = AddGroup(8, 1, "solo", 30000);
    AddMember(group, kOwnUid, "me", "logout");
    // A found group gets its row just as a joined one does. The count is 1/1 although the user's
    // record says "logout", and the title is not bold because 30000 owns the group.
    GroupEvent(CLUSTER_EVT_CLUSTER_FOUND, group);
    GroupEvent(CLUSTER_EVT_ONLINE_DONE, group);
    EXPECT_EQ(panel->GroupItem(8, 1)->text(0), QStringLiteral("solo(1/1)"));
    EXPECT_FALSE(panel->Tree()->IsItemBold(panel->GroupItem(8, 1)));
}

TEST_F(ClusterListPanelTest, MemberEventsQueueNoticesOnlyWhereThePartsSayAndChangeTheTree)
{
    ClusterRecord& mine = AddGroup(7, 5, "mine", kOwnUid);
    ClusterRecord& theirs = AddGroup(9, 2, "theirs", 30000);
    GroupEvent(CLUSTER_EVT_CLUSTER_CREATED, mine);
    GroupEvent(CLUSTER_EVT_JOINED, theirs);

    UserRecord& b = AddMember(mine, 20001, "b", "online");
    MemberEvent(CLUSTER_EVT_MEMBER_JOINED, mine, b);
    UserRecord& c = AddMember(theirs, 20002, "c", "online");
    MemberEvent(CLUSTER_EVT_MEMBER_JOINED, theirs, c);
    // Both joins add a row, but only the one in the user's own group queues a notice, of kind 14.
    EXPECT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{14})) << "a join in someone else's group is silent";
    EXPECT_EQ(GbkToQString(RecordText(dlg().Waiting().Items().front()->firstText)), QStringLiteral("b"));
    EXPECT_NE(panel->MemberItem(9, 2, 20002), nullptr);

    // The record stays in the member list, so it is the event alone that takes the row away.
    // Nothing has opened the first notice, so kind 13 lines up behind it.
    MemberEvent(CLUSTER_EVT_MEMBER_QUIT, mine, b);
    EXPECT_EQ(panel->MemberItem(7, 5, 20001), nullptr);
    EXPECT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{14, 13}));

    // The user removed from someone else's group loses it whole and hears of it.
    UserRecord& me = AddMember(theirs, kOwnUid, "me", "online");
    // The same code for the user's own uid takes the whole group out of the tree and queues kind
    // 15.
    MemberEvent(CLUSTER_EVT_MEMBER_DELETED, theirs, me);
    EXPECT_EQ(panel->GroupItem(9, 2), nullptr);
    EXPECT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{14, 13, 15}));
}

TEST_F(ClusterListPanelTest, DestroyedAndGoneGroupsLeaveTheTreeWithTheirNoticeOrMessage)
{
    ClusterRecord& group = AddGroup(9, 2, "theirs", 30000);
    UserRecord& owner = AddMember(group, 30000, "boss", "online");
    GroupEvent(CLUSTER_EVT_JOINED, group);
    MemberEvent(CLUSTER_EVT_MEMBER_ADDED, group, owner);
    // The owner's end of the group leaves a notice of kind 16 in the queue. It asks nothing: the
    // message box count below is still 1 after the second group.
    MemberEvent(CLUSTER_EVT_CLUSTER_DESTROYED, group, owner);
    EXPECT_EQ(panel->GroupItem(9, 2), nullptr);
    EXPECT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{16}));
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 0);

    ClusterRecord& other = AddGroup(9, 3, "旧群", 30000);
    GroupEvent(CLUSTER_EVT_JOINED, other);
    // This event carries the group record instead of a notice, and the user is told by a message
    // box that names the group by its title.
    GroupEvent(CLUSTER_EVT_CLUSTER_GONE, other);
    EXPECT_EQ(panel->GroupItem(9, 3), nullptr);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("系统提示：您已经退出了服装群 旧群 或服装群已经被管理员注销！"));
    EXPECT_EQ(prompter.Questions()[0].caption, QStringLiteral("系统提示"));
}

TEST_F(ClusterListPanelTest, EventsForRecordsTheLibraryNoLongerHasChangeNothing)
{
    ClusterRecord& group = AddGroup(7, 5, "mine", kOwnUid);
    GroupEvent(CLUSTER_EVT_JOINED, group);
    // The stranger is never appended to the manager and the ghost is in no member list. Their
    // addresses are valid, so the events have to fail at the lookup of the records, not at a bad
    // pointer.
    ClusterRecord stranger;
    stranger.majorid = 55;
    stranger.minorid = 1;
    UserRecord ghost;
    ghost.uid = 20009;
    GroupEvent(CLUSTER_EVT_CLUSTER_FOUND, stranger);
    MemberEvent(CLUSTER_EVT_MEMBER_JOINED, stranger, ghost);
    MemberEvent(CLUSTER_EVT_MEMBER_ADDED, group, ghost);
    MemberEvent(CLUSTER_EVT_MEMBER_QUIT, group, ghost);
    // A null record, and then a known group under the number 4711: both have to leave the tree and
    // the queue as they are.
    SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, CLUSTER_EVT_MEMBER_ADDED, 0);
    SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, 4711, reinterpret_cast<LPARAM>(&group));
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(panel->GroupItem(7, 5)->childCount(), 0);
    EXPECT_TRUE(WaitingKinds().empty());
}

TEST_F(ClusterListPanelTest, NothingHappensWithoutTheLibraryObject)
{
    ClusterRecord& group = AddGroup(7, 5, "mine", kOwnUid);
    panel->SetClusterManager(nullptr, nullptr);
    GroupEvent(CLUSTER_EVT_JOINED, group);
    // Called directly as well, because the event before it might be stopped before it reaches the
    // panel. The library itself is still running here; the panel merely has no manager.
    panel->AddGroupItem(group);
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 0);
}

TEST_F(ClusterListPanelTest, AGroupMessageQueuesKind21AndOpeningItTakesEveryItemOfThatGroupOnly)
{
    ClusterRecord& group = AddGroup(7, 5, "mine", kOwnUid);
    ClusterRecord& other = AddGroup(9, 2, "theirs", 30000);
    // The other group's message lies between two of the first group's, so opening the first item
    // has to pick out the third as well and leave the middle one. The notice names its group by
    // ids alone, and subject is the sender's uid.
    for (ClusterRecord* g : {&group, &other, &group}) {
        ClusterNotice notice;
        notice.majorid = g->majorid;
        notice.minorid = g->minorid;
        notice.subject = 20001;
        SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, CLUSTER_EVT_MESSAGE_RECEIVED,
                    reinterpret_cast<LPARAM>(&notice));
    }
    EXPECT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{21, 21, 21}));
    dlg().OpenNextWaitingItem();
    ASSERT_EQ(dlg().Waiting().Items().size(), 1u);
    EXPECT_EQ(dlg().Waiting().Items().front()->groupMajor, 9u);
    EXPECT_NE(group.chatWindow, nullptr) << "the group's chat window opened";
}

// The bottom buttons wear their pictures, so the user can click them.
class ClusterNoticeButtonTest : public ClusterListPanelTest {
protected:
    // The pictures are copied before the base fixture builds the window. Then the login, the
    // showing and the wait for exposure come in turn, so that mouse clicks reach a window that is
    // really on the screen.
    void SetUp() override
    {
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        ClusterListPanelTest::SetUp();
        dlg().OnLoginSuccess();
        dlg().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg()));
    }

    // Looks through the visible top-level windows by title. A hidden one with the same title is
    // passed over, and null means that none is open.
    static QWidget* ShownWindow(const QString& title)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == title)
                return window;
        }
        return nullptr;
    }
};

// A desktop without a tray shows nothing there: the refusal reaches the user through the main window's
// notice button, which blinks while the notice waits and opens it, and the notice records keep it.
TEST_F(ClusterNoticeButtonTest, ARefusedApplicationBlinksTheNoticeButtonOpensFromItAndStaysInTheRecords)
{
    AddGroup(7, 5, "Loom", 30000);
    ClusterNotice notice;
    notice.majorid = 7;
    notice.minorid = 5;
    notice.subject = 30000;
    // Subject is the refusing manager's uid and no address. The group was added without an event,
    // so it is known to the library but has no row in the tree.
    SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, CLUSTER_EVT_APPLY_REFUSED, reinterpret_cast<LPARAM>(&notice));
    ASSERT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{19}));

    CBitmapRgnButton* button = dlg().ContactsArea().BottomButton(1231);
    ASSERT_TRUE(button->isVisible());
    // A set of both looks does not depend on the phase the blinking starts in: it equals {false,
    // true} if the button was seen lit at least once and unlit at least once in four periods.
    std::set<bool> looks;
    for (int i = 0; i < 4; ++i) {
        timers.Advance(TIMER_WAITING_BLINK_PERIOD);
        looks.insert(button->IsLit());
    }
    EXPECT_EQ(looks, (std::set<bool>{false, true})) << "the button blinks";

    // The first click takes the waiting notice and opens it. RunQueued lets the work posted by the
    // click happen before the queue is checked.
    QTest::mouseClick(button, Qt::LeftButton);
    RunQueued();
    EXPECT_TRUE(dlg().Waiting().Items().empty());
    QWidget* shown = ShownWindow(QStringLiteral("群系统消息"));
    ASSERT_NE(shown, nullptr) << "the notice opened";
    timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
    EXPECT_FALSE(button->IsLit()) << "nothing waits any more";
    shown->close();

    // With nothing waiting the button opens the records, where the refusal is listed.
    QTest::mouseClick(button, Qt::LeftButton);
    RunQueued();
    CNoticeRecordDlg* records = dlg().Notices().NoticeListWindow();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->List().topLevelItemCount(), 1);
    // Group 7/5 is written as 705: the major number followed by the minor one in two digits.
    EXPECT_EQ(records->List().topLevelItem(0)->text(1), QStringLiteral("管理员 30000 拒绝了您加入群 Loom(705) 的申请"));
    records->close();
}

TEST_F(ClusterListPanelTest, TheFindAndCreateLinksShowTheirWholeWordsSideBySide)
{
    panel->resize(222, 400);
    panel->show();
    auto* find = panel->findChild<QLabel*>(QStringLiteral("findClusterLink"));
    auto* create = panel->findChild<QLabel*>(QStringLiteral("createClusterLink"));
    ASSERT_NE(find, nullptr);
    ASSERT_NE(create, nullptr);
    // Each label is measured in its own font, so the check does not depend on the fonts installed.
    // Size, place inside the 222 pixel wide panel and overlap are checked separately, since a
    // label could have its full width and still be cut off or covered.
    for (QLabel* link : {find, create}) {
        const QFontMetrics metrics(link->font());
        EXPECT_GE(link->width(), metrics.horizontalAdvance(link->text())) << link->text().toStdString();
        EXPECT_GE(link->height(), metrics.height()) << link->text().toStdString();
        EXPECT_TRUE(panel->rect().contains(link->geometry())) << link->text().toStdString();
    }
    EXPECT_FALSE(find->geometry().intersects(create->geometry()));
}

TEST_F(ClusterListPanelTest, TheTreeMenusOfferWhatTheItemAllows)
{
    ClusterRecord& group = AddGroup(9, 2, "theirs", 30000);
    UserRecord& b = AddMember(group, 20001, "b", "online");
    GroupEvent(CLUSTER_EVT_JOINED, group);
    MemberEvent(CLUSTER_EVT_MEMBER_ADDED, group, b);
    panel->show();
    panel->GroupItem(9, 2)->setExpanded(true);

    // The signal is emitted in place of a right click, and the menu is then found by its object
    // name. It is closed and deleted here because the next call would otherwise find the old menu
    // again.
    const auto menuTexts = [this](const QPoint& at) {
        QStringList texts;
        Q_EMIT panel->Tree()->customContextMenuRequested(at);
        auto* menu = panel->findChild<CMenuXP*>(QStringLiteral("clusterTreeMenu"));
        if (!menu)
            return texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
        delete menu;
        return texts;
    };
    // A spot five pixels above the bottom of the viewport, below the two rows of this tree, stands
    // for a click beside the items.
    const QRect empty(0, panel->Tree()->viewport()->height() - 5, 1, 1);
    EXPECT_EQ(menuTexts(empty.center()), (QStringList{QStringLiteral("创建群"), QStringLiteral("查找群")}));
    const QRect groupRow = panel->Tree()->visualItemRect(panel->GroupItem(9, 2));
    const QStringList groupMenu = menuTexts(groupRow.center());
    // Account 30000 owns the group, so the user is offered to leave it but not to dissolve it.
    EXPECT_TRUE(groupMenu.contains(QStringLiteral("退出服装群")));
    EXPECT_FALSE(groupMenu.contains(QStringLiteral("注销服装群")));
    const QRect memberRow = panel->Tree()->visualItemRect(panel->MemberItem(9, 2, 20001));
    EXPECT_EQ(menuTexts(memberRow.center()).first(), QStringLiteral("收发呼叫信息"));
}

TEST_F(ClusterListPanelTest, TheTreeMenusOpenTheLibrarysCreateFindAndSettingsWindows)
{
    ClusterRecord& group = AddGroup(9, 2, "theirs", 30000);
    GroupEvent(CLUSTER_EVT_JOINED, group);
    panel->show();
    // Opens the menu at a point and triggers the entry with the given text. ASSERT_NE leaves just
    // the lambda, which therefore returns nothing; a menu that did not open is noticed by the
    // window checks after the call.
    const auto choose = [this](const QPoint& at, const QString& text) {
        Q_EMIT panel->Tree()->customContextMenuRequested(at);
        std::unique_ptr<CMenuXP> menu(panel->findChild<CMenuXP*>(QStringLiteral("clusterTreeMenu")));
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        menu->close();
        menu.reset();
        // The command runs once the menu has gone.
        QCoreApplication::processEvents();
    };
    const QPoint empty(0, panel->Tree()->viewport()->height() - 5);
    choose(empty, QStringLiteral("创建群"));
    // The library makes these windows itself, so the test finds them by class name. The settings
    // sheet further down is reached through the pointer its group record keeps.
    const QWidget* create = shelltest::GroupLibraryWindow("CCreateClusterDlg");
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isVisible());
    choose(empty, QStringLiteral("查找群"));
    const QWidget* find = shelltest::GroupLibraryWindow("CFindClusterDlg");
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    choose(panel->Tree()->visualItemRect(panel->GroupItem(9, 2)).center(), QStringLiteral("设置服装群"));
    ASSERT_FALSE(group.infoSheet.isNull());
    EXPECT_EQ(group.infoSheet->windowTitle(), QStringLiteral("查看群信息"));
}

TEST_F(ClusterListPanelTest, DoubleClickingTheUserAsAMemberSaysHeCannotCallHimself)
{
    ClusterRecord& group = AddGroup(9, 2, "theirs", 30000);
    UserRecord& me = AddMember(group, kOwnUid, "me", "online");
    GroupEvent(CLUSTER_EVT_JOINED, group);
    MemberEvent(CLUSTER_EVT_MEMBER_ADDED, group, me);
    panel->show();
    panel->GroupItem(9, 2)->setExpanded(true);
    // The signal is emitted directly, so the test does not depend on where the row is painted.
    Q_EMIT panel->Tree()->itemDoubleClicked(panel->MemberItem(9, 2, kOwnUid), 0);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("系统提示：您不能向自己发送呼叫信息！"));
}

TEST_F(ClusterListPanelTest, TheInviteSubmenuListsManagedGroupsAndItsCommandAsksForTheInviteOnce)
{
    // With an empty title the submenu falls back on the number: 7/5 becomes 705 and 7/12 becomes
    // 712.
    AddGroup(7, 5, "", kOwnUid);
    AddGroup(7, 12, "", kOwnUid);
    ClusterRecord& coManaged = AddGroup(9, 2, "theirs", 30000);
    // Being a vice manager is enough for a group to be listed. The fourth group, where the user is
    // neither owner nor vice manager, must be missing.
    coManaged.viceManagers.push_back(kOwnUid);
    AddMember(coManaged, 20001, "b", "online");
    AddGroup(11, 3, "foreign", 30000);
    // The contact the submenu is about has to be set before it is built, since the check marks
    // show which groups he belongs to: here it is 9/2, where he was just added.
    dlg().m_dwMenuContactUid = 20001;

    std::unique_ptr<CMenuXP> menu(dlg().GroupControl().BuildInviteToClusterMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    std::vector<bool> checked;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        checked.push_back(action->isChecked());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("705"), QStringLiteral("712"), QStringLiteral("theirs")}));
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true})) << "the contact is a member already";
    EXPECT_EQ(COwnerDrawMenu::CommandOf(menu->actions()[0]), 3235u);

    // The commands count up from 3235 in menu order, so 3237 is the third entry, group 9/2.
    dlg().GroupControl().OnInviteToClusterCommand(3237);
    EXPECT_EQ(library.invites, (std::vector<std::string>{"9/2 20001"}));
    dlg().GroupControl().OnInviteToClusterCommand(3237);
    EXPECT_EQ(library.invites.size(), 1u) << "the entries went with the first command";
}

TEST_F(ClusterListPanelTest, WithoutTheLibraryObjectThereIsNoInviteSubmenu)
{
    // TearDown stops the binding once more, so Stop() has to accept a library that is already
    // stopped.
    binding.Stop();
    EXPECT_EQ(dlg().GroupControl().BuildInviteToClusterMenu(nullptr), nullptr);
}

// The early queue before the library object exists is bounded.
class EarlyQueueBoundTest : public MainWindowTest {
protected:
    // The queue is reached through free functions and does not belong to the window. Closing it in
    // TearDown keeps one test's packets from reaching the next.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        OpenEarlyGroupPackets();
    }
    void TearDown() override
    {
        CloseEarlyGroupPackets();
        MainWindowTest::TearDown();
    }
};

TEST_F(EarlyQueueBoundTest, PacketsBeyondTheBoundAreDroppedAndTheFirstOnesKept)
{
    auto block = std::make_unique<ClusterPacketBlock>();
    // Five packets more than the limit are offered, numbered from 0. The last one kept must carry
    // the number limit - 1, which shows that the newcomers were dropped and not the oldest.
    for (std::size_t i = 0; i < kEarlyGroupPacketLimit + 5; ++i) {
        std::snprintf(block->packet.tid, sizeof block->packet.tid, "CLT_%zu", i);
        // The same block is filled again for each packet, so the queue has to store its bytes and
        // not its address; otherwise the entries would all show the last number.
        QueueEarlyGroupPacket(*block);
    }
    ASSERT_EQ(EarlyGroupPackets()->size(), kEarlyGroupPacketLimit);
    const auto* last = reinterpret_cast<const ClusterPacketBlock*>(EarlyGroupPackets()->back().constData());
    EXPECT_EQ(std::string(last->packet.tid), "CLT_" + std::to_string(kEarlyGroupPacketLimit - 1));
}

// Writes the picture of the documentation when asked to (VOR_SCREENSHOT_DIR).
// The store's group history window: its rows, and closing it so that no case finds it open.
// The text of the open history window, one name line and one text line per record.
QString GroupHistoryText()
{
    // The history window is no member of the panel or the chat window here, so it is looked up by
    // object name. No visible window and a window without a text view both give an empty string.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("VormmngHistory") && window->isVisible()) {
            const CChatRichEd* view = window->findChild<CChatRichEd*>();
            return view ? view->toPlainText() : QString();
        }
    }
    return {};
}

// Deletions put off until later are carried out at once by sending the DeferredDelete events, so
// the next check sees a newly opened window and not this one.
void CloseGroupHistory()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("VormmngHistory"))
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ClusterListPanelTest, TheGroupMenuAndTheChatWindowsButtonShowTheStoredMessagesNewestFirst)
{
    ClusterRecord& group = AddGroup(9, 2, "theirs", 30000);
    GroupEvent(CLUSTER_EVT_JOINED, group);
    // The test fills the store under the user's uid and closes it again before the menu command
    // reads it.
    ASSERT_TRUE(VormmngOpenGroupMessages(kOwnUid));
    std::uint32_t number = 0;
    // The first and the last record are complete. The middle one has neither time nor content and
    // should leave no trace in the window.
    for (const char* text :
         {"CLT -cmd 'msg' -majorid '9' -minorid '2' -src '20001' -type 'txt' -timenow '2026-12-14 10:01:00' -content 'first'\n",
          "CLT -cmd 'msg' -majorid '9' -minorid '2' -src '20001' -type 'txt'\n",
          "CLT -cmd 'msg' -majorid '9' -minorid '2' -src '30000' -type 'txt' -timenow '2026-12-14 10:02:00' -content 'second'\n"})
        ASSERT_TRUE(VormmngAddGroupMessage(9, 2, text, &number));
    ASSERT_TRUE(VormmngCloseGroupMessages(kOwnUid, 1));
    ConnectLibraryToMainWindow();
    panel->show();

    Q_EMIT panel->Tree()->customContextMenuRequested(panel->Tree()->visualItemRect(panel->GroupItem(9, 2)).center());
    std::unique_ptr<CMenuXP> menu(panel->findChild<CMenuXP*>(QStringLiteral("clusterTreeMenu")));
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("查看服装群消息记录"))
            action->trigger();
    }
    // The menu is deleted before the events are processed, because its command runs after the menu
    // has gone.
    menu.reset();
    QCoreApplication::processEvents();
    // The record of 10:02 comes before that of 10:01. Each one takes two lines: the sender, two
    // spaces and the time, then the text.
    const QString expected = QStringLiteral("30000  2026-12-14 10:02:00\nsecond\n20001  2026-12-14 10:01:00\nfirst\n");
    EXPECT_EQ(GroupHistoryText(), expected) << "the record without a time or text is skipped";
    CloseGroupHistory();

    // Double-clicking the group opens its chat window, whose history button must show the same
    // text as the menu did.
    Q_EMIT panel->Tree()->itemDoubleClicked(panel->GroupItem(9, 2), 0);
    ASSERT_FALSE(group.chatWindow.isNull());
    auto* button = group.chatWindow->findChild<QPushButton*>(QStringLiteral("tool5024"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(GroupHistoryText(), expected);
    CloseGroupHistory();
    group.chatWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ClusterListPanelTest, TheChatWindowsInviteButtonShowsTheInviteDialogWhoseAddressBookPicksTheContacts)
{
    AddOnlineContact(dlg(), 20001, "b");
    AddOnlineContact(dlg(), 20002, "c");
    AddOnlineContact(dlg(), 20003, "d");
    ClusterRecord& group = AddGroup(7, 5, "mine", kOwnUid);
    AddMember(group, kOwnUid, "me", "online");
    AddMember(group, 20003, "d", "online");
    GroupEvent(CLUSTER_EVT_JOINED, group);
    // Replaces the plain entries from SetUp with the wrapper's, so that invitations going through
    // the panel's table are written down.
    panel->SetClusterManager(binding.Manager(), library.Entries());
    ConnectLibraryToMainWindow();
    panel->show();
    Q_EMIT panel->Tree()->itemDoubleClicked(panel->GroupItem(7, 5), 0);
    ASSERT_FALSE(group.chatWindow.isNull());
    auto* invite = group.chatWindow->findChild<QPushButton*>(QStringLiteral("tool5025"));
    ASSERT_NE(invite, nullptr);

    // The invite dialog comes first; its address book opens the chooser over it.
    ModalWatcher watcher;
    bool shown = false;
    bool chosen = false;
    watcher.WhenModal<CGroupInviteDlg>([&](CGroupInviteDlg& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("邀请加入"));
        EXPECT_TRUE(dialog.Accounts().text().isEmpty());
        watcher.WhenModal<CRecipientChooserDlg>([&](CRecipientChooserDlg& chooser) {
            chosen = true;
            EXPECT_EQ(chooser.windowTitle(), QStringLiteral("选择被邀请人"));
            std::vector<std::uint32_t> offered;
            // The chooser's rows carry the uid as user data of the first column, so the check does
            // not depend on the names shown.
            for (int i = 0; i < chooser.Friends().topLevelItemCount(); ++i)
                offered.push_back(chooser.Friends().topLevelItem(i)->data(0, Qt::UserRole).toUInt());
            EXPECT_EQ(offered, (std::vector<std::uint32_t>{20001, 20002})) << "d is a member already";
            QTest::mouseClick(chooser.Button(CRecipientChooserDlg::IDC_ADD_ALL), Qt::LeftButton);
            QTest::mouseClick(chooser.Button(IDOK), Qt::LeftButton);
        });
        QTest::mouseClick(dialog.Button(CGroupInviteDlg::IDC_GROUP_ADDRESS_BOOK), Qt::LeftButton);
        // The chooser hands back its choice as account numbers joined by commas, the same form a
        // user can type into the field.
        EXPECT_EQ(dialog.Accounts().text(), QStringLiteral("20001,20002"));
        EXPECT_TRUE(library.invitations.empty()) << "nobody is invited before the user says so";
        const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/group-invite.png")));
        QTest::mouseClick(dialog.Button(IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(invite, Qt::LeftButton);
    // The checks inside the handlers do not run if a dialog never appears; these two flags make
    // that a failure.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(chosen);
    // One invitation per account, in the order of the field, each for group 7/5.
    EXPECT_EQ(library.invitations, (std::vector<std::string>{"7/5 20001", "7/5 20002"}));

    // Typed accounts are invited too; closing the dialog invites nobody.
    struct Case {
        const char* typed;
        int button;
        std::vector<std::string> invited;
    };
    const Case cases[] = {{"20009,20010", IDOK, {"7/5 20009", "7/5 20010"}}, {"20001", IDCANCEL, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case, because the list keeps growing over the test and the cases
        // compare it whole.
        library.invitations.clear();
        watcher.WhenModal<CGroupInviteDlg>([&](CGroupInviteDlg& dialog) {
            QTest::keyClicks(&dialog.Accounts(), QString::fromLatin1(c.typed));
            QTest::mouseClick(dialog.Button(c.button), Qt::LeftButton);
        });
        QTest::mouseClick(invite, Qt::LeftButton);
        EXPECT_EQ(library.invitations, c.invited);
    }
    group.chatWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ClusterListPanelTest, AnInviteRequestForAGroupTheLibraryDoesNotKnowOpensNoChooser)
{
    // The major number keeps its default and no group was added, so nothing matches these ids. A
    // modal chooser would also hold up the SendMessage below.
    ClusterNotice notice;
    notice.minorid = 99;
    notice.subject = 1;
    SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, CLUSTER_EVT_INVITE_CONTACTS, reinterpret_cast<LPARAM>(&notice));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(library.invitations.empty());
}

TEST_F(ClusterListPanelTest, TheGroupToolbarsQuickReplySettingsOpenTheOneQuickReplyWindow)
{
    // What the library sends to the main window when its toolbar's quick-reply settings entry is chosen.
    const auto toolbar = [this] { SendMessage(dlg().GetSafeHwnd(), WM_CLUSTER_EVENT, CLUSTER_EVT_TOOLBAR, 0); };
    toolbar();
    QWidget* window = dlg().Chats().QuickReplies();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    toolbar();
    // The second request must give the same window, not another one beside it.
    EXPECT_EQ(dlg().Chats().QuickReplies(), window);
    delete window;
}

TEST_F(ClusterListPanelTest, TheChatWindowsSendFileButtonOpensTheGroupSendWindowWithThePresentMembers)
{
    ClusterRecord& group = AddGroup(7, 5, "fabrics", kOwnUid);
    AddMember(group, kOwnUid, "me", "online");
    AddMember(group, 20001, "weaver", "online");
    AddMember(group, 20002, "dyer", "busy");
    AddMember(group, 20003, "hidden", "hide");
    AddMember(group, 20004, "gone", "logout");
    GroupEvent(CLUSTER_EVT_JOINED, group);
    ConnectLibraryToMainWindow();
    // Without the right the send window is refused, so the right and the limit are set before the
    // button is clicked.
    dlg().m_ownUser.isGSF = 1;
    dlg().m_ownUser.maxGSF = 10;
    panel->show();
    Q_EMIT panel->Tree()->itemDoubleClicked(panel->GroupItem(7, 5), 0);
    ASSERT_FALSE(group.chatWindow.isNull());
    auto* button = group.chatWindow->findChild<QPushButton*>(QStringLiteral("tool5023"));
    ASSERT_NE(button, nullptr);
    // The members' presence as the server's answers leave it.
    for (const auto& [uid, status] : {std::pair<std::uint32_t, const char*>{20001, "online"}, {20002, "busy"},
                                      {20003, "hide"}, {20004, "logout"}})
        SetRecordText(FindMemberByUid(group.members, uid)->status, status);
    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_NE(dlg().GroupFiles().GroupFileSender(), nullptr);
    CGroupFileSendDlg* window = dlg().GroupFiles().GroupFileSender()->SendWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTreeWidgetItem* root = window->RecipientTree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("fabrics(705) 在线好友"));
    QStringList members;
    for (int i = 0; i < root->childCount(); ++i)
        members << root->child(i)->text(0);
    // A busy member counts as present. The hidden and the logged-out one are left out, and so is
    // the user himself although he is online.
    EXPECT_EQ(members, (QStringList{QStringLiteral("weaver"), QStringLiteral("dyer")}));
    EXPECT_EQ(group.fileSendWindow.data(), window) << "the library keeps the group while the window is open";

    // The answer is laid down before the close, which asks a question first. After the deferred
    // deletion the group's pointer to the window must be null again.
    prompter.AnswerMessageBox(IDYES);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(group.fileSendWindow.isNull());
    group.chatWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ClusterListPanelTest, TheChatWindowsCaptureButtonBringsThePictureIntoItsInputBox)
{
    // The library shows pictures through the picture control the program registers at its start.
    ASSERT_TRUE(SUCCEEDED(ComRegisterServer(std::string(VOR_BIN_DIR) + "/" + kAnimatorFaceModuleName)));
    ClusterRecord& group = AddGroup(7, 5, "fabrics", kOwnUid);
    AddMember(group, kOwnUid, "me", "online");
    GroupEvent(CLUSTER_EVT_JOINED, group);
    ConnectLibraryToMainWindow();
    dlg().Media().CreateScreenCapture();
    CScreenCaptureCtrl* capture = dlg().Media().ScreenCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(binding.Manager()->m_pScreenCapture, capture) << "the main window hands its capture owner over";
    GeneratedScreen screen;
    // The capture keeps the address of a local object, so the screen has to live until the capture
    // is destroyed further down.
    capture->SetScreenSource(&screen);
    panel->show();
    Q_EMIT panel->Tree()->itemDoubleClicked(panel->GroupItem(7, 5), 0);
    ASSERT_FALSE(group.chatWindow.isNull());
    auto* button = group.chatWindow->findChild<QPushButton*>(QStringLiteral("input5095"));
    auto* input = group.chatWindow->findChild<QTextEdit*>(QStringLiteral("inputBox"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(input, nullptr);

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    CScreenCaptureDlg* window = capture->CaptureWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // What shows framed, 100 x 50 from (200, 150), is what is taken.
    SendMouse(window, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    // The drag covers 296 - 200 = 96 by 196 - 150 = 46 pixels; the picture taken is four larger
    // each way, 100 x 50.
    SendMouse(window, QEvent::MouseMove, QPoint(296, 196), Qt::NoButton, Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, QPoint(296, 196), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(capture->CaptureWindow(), nullptr);
    // In plain text the edit box shows an embedded picture as one object replacement character, so
    // counting these counts the pictures.
    EXPECT_EQ(input->toPlainText().count(QChar::ObjectReplacementCharacter), 1) << "the picture is in the input box";
    const QDir folder(GbkToQString(capture->PictureFolder()));
    const QStringList files = folder.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Images of different formats do not compare equal, so the loaded file is first brought to the
    // RGB32 of the generated screen. The comparison is exact, so the file must have been saved
    // without loss.
    EXPECT_EQ(QImage(folder.filePath(files.front())).convertToFormat(QImage::Format_RGB32),
              screen.image.copy(200, 150, 100, 50));
    // Emptied so that nothing is left there for the second click or a later test.
    QApplication::clipboard()->clear();

    // Without the capture owner the button starts nothing.
    dlg().Media().DestroyScreenCapture();
    EXPECT_EQ(binding.Manager()->m_pScreenCapture, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(input->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    group.chatWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ClusterListPanelTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    ClusterRecord& mine = AddGroup(kOwnUid, 1, "面料采购群", kOwnUid);
    AddMember(mine, kOwnUid, "me", "online");
    AddMember(mine, 20001, "织造厂", "online");
    AddMember(mine, 20002, "印染厂", "busy");
    AddMember(mine, 20003, "辅料行", "logout");
    ClusterRecord& theirs = AddGroup(9, 2, "服装外贸群", 30000);
    AddMember(theirs, 30000, "外贸公司", "away");
    // The joined event builds the rows; the online-done event follows it, as in the test of the
    // member blocks, before the picture is taken.
    for (ClusterRecord* group : {&mine, &theirs}) {
        GroupEvent(CLUSTER_EVT_JOINED, *group);
        GroupEvent(CLUSTER_EVT_ONLINE_DONE, *group);
    }
    // Without a parent the panel is a window of its own and can be sized and grabbed apart from
    // the main window. It is given back at the end, so that it goes down with the main window as
    // in the other tests.
    panel->setParent(nullptr);
    panel->resize(200, 320);
    panel->show();
    panel->Tree()->expandAll();
    EXPECT_TRUE(panel->grab().save(folder + "/group-list-panel.png"));
    panel->setParent(&dlg());
}
