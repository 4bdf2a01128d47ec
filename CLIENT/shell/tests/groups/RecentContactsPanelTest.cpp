/*
 * Checks the recent contacts panel against a main window with made-up contacts: order and limit,
 * storing and reloading, flashing, menus, icon clicks and presence changes. Lists from an earlier
 * run are written to the user's store as text lines first, because a panel reads them in Load;
 * entries made during a test come from AddUser, which needs the user to be in one of the main
 * window's lists. Tests of the base fixture build panels of their own through NewPanel, while the
 * derived fixture clicks in the panel that the contacts area owns.
 */
#include "CommandMessage.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "MainGroupPanelHost.h"
#include "MenuXP.h"
#include "MainWindowTestSupport.h"
#include "RecentContactsPanel.h"
#include "TreeCtrlEx.h"
#include "UserCardController.h"
#include "UserCardDlg.h"
#include "UserSettings.h"

using namespace shelltest;

namespace {

constexpr std::uint32_t kOwnUid = 10001;

// The nick is "u" and the number, so an item's text tells where it came from: "u20035" needs the
// contact record, a bare "20035" only the stored line.
std::unique_ptr<UserRecord> Contact(std::uint32_t uid, const char* status = "online")
{
    auto user = std::make_unique<UserRecord>();
    user->uid = uid;
    SetRecordText(user->nick, "u" + std::to_string(uid));
    SetRecordText(user->status, status);
    return user;
}

// A user is stored as kind 1 with its uid and zero group numbers, a group as kind 2 with uid 0 and
// its major and minor number. The fields are appended to one zeroed 256-byte buffer, so Begin has
// to come first.
std::string StoredLine(std::uint32_t uid, std::uint32_t kind, std::uint32_t major, std::uint32_t minor)
{
    char line[256] = {};
    CommandMessageBegin(line, sizeof line, "LCT");
    CommandMessageAddField(line, sizeof line, "uid", std::to_string(uid).c_str());
    CommandMessageAddField(line, sizeof line, "type", std::to_string(kind).c_str());
    CommandMessageAddField(line, sizeof line, "majorid", std::to_string(major).c_str());
    CommandMessageAddField(line, sizeof line, "minorid", std::to_string(minor).c_str());
    return line;
}

} // namespace

class RecentContactsPanelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        g_dwLoginUid = kOwnUid;
        CMainDlg& main = MakeWindow();
        host = std::make_unique<CMainGroupPanelHost>(main);
        g_dwLoginUid = kOwnUid;
        for (std::uint32_t uid = 20001; uid <= 20040; ++uid)
            main.m_listContacts.push_back(Contact(uid));
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        g_dwLoginUid = 0;
    }

    // Each call stands for a program start: a new panel that takes its entries from the store. It
    // is given the fixture's host as a plain pointer, so the panel has to be gone before the
    // fixture is; the tests hold it in a local variable.
    std::unique_ptr<CRecentContactsPanel> NewPanel()
    {
        auto panel = std::make_unique<CRecentContactsPanel>();
        panel->SetHost(host.get());
        panel->Load(kOwnUid);
        return panel;
    }

    // Writes the stored list as an earlier run left it, one line per entry from the first.
    static void StoreLines(const std::vector<std::string>& lines)
    {
        ASSERT_TRUE(OpenUserStore(kOwnUid));
        for (std::size_t n = 0; n < lines.size(); ++n)
            EXPECT_TRUE(SetLatelyContact(kOwnUid, static_cast<int>(n), lines[n].c_str()));
        ASSERT_TRUE(CloseUserStore(kOwnUid));
    }

    // A group folds into one number, major * 100 + minor, so users and groups compare in a single
    // list: 7 and 5 give 705. This stays unambiguous only while minor is below 100.
    static std::vector<std::uint32_t> Uids(const CRecentContactsPanel& panel)
    {
        std::vector<std::uint32_t> uids;
        for (const RecentEntry& entry : panel.Entries())
            uids.push_back(entry.kind == 1 ? entry.uid : entry.majorid * 100 + entry.minorid);
        return uids;
    }

    std::unique_ptr<CMainGroupPanelHost> host;
};

