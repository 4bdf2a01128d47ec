/*
 * Checks how the main window's contacts, groups, blacklist and strangers change as server records
 * are handed to it. Builder functions fill the records, the fixture signs in as uid 10001 and
 * feeds it a standard set of lists, and Deliver passes later events to OnServerMessage. The tests
 * then read back the in-memory lists, the tree's texts and order, the stored list texts, and what
 * the popup, sound, tray and log recorders caught. Presence is collected first and applied later,
 * so a test calls RunQueued before looking at its effect, unless another server event pushes it
 * through.
 */
#include "ChatDlg.h"
#include "ContactListController.h"
#include "ContactRequests.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "FriendController.h"
#include "InfoRequestWorker.h"
#include "ListRecordText.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "ServerEvents.h"
#include "SoundTestSupport.h"
#include "Vormmng.h"
#include "WaitingQueue.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace shelltest;

namespace {

// One entry of the contact list or the blacklist; a kind other than contacts gets the blacklist's
// tid. The number counts from 1 up to total, and the entry where both are equal ends its list. The
// defaults leave the user out, as needed for an empty list.
ContactListRecord ListEntry(std::int32_t kind, std::int32_t total, std::int32_t number, std::uint32_t uid = 0,
                            const char* nick = "", const char* group = "")
{
    ContactListRecord record;
    SetRecordText(record.tid, kind == CONTACT_LIST_KIND_CONTACTS ? "tid_contact" : "tid_black");
    record.kind = kind;
    record.total = total;
    record.number = number;
    record.uid = uid;
    SetRecordText(record.nick, nick);
    SetRecordText(record.group, group);
    // The message text carries uid and nick but not the group, which travels in its own field
    // alone.
    std::snprintf(record.message, sizeof record.message, "LST -tid 'x' -uid '%u' -nick '%s'\n", uid, nick);
    return record;
}

// A group arrives with a name but no uid; the window hands out the id itself, 250 for the first
// group and 251 for the second.
ContactListRecord GroupEntry(std::int32_t total, std::int32_t number, const char* name)
{
    ContactListRecord record;
    SetRecordText(record.tid, "tid_group");
    record.kind = CONTACT_LIST_KIND_GROUPS;
    record.total = total;
    record.number = number;
    SetRecordText(record.group, name);
    std::snprintf(record.message, sizeof record.message, "GRP -tid 'tid_group' -group '%s'\n", name);
    return record;
}

// The status word drives the checks; the address is a fixed filler that no test here reads back.
PresenceRecord Presence(std::uint32_t uid, const char* status)
{
    PresenceRecord record;
    record.uid = uid;
    SetRecordText(record.status, status);
    SetRecordText(record.uip, "1.2.3.4");
    return record;
}

// An empty result leaves hasResult at 0, which makes the record a question from src instead of an
// answer. So "no" is taken as a refusal, and "" as a request to be authorized.
AuthRecord Auth(std::uint32_t src, const char* tid, const char* result)
{
    AuthRecord record;
    record.src = src;
    SetRecordText(record.tid, tid);
    SetRecordText(record.result, result);
    record.hasResult = *result ? 1 : 0;
    return record;
}

// The status is fixed to "online", so an answer about a contact also changes its presence and the
// count in its group's label. The user's group is not set here, which lets a test see that a
// contact stays in its group.
UserInfoRecord Info(std::uint32_t uid, const char* tid, const char* nick)
{
    UserInfoRecord record;
    record.user.uid = uid;
    SetRecordText(record.user.nick, nick);
    SetRecordText(record.user.status, "online");
    SetRecordText(record.tid, tid);
    std::snprintf(record.message, sizeof record.message, "INF -tid '%s' -uid '%u' -nick '%s'\n", tid, uid, nick);
    return record;
}

// An acknowledgement says what it belongs to through its tid alone: a prefix for the kind of
// request, then the uid in eight digits, as in "add_qry00040001" for user 40001. "grp_del" carries
// no uid.
LoginAckRecord Ack(const char* tid)
{
    LoginAckRecord record;
    SetRecordText(record.tid, tid);
    return record;
}

// The cast to LPARAM drops the record's type, so the compiler cannot check that code and Record
// belong together; the caller has to pair them. The record is often a temporary that dies after
// the call, so anything applied later must rest on the window's own copy.
template <typename Record>
LRESULT Deliver(CMainDlg& main, UINT code, const Record& record)
{
    return main.OnServerMessage(code, reinterpret_cast<LPARAM>(&record));
}

// The contacts' requests written down instead of sent.
class RecordedRequests : public shelltest::InstalledRequests {
public:
    // Returning 1 reports the request as written, so the caller goes on as it would after a real
    // send.
    int SendInfoRequest(std::uint32_t uid, int kind) override
    {
        info.emplace_back(uid, kind);
        return 1;
    }
    int SendAddContact(std::uint32_t uid, int kind) override
    {
        adds.emplace_back(uid, kind);
        return 1;
    }
    // Pairs of uid and kind in the order of the calls, so a test can compare a whole sequence or
    // just the last request.
    std::vector<std::pair<std::uint32_t, int>> info;
    std::vector<std::pair<std::uint32_t, int>> adds;
};

// Group requests that are always written.
class WrittenGroupRequests : public IGroupRequests {
public:
    // The result 1 says that the request went out; the server's acknowledgement is then delivered
    // by the test itself.
    int SendGroupAdd(const char*) override { return 1; }
    int SendGroupDelete(const char*) override { return 1; }
    int SendGroupRename(const char*, const char*) override { return 1; }
    int SendGroupMove(const char*, std::uint32_t) override { return 1; }
};

class MainDlgContactsTest : public MainWindowTest {
protected:
    // The uid is set before OnLoginSuccess because the login asks for the signed-in user's own
    // details. A test that records requests must create its recorder before calling this, or that
    // first request is missed.
    CMainDlg& SignedIn()
    {
        CMainDlg& main = MakeWindow();
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        return main;
    }

