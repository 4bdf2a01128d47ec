/*
 * Exercises the waiting queue: what Queue reports, which item a take picks for a uid and mode, and
 * how long a taken item stays readable. The cases build their items with Item, queue them in a
 * chosen order and then compare both the item returned and what is left in the list. Order matters
 * throughout, because a take returns the earliest match, not the best one.
 */
#include "WaitingList.h"

#include "UserRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Both uids lie above kFirstUserUid, so the kind decides the class. A uid below it would turn a
// plain text into a system notice.
constexpr std::uint32_t kUser = kFirstUserUid + 5;
constexpr std::uint32_t kOtherUser = kFirstUserUid + 6;

std::unique_ptr<WaitingItem> Item(std::uint32_t kind, std::uint32_t uid, std::uint32_t major = 0,
                                  std::uint32_t minor = 0)
{
    auto item = std::make_unique<WaitingItem>();
    item->kind = kind;
    item->uid = uid;
    item->groupMajor = major;
    item->groupMinor = minor;
    return item;
}

// One of each class, in this order: a text of kUser, a system notice, a group notice, a group message.
CWaitingList OneOfEach()
{
    CWaitingList list;
    list.Queue(Item(WAITING_KIND_USER_TEXT, kUser));
    list.Queue(Item(WAITING_KIND_BROADCAST, kUser));
    // Kind 13 also falls in the range 9 to 20 that blinks by kind, yet it counts as a group notice
    // because WaitingClassOf tests the group range first.
    list.Queue(Item(WAITING_KIND_GROUP_NOTICE_FIRST, kUser));
    list.Queue(Item(WAITING_KIND_GROUP_MESSAGE, kUser, 7, 8));
    return list;
}

TEST(WaitingList, QueueTellsWhenTheFirstItemArrives)
{
    CWaitingList list;
    EXPECT_FALSE(list.Queue(nullptr));
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(list.Queue(Item(WAITING_KIND_USER_TEXT, kUser)));
    // Queue reports whether the list was empty before the append, so the second item gives false
    // although it was queued.
    EXPECT_FALSE(list.Queue(Item(WAITING_KIND_USER_TEXT, kOtherUser)));
    EXPECT_EQ(list.Front().uid, kUser);
    list.Clear();
    EXPECT_TRUE(list.Queue(Item(WAITING_KIND_USER_TEXT, kOtherUser)));
}

struct TakeCase {
    const char* name;
    std::uint32_t uid;
    int mode;
    // The kind taken, or -1 for none.
    int takenKind;
};

TEST(WaitingList, TakeMatchesByModeAndSender)
{
    const std::vector<TakeCase> cases = {
        {"a user's text by uid", kUser, 0, WAITING_KIND_USER_TEXT},
        {"no text of another user", kOtherUser, 0, -1},
        {"mode 1 takes the first system notice", kOtherUser, 1, WAITING_KIND_BROADCAST},
        {"mode 2 takes the first notice of either class", 0, 2, WAITING_KIND_BROADCAST},
        {"mode 3 takes a system notice before the group message", 0, 3, WAITING_KIND_BROADCAST},
        {"a text of the uid comes first in any mode", kUser, 3, WAITING_KIND_USER_TEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A take removes what it finds, so each case starts from a fresh list of four.
        CWaitingList list = OneOfEach();
        const WaitingItem* taken = list.Take(c.uid, c.mode);
        if (c.takenKind < 0) {
            EXPECT_EQ(taken, nullptr);
            // A miss leaves all four items in place.
            EXPECT_EQ(list.Items().size(), 4u);
            continue;
        }
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->kind, static_cast<std::uint32_t>(c.takenKind));
        EXPECT_EQ(list.Items().size(), 3u);
    }
}

TEST(WaitingList, GroupItemsAreTakenOnlyInTheirModes)
{
    CWaitingList list;
    list.Queue(Item(WAITING_KIND_GROUP_NOTICE_LAST, kUser));
    list.Queue(Item(WAITING_KIND_GROUP_MESSAGE, kUser, 7, 8));
    // Mode 1 accepts system notices and texts of the given uid; neither waits here, so both items
    // stay.
    EXPECT_EQ(list.Take(0, 1), nullptr);
    // The group notice stands ahead in the queue but matches mode 2 alone, so mode 3 passes over
    // it.
    EXPECT_EQ(list.Take(0, 3)->kind, WAITING_KIND_GROUP_MESSAGE);
    EXPECT_EQ(list.Take(0, 2)->kind, WAITING_KIND_GROUP_NOTICE_LAST);
    EXPECT_TRUE(list.Empty());
}

TEST(WaitingList, TheTakenItemOutlivesItsPlaceUntilTheNextTake)
{
    CWaitingList list;
    auto text = Item(WAITING_KIND_USER_TEXT, kUser);
    text->value = 42;
    list.Queue(std::move(text));
    list.Queue(Item(WAITING_KIND_USER_TEXT, kOtherUser));
    // The result points at the list's own copy of the item, so neither the erased node nor the
    // following Queue disturbs it.
    const WaitingItem* taken = list.Take(kUser, 0);
    list.Queue(Item(WAITING_KIND_USER_TEXT, kUser));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->value, 42u);
}

TEST(WaitingList, TakeClusterMessageMatchesTheWholeGroupId)
{
    CWaitingList list;
    list.Queue(Item(WAITING_KIND_GROUP_MESSAGE, kUser, 7, 9));
    list.Queue(Item(WAITING_KIND_GROUP_NOTICE_FIRST, kUser, 7, 8));
    list.Queue(Item(WAITING_KIND_GROUP_MESSAGE, kOtherUser, 7, 8));
    // The two halves of the group id are not interchangeable: 8, 7 must not find group 7, 8.
    EXPECT_EQ(list.TakeClusterMessage(8, 7), nullptr);
    // The first item fails on its minor id 9 and the second on its kind, so the third is taken,
    // which the sender's uid proves.
    const WaitingItem* taken = list.TakeClusterMessage(7, 8);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->uid, kOtherUser);
    EXPECT_EQ(list.TakeClusterMessage(7, 8), nullptr) << "a group notice is no group message";
    EXPECT_EQ(list.Items().size(), 2u);
}

TEST(WaitingList, NoticeWaitsForSystemAndGroupNoticesOnly)
{
    CWaitingList list;
    list.Queue(Item(WAITING_KIND_USER_TEXT, kUser));
    list.Queue(Item(WAITING_KIND_GROUP_MESSAGE, kUser, 7, 8));
    EXPECT_FALSE(list.NoticeWaits());
    list.Queue(Item(WAITING_KIND_GROUP_NOTICE_FIRST, kUser));
    EXPECT_TRUE(list.NoticeWaits());
    // Uid 0 matches no queued text and mode 2 rejects group messages, so this removes the group
    // notice and leaves the other two.
    list.Take(0, 2);
    EXPECT_FALSE(list.NoticeWaits());
    // A text from a system sender is a system notice whatever its kind.
    list.Queue(Item(WAITING_KIND_USER_TEXT, kFirstUserUid - 1));
    EXPECT_TRUE(list.NoticeWaits());
}

} // namespace
