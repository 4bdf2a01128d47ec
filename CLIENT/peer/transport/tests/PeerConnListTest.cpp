/*
 * Exercises the list of peer connections with entries filled in by hand: lookup and removal, the
 * choice of an idle link to give up, closing, opening a listener without a channel, and the member
 * record with its shortened name. TakeIdleLink remembers idleness from one call to the next, so in
 * those tests each call stands for one tick, and the number and order of calls are part of what is
 * checked.
 */
#include "PeerConnList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

PeerConnEntry Entry(std::uint32_t connId, std::uint32_t uid, std::uint16_t kind = PEER_CONN_KIND_ANY)
{
    PeerConnEntry entry;
    entry.connId = connId;
    entry.uid = uid;
    entry.kind = kind;
    return entry;
}

TEST(PeerConnList, LookupsTakeTheFirstMatchAndTheKindMustMatch)
{
    CPeerConnList list;
    list.Add(Entry(1, 10002));
    list.Add(Entry(2, 10002));
    list.Add(Entry(3, 10003, 1));
    ASSERT_NE(list.FindByUid(10002, PEER_CONN_KIND_ANY), nullptr);
    EXPECT_EQ(list.FindByUid(10002, PEER_CONN_KIND_ANY)->connId, 1u);
    // PEER_CONN_KIND_ANY is compared like any other kind and is no wildcard: the entry of kind 1
    // is found only when 1 is asked for.
    EXPECT_EQ(list.FindByUid(10003, PEER_CONN_KIND_ANY), nullptr);
    EXPECT_EQ(list.FindByUid(10003, 1)->connId, 3u);
    EXPECT_EQ(list.FindByConnId(2)->uid, 10002u);
    EXPECT_EQ(list.FindByConnId(9), nullptr);

    list.RemoveByConnId(1);
    // Removing an id that is not in the list must leave the others alone, as the next lookup
    // shows.
    list.RemoveByConnId(9);
    EXPECT_EQ(list.FindByUid(10002, PEER_CONN_KIND_ANY)->connId, 2u);
    list.RemoveAll();
    EXPECT_TRUE(list.Entries().empty());
}

// The idle-link housekeeping over a few ticks: what it gives up, tick by tick.
TEST(PeerConnList, OnlyALinkGreetedAndIdleForTwoTicksIsGivenUp)
{
    struct Case {
        const char* name;
        std::uint32_t connected;
        std::uint32_t conference;
        std::uint32_t uid;
        bool busyOnSecondTick;
        std::vector<std::uint32_t> taken; // per tick
    };
    // A link is named on its second idle tick in a row. Being busy on tick 1 starts the count
    // again, so ticks 2 and 3 are the two idle ones and 7 comes on the last. The repeated 7 shows
    // that taking a link does not remove its entry; the caller has to.
    const Case cases[] = {
        {"a link still being made", 0, 0, 10002, false, {0, 0, 0, 0}},
        {"a greeted link with nothing to carry", 1, 0, 10002, false, {0, 7, 7, 7}},
        {"a greeted link that was needed in between", 1, 0, 10002, true, {0, 0, 0, 7}},
        {"the conference link", 1, 1, 10002, false, {0, 0, 0, 0}},
        {"a link no hello has named", 1, 0, 0, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CPeerConnList list;
        PeerConnEntry entry = Entry(7, c.uid);
        entry.connected = c.connected;
        entry.conferenceLink = c.conference;
        list.Add(entry);
        std::vector<std::uint32_t> taken;
        for (int tick = 0; tick < 4; ++tick) {
            const bool busy = c.busyOnSecondTick && tick == 1;
            taken.push_back(list.TakeIdleLink([&](std::uint32_t) { return busy; }));
        }
        EXPECT_EQ(taken, c.taken) << c.name;
    }
}

// At most one link a tick, the first in the list's order.
TEST(PeerConnList, OneIdleLinkIsTakenATick)
{
    CPeerConnList list;
    for (std::uint32_t id : {1u, 2u}) {
        PeerConnEntry entry = Entry(id, 10000 + id);
        entry.connected = 1;
        list.Add(entry);
    }
    const auto none = [](std::uint32_t) { return false; };
    EXPECT_EQ(list.TakeIdleLink(none), 0u);
    // Both links have now been idle for two ticks, but only the first is named. Link 2 keeps its
    // count, so it follows on the very next tick.
    EXPECT_EQ(list.TakeIdleLink(none), 1u);
    list.RemoveByConnId(1);
    EXPECT_EQ(list.TakeIdleLink(none), 2u);
}

TEST(PeerConnList, CloseAllOfUnknownConnectionsLeavesTheEntries)
{
    CPeerConnList list;
    list.Add(Entry(0, 10002));
    list.Add(Entry(99999, 10003));
    list.CloseAll();
    EXPECT_EQ(list.Entries().size(), 2u);
}

TEST(PeerConnList, AListenerNeedsAChannel)
{
    PeerUdpHolder none;
    int status = 1;
    EXPECT_EQ(OpenPeerListener(&none, {}, PEER_LISTEN_SHORT_ID, &status), 0u);
    EXPECT_EQ(status, PEER_LISTENER_NOT_CREATED);
}

TEST(PeerConnList, MeetMemberRecordKeepsAtMost63BytesOfTheNameWithoutSplittingACharacter)
{
    MeetMemberRecord record;
    // 62 ASCII bytes, then a two-byte character that would end past byte 63.
    const std::string name = std::string(62, 'a') + "\xc4\xe3";
    // The name is 64 bytes long, and a plain cut at 63 would keep half of the last character, so
    // that character goes entirely and 62 bytes remain.
    MeetMemberRecordInit(record, 77, MEET_PAGE_SCREEN, 10002, name.c_str(), 1);
    EXPECT_EQ(record.meetId, 77u);
    EXPECT_EQ(record.pageKind, 1u);
    EXPECT_EQ(record.uid, 10002u);
    EXPECT_EQ(record.flag, 1u);
    EXPECT_EQ(std::strlen(record.name), 62u);
    EXPECT_EQ(record.page, nullptr);
    // The record is reused, so this also shows that a shorter name replaces the longer one without
    // leaving a tail.
    MeetMemberRecordInit(record, 1, MEET_PAGE_WHITEBOARD, 2, "\xd5\xc5\xc8\xfd", 0);
    EXPECT_STREQ(record.name, "\xd5\xc5\xc8\xfd");
}

} // namespace