    // Groups A and B; contacts 20001..20004 in A, 20005 in B; blacklist 30001.
    void ReceiveLists(CMainDlg& main)
    {
        // The groups go in before the contacts that name them, and in this order, since the ids
        // 250 and 251 follow arrival.
        main.ContactLists().OnGroupListEntry(GroupEntry(2, 1, "A"));
        main.ContactLists().OnGroupListEntry(GroupEntry(2, 2, "B"));
        // The counter is both the entry's number and the end of uid and nick: 4 gives 20004 "c4"
        // in A, and 5 gives 20005 "c5" in B.
        for (std::int32_t i = 1; i <= 5; ++i)
            main.ContactLists().OnContactListEntry(ListEntry(CONTACT_LIST_KIND_CONTACTS, 5, i,
                                                             20000 + static_cast<std::uint32_t>(i),
                                                             ("c" + std::to_string(i)).c_str(), i < 5 ? "A" : "B"));
        // This single entry completes the blacklist. The contacts wait for it, because the lists
        // are applied together once both are complete.
        main.ContactLists().OnContactListEntry(ListEntry(CONTACT_LIST_KIND_BLACK, 1, 1, 30001, "bad"));
    }

    // The text has the form name(online/members), such as "A(2/4)". The group must exist, since
    // the record is used without a check.
    static QString Label(CMainDlg& main, std::uint32_t groupId)
    {
        return main.Tree()->GetItemText(static_cast<HTREEITEM>(main.FindGroupRecord(groupId)->treeItem));
    }

    // The uids of the parent's direct children from top to bottom, as kept in the item data; the
    // parent can be a root or a group's item.
    static std::vector<std::uint32_t> Order(CMainDlg& main, HTREEITEM parent)
    {
        std::vector<std::uint32_t> uids;
        for (HTREEITEM child : main.Tree()->Children(parent))
            uids.push_back(main.Tree()->GetItemData(child));
        return uids;
    }

    // The record must not be null. Its treeItem is null while the user is not shown in the tree.
    static HTREEITEM Item(const UserRecord* record) { return static_cast<HTREEITEM>(record->treeItem); }
};

} // namespace

