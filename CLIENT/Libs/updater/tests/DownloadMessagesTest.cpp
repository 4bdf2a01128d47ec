/*
 * Fixes the wire layout of the download messages, one group of messages per case. Each case fills
 * a message, builds it into a buffer, compares the size and chosen offsets with literal numbers,
 * and in most cases reads it back. A message starts with a 2-byte command code, and its fields
 * follow from offset 4 without alignment, so 8-byte values may sit at odd places. Builders return
 * the number of bytes written, or 0 when they refuse; readers return false for data that is too
 * short. The offsets are the contract with the other side, so a changed number here means a
 * changed protocol.
 */
#include "Datagram.h"
#include "DownloadMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace updater;

namespace {

// Consecutive values make a shifted digest visible: checking its first byte is enough to find
// where it starts.
TMD4Digest Digest(uint8_t first)
{
    TMD4Digest d{};
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(first + i);
    return d;
}

// Copies the bytes instead of casting the pointer, since fields such as the one at offset 21 are
// not aligned. The result has the host's byte order, so the expected numbers hold on a
// little-endian machine.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Puts the low byte first whatever the host's own order is.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

int64_t I64At(const std::vector<uint8_t>& b, size_t at)
{
    int64_t v = 0;
    std::memcpy(&v, &b[at], 8);
    return v;
}

// Runs a builder on an oversized buffer and cuts the result to the size it returns; a refusal, 0,
// gives an empty vector. The 0xEE filling makes bytes that the builder skipped differ from the
// zeros it must write.
template <typename Message, typename Builder>
std::vector<uint8_t> Build(const Message& m, Builder build)
{
    std::vector<uint8_t> buffer(2048, 0xEE);
    const int32_t size = build(m, buffer.data(), static_cast<int32_t>(buffer.size()));
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

} // namespace

TEST(DownloadMessages, RelayFileRequestLayout)
{
    TRelayFileRequest m;
    m.targetUserId = 1001;
    m.requesterUserId = 2002;
    m.publicAddress = 0x0100007F;
    m.publicPort = 5500;
    m.clientVersion = 1088;
    m.natType = 3;
    m.fileHash = Digest(0x10);
    m.fileSize = 0x123456789LL;
    m.fileKind = 2;
    m.reference = "dir\\a.zip";
    const auto b = Build(m, BuildRelayFileRequest);
    // The reference always takes a length byte and 255 bytes: 47 + 1 + 255 = 303.
    ASSERT_EQ(b.size(), 303u);
    EXPECT_EQ(U16At(b, 0), 16);
    EXPECT_EQ(U16At(b, 2), 0);
    EXPECT_EQ(U32At(b, 4), 1001u);
    EXPECT_EQ(U32At(b, 8), 2002u);
    EXPECT_EQ(U32At(b, 12), 0x0100007Fu);
    EXPECT_EQ(U16At(b, 16), 5500);
    EXPECT_EQ(U16At(b, 18), 1088);
    EXPECT_EQ(b[20], 3);
    EXPECT_EQ(b[21], 0);
    EXPECT_EQ(b[22], 0x10);
    EXPECT_EQ(I64At(b, 38), 0x123456789LL);
    EXPECT_EQ(b[46], 2);
    EXPECT_EQ(b[47], 9);
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 57), "dir\\a.zip");
    // The unused rest of the text area must be zeroed up to its last byte, not left as 0xEE.
    EXPECT_EQ(b[57], 0);
    EXPECT_EQ(b[302], 0);

    TRelayFileRequest r;
    ASSERT_TRUE(ReadRelayFileRequest(b.data(), 303, r));
    EXPECT_EQ(r.reference, m.reference);
    EXPECT_EQ(r.fileSize, m.fileSize);
    EXPECT_EQ(r.fileHash, m.fileHash);
    EXPECT_FALSE(ReadRelayFileRequest(b.data(), 302, r));
}

