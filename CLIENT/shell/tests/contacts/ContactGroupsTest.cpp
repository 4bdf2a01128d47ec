/*
 * Checks the rules for contact groups on plain records, with no window involved: names and numbers
 * for new groups, member counters, the order of members and the state of a pending request. The
 * counter functions write into a group's record, and the label later reads the counters from
 * there. Member order is tested in two ways, one presence change at a time and as a burst, and a
 * random test requires both to give the same result. The last tests follow a group request from
 * its start to the answer that frees the state for the next one.
 */
#include "ContactGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Kept as a std::string so that the tests can append a number with +.
const std::string kNew = kNewGroupBaseName;

void AddGroup(UserList& groups, std::uint32_t id, const std::string& name, int online = 0, int total = 0)
{
    auto group = std::make_unique<UserRecord>();
    group->uid = id;
    SetRecordText(group->nick, name);
    group->memberOnline = online;
    group->memberTotal = total;
    groups.push_back(std::move(group));
}

void AddContact(UserList& contacts, std::uint32_t uid, std::uint32_t presenceClass)
{
    auto contact = std::make_unique<UserRecord>();
    contact->uid = uid;
    contact->presenceClass = presenceClass;
    contacts.push_back(std::move(contact));
}

// A counter can drop below zero, so the label does the correcting: -1 online is shown as 0. The
// last check uses the overload that reads name and counters from the record.
TEST(ContactGroups, LabelShowsCountsBelowOneAsZero)
{
    EXPECT_EQ(FormatGroupLabel("Friends", 2, 5), "Friends(2/5)");
    EXPECT_EQ(FormatGroupLabel("Friends", -1, 0), "Friends(0/0)");
    EXPECT_EQ(FormatGroupLabel(kNew, 0, 3), kNew + "(0/3)");
    UserList groups;
    AddGroup(groups, 250, "G", 1, 4);
    EXPECT_EQ(FormatGroupLabel(*groups.front()), "G(1/4)");
}

struct NameCase {
    const char* name;
    std::vector<std::string> taken;
    std::string expected;
};

TEST(ContactGroups, NewGroupNameIsTheFirstFreeOfTheSeries)
{
    // Holds the bare name and the numbers 1 to 98, which leaves 99 as the first free one.
    std::vector<std::string> all;
    all.push_back(kNew);
    for (int i = 1; i <= 98; ++i)
        all.push_back(kNew + std::to_string(i));
    // The bare name counts as the first of the series, so it is chosen even when "1" is taken.
    // With the bare name and "2" taken, the gap at "1" is filled.
    const std::vector<NameCase> cases = {
        {"no groups", {}, kNew},
        {"other names", {"Friends"}, kNew},
        {"base and 1 taken", {kNew, kNew + "1"}, kNew + "2"},
        {"1 taken only", {kNew + "1"}, kNew},
        {"gap", {kNew, kNew + "2"}, kNew + "1"},
        {"all taken", all, kNew + "99"},
    };
    for (const auto& c : cases) {
        UserList groups;
        std::uint32_t id = 250;
        for (const auto& name : c.taken)
            AddGroup(groups, id++, name);
        EXPECT_EQ(MakeNewGroupName(&groups), c.expected) << c.name;
    }
}

TEST(ContactGroups, NextFreeGroupIdFillsTheFirstGapFrom250)
{
    UserList groups;
    EXPECT_EQ(NextFreeGroupId(&groups), 250u);
    // Number 1 lies below the range for user groups and doesn't affect the search. With 250, 251
    // and 253 taken the answer is 252, and once that is used, 254.
    AddGroup(groups, 1, "server group");
    AddGroup(groups, 250, "a");
    AddGroup(groups, 251, "b");
    AddGroup(groups, 253, "c");
    EXPECT_EQ(NextFreeGroupId(&groups), 252u);
    AddGroup(groups, 252, "d");
    EXPECT_EQ(NextFreeGroupId(&groups), 254u);
}

TEST(ContactGroups, GroupNameTakenByAnotherGroupOnly)
{
    UserList groups;
    AddGroup(groups, 250, "Friends");
    AddGroup(groups, 251, "Work");
    // The last argument is the group that wants the name and is left out of the search. "Friends"
    // belongs to 250, so it is taken for 251 but not for 250 itself. Letter case matters.
    EXPECT_EQ(IsGroupNameTaken(&groups, "Friends", 251), 1);
    EXPECT_EQ(IsGroupNameTaken(&groups, "Friends", 250), 0);
    EXPECT_EQ(IsGroupNameTaken(&groups, "friends", 251), 0);
    // User groups have the numbers 250 to 999, both ends included.
    EXPECT_TRUE(IsUserGroupId(250));
    EXPECT_TRUE(IsUserGroupId(999));
    EXPECT_FALSE(IsUserGroupId(249));
    EXPECT_FALSE(IsUserGroupId(1000));
}