TEST_F(MainDlgContactsTest, ListsAreAppliedWhenBothAreComplete)
{
    CMainDlg& main = SignedIn();
    // Total 0 and number 0 report an empty list: it counts as complete at once and adds no
    // contact.
    main.ContactLists().OnContactListEntry(ListEntry(CONTACT_LIST_KIND_CONTACTS, 0, 0));
    main.ContactLists().OnContactListEntry(ListEntry(CONTACT_LIST_KIND_BLACK, 3, 1, 30001, "b1"));
    main.ContactLists().OnContactListEntry(ListEntry(CONTACT_LIST_KIND_BLACK, 3, 2, 30002, "b2"));
    // Two of three blacklist entries are in, so nothing is shown yet, not even those two.
    EXPECT_EQ(g_bContactsLoaded, 0);
    EXPECT_FALSE(main.Tree()->ItemHasChildren(main.m_hBlackRoot));
    main.ContactLists().OnContactListEntry(ListEntry(CONTACT_LIST_KIND_BLACK, 3, 3, 30003, "b3"));
    EXPECT_EQ(g_bContactsLoaded, 1);
    EXPECT_EQ(Order(main, main.m_hBlackRoot), (std::vector<std::uint32_t>{30001, 30002, 30003}));
    EXPECT_TRUE(main.m_listContacts.empty());
    // Timer 1014 releases what the connection held once the stored details were read.
    EXPECT_EQ(timers.periods.back(), TIMER_RELEASE_HELD_DELAY);
}

TEST_F(MainDlgContactsTest, GroupsGetIdsInArrivalOrderAndTheirTextIsStored)
{
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    ASSERT_NE(main.FindGroupRecord(250), nullptr);
    EXPECT_STREQ(main.FindGroupRecord(250)->nick, "A");
    EXPECT_STREQ(main.FindGroupRecord(251)->nick, "B");
    char text[kListTextSize] = {};
    // Reads the text back through the store. Groups are kept under "contact" with their id as the
    // key, and the text holds "-uid '251'" although the received message had no uid.
    ASSERT_TRUE(VormmngOpenLists(10001));
    EXPECT_TRUE(VormmngListGet(10001, "contact", 251, text, sizeof text));
    VormmngCloseLists(10001, 0);
    EXPECT_NE(std::strstr(text, "-uid '251'"), nullptr) << text;
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(0/4)"));
    EXPECT_EQ(Label(main, 251), QStringLiteral("B(0/1)"));
    // A contact whose status was never reported is labelled offline.
    EXPECT_EQ(main.Tree()->GetItemText(Item(main.FindContact(20005))), QStringLiteral("c5(离线)"));

    // The same lists again after a relogin refresh what is there.
    ReceiveLists(main);
    // Known entries are matched, not appended; otherwise the second pass would leave 4 groups, 10
    // contacts and 2 blacklisted users.
    EXPECT_EQ(main.m_listGroups.size(), 2u);
    EXPECT_EQ(main.m_listContacts.size(), 5u);
    EXPECT_EQ(main.m_listBlack.size(), 1u);
}

TEST_F(MainDlgContactsTest, ChangedListsAskForEveryUsersDetailsOnAWorker)
{
    RecordedRequests requests;
    // Set before the lists arrive, since their completion starts the worker.
    g_first_open_list_store = 1;
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    ASSERT_NE(main.ContactLists().InfoRequestWorker(), nullptr);
    // The worker runs beside the test, so its requests are read only after it has finished.
    // RunQueued then handles what was queued for the window in the meantime.
    ASSERT_TRUE(WaitFor([&] { return main.ContactLists().InfoRequestWorker()->Finished(); }));
    RunQueued();
    // The own details were asked for at the login.
    const std::vector<std::pair<std::uint32_t, int>> expected = {
        {10001, 0}, {20001, 4}, {20002, 4}, {20003, 4}, {20004, 4}, {20005, 4}, {30001, 4}};
    // The worker goes through the contacts first and the blacklist after them, each in arrival
    // order, with kind 4; the login's own request used kind 0.
    EXPECT_EQ(requests.info, expected);
    EXPECT_EQ(timers.periods.back(), TIMER_RELEASE_HELD_DELAY_ALL_INFO);
}

