/*
 * Runs the group list and the recent contacts over the real group library, with a recording host
 * where the main window would be. Tests feed library events to the group list and menu commands to
 * the recent contacts, then compare the strings and waiting items the host gathered. The host is
 * also the link between the panels, since a group event reaches the recent contacts through its
 * RecentContactsPanel(). The panels keep plain pointers to the host and the list one to the
 * manager, so the library starts before they are wired up and stops after they are gone.
 */
#include "ClusterEvents.h"
#include "ClusterListPanel.h"
#include "ClusterManager.h"
#include "ClusterRecord.h"
#include "contacts/ContactHostFixture.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "GroupLibraryBinding.h"
#include "GroupPanelHost.h"
#include "MenuXP.h"
#include "NarrowFakes.h"
#include "RecentContactsPanel.h"
#include "ScriptedPrompter.h"
#include "TreeCtrlEx.h"
#include "UserSettings.h"
#include "WaitingItem.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using contacttest::ContactHostTest;
using contacttest::HostUser;
using contacttest::kHostLoginUid;

namespace {

std::string GroupIds(std::uint32_t majorId, std::uint32_t minorId)
{
    return std::to_string(majorId) + "/" + std::to_string(minorId);
}

// The window around the panels, writing down what they ask of it.
class RecordingPanelHost final : public IGroupPanelHost {
public:
    // Keeps references only, so the contact host and the library must outlive this object.
    RecordingPanelHost(CContactTreeHost& contacts, IGroupLibrary& groups) : m_contacts(contacts), m_groups(groups) {}

    CContactTreeHost& Contacts() override { return m_contacts; }
    IGroupLibrary& Groups() override { return m_groups; }
    IWaitingItems& Waiting() override { return waiting; }
    CClusterListPanel* GroupListPanel() override { return groupList; }
    CRecentContactsPanel* RecentContactsPanel() override { return recent; }
    void StartChat(std::uint32_t uid) override { Note("chat", uid); }
    // Reads the uid at once and keeps no pointer, so the record need not outlive the call.
    void OpenUserWindow(UserRecord* user) override { Note("details", user->uid); }
    void AddFriend(std::uint32_t uid) override { Note("friend", uid); }
    void ShowCard(int mode, const UserRecord& user, std::uint32_t majorId, std::uint32_t minorId) override
    {
        calls.push_back("card " + std::to_string(mode) + " " + std::to_string(user.uid) + " "
                        + GroupIds(majorId, minorId));
    }
    // The widget and position are left out of the string, because they depend on layout and could
    // not be compared with a fixed text. A card for user 20001 outside a group reads "card beside
    // 20001 0/0".
    void ShowCardAt(QWidget*, int, const UserRecord& user, std::uint32_t majorId, std::uint32_t minorId) override
    {
        calls.push_back("card beside " + std::to_string(user.uid) + " " + GroupIds(majorId, minorId));
    }
    void OpenGroupMessages(std::uint32_t majorId, std::uint32_t minorId) override
    {
        calls.push_back("messages " + GroupIds(majorId, minorId));
    }
    void SendGroupFile(const ClusterRecord& group) override
    {
        calls.push_back("file " + GroupIds(group.majorid, group.minorid));
    }
    void OpenQuickReplySettings() override { calls.emplace_back("quick replies"); }
    // Leaves the menu and the invite entries untouched and notes just that it was asked, which is
    // enough to tell whose menu takes the submenus.
    void AppendContactMenus(CMenuXP&, std::uint32_t uid, std::vector<ClusterInviteEntry>&) override
    {
        Note("contact menus", uid);
    }
    void InviteToGroup(unsigned id, std::vector<ClusterInviteEntry>&) override { Note("invite", id); }
    void DeleteContact(std::uint32_t uid) override { Note("delete contact", uid); }
    void ContactToBlacklist(std::uint32_t uid) override { Note("contact to blacklist", uid); }
    void StrangerToBlacklist(std::uint32_t uid) override { Note("stranger to blacklist", uid); }
    void DeleteStranger(std::uint32_t uid) override { Note("delete stranger", uid); }
    std::function<std::string(std::uint32_t)> HistoryNames() const override
    {
        return [](std::uint32_t uid) { return std::to_string(uid); };
    }