TEST_F(RecentContactsPanelTest, AfterThirtyFiveConversationsTheNewestThirtyStayInOrderAcrossARestart)
{
    std::vector<std::uint32_t> expected;
    {
        auto panel = NewPanel();
        for (std::uint32_t uid = 20001; uid <= 20035; ++uid)
            panel->AddUser(uid);
        // Counts down from 20035 to 20006, thirty numbers: the newest is first, and 20001 to 20005
        // have dropped off the end.
        for (std::uint32_t uid = 20035; uid > 20005; --uid)
            expected.push_back(uid);
        EXPECT_EQ(Uids(*panel), expected);
        EXPECT_EQ(panel->Tree()->topLevelItem(0)->text(0), QStringLiteral("u20035(在线)"));
        panel->Store(kOwnUid);
    }
    auto reloaded = NewPanel();
    EXPECT_EQ(Uids(*reloaded), expected);
    ASSERT_EQ(reloaded->Tree()->topLevelItemCount(), 30);
    // Without the "u": the reloaded item shows the stored number as offline, although the window
    // still holds the contact as online.
    EXPECT_EQ(reloaded->Tree()->topLevelItem(0)->text(0), QStringLiteral("20035(离线)"));
}

TEST_F(RecentContactsPanelTest, PuttingTheHeadAtTheHeadChangesNothingAndAnOlderEntryMovesToTheTop)
{
    auto panel = NewPanel();
    for (std::uint32_t uid : {20001u, 20002u, 20003u})
        panel->AddUser(uid);
    // The pointer is compared, not the text, because a head that was removed and put in again
    // would look the same.
    QTreeWidgetItem* head = panel->Tree()->topLevelItem(0);
    panel->AddUser(20003);
    EXPECT_EQ(panel->Tree()->topLevelItem(0), head);
    panel->AddUser(20001);
    EXPECT_EQ(Uids(*panel), (std::vector<std::uint32_t>{20001, 20003, 20002}));
    EXPECT_EQ(panel->Tree()->topLevelItem(0)->text(0), QStringLiteral("u20001(在线)"));
    panel->AddUser(99999);
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 3) << "a user in no list gets no item";
    panel->RemoveUser(20003);
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 2);
}

TEST_F(RecentContactsPanelTest, AStoredListThatStopsParsingKeepsWhatCameBeforeAndLoadsDuplicatesOnce)
{
    // The damage is in the fourth of five lines. The first two load, the third repeats 20001 and
    // adds nothing, and loading ends at the fourth, so the intact line for 20003 is not reached.
    std::string broken = StoredLine(20002, 1, 0, 0);
    broken.replace(broken.find("20002"), 5, "2x0x2");
    StoreLines({StoredLine(20001, 1, 0, 0), StoredLine(0, 2, 7, 5), StoredLine(20001, 1, 0, 0), broken,
                StoredLine(20003, 1, 0, 0)});
    auto panel = NewPanel();
    EXPECT_EQ(Uids(*panel), (std::vector<std::uint32_t>{20001, 705}));
    EXPECT_EQ(panel->Tree()->topLevelItem(1)->text(0), QStringLiteral("705")) << "the number until the title is known";
}