TEST_F(MainDlgContactsTest, ABurstOfPresenceReordersOnceAndCounts)
{
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    // 99999 is on no list and 30001 is blacklisted, so two of the four records count. "busy"
    // counts as online, which gives A(2/4).
    for (const PresenceRecord& record : {Presence(20003, "online"), Presence(20004, "busy"), Presence(99999, "online"),
                                         Presence(30001, "online")})
        Deliver(main, SRVMSG_PRESENCE, record);
    // Applied once the round of events is over.
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(0/4)"));
    RunQueued();
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(2/4)"));
    // Members who are online or busy stand before the offline ones, who keep their order among
    // themselves.
    EXPECT_EQ(Order(main, Item(main.FindGroupRecord(250))), (std::vector<std::uint32_t>{20003, 20004, 20001, 20002}));
    EXPECT_EQ(main.Tree()->GetItemText(Item(main.FindContact(20004))), QStringLiteral("c4(忙碌)"));
    // Only contacts change: the blacklisted user stays as it was.
    EXPECT_STREQ(FindUserInList(&main.m_listBlack, 30001)->status, "");

    Deliver(main, SRVMSG_PRESENCE, Presence(20003, "logout"));
    RunQueued();
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(1/4)"));
    // An offline member goes in front of the first offline one.
    EXPECT_EQ(Order(main, Item(main.FindGroupRecord(250))), (std::vector<std::uint32_t>{20004, 20003, 20001, 20002}));
}

TEST_F(MainDlgContactsTest, TheOwnUidAmongTheContactsKeepsTheLoginStatusOfTheOwnRecord)
{
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    auto own = std::make_unique<UserRecord>();
    own->uid = 10001;
    SetRecordText(own->nick, "me");
    ASSERT_NE(main.AddTreeUser(&main.m_listContacts, std::move(own), 0), nullptr);
    // Three different words tell the sources apart: "busy" in the own record, "online" as the
    // login status and "away" in the event. The login status ends as "busy", so it is taken from
    // the own record and not from the event.
    SetRecordText(main.m_ownUser.status, "busy");
    SetRecordText(g_szLoginStatus, "online");
    Deliver(main, SRVMSG_PRESENCE, Presence(10001, "away"));
    RunQueued();
    EXPECT_STREQ(g_szLoginStatus, "busy");
    // Anybody else's presence leaves it alone.
    SetRecordText(g_szLoginStatus, "online");
    Deliver(main, SRVMSG_PRESENCE, Presence(20002, "away"));
    RunQueued();
    EXPECT_STREQ(g_szLoginStatus, "online");
}

TEST_F(MainDlgContactsTest, AnotherServerEventFirstAppliesThePresenceBefore)
{
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    // RunQueued is not called here. The next event has to apply the waiting presence first, so
    // that events take effect in the order they came.
    Deliver(main, SRVMSG_PRESENCE, Presence(20002, "online"));
    Deliver(main, SRVMSG_ADDED_BY, AddedByRecord{{}, 20002});
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(1/4)"));
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].text, QStringLiteral("\n用户 c2(20002) 已经将您加入到联系人名单。\n"));
}

TEST_F(MainDlgContactsTest, PopupsSoundAndPeerLinksFollowTheChange)
{
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    RecordingSoundOutput sound;
    // The first status sets the starting point and the second is the change under test; settled
    // and option are the login and popup settings in force for that second change.
    struct Case {
        const char* name;
        int settled;
        int option;
        const char* first;
        const char* second;
        const char* title; // "" for no popup after the second change
        bool plays;
    };
    // A popup needs a settled login, the option on, and a step between visible and offline. "hide"
    // counts as offline: online to hide tells of a departure, while hide to logout tells nothing.
    // "away" is still visible, so it shows none. The sound depends on neither setting; it plays
    // for the changes to online, hide and away, but not for logout.
    const Case cases[] = {
        {"online, settled, option on", 1, 1, "logout", "online", "上线提示", true},
        {"online before the login settled", 0, 1, "logout", "online", "", true},
        {"online with the option off", 1, 0, "logout", "online", "", true},
        {"going hidden", 1, 1, "online", "hide", "下线提示", true},
        {"logout after hide", 1, 1, "hide", "logout", "", false},
        {"logout after busy", 1, 1, "busy", "logout", "下线提示", false},
        {"away shows none", 1, 1, "online", "away", "", true},
    };
    g_Settings.bSoundOn = 1;
    std::uint32_t uid = 20001;
    for (const Case& c : cases) {
        // The first status arrives with the login unsettled, and the recorders are emptied after
        // it, so only the second change is measured.
        main.m_bLoginSettled = 0;
        Deliver(main, SRVMSG_PRESENCE, Presence(uid, c.first));
        RunQueued();
        popup.shown.clear();
        sound.played.clear();
        log.clear();
        main.m_bLoginSettled = c.settled;
        g_Settings.bOnlineCardTip = c.option;
        Deliver(main, SRVMSG_PRESENCE, Presence(uid, c.second));
        RunQueued();
        if (*c.title) {
            ASSERT_EQ(popup.shown.size(), 1u) << c.name;
            EXPECT_EQ(popup.shown[0].title, QString::fromUtf8(c.title)) << c.name;
            EXPECT_EQ(popup.shown[0].user, uid) << c.name;
            EXPECT_TRUE(popup.shown[0].text.contains(QStringLiteral("c%1").arg(uid - 20000))) << c.name;
        } else {
            EXPECT_TRUE(popup.shown.empty()) << c.name;
        }
        EXPECT_EQ(sound.played.size(), c.plays ? 1u : 0u) << c.name;
        const std::string peer = std::to_string(uid);
        const std::string second = c.second;
        // Both endings clear the link to the peer, but only a logout also stops the check on it; a
        // hidden user is still connected.
        EXPECT_EQ(Contains(log, "peers stop check " + peer), second == "logout") << c.name;
        EXPECT_EQ(Contains(log, "peers clear link " + peer), second == "logout" || second == "hide") << c.name;
        // Cycles through 20001 to 20004, so seven cases end on 20003. 20005 is left out and still
        // has no reported status, which the check after the loop needs.
        uid = uid == 20004 ? 20001 : uid + 1;
    }
    // A contact never reported before shows no offline popup.
    popup.shown.clear();
    main.m_bLoginSettled = 1;
    Deliver(main, SRVMSG_PRESENCE, Presence(20005, "logout"));
    RunQueued();
    EXPECT_TRUE(popup.shown.empty());
}

