/*
 * Runs the contact tree host with a real tree widget and a store in a temporary folder, while
 * group requests are recorded instead of sent. Tests put records into the host's lists, fill the
 * tree, then apply presence changes or group commands and compare order, labels, records and
 * stored entries. Group commands take two steps: the command sends a request, and the test plays
 * the server by calling the acknowledge or refuse method. Bursts of presence changes are checked
 * against a second host that receives the same changes one by one. The store is started before the
 * host is built and shut down after it is gone.
 */
#include "ContactTreeHost.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ListRecordText.h"
#include "PresenceStatus.h"
#include "ScriptedPrompter.h"
#include "StoredLists.h"
#include "Vormmng.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The host signs in with this number and Stored opens the lists under it, so both must use the
// same one.
constexpr std::uint32_t kLoginUid = 10000;

// Turns each request into a line of text and answers nothing; a request stays pending until the
// test acknowledges or refuses it.
class FakeGroupRequests : public IGroupRequests {
public:
    int SendGroupAdd(const char* name) override { return Note("add '" + std::string(name) + "'"); }
    int SendGroupDelete(const char* name) override { return Note("del '" + std::string(name) + "'"); }
    int SendGroupRename(const char* oldName, const char* newName) override
    {
        return Note("rename '" + std::string(oldName) + "' '" + newName + "'");
    }
    int SendGroupMove(const char* name, std::uint32_t uid) override
    {
        return Note("move '" + std::string(name) + "' " + std::to_string(uid));
    }

    std::vector<std::string> sent;
    int written = 1;

private:
    // The request is noted even when written is 0, so sent holds the attempts and not just the
    // successful ones.
    int Note(std::string request)
    {
        sent.push_back(std::move(request));
        return written;
    }
};

// Serves for groups as well: a group is a record with its id as uid and its name as nick. Contacts
// refer to their group by that name, and an empty name means no group.
std::unique_ptr<UserRecord> MakeUser(std::uint32_t uid, const char* nick, const char* group = "",
                                     const char* status = "")
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    SetRecordText(record->group, group);
    SetRecordText(record->status, status);
    return record;
}

// A host with its own tree, store and recorded requests.
class TestHost : public CContactTreeHost {
public:
    TestHost()
        : stored(*this)
    {
        // The members are already built when this body runs, so their addresses can be handed
        // over. The roots come last because they are inserted into the attached tree.
        SetLoginUid(kLoginUid);
        tree.resize(300, 600);
        AttachContactTree(&tree, &stored, &requests, nullptr);
        InitContactTreeRoots();
    }

    // Texts of the children of an item, in order.
    std::vector<QString> Texts(HTREEITEM parent) const
    {
        std::vector<QString> texts;
        for (HTREEITEM child : tree.Children(parent))
            texts.push_back(tree.GetItemText(child));
        return texts;
    }
    // Gives the data numbers of the children in order; under the contact root these are group ids
    // and the uids of ungrouped contacts mixed.
    std::vector<std::uint32_t> Uids(HTREEITEM parent) const
    {
        std::vector<std::uint32_t> uids;
        for (HTREEITEM child : tree.Children(parent))
            uids.push_back(tree.GetItemData(child));
        return uids;
    }
    // Needs an existing group, since the record is used without a check, and a filled tree, since
    // treeItem points to the item made for the group.
    HTREEITEM GroupItem(std::uint32_t id) { return static_cast<HTREEITEM>(FindGroupRecord(id)->treeItem); }
    QString Label(std::uint32_t id) { return tree.GetItemText(GroupItem(id)); }

    CContactTreeCtrl tree;
    CStoredLists stored;
    FakeGroupRequests requests;
};

class ContactTreeHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VormmngStartup();
        VormmngSetRootFolder((m_dir.path() + "/").toUtf8().constData());
        host = std::make_unique<TestHost>();
    }
    void TearDown() override
    {
        // The host goes first, while the store it works on is still running.
        host.reset();
        VormmngShutdown();
        VormmngFinish();
    }

    // Groups A (250) and B (251); A holds 2001..2005, of which 2001 and 2002 are online; B holds 2101.
    void FillStandard()
    {
        // Appends to whatever the test has put into the lists and then fills the tree, so tests
        // can add their own records before calling this.
        host->m_listGroups.push_back(MakeUser(250, "A"));
        host->m_listGroups.push_back(MakeUser(251, "B"));
        host->m_listContacts.push_back(MakeUser(2001, "n1", "A", "online"));
        host->m_listContacts.push_back(MakeUser(2002, "n2", "A", "online"));
        host->m_listContacts.push_back(MakeUser(2003, "n3", "A"));
        host->m_listContacts.push_back(MakeUser(2004, "n4", "A"));
        host->m_listContacts.push_back(MakeUser(2005, "n5", "A"));
        host->m_listContacts.push_back(MakeUser(2101, "m1", "B"));
        host->FillContactTree();
    }

    // Asks the store itself and not the host's lists, so it shows what was really written or
    // removed. The lists are closed again only if they could be opened.
    bool Stored(const char* list, std::uint32_t uid)
    {
        char text[kListTextSize];
        const bool opened = VormmngOpenLists(kLoginUid);
        const bool found = opened && VormmngListGet(kLoginUid, list, uid, text, sizeof text);
        if (opened)
            VormmngCloseLists(kLoginUid, 0);
        return found;
    }

    QTemporaryDir m_dir;
    // A burst stops for the next turn by the clock only where a test moves it.
    CFakeTimerSource m_clock;
    std::unique_ptr<TestHost> host;
};