TEST_F(RecentContactsPanelTest, AWaitingMessageFlashesTheUserUntilTheChatOpens)
{
    auto panel = NewPanel();
    panel->AddUser(20001);
    panel->StartFlash(20001);
    EXPECT_TRUE(panel->Flashing());
    // A reference into the panel's own list, read again after each tick, so no entry may be added
    // or removed while it is in use.
    const RecentEntry& entry = panel->Entries().front();
    std::vector<int> images;
    for (int i = 0; i < 3; ++i) {
        // Each 400 ms step switches the picture between 3 and 0. The third leaves it on 3, so the
        // 0 after StopFlash shows that the picture was put back at once, without a tick.
        timers.Advance(400);
        images.push_back(entry.image);
    }
    EXPECT_EQ(images, (std::vector<int>{3, 0, 3}));
    panel->StopFlash(dlg().FindUser(20001));
    EXPECT_EQ(entry.image, 0);
    // Flashing is asked only after one more step: the running timer finds nothing to flash and
    // ends itself then.
    timers.Advance(400);
    EXPECT_FALSE(panel->Flashing()) << "nothing flashes, the timer stops";
    timers.Advance(400);
    EXPECT_EQ(entry.image, 0);
}

// The main window's own panel, reached by the user's clicks on its tree.
class RecentPanelMenusTest : public RecentContactsPanelTest {
protected:
    void SetUp() override
    {
        RecentContactsPanelTest::SetUp();
        dlg().ContactsArea().CreateRecentContactsPanel();
        panel = dlg().ContactsArea().RecentContactsPanel();
        panel->resize(220, 300);
        panel->show();
        auto stranger = Contact(30001);
        dlg().m_listStrangers.push_back(std::move(stranger));
    }

    QPoint RowCentre(std::uint32_t uid) const
    {
        for (const RecentEntry& entry : panel->Entries()) {
            if (entry.kind == 1 && entry.uid == uid && entry.item)
                return panel->Tree()->visualItemRect(entry.item).center();
        }
        ADD_FAILURE() << "no item for " << uid;
        return {};
    }

    CMenuXP* RightClick(const QPoint& at)
    {
        Q_EMIT panel->Tree()->customContextMenuRequested(at);
        return panel->Menu();
    }

    // The entry of the menu at the point is chosen; its command runs once the menu has gone.
    void Choose(const QPoint& at, const QString& text)
    {
        CMenuXP* menu = RightClick(at);
        ASSERT_NE(menu, nullptr);
        bool found = false;
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                found = true;
                break;
            }
        }
        // Closed whether or not the text was found, so a missing entry leaves no open menu behind
        // for the next step. RunQueued then lets the chosen command run.
        menu->close();
        RunQueued();
        EXPECT_TRUE(found) << text.toStdString();
    }

    // Belongs to the contacts area. A test that destroys the panel and makes another has to fetch
    // the pointer again.
    CRecentContactsPanel* panel = nullptr;
};

TEST_F(RecentPanelMenusTest, EachKindOfEntryGetsItsMenu)
{
    // The panel keeps its list when it goes: the groups are stored after that.
    dlg().ContactsArea().DestroyRecentContactsPanel();
    // The first group has the signed-in user's number as its major number, which makes it his own;
    // 7 and 5 is a group he only joined.
    StoreLines({StoredLine(0, 2, kOwnUid, 3), StoredLine(0, 2, 7, 5)});
    dlg().ContactsArea().CreateRecentContactsPanel();
    panel = dlg().ContactsArea().RecentContactsPanel();
    panel->resize(220, 300);
    panel->show();
    // Each user goes in at the head, so the rows become 20001, 30001, then the two stored groups
    // in their order, as the row numbers in the table expect.
    panel->AddUser(30001);
    panel->AddUser(20001);

    const std::vector<QString> contact = {"收发呼叫信息", "-", "删除好友", "放入阻止人名单", "-", ">移动到组",
                                          "查看呼叫记录", "-", "查看用户名片", "查看用户详细资料"};
    const std::vector<QString> stranger = {"收发呼叫信息", "-", "加为好友", "删除陌生人", "放入阻止人名单",
                                           "查看呼叫记录", "-", "查看用户名片", "查看用户详细资料"};
    const std::vector<QString> owned = {"向该群发送消息", "-", "刷新成员状态", "查看服装群消息记录", "-", "设置服装群",
                                        "注销服装群"};
    std::vector<QString> joined = owned;
    joined.back() = QStringLiteral("退出服装群");
    const struct {
        const char* name;
        int row;
        std::vector<QString> entries;
    } cases[] = {{"contact", 0, contact}, {"stranger", 1, stranger}, {"own group", 2, owned}, {"group", 3, joined}};
    for (const auto& c : cases) {
        QTreeWidgetItem* item = panel->Tree()->topLevelItem(c.row);
        ASSERT_NE(item, nullptr) << c.name;
        CMenuXP* menu = RightClick(panel->Tree()->visualItemRect(item).center());
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(MenuEntries(*menu), c.entries) << c.name;
        EXPECT_EQ(menu->m_clrSelectedBar, 0xFF9966u) << c.name;
        menu->close();
        RunQueued();
    }
}