TEST_F(MainDlgContactsTest, ABurstLongerThanATurnLandsOverTurnsAndLaterChangesFollowIt)
{
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    std::vector<std::function<void()>> turns;
    // Turns are kept here instead of being run, so the test decides when the next slice is
    // applied.
    main.SetTurnPoster([&turns](std::function<void()> turn) { turns.push_back(std::move(turn)); });
    // These changes fill exactly one turn. They all concern 20002 and still count one by one, so
    // the change for 20001 after them is the first that does not fit.
    for (std::size_t i = 0; i < CContactTreeHost::kSliceChanges; ++i)
        Deliver(main, SRVMSG_PRESENCE, Presence(20002, i % 2 ? "busy" : "online"));
    Deliver(main, SRVMSG_PRESENCE, Presence(20001, "online"));
    RunQueued();
    // The first turn took its share; 20001 waits for the next.
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(1/4)"));
    EXPECT_STREQ(main.FindContact(20001)->status, "");

    // Going offline after the waiting "online" is told, as it would be had that landed already.
    popup.shown.clear();
    main.m_bLoginSettled = 1;
    g_Settings.bOnlineCardTip = 1;
    // The popup is judged against the waiting "online", not against the record's status, which is
    // still empty. Judged by the record, this would be a logout of somebody never reported, which
    // shows no popup.
    Deliver(main, SRVMSG_PRESENCE, Presence(20001, "logout"));
    RunQueued();
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].title, QStringLiteral("下线提示"));
    // A turn is already waiting, so the new change joins it and no second one is posted.
    EXPECT_EQ(turns.size(), 1u);

    for (std::size_t i = 0; i < turns.size(); ++i)
        turns[i]();
    EXPECT_TRUE(main.PendingPresence().empty());
    EXPECT_STREQ(main.FindContact(20001)->status, "logout");
    // 20001 went online and offline again within the remaining changes, so only 20002 counts.
    // 20001 still moves, to the front of the offline members.
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(1/4)"));
    EXPECT_EQ(Order(main, Item(main.FindGroupRecord(250))), (std::vector<std::uint32_t>{20002, 20001, 20003, 20004}));
    // The poster refers to the local turns, so it is taken out before they go out of scope.
    main.SetTurnPoster({});
}

