/*
 * Checks the user list, whose lookups by uid go through an index, and the set of lists built on
 * it. The first tests cover duplicates, removal and clearing, then compare the index with a plain
 * walk after random changes. The fixture tests fill the contact, stranger, blacklist and
 * other-user lists and check which of them each lookup searches, in what order, and when a miss
 * asks the server. Those requests are caught in a vector, so nothing is sent.
 */
#include "UserList.h"
#include "UserLists.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The caller owns the record until it is moved into a list, which then owns it.
std::unique_ptr<UserRecord> MakeUser(std::uint32_t uid, const char* nick = "")
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    return record;
}

TEST(UserList, FindRemoveAndFree)
{
    UserList list;
    list.push_back(MakeUser(2001, "a"));
    list.push_back(MakeUser(2002, "b"));
    // The same uid twice: lookups must return the earlier record until that one is removed.
    list.push_back(MakeUser(2001, "second"));
    list.push_back(MakeUser(250, "\xD0\xC2\xD7\xE9"));

    EXPECT_STREQ(FindUserInList(&list, 2001)->nick, "a");
    EXPECT_EQ(FindUserInList(&list, 9999), nullptr);
    EXPECT_EQ(FindUserInList(nullptr, 2001), nullptr);
    EXPECT_EQ(FindRecordByNick(&list, "\xD0\xC2\xD7\xE9")->uid, 250u);
    // Nicks are compared with case, so "A" does not find "a".
    EXPECT_EQ(FindRecordByNick(&list, "A"), nullptr);

    // Removal takes out only the first record of the uid and hands its ownership to the caller;
    // the later duplicate then becomes the one that is found.
    auto taken = RemoveUserFromList(&list, 2001);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken->nick, "a");
    EXPECT_STREQ(FindUserInList(&list, 2001)->nick, "second");
    EXPECT_EQ(RemoveUserFromList(&list, 9999), nullptr);
    EXPECT_EQ(list.size(), 3u);

    list.front()->remark = std::make_unique<ContactRemarkRecord>();
    FreeUserList(&list);
    EXPECT_TRUE(list.empty());
    // Clearing must empty the index too, or this lookup would return a freed record.
    EXPECT_EQ(FindUserInList(&list, 2002), nullptr);
}

// The first record of the uid by walking the list: what the list's own index must always agree with.
const UserRecord* FirstByWalk(const UserList& list, std::uint32_t uid)
{
    for (const auto& record : list) {
        // Slots may hold null once a record has been moved out, so the walk passes over them.
        if (record != nullptr && record->uid == uid)
            return record.get();
    }
    return nullptr;
}

TEST(UserList, IndexAgreesWithAWalkThroughEveryKindOfChange)
{
    UserList list;
    // The fixed seed repeats the same changes on each run of a build, so a failing step number can
    // be reached again.
    std::mt19937 random(11);
    // Few uids, so that most of them are listed more than once.
    auto uid = [&random] { return 3000 + static_cast<std::uint32_t>(random() % 12); };
    auto nth = [&list](std::size_t n) { return std::next(list.begin(), static_cast<std::ptrdiff_t>(n % list.size())); };
    for (int step = 0; step < 2000; ++step) {
        const int op = static_cast<int>(random() % 7);
        // An empty list gets a record whatever the draw, which also keeps nth from taking a
        // remainder by zero.
        if (op == 0 || list.empty()) {
            list.push_back(MakeUser(uid()));
        } else if (op == 1) {
            // Inserting ahead of a duplicate changes which record is the first of its uid, a case
            // that appending does not reach.
            list.insert(nth(random()), MakeUser(uid()));
        } else if (op == 2) {
            list.insert(list.begin(), MakeUser(uid()));
        } else if (op == 3) {
            list.erase(nth(random()));
        } else if (op == 4) {
            RemoveUserFromList(&list, uid());
        } else if (op == 5) {
            // A record moved out of its place before the place is erased, as a caller taking it may do.
            auto it = nth(random());
            std::unique_ptr<UserRecord> kept = std::move(*it);
            // The slot is null by now, so the list has to drop its index entry without reading the
            // uid from the record.
            list.erase(it);
            list.emplace_back(std::move(kept));
        } else if (random() % 50 == 0) {
            // Reached in about one step of 350 (one draw in 7, then one in 50), so the list has
            // time to grow between clearings.
            FreeUserList(&list);
        }
        // Covers all 12 uids that can be drawn, listed or not. Pointers are compared, so returning
        // the wrong duplicate fails as well.
        for (std::uint32_t u = 3000; u < 3012; ++u)
            ASSERT_EQ(FindUserInList(&list, u), FirstByWalk(list, u)) << "step " << step << " uid " << u;
    }
}

struct Room {
    std::uint32_t id;
    char title[33];
};

TEST(UserList, KeyedRecordListFindsFirstByKey)
{
    // The keyed list follows the same rule as the user list: of two records with key 7, the one
    // added first is found.
    KeyedRecordList<Room> rooms;
    rooms.push_back(std::make_unique<Room>(Room{7, "one"}));
    rooms.push_back(std::make_unique<Room>(Room{7, "two"}));
    EXPECT_STREQ(KeyedListFindRecord(&rooms, 7)->title, "one");
    EXPECT_EQ(KeyedListFindRecord(&rooms, 8), nullptr);
    FreeRecordList(&rooms);
    EXPECT_EQ(KeyedListFindRecord(&rooms, 7), nullptr);
}

class UserListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lists.SetLoginUid(10000);
        lists.m_ownUser.uid = 10000;
        // Stands in for the server: each request is noted as uid and kind, so tests can check both
        // the number and the order.
        lists.SetInfoRequester([this](std::uint32_t uid, int kind) { requests.emplace_back(uid, kind); });
    }

    CUserLists lists;
    std::vector<std::pair<std::uint32_t, int>> requests;
};

struct LookupCase {
    const char* name;
    bool inContacts, inStrangers, inBlack, inOthers;
    const char* findUser; // nick found by FindUser, "" for none
    const char* findAnyList; // nick found by FindUserAnyList
    const char* findContact; // nick found by FindContact
};

TEST_F(UserListsTest, LookupOrders)
{
    // Together the cases fix the order. FindUser tries contacts, strangers and the blacklist but
    // not the other users; FindUserAnyList tries contacts, strangers and other users but, despite
    // its name, not the blacklist; FindContact looks in the contacts alone.
    const std::vector<LookupCase> cases = {
        {"everywhere", true, true, true, true, "contact", "contact", "contact"},
        {"stranger and black", false, true, true, true, "stranger", "stranger", ""},
        {"black only", false, false, true, false, "black", "", ""},
        {"black and other", false, false, true, true, "black", "other", ""},
        {"other only", false, false, false, true, "", "other", ""},
        {"nowhere", false, false, false, false, "", "", ""},
    };
    const std::uint32_t uid = 2001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one uid and one set of lists, so a record left from the case before
        // would be found in this one.
        FreeUserList(&lists.m_listContacts);
        FreeUserList(&lists.m_listStrangers);
        FreeUserList(&lists.m_listBlack);
        FreeUserList(&lists.m_listOtherUsers);
        if (c.inContacts)
            lists.m_listContacts.push_back(MakeUser(uid, "contact"));
        if (c.inStrangers)
            lists.m_listStrangers.push_back(MakeUser(uid, "stranger"));
        if (c.inBlack)
            lists.m_listBlack.push_back(MakeUser(uid, "black"));
        if (c.inOthers)
            lists.m_listOtherUsers.push_back(MakeUser(uid, "other"));
        // A miss becomes an empty string, which is how the table writes "none".
        auto nickOf = [](const UserRecord* r) { return r == nullptr ? std::string() : std::string(r->nick); };
        EXPECT_EQ(nickOf(lists.FindUser(uid)), c.findUser);
        EXPECT_EQ(nickOf(lists.FindUserAnyList(uid)), c.findAnyList);
        EXPECT_EQ(nickOf(lists.FindContact(uid)), c.findContact);
    }
    // These three lookups only search; a miss does not ask the server.
    EXPECT_TRUE(requests.empty());
}

TEST_F(UserListsTest, GetOrRequestUserForOwnUidAsksNothing)
{
    // The own uid is answered with the own user's record, so it neither needs a request nor leaves
    // a placeholder.
    EXPECT_EQ(lists.GetOrRequestUser(10000), lists.m_pOwnUser);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(lists.m_listOtherUsers.empty());
}

TEST_F(UserListsTest, GetOrRequestUserLeavesOnePlaceholderAndAsksOnce)
{
    // The first call returns null although it adds a placeholder. The second call finds that
    // placeholder and returns it, and this is what prevents a second request; a caller must expect
    // a record that holds little more than its uid.
    EXPECT_EQ(lists.GetOrRequestUser(3001), nullptr);
    ASSERT_EQ(lists.m_listOtherUsers.size(), 1u);
    EXPECT_EQ(lists.m_listOtherUsers.front()->uid, 3001u);
    UserRecord* placeholder = lists.GetOrRequestUser(3001);
    EXPECT_EQ(placeholder, lists.m_listOtherUsers.front().get());
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, int>>{{3001, kInfoRequestFre}}));
}

TEST_F(UserListsTest, GetOrRequestUserFindsListedUsersFirst)
{
    lists.m_listStrangers.push_back(MakeUser(3002, "s"));
    lists.m_listBlack.push_back(MakeUser(3003, "b"));
    EXPECT_STREQ(lists.GetOrRequestUser(3002)->nick, "s");
    // The blacklist is not one of its lists: a placeholder is made.
    EXPECT_EQ(lists.GetOrRequestUser(3003), nullptr);
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, int>>{{3003, kInfoRequestFre}}));
}

TEST_F(UserListsTest, FindOrRequestContactIgnoresStrangers)
{
    lists.m_listBlack.push_back(MakeUser(4001, "b"));
    lists.m_listStrangers.push_back(MakeUser(4002, "s"));
    // Unlike GetOrRequestUser, this lookup accepts a user from the blacklist.
    EXPECT_STREQ(lists.FindOrRequestContact(4001)->nick, "b");
    EXPECT_EQ(lists.FindOrRequestContact(4002), nullptr);
    // No placeholder is kept here, so each miss asks again: two calls give two requests, and a
    // caller that repeats the lookup repeats the request.
    EXPECT_EQ(lists.FindOrRequestContact(4002), nullptr);
    EXPECT_TRUE(lists.m_listOtherUsers.empty());
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, int>>{{4002, kInfoRequestNew}, {4002, kInfoRequestNew}}));
}

} // namespace