TEST(DownloadMessages, FileRequestAndReplyLayouts)
{
    TFileRequest q;
    q.fileHash = Digest(1);
    q.fileSize = 1025;
    q.requesterUserId = 77;
    q.clientVersion = 1088;
    q.natType = 1;
    q.fileKind = 3;
    q.reference = "http://x/a.zip";
    const auto qb = Build(q, BuildFileRequest);
    // The length byte is at 36, so the size is 37 + 255 = 292 however short the reference is.
    ASSERT_EQ(qb.size(), 292u);
    EXPECT_EQ(U16At(qb, 0), 17);
    EXPECT_EQ(qb[4], 1);
    EXPECT_EQ(I64At(qb, 20), 1025);
    EXPECT_EQ(U32At(qb, 28), 77u);
    EXPECT_EQ(U16At(qb, 32), 1088);
    EXPECT_EQ(qb[34], 1);
    EXPECT_EQ(qb[35], 3);
    EXPECT_EQ(qb[36], 14);
    TFileRequest qr;
    ASSERT_TRUE(ReadFileRequest(qb.data(), 292, qr));
    EXPECT_EQ(qr.reference, q.reference);

    TFileReply a;
    a.fileHash = Digest(9);
    a.fileSize = 20000000;
    a.userId = 88;
    a.fileKind = 0;
    a.status = frsPartial;
    a.name = "a.zip";
    a.segmentMap = { 0x01 };
    const auto ab = Build(a, BuildFileReply);
    // 35 bytes up to and including the name's length, 255 for the name, then 1 byte of segment map
    // at offset 290.
    ASSERT_EQ(ab.size(), 291u);
    EXPECT_EQ(U16At(ab, 0), 18);
    EXPECT_EQ(I64At(ab, 20), 20000000);
    EXPECT_EQ(U32At(ab, 28), 88u);
    EXPECT_EQ(ab[33], 4);
    EXPECT_EQ(ab[34], 5);
    EXPECT_EQ(ab[290], 0x01);
    TFileReply ar;
    ASSERT_TRUE(ReadFileReply(ab.data(), 291, ar));
    EXPECT_EQ(ar.segmentMap, a.segmentMap);
    EXPECT_EQ(ar.name, "a.zip");

    // The map is still set in the message, but it is written only for the partial status, so the
    // size falls back to 290. The reader must also clear the map that ar kept from the read
    // before.
    a.status = frsAvailable;
    const auto available = Build(a, BuildFileReply);
    EXPECT_EQ(available.size(), 290u);
    ASSERT_TRUE(ReadFileReply(available.data(), 290, ar));
    EXPECT_TRUE(ar.segmentMap.empty());
    EXPECT_FALSE(ReadFileReply(available.data(), 289, ar));
}

TEST(DownloadMessages, BlockRequestCounts)
{
    TBlockRequest m;
    m.fileHash = Digest(2);
    m.requesterUserId = 5;
    m.natType = 2;
    m.fileKind = 1;
    m.reference = "r";
    // -1 is a legal block number and has to survive the round trip.
    m.blocks = { 0, 7, -1 };
    const auto b = Build(m, BuildBlockRequest);
    // 289 fixed bytes, then 4 for each block number; the second one, 7, is therefore at 289 + 4 =
    // 293.
    ASSERT_EQ(b.size(), 289u + 12);
    EXPECT_EQ(U16At(b, 0), 19);
    EXPECT_EQ(U32At(b, 20), 5u);
    EXPECT_EQ(U32At(b, 24), 0u);
    EXPECT_EQ(b[30], 2);
    EXPECT_EQ(b[31], 1);
    EXPECT_EQ(b[32], 3);
    EXPECT_EQ(U32At(b, 293), 7u);
    TBlockRequest r;
    ASSERT_TRUE(ReadBlockRequest(b.data(), static_cast<int32_t>(b.size()), r));
    EXPECT_EQ(r.blocks, m.blocks);
    // Announcing more block numbers than the data holds, or more than 16.
    EXPECT_FALSE(ReadBlockRequest(b.data(), static_cast<int32_t>(b.size()) - 1, r));
    auto many = b;
    many[32] = 17;
    // Room for all 17 numbers is provided, so the refusal comes from the limit of 16 and not from
    // missing data.
    many.resize(289 + 17 * 4, 0);
    EXPECT_FALSE(ReadBlockRequest(many.data(), static_cast<int32_t>(many.size()), r));
    m.blocks.assign(17, 1);
    std::vector<uint8_t> buffer(400);
    // The message would need 289 + 68 = 357 bytes and has 400, so again the count alone is
    // refused.
    EXPECT_EQ(BuildBlockRequest(m, buffer.data(), 400), 0);
    m.blocks.clear();
    EXPECT_EQ(BuildBlockRequest(m, buffer.data(), 400), 289);
    EXPECT_EQ(BuildBlockRequest(m, buffer.data(), 288), 0);
}