TEST_F(MainDlgContactsTest, DetailsAnswersAreRoutedByTheirTid)
{
    RecordedRequests requests;
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    auto stranger = std::make_unique<UserRecord>();
    stranger->uid = 40001;
    main.AddTreeUser(&main.m_listStrangers, std::move(stranger), 2);

    // The answer changes more than the nick: its "online" status raises the group's count from 0
    // to 1, and the user's peer link is removed.
    Deliver(main, SRVMSG_USER_INFO, Info(20001, "inf_new", "Ann"));
    const UserRecord* ann = main.FindContact(20001);
    EXPECT_STREQ(ann->nick, "Ann");
    EXPECT_STREQ(ann->group, "A") << "an answer without a group keeps the contact in its group";
    EXPECT_EQ(main.Tree()->GetItemText(Item(ann)), QStringLiteral("Ann(在线)"));
    EXPECT_EQ(Label(main, 250), QStringLiteral("A(1/4)"));
    EXPECT_TRUE(Contains(log, "peers remove user link 20001"));

    // "inf_new" leaves a blacklisted user alone; "inf_init" fills it and keeps the answer as its text.
    Deliver(main, SRVMSG_USER_INFO, Info(30001, "inf_new", "Eve"));
    EXPECT_STREQ(FindUserInList(&main.m_listBlack, 30001)->nick, "bad");
    Deliver(main, SRVMSG_USER_INFO, Info(30001, "inf_init", "Eve"));
    EXPECT_STREQ(FindUserInList(&main.m_listBlack, 30001)->nick, "Eve");
    // The window lets go of the store before the test opens it to read the text.
    main.StoredLists().CloseListStore(0);
    char text[kListTextSize] = {};
    ASSERT_TRUE(VormmngOpenLists(10001));
    EXPECT_TRUE(VormmngListGet(10001, "black", 30001, text, sizeof text));
    VormmngCloseLists(10001, 0);
    EXPECT_NE(std::strstr(text, "-nick 'Eve'"), nullptr) << text;

    // A refresh reaches strangers too and re-sorts them by the answered presence.
    Deliver(main, SRVMSG_USER_INFO, Info(40001, "inf_fre", "Stan"));
    EXPECT_STREQ(FindUserInList(&main.m_listStrangers, 40001)->nick, "Stan");
    // Class 0 is the one an online user gets.
    EXPECT_EQ(FindUserInList(&main.m_listStrangers, 40001)->presenceClass, 0u);

    // Answers for windows that are not open, and for nobody listed, change nothing.
    Deliver(main, SRVMSG_USER_INFO, Info(20002, "inf_see", "Bob"));
    Deliver(main, SRVMSG_USER_INFO, Info(50001, "inf_new", "Nobody"));
    EXPECT_STREQ(main.FindContact(20002)->nick, "c2");
    EXPECT_EQ(main.FindUser(50001), nullptr);
}

TEST_F(MainDlgContactsTest, OwnDetailsSetTheTrayTipAndTheHeader)
{
    CMainDlg& main = SignedIn();
    SetRecordText(g_Settings.szSignName, "");
    // Drops what the login set, so the comparison below sees just the icon change caused by the
    // answer.
    tray.icons.clear();
    Deliver(main, SRVMSG_USER_INFO, Info(10001, "inf_mee", "Me"));
    EXPECT_STREQ(main.m_ownUser.nick, "Me");
    EXPECT_STREQ(main.m_ownUser.status, "online");
    EXPECT_EQ(tray.tip, QStringLiteral("沃澜 Me"));
    EXPECT_EQ(tray.icons, (std::vector<TrayIconKind>{TrayIconKind::Online}));
    EXPECT_EQ(main.ContactsArea().HeadPanel()->NameText(), QStringLiteral("Me"));
    EXPECT_EQ(main.ContactsArea().HeadPanel()->StateText(), QStringLiteral("在线"));
    char stored[kListTextSize] = {};
    // The own details are kept in the store of uid 0 under "login", with the user's uid as the
    // key, apart from the lists stored under 10001.
    ASSERT_TRUE(VormmngOpenLists(0));
    EXPECT_TRUE(VormmngListGet(0, "login", 10001, stored, sizeof stored));
    VormmngCloseLists(0, 0);
    EXPECT_NE(std::strstr(stored, "-nick 'Me'"), nullptr) << stored;
}