// Groups come first and ungrouped contacts after them, even though "loose" was put into the list
// before any member of a group.
TEST_F(ContactTreeHostTest, TheFilledTreeShowsGroupsUsersAndCounters)
{
    host->m_listContacts.push_back(MakeUser(2201, "loose"));
    host->m_listBlack.push_back(MakeUser(3001, "bad"));
    host->m_listStrangers.push_back(MakeUser(2001, "also a contact"));
    // Has no status, so the stranger's text is the bare name, while contacts without one are shown
    // as offline.
    host->m_listStrangers.push_back(MakeUser(4001, "stray"));
    FillStandard();

    CContactTreeCtrl& tree = host->tree;
    EXPECT_EQ(host->Texts(host->m_hContactRoot),
              (std::vector<QString>{"A(2/5)", "B(0/1)", QStringLiteral("loose(离线)")}));
    EXPECT_EQ(host->Uids(host->GroupItem(250)), (std::vector<std::uint32_t>{2001, 2002, 2003, 2004, 2005}));
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(host->GroupItem(250))), QStringLiteral("n1(在线)"));
    EXPECT_EQ(host->Texts(host->m_hBlackRoot), std::vector<QString>{QStringLiteral("bad(离线)")});
    // A contact stored as a stranger shows only under its group.
    EXPECT_EQ(host->Texts(host->m_hStrangerRoot), std::vector<QString>{QStringLiteral("stray")});
    EXPECT_EQ(FindUserInList(&host->m_listStrangers, 2001), nullptr);
    EXPECT_TRUE(tree.IsItemExpanded(host->m_hContactRoot));
    EXPECT_EQ(tree.GetItemData(host->m_hStrangerRoot), kStrangerRootData);
}

TEST_F(ContactTreeHostTest, AContactComingOnlineMovesUpAndCountsOnline)
{
    FillStandard();
    // Coming online puts a member at the very top of its group, ahead of those already online, and
    // raises the count from 2 to 3.
    host->UpdateTreeUser(2005, "online", "1.2.3.4");
    EXPECT_EQ(host->Uids(host->GroupItem(250)), (std::vector<std::uint32_t>{2005, 2001, 2002, 2003, 2004}));
    EXPECT_EQ(host->Label(250), QStringLiteral("A(3/5)"));
    EXPECT_STREQ(FindUserInList(&host->m_listContacts, 2005)->uip, "1.2.3.4");

    // Offline again: before the first other offline member, and back to two of five.
    host->UpdateTreeUser(2005, "logout", "no uip!");
    EXPECT_EQ(host->Uids(host->GroupItem(250)), (std::vector<std::uint32_t>{2001, 2002, 2005, 2003, 2004}));
    EXPECT_EQ(host->Label(250), QStringLiteral("A(2/5)"));

    // Between busy and online the order changes, the counters do not.
    host->UpdateTreeUser(2002, "busy", "x");
    EXPECT_EQ(host->Uids(host->GroupItem(250)), (std::vector<std::uint32_t>{2001, 2002, 2005, 2003, 2004}));
    EXPECT_EQ(host->Label(250), QStringLiteral("A(2/5)"));
    host->UpdateTreeUser(2003, "online", "x");
    EXPECT_EQ(host->Uids(host->GroupItem(250)), (std::vector<std::uint32_t>{2003, 2001, 2002, 2005, 2004}));
    // Turning from busy to online moves 2002 to the top, past 2003 and 2001. The count stays at 3,
    // because 2002 was already part of it.
    host->UpdateTreeUser(2002, "online", "x");
    EXPECT_EQ(host->Uids(host->GroupItem(250)), (std::vector<std::uint32_t>{2002, 2003, 2001, 2005, 2004}));
    EXPECT_EQ(host->Label(250), QStringLiteral("A(3/5)"));
    EXPECT_EQ(host->tree.GetItemText(host->tree.GetChildItem(host->GroupItem(250))), QStringLiteral("n2(在线)"));
}