    narrowfakes::FakeWaitingItems waiting;
    // Both panel pointers may be null, and the panels have to cope with that; one test clears
    // recent to check it.
    CClusterListPanel* groupList = nullptr;
    CRecentContactsPanel* recent = nullptr;
    std::vector<std::string> calls;

private:
    // The parentheses make the right side a std::string first; without them the expression would
    // add two character pointers and not compile. Note("chat", 40001) gives "chat 40001".
    void Note(const char* what, std::uint32_t value) { calls.push_back(what + (" " + std::to_string(value))); }

    CContactTreeHost& m_contacts;
    IGroupLibrary& m_groups;
};

// The three users differ in where they are known: in the contact list, in the stranger list, or
// solely as a member of a group.
constexpr std::uint32_t kListedContact = 20001;
constexpr std::uint32_t kListedStranger = 30001;
constexpr std::uint32_t kGroupMember = 40001;

} // namespace

// Both panels over the real group library and a contact tree host, with no main window anywhere.
class GroupPanelsHostTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        // A global shared by the whole process, so TearDown sets it back to 0 for the tests that
        // follow.
        g_dwLoginUid = kHostLoginUid;
        host->m_listContacts.push_back(HostUser(kListedContact, "friend", "online"));
        host->m_listStrangers.push_back(HostUser(kListedStranger, "stranger", "online"));
        ASSERT_TRUE(binding.Load());
        // The window handle is 0: the library runs without a main window, and events are passed to
        // the panel by hand.
        binding.Start({kHostLoginUid, host->m_pOwnUser, 0, 1, 0, "", 0});
        ASSERT_TRUE(binding.Exists());
        panelHost = std::make_unique<RecordingPanelHost>(*host, binding);
        groupList = std::make_unique<CClusterListPanel>();
        groupList->SetHost(panelHost.get());
        // The manager exists only after Start, so this cannot move above it.
        groupList->SetClusterManager(binding.Manager(), binding.Entries());
        recent = std::make_unique<CRecentContactsPanel>();
        recent->SetHost(panelHost.get());
        // The click helpers take their positions from the tree's item rectangles, so the panel
        // gets a size and is shown.
        recent->resize(220, 300);
        recent->show();
        panelHost->groupList = groupList.get();
        panelHost->recent = recent.get();
    }

    void TearDown() override
    {
        recent.reset();
        // The list lets go of the manager and its entries before Stop ends them, so nothing in its
        // own destruction can reach a dead manager.
        groupList->SetClusterManager(nullptr, nullptr);
        groupList.reset();
        binding.Stop();
        ContactHostTest::TearDown();
        g_dwLoginUid = 0;
    }

    // Puts a group in place without any network traffic. The record goes into the manager first
    // and the event then carries the address of the stored record, as the panel would get it from
    // the library. The manager owns the record, so the returned reference holds until the group is
    // removed.
    ClusterRecord& AddGroup(std::uint32_t major, std::uint32_t minor, std::uint32_t owner)
    {
        auto group = std::make_unique<ClusterRecord>();
        group->majorid = major;
        group->minorid = minor;
        group->ownerUid = owner;
        SetRecordText(group->title, "group");
        group->receiveSettings = std::make_unique<ClusterReceiveSettings>();
        ClusterRecord& added = *binding.Manager()->m_clusters.Append(std::move(group));
        groupList->OnClusterEvent(CLUSTER_EVT_JOINED, reinterpret_cast<LPARAM>(&added));
        return added;
    }

    // Changes the record only and tells the panel nothing; a test that wants the member shown or
    // announced sends the event itself.
    static UserRecord& AddMember(ClusterRecord& group, std::uint32_t uid)
    {
        auto member = HostUser(uid, "member", "online");
        return *group.members.Append(std::move(member));
    }

    // The notice is passed by address and belongs to the caller, so it has to live until the call
    // returns, which a temporary argument does.
    LRESULT Event(UINT code, const ClusterNotice& notice)
    {
        return groupList->OnClusterEvent(code, reinterpret_cast<LPARAM>(&notice));
    }

    // What subject holds depends on the event: adding a friend takes the uid itself, while a
    // joined member is given as the address of its UserRecord cast to an integer.
    static ClusterNotice Notice(const ClusterRecord& group, std::uintptr_t subject)
    {
        ClusterNotice notice;
        notice.majorid = group.majorid;
        notice.minorid = group.minorid;
        notice.subject = subject;
        notice.group = reinterpret_cast<std::uintptr_t>(&group);
        return notice;
    }

    std::vector<std::uint32_t> WaitingKinds() const
    {
        std::vector<std::uint32_t> kinds;
        for (const auto& item : panelHost->waiting.items)
            kinds.push_back(item->kind);
        return kinds;
    }

    // The entry of the user is the one the next command acts on, as after a right click on it.
    void ClickUser(std::uint32_t uid)
    {
        for (const RecentEntry& entry : recent->Entries()) {
            if (entry.kind != 1 || entry.uid != uid)
                continue;
            // Sends the signal a right click would cause, at the middle of the entry, so the panel
            // picks its current entry by position as it does for a user.
            Q_EMIT recent->Tree()->customContextMenuRequested(recent->Tree()->visualItemRect(entry.item).center());
            // A fatal assertion leaves only this helper, not the test that called it.
            ASSERT_NE(recent->Menu(), nullptr);
            recent->Menu()->close();
            // Deferred deletions wait for an event loop, and none runs here. Delivering them now
            // clears away what closing the menu left to deleteLater, before the next click opens
            // another one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        // Reached when no entry matched; the failure is recorded and the calling test goes on.
        ADD_FAILURE() << "no entry for " << uid;
    }

    void ClickGroup(std::uint32_t major, std::uint32_t minor)
    {
        for (const RecentEntry& entry : recent->Entries()) {
            // Kind 2 marks a group entry and kind 1 a user entry. A group needs both ids to match.
            if (entry.kind != 2 || entry.majorid != major || entry.minorid != minor)
                continue;
            Q_EMIT recent->Tree()->customContextMenuRequested(recent->Tree()->visualItemRect(entry.item).center());
            ASSERT_NE(recent->Menu(), nullptr);
            recent->Menu()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return;
        }
        ADD_FAILURE() << "no entry for group " << GroupIds(major, minor);
    }

    CFakeTimerSource timers{100000};
    CScriptedPrompter prompter;
    CGroupLibraryBinding binding{{std::string(VOR_BIN_DIR) + "/libVorgrp.so"}};
    // Members are destroyed in reverse order, so the panels would go before this host, and the
    // host before the binding it refers to.
    std::unique_ptr<RecordingPanelHost> panelHost;
    std::unique_ptr<CClusterListPanel> groupList;
    std::unique_ptr<CRecentContactsPanel> recent;
};