TEST_F(MainDlgContactsTest, OnlyARequestedContactIsAddedOnAcceptance)
{
    RecordedRequests requests;
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    // Both forms of acceptance, an authorization with "ok" and an acknowledged add, come without a
    // request before them. Neither may add a contact or show a popup.
    Deliver(main, SRVMSG_AUTH, Auth(40001, "aut_res00040001", "ok"));
    Deliver(main, SRVMSG_LOGIN_ACK, Ack("add_qry00040001"));
    EXPECT_EQ(main.FindContact(40001), nullptr);
    EXPECT_TRUE(popup.shown.empty());

    main.Friends().AddContact(40001, 2);
    EXPECT_TRUE(main.Friends().IsContactAddPending(40001));
    // The same message now finds a pending request. It uses that up, adds the contact directly
    // under the contact root, asks for the details with kind 2 and queues a notice of kind 2.
    Deliver(main, SRVMSG_AUTH, Auth(40001, "aut_res00040001", "ok"));
    ASSERT_NE(main.FindContact(40001), nullptr);
    EXPECT_FALSE(main.Friends().IsContactAddPending(40001));
    EXPECT_EQ(main.Tree()->GetParentItem(Item(main.FindContact(40001))), main.m_hContactRoot);
    EXPECT_EQ(requests.info.back(), (std::pair<std::uint32_t, int>{40001, 2}));
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].text, QStringLiteral("\n用户 40001 通过了您的添加请求。\n"));
    ASSERT_FALSE(main.Waiting().Items().empty());
    EXPECT_EQ(main.Waiting().Items().back()->kind, 2u);

    // Asking again for a contact never reaches the server.
    prompter.AnswerMessageBox(IDOK);
    EXPECT_EQ(main.Friends().AddContact(40001, 2), 0);
    EXPECT_FALSE(main.Friends().IsContactAddPending(40001));
    EXPECT_EQ(requests.adds, (std::vector<std::pair<std::uint32_t, int>>{{40001, 2}}));
}

TEST_F(MainDlgContactsTest, AnAcceptedBlacklistedUserLeavesTheBlacklist)
{
    RecordedRequests requests;
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    main.Friends().AddContact(30001, 1);
    // The user changes lists everywhere at once: in memory, in the tree and in the store, where
    // the text leaves "black" and appears under "contact".
    Deliver(main, SRVMSG_LOGIN_ACK, Ack("add_bla00030001"));
    ASSERT_NE(main.FindContact(30001), nullptr);
    EXPECT_EQ(FindUserInList(&main.m_listBlack, 30001), nullptr);
    EXPECT_TRUE(main.Tree()->Children(main.m_hBlackRoot).empty());
    char text[kListTextSize] = {};
    ASSERT_TRUE(VormmngOpenLists(10001));
    EXPECT_FALSE(VormmngListGet(10001, "black", 30001, text, sizeof text));
    EXPECT_TRUE(VormmngListGet(10001, "contact", 30001, text, sizeof text));
    VormmngCloseLists(10001, 0);
    EXPECT_EQ(requests.info.back(), (std::pair<std::uint32_t, int>{30001, 2}));

    // A refused request is forgotten: a late acceptance adds nobody. One the user is to verify, or that went
    // on to the other user, waits for the answer.
    struct Case {
        int error;
        bool waits;
    };
    // Errors 34, 31 and 1 end the request, while 33 and 3 leave it pending.
    const Case cases[] = {{34, false}, {31, false}, {1, false}, {33, true}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::uint32_t uid = 40100 + static_cast<std::uint32_t>(c.error);
        main.Friends().AddContact(uid, 2);
        LoginNakRecord refused;
        // Adding 100000000 and cutting the first digit pads the uid to eight digits: error 34
        // gives uid 40134, then 100040134, then "00040134".
        SetRecordText(refused.tid, "add_qry" + std::to_string(uid + 100000000).substr(1));
        refused.error = c.error;
        Deliver(main, SRVMSG_LOGIN_NAK, refused);
        EXPECT_EQ(main.Friends().IsContactAddPending(uid), c.waits);
        // The late acceptance is the same in each case; whether it adds the contact depends only
        // on the request still being pending.
        Deliver(main, SRVMSG_AUTH, Auth(uid, ("aut_res" + std::to_string(uid + 100000000).substr(1)).c_str(), "ok"));
        EXPECT_EQ(main.FindContact(uid) != nullptr, c.waits);
    }
}