TEST_F(ContactTreeHostTest, CountersStayWithinZeroAndTheMemberCount)
{
    FillStandard();
    UserRecord* group = host->FindGroupRecord(250);
    // Sets the counter off on purpose. One more online member would make 6 of 5, so it is held at
    // 5; below, one leaving at 0 keeps it at 0.
    group->memberOnline = 5;
    host->UpdateTreeUser(2003, "online", "x");
    EXPECT_EQ(host->Label(250), QStringLiteral("A(5/5)"));
    group->memberOnline = 0;
    host->UpdateTreeUser(2001, "logout", "x");
    EXPECT_EQ(host->Label(250), QStringLiteral("A(0/5)"));
}

// The link between contact and group is the name in GBK bytes, whereas the label shows it as
// Unicode. Counting must work on the bytes and display on the converted text.
TEST_F(ContactTreeHostTest, AGroupWithAGbkNameCountsLikeAnyOther)
{
    host->m_listGroups.push_back(MakeUser(250, kNewGroupBaseName));
    host->m_listContacts.push_back(MakeUser(2001, "n1", kNewGroupBaseName));
    host->m_listContacts.push_back(MakeUser(2002, "n2", kNewGroupBaseName));
    host->FillContactTree();
    EXPECT_EQ(host->Label(250), QStringLiteral("新组(0/2)"));
    host->UpdateTreeUser(2002, "online", "x");
    EXPECT_EQ(host->Label(250), QStringLiteral("新组(1/2)"));
    // The same lower bound as for a plain name: the logout meets a counter that is already 0.
    host->FindGroupRecord(250)->memberOnline = 0;
    host->UpdateTreeUser(2002, "logout", "x");
    EXPECT_EQ(host->Label(250), QStringLiteral("新组(0/2)"));
}

// A burst may be applied in any way as long as the final order, labels and counters equal those of
// the same changes made one at a time.
TEST_F(ContactTreeHostTest, ABurstEndsAsTheSingleChangesWould)
{
    const char* const keywords[] = {"online", "busy", "away", "hide", "logout", "idle", "phone"};
    // The seed is fixed, and the standard fixes the engine's sequence, so every run gets the same
    // burst. With 400 changes for 60 contacts many are hit several times, and the order of their
    // changes matters.
    std::mt19937 random(7);
    std::vector<PresenceChange> burst;
    for (int i = 0; i < 400; ++i) {
        const std::uint32_t uid = 2001 + static_cast<std::uint32_t>(random() % 60);
        burst.push_back({uid, keywords[random() % std::size(keywords)], "ip" + std::to_string(i)});
    }
    // An unknown uid must be passed over without disturbing the changes around it.
    burst.push_back({999999, "online", "not a contact"});

    auto fill = [](TestHost& host) {
        for (std::uint32_t id = 250; id < 253; ++id)
            host.m_listGroups.push_back(MakeUser(id, ("G" + std::to_string(id)).c_str()));
        for (std::uint32_t i = 0; i < 60; ++i) {
            // Every fourth contact has no group, so the contact root itself takes part in the
            // reordering. The others spread evenly over G250 to G252, 15 in each.
            const std::string group = i % 4 == 3 ? "" : "G" + std::to_string(250 + i % 4);
            host.m_listContacts.push_back(MakeUser(2001 + i, ("u" + std::to_string(i)).c_str(), group.c_str()));
        }
        host.FillContactTree();
    };
    TestHost single;
    fill(single);
    fill(*host);
    for (const PresenceChange& change : burst)
        single.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
    // No turn poster is set here, and the results are read straight after the call, so the whole
    // burst must have landed by then.
    host->UpdateTreeUsers(burst);

    EXPECT_EQ(host->Texts(host->m_hContactRoot), single.Texts(single.m_hContactRoot));
    for (std::uint32_t id = 250; id < 253; ++id) {
        EXPECT_EQ(host->Texts(host->GroupItem(id)), single.Texts(single.GroupItem(id))) << id;
        EXPECT_EQ(host->FindGroupRecord(id)->memberOnline, single.FindGroupRecord(id)->memberOnline) << id;
    }
    // A batch left open would hold back later announcements to the view.
    EXPECT_FALSE(host->tree.Model().InBatch());
}