TEST(DownloadMessages, PeerListEndsAtTheFirstBadEntry)
{
    TPeerList list;
    list.fileHash = Digest(3);
    for (uint32_t i = 1; i <= 3; ++i) {
        TPeerEntry e;
        e.userId = 100 + i;
        e.publicAddress = 0x0100007F;
        e.publicPort = static_cast<uint16_t>(5000 + i);
        // The third peer gets type 5, which the reader does not accept. The builder writes it all
        // the same, so the built list has three entries and the one read back has two.
        e.natType = static_cast<uint8_t>(i == 3 ? 5 : i);
        list.peers.push_back(e);
    }
    const auto b = Build(list, BuildPeerList);
    ASSERT_EQ(b.size(), 21u + 3 * 29);
    EXPECT_EQ(U32At(b, 21), 101u);
    EXPECT_EQ(U16At(b, 21 + 8), 5001);
    EXPECT_EQ(b[21 + 28], 1);
    TPeerList r;
    ASSERT_TRUE(ReadPeerList(b.data(), static_cast<int32_t>(b.size()), r));
    EXPECT_EQ(r.peers.size(), 2u);
    // 40 bytes hold one whole entry of 29 and 11 bytes of the next, which is dropped without
    // failing the read.
    ASSERT_TRUE(ReadPeerList(b.data(), 21 + 40, r));
    ASSERT_EQ(r.peers.size(), 1u);
    EXPECT_EQ(r.peers[0].userId, 101u);
    // The fixed part is 21 bytes; without all of it there is no list at all.
    EXPECT_FALSE(ReadPeerList(b.data(), 20, r));
}

TEST(DownloadMessages, WebSourceListCounts)
{
    TWebSourceList list;
    list.fileHash = Digest(4);
    list.sources = { { "http://a/x", "http://a/" }, { "http://b/x", "" } };
    const auto b = Build(list, BuildWebSourceList);
    // 22 fixed bytes, then for each source the address and the referrer, each behind a 2-byte
    // length. An empty referrer still takes its 2 bytes.
    ASSERT_EQ(b.size(), 22u + 2 + 10 + 2 + 9 + 2 + 10 + 2);
    EXPECT_EQ(U16At(b, 0), 23);
    EXPECT_EQ(b[21], 2);
    EXPECT_EQ(U16At(b, 22), 10);
    TWebSourceList r;
    ASSERT_TRUE(ReadWebSourceList(b.data(), static_cast<int32_t>(b.size()), r));
    ASSERT_EQ(r.sources.size(), 2u);
    EXPECT_EQ(r.sources[0].referrer, "http://a/");
    EXPECT_EQ(r.sources[1].address, "http://b/x");

    // A count outside 1 to 100 refuses the whole message, even though two good entries follow.
    for (uint8_t count : { uint8_t{ 0 }, uint8_t{ 101 } }) {
        auto bad = b;
        bad[21] = count;
        EXPECT_FALSE(ReadWebSourceList(bad.data(), static_cast<int32_t>(bad.size()), r)) << int(count);
    }
    // A list cut inside its second entry keeps the first one only.
    ASSERT_TRUE(ReadWebSourceList(b.data(), 22 + 2 + 10 + 2 + 9 + 1, r));
    EXPECT_EQ(r.sources.size(), 1u);
}