TEST_F(MainDlgContactsTest, AuthorizationQuestionsAndRefusalsAreQueuedAndShown)
{
    CMainDlg& main = SignedIn();
    struct Case {
        const char* result;
        std::uint32_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"no", 4, "\n用户 40003 拒绝了您的添加请求。\n"},
        {"", 3, "\n用户 40003 请求您通过身份认证。\n"},
    };
    for (const Case& c : cases) {
        popup.shown.clear();
        // The digits in the tid are those of the own uid, 10001, so the other user has to be taken
        // from src.
        Deliver(main, SRVMSG_AUTH, Auth(40003, "aut_qry00010001", c.result));
        ASSERT_EQ(popup.shown.size(), 1u) << c.result;
        EXPECT_EQ(popup.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(main.Waiting().Items().back()->kind, c.kind);
        EXPECT_EQ(main.Waiting().Items().back()->uid, 40003u);
    }
    EXPECT_EQ(main.FindContact(40003), nullptr);
}

TEST_F(MainDlgContactsTest, AnAcceptedStrangerIsAskedAboutEvenWhenTheListStoreCannotOpen)
{
    RecordedRequests requests;
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    main.ContactLists().FindOrAddStranger(40001);
    main.Friends().AddContact(40001, ADD_KIND_UNKNOWN);
    // The store goes away before the server's acceptance comes.
    VormmngFinish();
    Deliver(main, SRVMSG_LOGIN_ACK, Ack("add_unk00040001"));
    ASSERT_NE(main.FindContact(40001), nullptr);
    EXPECT_EQ(FindUserInList(&main.m_listStrangers, 40001), nullptr);
    const std::pair<std::uint32_t, int> asked{40001, INFO_KIND_NEW};
    // Searched for anywhere in the sequence, because the login has recorded a request of its own.
    EXPECT_NE(std::find(requests.info.begin(), requests.info.end(), asked), requests.info.end());
}

TEST_F(MainDlgContactsTest, AnOpenChatWindowFollowsThePeersPresenceAndRecord)
{
    RecordedRequests requests;
    CMainDlg& main = SignedIn();
    ReceiveLists(main);
    CChatDlg* chat = main.OpenChatWindow(main.FindContact(20001), nullptr);
    ASSERT_NE(chat, nullptr);
    Deliver(main, SRVMSG_PRESENCE, Presence(20001, "busy"));
    RunQueued();
    EXPECT_TRUE(chat->HeaderText().startsWith(QStringLiteral("c1(忙碌)"))) << chat->HeaderText().toStdString();

    // The peer's group is deleted: the window keeps a record of its own.
    WrittenGroupRequests groupRequests;
    main.AttachContactTree(main.Tree(), &main.StoredLists(), &groupRequests, &main);
    // The selected item decides which group is deleted, and the answer has to be ready before
    // OnDeleteGroup asks for confirmation.
    main.Tree()->SelectItem(Item(main.FindGroupRecord(250)));
    prompter.AnswerMessageBox(IDOK);
    main.OnDeleteGroup();
    Deliver(main, SRVMSG_LOGIN_ACK, Ack("grp_del"));
    // Deleting group A removes its contacts too. The chat window holds a pointer to its peer, so
    // the user lives on in m_listOtherUsers and the window points there; without that the pointer
    // would outlast its record. The null treeItem shows that the user has left the tree.
    ASSERT_EQ(main.FindContact(20001), nullptr);
    ASSERT_NE(FindUserInList(&main.m_listOtherUsers, 20001), nullptr);
    EXPECT_EQ(chat->m_pPeer, FindUserInList(&main.m_listOtherUsers, 20001));
    EXPECT_EQ(chat->m_pPeer->treeItem, nullptr);

    // A stranger in a chat becomes a contact: the window talks to the contact's record.
    UserRecord* stranger = main.ContactLists().FindOrAddStranger(40001);
    CChatDlg* strangerChat = main.OpenChatWindow(stranger, nullptr);
    ASSERT_NE(strangerChat, nullptr);
    // Marks the question about adding this peer as already asked; the acceptance must set it back
    // to 0.
    strangerChat->m_bAddAsked = 1;
    main.Friends().AddContact(40001, ADD_KIND_UNKNOWN);
    Deliver(main, SRVMSG_LOGIN_ACK, Ack("add_unk00040001"));
    ASSERT_NE(main.FindContact(40001), nullptr);
    EXPECT_EQ(FindUserInList(&main.m_listStrangers, 40001), nullptr);
    // Compared through the window's own pointer, since the stranger's entry has left its list by
    // now and the earlier local pointer is no longer used.
    EXPECT_EQ(strangerChat->m_pPeer, main.FindContact(40001));
    EXPECT_EQ(strangerChat->m_bAddAsked, 0);
}