// Membership changes between the fill and the burst, so a burst that relied on places noted during
// the fill would put contacts into the wrong group or touch ones that are gone.
TEST_F(ContactTreeHostTest, ABurstFollowsContactsThatMovedLeftOrJoined)
{
    struct Case {
        const char* name;
        std::function<void(TestHost&)> before;
    };
    const std::vector<Case> cases = {
        {"moved to another group",
         [](TestHost& h) {
             // The move command works on the contact stored here, and its id is the base plus the
             // group's id. The move takes effect with the acknowledgement that follows.
             h.m_dwMenuContactUid = 2001;
             h.OnMoveToGroup(ID_MOVE_TO_GROUP_BASE + 251);
             h.OnGroupRequestAck("grp_move");
         }},
        {"left the contacts", [](TestHost& h) { h.ReleaseUser(h.m_listContacts, 2003, nullptr); }},
        {"joined later", [](TestHost& h) { h.AddTreeUser(&h.m_listContacts, MakeUser(2006, "late", "A"), 0); }},
    };
    const char* const keywords[] = {"online", "busy", "hide", "logout", "away"};
    // 2006 is a contact only in the case where it joins, and 2003 is gone in the case where it
    // leaves, so the bursts also carry changes for users the host does not know.
    const std::uint32_t uids[] = {2001, 2002, 2003, 2004, 2005, 2006, 2101};
    std::mt19937 random(5);
    std::vector<PresenceChange> burst;
    // Both draws stand in one braced list, which is evaluated from left to right, so the seed
    // gives the same burst with every compiler.
    for (int i = 0; i < 60; ++i)
        burst.push_back({uids[random() % std::size(uids)], keywords[random() % std::size(keywords)], "ip"});

    const auto fill = [](TestHost& h) {
        h.m_listGroups.push_back(MakeUser(250, "A"));
        h.m_listGroups.push_back(MakeUser(251, "B"));
        for (std::uint32_t uid = 2001; uid <= 2005; ++uid)
            h.m_listContacts.push_back(
                MakeUser(uid, ("n" + std::to_string(uid)).c_str(), "A", uid % 2 ? "online" : ""));
        h.m_listContacts.push_back(MakeUser(2101, "m1", "B"));
        h.FillContactTree();
    };
    for (const Case& c : cases) {
        // Both hosts are new for each case and go through the same preparation, so any difference
        // can come only from applying the burst at once.
        TestHost single;
        TestHost batched;
        for (TestHost* h : {&single, &batched}) {
            fill(*h);
            c.before(*h);
        }
        for (const PresenceChange& change : burst)
            single.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
        batched.UpdateTreeUsers(burst);

        EXPECT_EQ(batched.Texts(batched.m_hContactRoot), single.Texts(single.m_hContactRoot)) << c.name;
        for (std::uint32_t id : {250u, 251u}) {
            EXPECT_EQ(batched.Texts(batched.GroupItem(id)), single.Texts(single.GroupItem(id))) << c.name << " " << id;
            EXPECT_EQ(batched.Uids(batched.GroupItem(id)), single.Uids(single.GroupItem(id))) << c.name << " " << id;
        }
    }
}

// A clock that moves one millisecond each time it is read.
class ReadingClock final : public CTimerSource {
public:
    // Installs itself and remembers the source it replaces, which the destructor puts back; such
    // clocks must therefore be destroyed in reverse order. m_now is declared first and so is set
    // before the clock is installed.
    ReadingClock() : m_previous(SetTimerSource(this)) {}
    ~ReadingClock() override { SetTimerSource(m_previous); }
    // Time passes by being asked for, so work that checks the clock as it goes uses up its time
    // budget without any real delay.
    DWORD GetTickCount() override { return m_now++; }
    int StartTimer(QObject&, UINT) override { return 0; }
    void StopTimer(QObject&, int) override {}

private:
    DWORD m_now = 0;
    CTimerSource* m_previous;
};