TEST(DownloadMessages, SmallFixedMessages)
{
    // The braces fill the members in declaration order, so reordering the struct would change what
    // these offsets check.
    TLocatePeers lp{ 9, 2, Digest(5), 0xABCDEF01 };
    const auto lb = Build(lp, BuildLocatePeers);
    ASSERT_EQ(lb.size(), 29u);
    EXPECT_EQ(U32At(lb, 4), 9u);
    EXPECT_EQ(lb[8], 2);
    EXPECT_EQ(lb[9], 5);
    EXPECT_EQ(U32At(lb, 25), 0xABCDEF01u);
    TLocatePeers lpr;
    EXPECT_TRUE(ReadLocatePeers(lb.data(), 29, lpr));
    EXPECT_EQ(lpr.sessionNumber, 0xABCDEF01u);

    std::vector<uint8_t> ws(20);
    ASSERT_EQ(BuildLocateWebSources(Digest(6), ws.data(), 20), 20);
    EXPECT_EQ(U16At(ws, 0), 22);
    EXPECT_EQ(ws[4], 6);

    TLocateHashByUrl lh{ Digest(7), 1025 };
    const auto hb = Build(lh, BuildLocateHashByUrl);
    ASSERT_EQ(hb.size(), 28u);
    EXPECT_EQ(I64At(hb, 20), 1025);

    TUrlHashReply uh{ Digest(7), 1025, 0, Digest(8), Digest(9) };
    const auto ub = Build(uh, BuildUrlHashReply);
    // 4 + 16 + 8 + 1 = 29 bytes come before the two digests, which start at 29 and 45 and end at
    // 61.
    ASSERT_EQ(ub.size(), 61u);
    EXPECT_EQ(ub[29], 8);
    EXPECT_EQ(ub[45], 9);
    TUrlHashReply ur;
    ASSERT_TRUE(ReadUrlHashReply(ub.data(), 61, ur));
    EXPECT_EQ(ur.fingerprint, Digest(9));
    EXPECT_FALSE(ReadUrlHashReply(ub.data(), 60, ur));

    TSegmentMapQuery sq{ 33, Digest(10) };
    const auto sb = Build(sq, BuildSegmentMapQuery);
    ASSERT_EQ(sb.size(), 24u);
    EXPECT_EQ(U16At(sb, 0), 31);
    EXPECT_EQ(sb[8], 10);
    // A message with another command code is not read as this one.
    EXPECT_FALSE(ReadLocatePeers(sb.data(), 24, lpr));
}

TEST(DownloadMessages, SegmentMapReplyLengthIsChecked)
{
    TSegmentMapReply m{ 44, Digest(11), { 0xFF, 0x03 } };
    const auto b = Build(m, BuildSegmentMapReply);
    // The map's 4-byte length is at 28 and the map itself at 32, so 2 map bytes make 34.
    ASSERT_EQ(b.size(), 34u);
    EXPECT_EQ(U32At(b, 28), 2u);
    TSegmentMapReply r;
    ASSERT_TRUE(ReadSegmentMapReply(b.data(), 34, r));
    EXPECT_EQ(r.map, m.map);
    EXPECT_FALSE(ReadSegmentMapReply(b.data(), 33, r));
    auto huge = b;
    // Byte 31 is the highest of the length, which turns 2 into 0x80000002. That is negative as a
    // signed 32-bit number, so a reader has to rule it out before adding it to an offset.
    huge[31] = 0x80; // announces 2 GiB
    EXPECT_FALSE(ReadSegmentMapReply(huge.data(), 34, r));
}

TEST(DownloadMessages, BlockDataForTheLastBlockOfA1025ByteFile)
{
    // Blocks are 1024 bytes, so block 1 of a 1025-byte file holds a single byte.
    TBlockData m{ Digest(12), 55, 0, 1, { 0x7A } };
    std::vector<uint8_t> d(kMaxDatagramSize);
    const int32_t size = BuildBlockData(m, d.data(), static_cast<int32_t>(d.size()));
    // 5 bytes of raw datagram header, 27 fixed bytes and 1 byte of data.
    ASSERT_EQ(size, 33);
    d.resize(33);
    EXPECT_TRUE(VerifyRawDatagram(d.data(), d.size()));
    EXPECT_EQ(d[5], 12);
    EXPECT_EQ(U32At(d, 21), 55u);
    EXPECT_EQ(U32At(d, 26), 1u);
    EXPECT_EQ(U16At(d, 30), 1);
    EXPECT_EQ(d[32], 0x7A);
    TBlockData r;
    // The builder writes the whole datagram, but the reader takes only the body, hence the 5 bytes
    // skipped and the size 33 - 5 = 28.
    ASSERT_TRUE(ReadBlockData(d.data() + 5, 28, r));
    EXPECT_EQ(r.blockNumber, 1);
    EXPECT_EQ(r.data, m.data);
    EXPECT_FALSE(ReadBlockData(d.data() + 5, 27, r));

    m.data.assign(1025, 0);
    EXPECT_EQ(BuildBlockData(m, d.data(), 2000), 0);
    // Block number -1 with no data is a valid message of just the 32 fixed bytes.
    m.blockNumber = -1;
    m.data.clear();
    d.assign(64, 0);
    ASSERT_EQ(BuildBlockData(m, d.data(), 64), 32);
    ASSERT_TRUE(ReadBlockData(d.data() + 5, 27, r));
    EXPECT_EQ(r.blockNumber, -1);
}