TEST(ContactGroups, FindGroupByNameAdjustsAndClampsCounters)
{
    UserList groups;
    AddGroup(groups, 250, "G", 1, 2);
    // An unknown name returns null and changes no counter, although the call passes 1 and 1; the
    // sums below still start from 1 and 2.
    EXPECT_EQ(FindGroupByName(&groups, "none", 1, 1, true), nullptr);
    // The two numbers are added to the counters: 1 - 3 gives -2 online and 2 + 1 gives 3 in total.
    // The last argument is false, so the negative value stays.
    UserRecord* g = FindGroupByName(&groups, "G", -3, 1, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->memberOnline, -2);
    EXPECT_EQ(g->memberTotal, 3);
    // With nothing to add but the flag set, the call just lifts -2 to 0.
    FindGroupByName(&groups, "G", 0, 0, true);
    EXPECT_EQ(g->memberOnline, 0);
    EXPECT_EQ(g->memberTotal, 3);
}

TEST(ContactGroups, RecountCountsItemsAndOnlineContacts)
{
    UserList contacts;
    AddContact(contacts, 2001, kPresenceAvailable);
    AddContact(contacts, 2002, kPresenceOccupied);
    AddContact(contacts, 2003, kPresenceHidden);
    UserList groups;
    AddGroup(groups, 250, "G", 9, 9);
    // The old 9/9 is overwritten, not added to. The total counts the items, so 2999 counts
    // although it is no contact: 4. Online counts the available and the busy contact but not the
    // hidden one: 2.
    RecountGroup(groups.front().get(), {2001, 2002, 2003, 2999}, &contacts);
    EXPECT_EQ(groups.front()->memberTotal, 4);
    EXPECT_EQ(groups.front()->memberOnline, 2);
    RecountGroup(groups.front().get(), {}, &contacts);
    EXPECT_EQ(FormatGroupLabel(*groups.front()), "G(0/0)");
}

// redraw is the function's return value, and onlineAfter is the raw counter, which may be
// negative.
struct PresenceCase {
    const char* name;
    int online, total;
    std::uint32_t oldClass, newClass;
    bool redraw;
    int onlineAfter;
};

TEST(ContactGroups, PresenceChangesMoveTheOnlineCounter)
{
    // Available and busy count as online, hidden and logged out as offline, and the counter moves
    // when a change crosses that line. At 5 of 5 it stays at 5 but a redraw is still reported.
    // There is no lower limit, so 0 becomes -1.
    const std::vector<PresenceCase> cases = {
        {"comes online", 2, 5, kPresenceLoggedOut, kPresenceAvailable, true, 3},
        {"goes offline", 3, 5, kPresenceAvailable, kPresenceLoggedOut, true, 2},
        {"busy to online", 2, 5, kPresenceOccupied, kPresenceAvailable, false, 2},
        {"hidden to offline", 2, 5, kPresenceHidden, kPresenceLoggedOut, false, 2},
        {"never above total", 5, 5, kPresenceLoggedOut, kPresenceAvailable, true, 5},
        {"below zero shown as zero", 0, 5, kPresenceOccupied, kPresenceHidden, true, -1},
    };
    for (const auto& c : cases) {
        UserList groups;
        AddGroup(groups, 250, "G", c.online, c.total);
        EXPECT_EQ(ApplyPresenceChange(groups.front().get(), c.oldClass, c.newClass), c.redraw) << c.name;
        EXPECT_EQ(groups.front()->memberOnline, c.onlineAfter) << c.name;
    }
    // The same drop below zero seen through the label, which shows 0.
    UserList groups;
    AddGroup(groups, 250, "G", 0, 5);
    ApplyPresenceChange(groups.front().get(), kPresenceAvailable, kPresenceLoggedOut);
    EXPECT_EQ(FormatGroupLabel(*groups.front()), "G(0/5)");
}

// insertAfter is a position in children as it stands before the move: -1 means the front, and no
// value means the member isn't moved. valid turns false when the group holds an item that is no
// known contact.
struct PlaceCase {
    const char* name;
    std::vector<std::uint32_t> children;
    std::uint32_t uid;
    std::uint32_t newClass;
    bool valid;
    std::optional<int> insertAfter;
};