// A large burst is cut into slices, the first applied by the call itself and the rest by posted
// turns. Two limits end a slice, a number of changes and a time budget, and the two cases test one
// each.
TEST_F(ContactTreeHostTest, ALargeBurstLandsWholeAndInOrderInBoundedTurns)
{
    struct Case {
        const char* name;
        bool clockMoves;
        // The most changes one turn may apply.
        std::size_t bound;
    };
    const Case cases[] = {
        {"a clock that stands", false, CContactTreeHost::kSliceChanges},
        {"a clock that passes the time budget", true, CContactTreeHost::kSliceChanges - 1},
    };
    const char* const keywords[] = {"online", "busy", "away", "hide", "logout"};
    constexpr std::uint32_t kContacts = 600;
    std::mt19937 random(11);
    std::vector<PresenceChange> burst;
    // Three full slices and 17 more, so at least four are needed even when each takes as many
    // changes as it may.
    for (std::size_t i = 0; i < 3 * CContactTreeHost::kSliceChanges + 17; ++i) {
        const std::uint32_t uid = 3000 + static_cast<std::uint32_t>(random() % kContacts);
        burst.push_back({uid, keywords[random() % std::size(keywords)], "ip" + std::to_string(i)});
    }
    // Given while the burst is under way: they must land after it.
    const std::vector<PresenceChange> late = {{burst.back().uid, "online", "late"}, {burst[5].uid, "away", "late"}};

    const auto fill = [](TestHost& h) {
        for (std::uint32_t id = 250; id < 253; ++id)
            h.m_listGroups.push_back(MakeUser(id, ("G" + std::to_string(id)).c_str()));
        for (std::uint32_t i = 0; i < kContacts; ++i)
            h.m_listContacts.push_back(
                MakeUser(3000 + i, ("u" + std::to_string(i)).c_str(), ("G" + std::to_string(250 + i % 3)).c_str()));
        h.FillContactTree();
    };
    // The reference host gets the burst and then the late changes, one at a time, which fixes the
    // order the sliced hosts must reproduce.
    TestHost single;
    fill(single);
    for (const PresenceChange& change : burst)
        single.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
    for (const PresenceChange& change : late)
        single.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());

    for (const Case& c : cases) {
        TestHost sliced;
        fill(sliced);
        std::deque<std::function<void()>> turns;
        // Turns are only collected here; the loop below runs them, which lets the test act between
        // two slices.
        sliced.SetTurnPoster([&turns](std::function<void()> turn) { turns.push_back(std::move(turn)); });
        // Started after the fill, so the moving clock affects only the burst. It is destroyed at
        // the end of the pass, which restores the earlier source for the next case.
        std::optional<ReadingClock> moving;
        if (c.clockMoves)
            moving.emplace();

        std::size_t waiting = burst.size();
        std::vector<std::size_t> slices;
        // Works out the size of a slice from how far the queue shrank: if waiting was 500 and 300
        // changes are still pending, 200 were applied.
        const auto noteSlice = [&] {
            const std::size_t now = sliced.PendingPresence().size();
            slices.push_back(waiting - now);
            waiting = now;
        };
        sliced.UpdateTreeUsers(burst);
        noteSlice();
        // One late change comes through the single call and one through the burst call. Both must
        // line up behind the waiting changes, since applying them at once would let older ones
        // overwrite them.
        sliced.UpdateTreeUser(late[0].uid, late[0].status.c_str(), late[0].uip.c_str());
        sliced.UpdateTreeUsers({late[1]});
        // Neither late call may apply anything itself. Both changes are now in the queue and are
        // added here, or the next slice would be counted two too small.
        waiting += late.size();
        while (!turns.empty()) {
            // The late calls must not post turns of their own while one is already waiting.
            ASSERT_LE(turns.size(), 1u) << c.name << ": one turn at a time";
            // Taken out of the queue before it runs, because the turn may post its successor into
            // the same deque.
            const std::function<void()> turn = std::move(turns.front());
            turns.pop_front();
            turn();
            noteSlice();
        }

        EXPECT_TRUE(sliced.PendingPresence().empty()) << c.name;
        EXPECT_GE(slices.size(), 4u) << c.name;
        for (std::size_t applied : slices) {
            // Each turn has to make progress; one that applied nothing and posted another would
            // keep the loop running forever.
            EXPECT_GT(applied, 0u) << c.name;
            EXPECT_LE(applied, c.bound) << c.name;
        }
        EXPECT_FALSE(sliced.tree.Model().InBatch()) << c.name;
        EXPECT_EQ(sliced.Texts(sliced.m_hContactRoot), single.Texts(single.m_hContactRoot)) << c.name;
        for (std::uint32_t id = 250; id < 253; ++id) {
            EXPECT_EQ(sliced.Texts(sliced.GroupItem(id)), single.Texts(single.GroupItem(id))) << c.name << " " << id;
            EXPECT_EQ(sliced.Uids(sliced.GroupItem(id)), single.Uids(single.GroupItem(id))) << c.name << " " << id;
        }
        // The address "late" survives only if these changes were applied after every change of the
        // burst for the same contact.
        for (const PresenceChange& change : late)
            EXPECT_EQ(RecordText(sliced.FindContact(change.uid)->uip), "late") << c.name;
    }
}

TEST_F(ContactTreeHostTest, LosingTheConnectionDropsTheChangesStillWaiting)
{
    FillStandard();
    std::vector<std::function<void()>> turns;
    host->SetTurnPoster([&turns](std::function<void()> turn) { turns.push_back(std::move(turn)); });
    // One full slice of changes for 2003 and a single one for 2004, so exactly that last change is
    // still waiting after the first slice.
    std::vector<PresenceChange> burst(CContactTreeHost::kSliceChanges, {2003, "busy", "ip"});
    burst.push_back({2004, "online", "ip"});
    host->UpdateTreeUsers(burst);
    ASSERT_EQ(host->PendingPresence().size(), 1u);

    // Drops the queue and shows everyone offline, which takes the label from two of five to none.
    host->ShowGroupsOffline();
    // A posted turn cannot be called back, so it still runs after the loss and must find nothing
    // to do. Otherwise 2004 would come online again.
    for (const auto& turn : turns)
        turn();

    EXPECT_TRUE(host->PendingPresence().empty());
    EXPECT_EQ(host->Label(250), QStringLiteral("A(0/5)"));
    EXPECT_FALSE(host->FindContact(2004)->IsOnline());
}