TEST_F(RecentPanelMenusTest, CommandsActOnTheClickedUserAndAUserWhoLeftEveryListIsForgotten)
{
    panel->AddUser(30001);
    panel->AddUser(20001);
    Choose(RowCentre(20001), QStringLiteral("查看用户名片"));
    ASSERT_NE(dlg().UserCards().Card(), nullptr);
    EXPECT_EQ(dlg().UserCards().Card()->ShownUid(), 20001u);

    Choose(RowCentre(30001), QStringLiteral("删除陌生人"));
    EXPECT_EQ(dlg().FindUser(30001), nullptr);
    EXPECT_EQ(Uids(*panel), (std::vector<std::uint32_t>{20001}));
    EXPECT_EQ(panel->Tree()->topLevelItemCount(), 1);

    // A command for an entry of the other kind does nothing.
    panel->OnCommand(ID_RECENT_GROUP_SETTINGS);
    EXPECT_EQ(Uids(*panel), (std::vector<std::uint32_t>{20001}));
}

TEST_F(RecentPanelMenusTest, AClickOnTheUsersIconShowsHisCardAndOneOnTheTextDoesNot)
{
    panel->AddUser(20001);
    const QTreeWidgetItem* item = panel->Entries().front().item;
    const QRect text = panel->Tree()->TextRect(item);
    // The text is clicked first, while no card has been made yet; after the icon click a card
    // would exist either way.
    QTest::mouseClick(panel->Tree()->viewport(), Qt::LeftButton, {}, text.center());
    EXPECT_EQ(dlg().UserCards().Card(), nullptr);
    QTest::mouseClick(panel->Tree()->viewport(), Qt::LeftButton, {}, QPoint(text.left() - 8, text.center().y()));
    ASSERT_NE(dlg().UserCards().Card(), nullptr);
    EXPECT_EQ(dlg().UserCards().Card()->ShownUid(), 20001u);
}

TEST_F(RecentPanelMenusTest, APresenceChangeShowsInTheEntry)
{
    panel->AddUser(20001);
    UserRecord* user = dlg().FindUser(20001);
    SetRecordText(user->status, "logout");
    dlg().ContactLists().ApplyUserInfoUpdate(user);
    EXPECT_EQ(panel->Entries().front().image, 3);
    EXPECT_EQ(panel->Tree()->topLevelItem(0)->text(0), QStringLiteral("u20001(离线)"));
}

// Writes the picture of the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(RecentContactsPanelTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    // The statuses change before the users are added, and the users go in from last to first: the
    // picture shows 20001 online, 20002 busy, 20003 offline and the group 705 below them.
    SetRecordText(dlg().FindUser(20002)->status, "busy");
    SetRecordText(dlg().FindUser(20003)->status, "logout");
    StoreLines({StoredLine(0, 2, 7, 5)});
    auto panel = NewPanel();
    for (std::uint32_t uid : {20003u, 20002u, 20001u})
        panel->AddUser(uid);
    panel->resize(200, 200);
    panel->show();
    EXPECT_TRUE(panel->grab().save(folder + "/recent-contacts.png"));
}