TEST_F(GroupPanelsHostTest, TheLibrarysRequestsOfTheGroupListReachTheHost)
{
    ClusterRecord& group = AddGroup(7, 5, 30000);
    UserRecord& member = AddMember(group, kGroupMember);
    const ClusterNotice ofMember = Notice(group, kGroupMember);
    // The data differs by event: a bare uid, nothing, the address of a notice, or the address of a
    // user record. Each must lead to exactly one call on the host.
    const struct {
        UINT code;
        LPARAM data;
        std::string call;
    } cases[] = {
        {CLUSTER_EVT_CHAT_WITH_USER, static_cast<LPARAM>(kGroupMember), "chat 40001"},
        {CLUSTER_EVT_TOOLBAR, 0, "quick replies"},
        {CLUSTER_EVT_ADD_FRIEND, reinterpret_cast<LPARAM>(&ofMember), "friend 40001"},
        {CLUSTER_EVT_SEND_FILE, reinterpret_cast<LPARAM>(&ofMember), "file 7/5"},
        // A member known only in the group shows the group's copy.
        {CLUSTER_EVT_VIEW_MEMBER, reinterpret_cast<LPARAM>(&member), "details 40001"},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so a call left from the case before cannot satisfy or spoil this
        // one.
        panelHost->calls.clear();
        EXPECT_EQ(groupList->OnClusterEvent(c.code, c.data), 0) << c.call;
        EXPECT_EQ(panelHost->calls, std::vector<std::string>{c.call}) << "event " << c.code;
    }
}