TEST_F(ContactTreeHostTest, AChangeShowsOnlyWhatItChangesAndEveryLookChangeIsAnnounced)
{
    FillStandard();
    // "张三" in GBK.
    host->m_listContacts.push_back(MakeUser(2006, "\xD5\xC5\xC8\xFD", "B"));
    // Fills again so that 2006 gets an item too; records and item handles are read only after
    // this.
    host->FillContactTree();
    UserRecord* plain = host->FindContact(2003);
    UserRecord* wide = host->FindContact(2006);
    struct Case {
        const char* name;
        UserRecord* contact;
        std::function<void(UserRecord&)> before;
        const char* status;
        QString text;
        int image;
        bool announced;
    };
    // The rows run in order on two contacts, so the gender and the sign name set in one row still
    // hold in the later ones. Image 0 is online, 1 away and 3 offline, with kFemaleIconOffset
    // added for gender 1. "hide" looks the same as offline, so that change stays silent although
    // the presence differs.
    const std::vector<Case> cases = {
        {"the same presence again", plain, {}, "logout", QStringLiteral("n3(离线)"), 3, false},
        {"only the icon", plain, [](UserRecord& r) { r.gender = 1; }, "logout", QStringLiteral("n3(离线)"),
         3 + kFemaleIconOffset, true},
        {"only the name", plain, [](UserRecord& r) { SetRecordText(r.signName, "signed"); }, "logout",
         QStringLiteral("signed(离线)"), 3 + kFemaleIconOffset, true},
        {"a presence that looks alike",
         plain,
         {},
         "hide",
         QStringLiteral("signed(离线)"),
         3 + kFemaleIconOffset,
         false},
        {"a GBK name", wide, {}, "online", QStringLiteral("张三(在线)"), 0, true},
        {"a GBK name again", wide, {}, "online", QStringLiteral("张三(在线)"), 0, false},
        {"a GBK name going away", wide, {}, "away", QStringLiteral("张三(离开)"), 1, true},
    };
    CContactTreeModel& model = host->tree.Model();
    for (const Case& c : cases) {
        if (c.before)
            c.before(*c.contact);
        const auto item = static_cast<HTREEITEM>(c.contact->treeItem);
        // The item counts as announced where it stood when the signal came: a move may follow.
        bool itemAnnounced = false;
        const QMetaObject::Connection watch = QObject::connect(
            &model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex& last) {
                // One signal may span several rows, so every row in it is compared with the item.
                for (int row = first.row(); row <= last.row(); ++row)
                    itemAnnounced = itemAnnounced || model.NodeOf(first.siblingAtRow(row)) == item;
            });
        host->UpdateTreeUsers({{c.contact->uid, c.status, "ip"}});
        // The handler refers to itemAnnounced, which ends with this pass, so it must be detached
        // before then.
        QObject::disconnect(watch);
        EXPECT_EQ(host->tree.GetItemText(item), c.text) << c.name;
        EXPECT_EQ(item->image, c.image) << c.name;
        EXPECT_EQ(itemAnnounced, c.announced) << c.name;
    }
}

TEST_F(ContactTreeHostTest, AStrangerComingOnlineMovesAboveTheOfflineOnes)
{
    host->m_listStrangers.push_back(MakeUser(4001, "s1"));
    host->m_listStrangers.push_back(MakeUser(4002, "s2"));
    host->m_listStrangers.push_back(MakeUser(4003, "s3"));
    host->FillContactTree();
    host->UpdateStrangerStatus(4001, "online", kPresenceAvailable);
    // The latest to come online goes to the top, ahead of 4001, which was online already. After
    // the logout below, 4003 stands behind 4001 and before the offline 4002.
    EXPECT_EQ(host->UpdateStrangerStatus(4003, "online", kPresenceAvailable), 1);
    EXPECT_EQ(host->Uids(host->m_hStrangerRoot), (std::vector<std::uint32_t>{4003, 4001, 4002}));
    EXPECT_EQ(host->tree.GetItemText(host->tree.GetChildItem(host->m_hStrangerRoot)), QStringLiteral("s3(在线)"));
    host->UpdateStrangerStatus(4003, "logout", kPresenceLoggedOut);
    EXPECT_EQ(host->Uids(host->m_hStrangerRoot), (std::vector<std::uint32_t>{4001, 4003, 4002}));
    // An unknown uid also gives 1, so the result does not tell whether a stranger was found.
    EXPECT_EQ(host->UpdateStrangerStatus(4999, "online", kPresenceAvailable), 1);
}

