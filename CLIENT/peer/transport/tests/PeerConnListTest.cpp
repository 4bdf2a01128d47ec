#include "PeerConnList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    EXPECT_EQ(list.FindByUid(10003, PEER_CONN_KIND_ANY), nullptr);
    EXPECT_EQ(list.FindByUid(10003, 1)->connId, 3u);
    EXPECT_EQ(list.FindByConnId(2)->uid, 10002u);
    EXPECT_EQ(list.FindByConnId(9), nullptr);

    list.RemoveByConnId(1);
    list.RemoveByConnId(9);
    EXPECT_EQ(list.FindByUid(10002, PEER_CONN_KIND_ANY)->connId, 2u);
    list.RemoveAll();
    EXPECT_TRUE(list.Entries().empty());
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
    MeetMemberRecordInit(record, 77, MEET_PAGE_SCREEN, 10002, name.c_str(), 1);
    EXPECT_EQ(record.meetId, 77u);
    EXPECT_EQ(record.pageKind, 1u);
    EXPECT_EQ(record.uid, 10002u);
    EXPECT_EQ(record.flag, 1u);
    EXPECT_EQ(std::strlen(record.name), 62u);
    EXPECT_EQ(record.page, nullptr);
    MeetMemberRecordInit(record, 1, MEET_PAGE_WHITEBOARD, 2, "\xd5\xc5\xc8\xfd", 0);
    EXPECT_STREQ(record.name, "\xd5\xc5\xc8\xfd");
}

} // namespace