TEST_F(GroupPanelsHostTest, NoticesOfTheGroupListWaitInTheHostsQueue)
{
    // The group belongs to the logged-in user.
    ClusterRecord& mine = AddGroup(7, 5, kHostLoginUid);
    UserRecord& joined = AddMember(mine, kGroupMember);
    Event(CLUSTER_EVT_MEMBER_JOINED, Notice(mine, reinterpret_cast<std::uintptr_t>(&joined)));
    ASSERT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{14}));
    EXPECT_EQ(panelHost->waiting.items[0]->uid, kGroupMember);

    // The user who left hears it under his own name, from the host's own record.
    groupList->OnClusterEvent(CLUSTER_EVT_QUIT_DONE, reinterpret_cast<LPARAM>(&mine));
    // Leaving adds its own item, 15, behind the 14 already waiting; the queue keeps the order of
    // the events.
    ASSERT_EQ(WaitingKinds(), (std::vector<std::uint32_t>{14, 15}));
    EXPECT_EQ(std::string(RecordText(panelHost->waiting.items[1]->firstText)), "me");
    // The event alone takes the entry out of the list; the test never removes the record from the
    // manager.
    EXPECT_EQ(groupList->GroupItem(7, 5), nullptr);
}

TEST_F(GroupPanelsHostTest, GroupEventsReachTheRecentContactsThroughTheHost)
{
    ClusterRecord& group = AddGroup(7, 5, 30000);
    groupList->OnClusterEvent(CLUSTER_EVT_GROUP_ACTIVE, reinterpret_cast<LPARAM>(&group));
    ASSERT_EQ(recent->Entries().size(), 1u);
    EXPECT_EQ(recent->Entries().front().majorid, 7u);

    // The same road leads back: leaving the group takes the entry out of the recent contacts too.
    groupList->OnClusterEvent(CLUSTER_EVT_QUIT_DONE, reinterpret_cast<LPARAM>(&group));
    EXPECT_TRUE(recent->Entries().empty());

    // Without the recent contacts the group list carries on alone.
    panelHost->recent = nullptr;
    ClusterRecord& other = AddGroup(9, 2, 30000);
    groupList->OnClusterEvent(CLUSTER_EVT_GROUP_ACTIVE, reinterpret_cast<LPARAM>(&other));
    EXPECT_NE(groupList->GroupItem(9, 2), nullptr);
}