TEST_F(ContactTreeHostTest, PresenceLookByKeywordAndGender)
{
    FillStandard();
    UserRecord* contact = host->FindContact(2003);
    contact->gender = 1;
    contact->udpDirect = 1;
    // Hidden looks the same as offline but is a presence class of its own, and it keeps udpDirect.
    host->UpdateTreeUser(2003, "hide", "x");
    const auto item = static_cast<HTREEITEM>(contact->treeItem);
    EXPECT_EQ(host->tree.GetItemText(item), QStringLiteral("n3(离线)"));
    EXPECT_EQ(item->image, 3 + kFemaleIconOffset);
    EXPECT_EQ(contact->presenceClass, kPresenceHidden);
    EXPECT_EQ(contact->udpDirect, 1u);
    // An unknown keyword is treated as logged out, which also clears udpDirect.
    host->UpdateTreeUser(2003, "strange", "x");
    EXPECT_EQ(contact->presenceClass, kPresenceLoggedOut);
    EXPECT_EQ(contact->udpDirect, 0u);
    host->UpdateTreeUser(2003, "away", "x");
    EXPECT_EQ(host->tree.GetItemText(item), QStringLiteral("n3(离开)"));
    EXPECT_EQ(item->image, 1 + kFemaleIconOffset);
}

TEST_F(ContactTreeHostTest, ANewGroupIsAskedForAndAddedOnTheAnswer)
{
    FillStandard();
    // Takes the base name for new groups and leaves id 252 free. The new group must therefore get
    // the name with "1" added and fill the gap at 252 instead of taking 254.
    host->m_listGroups.push_back(MakeUser(253, kNewGroupBaseName));
    host->FillContactTree();
    host->OnCreateGroup();
    const std::string expectedName = std::string(kNewGroupBaseName) + "1";
    ASSERT_EQ(host->requests.sent, std::vector<std::string>{"add '" + expectedName + "'"});
    // One request at a time.
    host->OnCreateGroup();
    // A move is held back as well while the add request is pending, so the log still holds one
    // entry.
    host->MoveContactToGroup("B", 2001);
    EXPECT_EQ(host->requests.sent.size(), 1u);

    host->OnGroupRequestAck("grp_add");
    EXPECT_FALSE(host->IsGroupRequestPending());
    UserRecord* added = host->FindGroupRecord(252);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(RecordText(added->nick), expectedName);
    // After the last group, before the contacts without a group.
    EXPECT_EQ(host->Uids(host->m_hContactRoot), (std::vector<std::uint32_t>{250, 251, 253, 252}));
    EXPECT_TRUE(Stored(kContactListName, 252));
    // The new group is selected and opens for renaming straight away; the edit is closed below
    // before the host is torn down.
    EXPECT_EQ(host->tree.GetSelectedItem(), added->treeItem);
    EXPECT_TRUE(host->tree.IsEditingLabel());
    host->tree.EndEditLabelNow(true);
}

TEST_F(ContactTreeHostTest, DeletingAGroupRemovesItsMembersEverywhere)
{
    FillStandard();
    // The records are written to the store first, as otherwise the checks that they are gone from
    // it would pass without any deletion.
    for (auto& contact : host->m_listContacts)
        host->stored.StoreUserRecord(contact.get(), kContactListName);
    host->stored.StoreUserRecord(host->FindGroupRecord(250), kContactListName);
    host->tree.SelectItem(host->GroupItem(250));

    CScriptedPrompter prompter;
    // No answer has been scripted yet, so the question counts as not confirmed and no request goes
    // out.
    host->OnDeleteGroup();
    EXPECT_TRUE(host->requests.sent.empty());
    prompter.AnswerMessageBox(IDOK);
    host->OnDeleteGroup();
    ASSERT_EQ(host->requests.sent, std::vector<std::string>{"del 'A'"});
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("您确实要删除该组以及该组所有好友吗？"));

    // Group and members disappear only now, with the answer: from the tree, from the lists and
    // from the store. Contact 2101 was stored alongside them and must survive.
    host->OnGroupRequestAck("grp_del");
    EXPECT_EQ(host->FindGroupRecord(250), nullptr);
    for (std::uint32_t uid = 2001; uid <= 2005; ++uid) {
        EXPECT_EQ(host->FindContact(uid), nullptr) << uid;
        EXPECT_FALSE(Stored(kContactListName, uid)) << uid;
    }
    EXPECT_FALSE(Stored(kContactListName, 250));
    EXPECT_TRUE(Stored(kContactListName, 2101));
    // The members did not move to the contact root.
    EXPECT_EQ(host->Uids(host->m_hContactRoot), std::vector<std::uint32_t>{251});
}