TEST(ContactGroups, MembersStayOrderedByPresence)
{
    // Contacts 2001 and 2002 available, 2003 busy, 2004 and 2005 logged out.
    UserList contacts;
    AddContact(contacts, 2001, kPresenceAvailable);
    AddContact(contacts, 2002, kPresenceAvailable);
    AddContact(contacts, 2003, kPresenceOccupied);
    AddContact(contacts, 2004, kPresenceLoggedOut);
    AddContact(contacts, 2005, kPresenceLoggedOut);
    // Busy 2005 goes before busy 2003 at position 2, so it is inserted after 1. In "offline at the
    // end" the result is the member's own position, so it stays where it is.
    const std::vector<PlaceCase> cases = {
        {"available goes first", {2001, 2002, 2003, 2004, 2005}, 2005, kPresenceAvailable, true, -1},
        {"available passes nested groups", {251, 2001, 2005}, 2005, kPresenceAvailable, true, -1},
        {"busy goes before the first busy or offline",
         {2001, 2002, 2003, 2004, 2005}, 2005, kPresenceOccupied, true, 1},
        {"offline goes before the first other offline",
         {2001, 2002, 2004, 2005}, 2001, kPresenceLoggedOut, true, 1},
        {"offline at the end stays last", {2001, 2004}, 2004, kPresenceLoggedOut, true, 1},
        {"own item last, nobody after", {2001, 2003}, 2003, kPresenceOccupied, true, 1},
        {"stranger item in the group", {2001, 2999, 2004}, 2004, kPresenceLoggedOut, false, std::nullopt},
        {"own item not there", {2001, 2002}, 2004, kPresenceLoggedOut, true, std::nullopt},
        {"empty group", {}, 2004, kPresenceLoggedOut, true, std::nullopt},
    };
    // The map keeps the classes from before the change; the moving member's new class is passed
    // separately, so one map serves all the cases.
    const ContactClassMap classes = IndexContactClasses(&contacts);
    for (const auto& c : cases) {
        const MemberPlace place = PlaceMemberByPresence(c.children, c.uid, c.newClass, classes);
        EXPECT_EQ(place.valid, c.valid) << c.name;
        EXPECT_EQ(place.insertAfter, c.insertAfter) << c.name;
    }
}

// The moves played one by one as single presence changes place their members.
std::vector<std::uint32_t> PlayOneByOne(std::vector<std::uint32_t> children, ContactClassMap classes,
                                        const std::vector<MemberMove>& moves)
{
    for (const MemberMove& move : moves) {
        // The new class is recorded before placing, so that later moves compare against the
        // current state of this member.
        classes[move.uid] = move.presenceClass;
        const MemberPlace place = PlaceMemberByPresence(children, move.uid, move.presenceClass, classes);
        const auto self = std::find(children.begin(), children.end(), move.uid);
        if (!place.insertAfter || self == children.end())
            continue;
        const int from = static_cast<int>(self - children.begin());
        // insertAfter counts positions with the member still in the list, and erasing it shifts
        // the later ones down by one. Moving from 4 to after 1 inserts at 2; moving from 0 to
        // after 1 inserts at 1, because the item at 1 has slipped to 0.
        const int to = *place.insertAfter < from ? *place.insertAfter + 1 : *place.insertAfter;
        children.erase(self);
        children.insert(children.begin() + to, move.uid);
    }
    return children;
}

TEST(ContactGroups, ABurstOfMovesOrdersAGroupAsSingleMovesWould)
{
    // The fixed seed gives the same rounds on each run, so a reported round number can be played
    // again.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const int members = 1 + static_cast<int>(random() % 40);
        std::vector<std::uint32_t> classesBefore;
        for (int i = 0; i < members; ++i)
            classesBefore.push_back(static_cast<std::uint32_t>(random() % 4));
        // OrderAfterMoves refuses members that are out of presence order, so the starting classes
        // are sorted before they are dealt out.
        std::sort(classesBefore.begin(), classesBefore.end());
        std::vector<std::uint32_t> children;
        ContactClassMap classes;
        for (int i = 0; i < members; ++i) {
            children.push_back(3000 + static_cast<std::uint32_t>(i));
            classes[children.back()] = classesBefore[static_cast<std::size_t>(i)];
        }
        std::vector<MemberMove> moves;
        // Draws 0 to 59 moves, and a member may be drawn repeatedly, so later moves of the same
        // member are covered too.
        for (int m = static_cast<int>(random() % 60); m > 0; --m)
            moves.push_back({children[random() % children.size()], static_cast<std::uint32_t>(random() % 4)});

        // The result lists positions in the original children, not uids, and is translated back
        // before the comparison.
        const std::optional<std::vector<int>> order = OrderAfterMoves(children, classesBefore, moves);
        ASSERT_TRUE(order) << round;
        std::vector<std::uint32_t> burst;
        for (int index : *order)
            burst.push_back(children[static_cast<std::size_t>(index)]);
        EXPECT_EQ(burst, PlayOneByOne(children, classes, moves)) << round;
    }
}