TEST_F(GroupPanelsHostTest, TheRecentContactsUserCommandsGoToTheHost)
{
    recent->AddUser(kListedStranger);
    recent->AddUser(kListedContact);
    // The recording host deletes and blocks nobody, so the same entries are still there for the
    // later rows. The text "invite 3234" carries the command id itself, which the panel passes on
    // unchanged.
    const struct {
        std::uint32_t uid;
        unsigned id;
        std::string call;
    } cases[] = {
        {kListedContact, ID_RECENT_CHAT, "chat 20001"},
        {kListedContact, ID_RECENT_DELETE_CONTACT, "delete contact 20001"},
        {kListedContact, ID_RECENT_CONTACT_TO_BLACK, "contact to blacklist 20001"},
        {kListedContact, ID_RECENT_DETAILS, "details 20001"},
        {kListedContact, ID_RECENT_CARD, "card beside 20001 0/0"},
        {kListedContact, ID_INVITE_TO_CLUSTER_FIRST, "invite 3234"},
        {kListedStranger, ID_RECENT_STRANGER_TO_BLACK, "stranger to blacklist 30001"},
        {kListedStranger, ID_RECENT_DELETE_STRANGER, "delete stranger 30001"},
    };
    for (const auto& c : cases) {
        ClickUser(c.uid);
        // Has to follow the click, because opening a contact's menu already records "contact menus
        // 20001".
        panelHost->calls.clear();
        recent->OnCommand(c.id);
        EXPECT_EQ(panelHost->calls, std::vector<std::string>{c.call}) << "command " << c.id;
    }

    // Only a contact's menu takes the host's submenus.
    panelHost->calls.clear();
    // Both menus are opened, yet a single call is expected, the one for the contact.
    ClickUser(kListedStranger);
    ClickUser(kListedContact);
    EXPECT_EQ(panelHost->calls, std::vector<std::string>{"contact menus 20001"});

    // A stranger taken as a friend leaves the recent contacts.
    ClickUser(kListedStranger);
    panelHost->calls.clear();
    recent->OnCommand(ID_RECENT_ADD_FRIEND);
    EXPECT_EQ(panelHost->calls, std::vector<std::string>{"friend 30001"});
    // There were two entries, and asking to add the stranger removed his, so the contact alone is
    // left.
    ASSERT_EQ(recent->Entries().size(), 1u);
    EXPECT_EQ(recent->Entries().front().uid, kListedContact);
}

TEST_F(GroupPanelsHostTest, TheRecentContactsGroupChatOpensThroughTheGroupListAndAGoneGroupIsDropped)
{
    ClusterRecord& group = AddGroup(7, 5, 30000);
    // With a message waiting, the chat command ends in the host's OpenGroupMessages, which the
    // recorder can see.
    group.waitingMessages.Append(std::make_unique<ClusterMessageRecord>());
    const ClusterRecord& leaving = AddGroup(9, 2, 30000);
    recent->AddGroup(7, 5);
    recent->AddGroup(9, 2);

    ClickGroup(7, 5);
    panelHost->calls.clear();
    recent->OnCommand(ID_RECENT_GROUP_CHAT);
    EXPECT_EQ(panelHost->calls, std::vector<std::string>{"messages 7/5"});

    // The library lets go of the group while its entry is under the click.
    ClickGroup(9, 2);
    // The click must come first: the command then acts on an entry whose group has vanished in
    // between. The list owned the record, so leaving must not be read after this.
    ASSERT_TRUE(binding.Manager()->m_clusters.Remove(&leaving));
    panelHost->calls.clear();
    recent->OnCommand(ID_RECENT_GROUP_CHAT);
    // The lookup of 9/2 now fails, so the host hears nothing; the user is told once and the stale
    // entry goes, while 7/5 stays.
    EXPECT_TRUE(panelHost->calls.empty());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("您已经退出了此服装群或服装群已经被管理员注销。"));
    ASSERT_EQ(recent->Entries().size(), 1u);
    EXPECT_EQ(recent->Entries().front().majorid, 7u);
}

TEST_F(GroupPanelsHostTest, WithoutAHostThePanelsOnlyList)
{
    // The recording host stays alive, so a panel that still used its old pointer would show up in
    // the checks at the end.
    groupList->SetHost(nullptr);
    recent->SetHost(nullptr);
    ClusterRecord& group = AddGroup(7, 5, kHostLoginUid);
    UserRecord& joined = AddMember(group, kGroupMember);
    // With a host this event queues an item of kind 14. Without one it has to do no more than put
    // the member into the tree.
    Event(CLUSTER_EVT_MEMBER_JOINED, Notice(group, reinterpret_cast<std::uintptr_t>(&joined)));
    groupList->OnClusterEvent(CLUSTER_EVT_TOOLBAR, 0);
    EXPECT_NE(groupList->MemberItem(7, 5, kGroupMember), nullptr);
    recent->AddUser(kListedContact);
    // Nothing is listening for the chat request, so the command must end without effect.
    recent->OnCommand(ID_RECENT_CHAT);
    EXPECT_TRUE(panelHost->calls.empty());
    EXPECT_TRUE(panelHost->waiting.items.empty());
}