TEST_F(ContactTreeHostTest, AMovedContactJoinsItsNewGroupOnTheAnswer)
{
    FillStandard();
    host->stored.StoreUserRecord(host->FindContact(2001), kContactListName);
    host->m_dwMenuContactUid = 2001;
    host->OnMoveToGroup(ID_MOVE_TO_GROUP_BASE + 251);
    ASSERT_EQ(host->requests.sent, std::vector<std::string>{"move 'B' 2001"});
    host->OnGroupRequestAck("grp_move");
    // 2001 is online, so it lands above the offline 2101. It takes its online count along: A goes
    // from 2/5 to 1/4 and B from 0/1 to 1/2.
    EXPECT_EQ(host->Uids(host->GroupItem(251)), (std::vector<std::uint32_t>{2001, 2101}));
    EXPECT_EQ(host->Label(250), QStringLiteral("A(1/4)"));
    EXPECT_EQ(host->Label(251), QStringLiteral("B(1/2)"));
    EXPECT_STREQ(host->FindContact(2001)->group, "B");

    // The empty name takes the contact out of every group.
    ASSERT_EQ(host->MoveContactToGroup("", 2001), 1);
    host->OnGroupRequestAck("grp_move");
    EXPECT_EQ(host->tree.GetParentItem(static_cast<HTREEITEM>(host->FindContact(2001)->treeItem)),
              host->m_hContactRoot);
    EXPECT_EQ(host->Label(251), QStringLiteral("B(0/1)"));
}

TEST_F(ContactTreeHostTest, RenamesFollowTheAnswer)
{
    FillStandard();
    ASSERT_EQ(host->RequestGroupRename("A", "Friends", 250), 1);
    host->OnGroupRequestRefused("grp_rename");
    // After a refusal the label is the old name alone; the counters appear again with the
    // acknowledged rename below.
    EXPECT_EQ(host->Label(250), QStringLiteral("A"));
    EXPECT_FALSE(host->IsGroupRequestPending());

    ASSERT_EQ(host->RequestGroupRename("A", "Friends", 250), 1);
    host->OnGroupRequestAck("grp_rename");
    EXPECT_EQ(host->Label(250), QStringLiteral("Friends(2/5)"));
    // Contacts refer to their group by name, so the members must take over the new one or they
    // would no longer belong to it. Members of B keep theirs.
    EXPECT_STREQ(host->FindContact(2003)->group, "Friends");
    EXPECT_STREQ(host->FindContact(2101)->group, "B");
}

TEST_F(ContactTreeHostTest, ARequestThatIsNotWrittenLeavesNothingPending)
{
    FillStandard();
    // Every request from here on reports that it was not written.
    host->requests.written = 0;
    host->OnCreateGroup();
    EXPECT_EQ(host->MoveContactToGroup("B", 2001), 0);
    EXPECT_FALSE(host->IsGroupRequestPending());
    // An answer with no request pending must change nothing, so 2001 stays in A and the group
    // keeps all five members.
    host->OnGroupRequestAck("grp_move");
    EXPECT_EQ(host->Uids(host->GroupItem(250)).size(), 5u);
}

TEST_F(ContactTreeHostTest, OnlyUserGroupsUnderTheContactRootAreRenamedInPlace)
{
    FillStandard();
    // The blacklist root is not a user's group, so the rename command must not open an edit on it.
    host->tree.SelectItem(host->m_hBlackRoot);
    host->OnRenameGroup();
    EXPECT_FALSE(host->tree.IsEditingLabel());
    host->tree.SelectItem(host->GroupItem(251));
    host->OnRenameGroup();
    EXPECT_TRUE(host->tree.IsEditingLabel());
    EXPECT_EQ(host->m_bRenamingGroup, 1);
    auto* edit = qobject_cast<QLineEdit*>(host->tree.indexWidget(host->tree.Model().IndexOf(host->GroupItem(251))));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Work"));
    // The host takes the key itself and reports it as used. Return ends the edit, which clears the
    // renaming flag and sends the new name along the whole way from the tree through the host to
    // the recorded requests.
    EXPECT_TRUE(host->HandleTreeKey(Qt::Key_Return));
    EXPECT_EQ(host->m_bRenamingGroup, 0);
    EXPECT_EQ(host->requests.sent, std::vector<std::string>{"rename 'B' 'Work'"});
}

} // namespace