TEST(ContactGroups, ABurstOfMovesLeavesUnusualGroupsToSingleMoves)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> children;
        std::vector<std::uint32_t> classes;
        std::vector<MemberMove> moves;
    };
    // Each row breaks one condition: classes not ascending, a group number among the members, a
    // repeated uid, a move of someone who isn't a member, and fewer classes than children. The
    // result has no value then, so callers must check it before use.
    const std::vector<Case> cases = {
        {"members out of presence order", {2001, 2002}, {3, 0}, {{2001, 0}}},
        {"a nested group among the members", {251, 2001}, {0, 0}, {{2001, 3}}},
        {"a member twice", {2001, 2001}, {0, 0}, {{2001, 3}}},
        {"a move of no member", {2001}, {0}, {{2002, 3}}},
        {"a class missing", {2001, 2002}, {0}, {{2001, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(OrderAfterMoves(c.children, c.classes, c.moves)) << c.name;
}

TEST(ContactGroups, TidKinds)
{
    // Both parts count: the prefix has to be "grp_" and the rest a known word, so "grp_" alone and
    // "mem_add" give None.
    EXPECT_EQ(GroupRequestKindOfTid("grp_add"), GroupRequestKind::Add);
    EXPECT_EQ(GroupRequestKindOfTid("grp_del"), GroupRequestKind::Delete);
    EXPECT_EQ(GroupRequestKindOfTid("grp_rename"), GroupRequestKind::Rename);
    EXPECT_EQ(GroupRequestKindOfTid("grp_move"), GroupRequestKind::Move);
    EXPECT_EQ(GroupRequestKindOfTid("grp_xyz"), GroupRequestKind::None);
    EXPECT_EQ(GroupRequestKindOfTid("grp_"), GroupRequestKind::None);
    EXPECT_EQ(GroupRequestKindOfTid("mem_add"), GroupRequestKind::None);
}

TEST(ContactGroups, OneGroupRequestPendingAtATime)
{
    CGroupRequests requests;
    EXPECT_FALSE(requests.Pending());
    // A request that was not written leaves the state idle.
    EXPECT_EQ(requests.Begin(0, GroupRequestKind::Move, "G", 2001), 0);
    EXPECT_FALSE(requests.Pending());

    // The first argument tells whether the request was written. With 1 the state becomes pending
    // and keeps the group's name and uid until an answer arrives.
    EXPECT_EQ(requests.Begin(1, GroupRequestKind::Move, "Target", 2001), 1);
    EXPECT_TRUE(requests.Pending());
    EXPECT_EQ(requests.PendingGroupName(), "Target");
    EXPECT_EQ(requests.PendingGroupUid(), 2001u);

    // A second request while one is pending changes nothing.
    requests.Begin(1, GroupRequestKind::Rename, "Other", 250);
    EXPECT_EQ(requests.PendingGroupName(), "Target");

    EXPECT_EQ(requests.Answered("grp_move"), GroupRequestKind::Move);
    EXPECT_FALSE(requests.Pending());

    requests.Begin(1, GroupRequestKind::Add, kNew, 0);
    EXPECT_EQ(requests.NewGroupName(), kNew);
    // Any "grp" answer clears the flag, whatever it names.
    EXPECT_EQ(requests.Answered("grp_zzz"), GroupRequestKind::None);
    EXPECT_FALSE(requests.Pending());

    requests.Begin(1, GroupRequestKind::Delete, "", 251);
    EXPECT_EQ(requests.PendingDeleteId(), 251u);
    // The answer has to come before the next Begin, which would otherwise be ignored as a second
    // request.
    requests.Answered("grp_del");

    // A name of 300 characters is cut to 199, and the uid is still recorded.
    requests.Begin(1, GroupRequestKind::Rename, std::string(300, 'n'), 252);
    EXPECT_EQ(requests.PendingGroupName().size(), 199u);
    EXPECT_EQ(requests.PendingGroupUid(), 252u);
}

} // namespace
