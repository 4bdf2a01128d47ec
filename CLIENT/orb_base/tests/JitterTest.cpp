/*
 * Checks a byte queue built in two layers. A block is a ring of fixed size that stores a piece
 * whole or not at all; m2_jitter strings blocks together up to a limit and stores as much as fits.
 * Getting data removes it, peeking leaves it, and the returned counts say how many bytes were
 * really handled.
 */
#include "m2_jitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Frees the block when a test ends, also when a failed ASSERT leaves it early.
struct BlockDeleter {
    void operator()(m2_jitter_block* b) const { _m2_jitter_block_free(b); }
};
struct QueueDeleter {
    void operator()(m2_jitter* q) const { m2_jitter_free(q); }
};
using BlockPtr = std::unique_ptr<m2_jitter_block, BlockDeleter>;
using QueuePtr = std::unique_ptr<m2_jitter, QueueDeleter>;

// Makes room for n bytes, then cuts the string to the number really read; asking for 100 from a
// queue of 15 gives 15.
std::string take(m2_jitter* q, int n)
{
    std::string out(static_cast<size_t>(n), '\0');
    out.resize(static_cast<size_t>(m2_jitter_GetData(q, out.data(), n)));
    return out;
}

TEST(JitterBlock, StoreIsAllOrNothingAndWraps)
{
    BlockPtr b(_m2_jitter_block_new(10));
    ASSERT_TRUE(b);
    EXPECT_EQ(_m2_jitter_block_SetData(b.get(), "abcdefgh", 8), 1);
    // 8 + 3 is more than 10, so nothing is stored and the length stays 8; the next two bytes fill
    // the block exactly.
    EXPECT_EQ(_m2_jitter_block_SetData(b.get(), "xyz", 3), 0);
    EXPECT_EQ(_m2_jitter_block_GetLen(b.get()), 8);
    EXPECT_EQ(_m2_jitter_block_SetData(b.get(), "ij", 2), 1);
    char out[16] = {};
    EXPECT_EQ(_m2_jitter_block_GetData(b.get(), out, 6), 6);
    // "ghij" is left at the end of the ring, so these four go to its start. From offset 2 a peek
    // then has to join both parts into "ijklmn".
    EXPECT_EQ(_m2_jitter_block_SetData(b.get(), "klmn", 4), 1);
    EXPECT_EQ(_m2_jitter_block_PeekData_ext(b.get(), out, 2, 100), 6);
    EXPECT_EQ(std::string(out, 6), "ijklmn");
    EXPECT_EQ(_m2_jitter_block_PeekData_ext(b.get(), out, 8, 9), 0);
    // A null destination throws the bytes away; 8 are left, so 8 is the answer to 100.
    EXPECT_EQ(_m2_jitter_block_GetData(b.get(), nullptr, 100), 8);
    EXPECT_EQ(_m2_jitter_block_GetAvailableLen(b.get()), 10);
}

TEST(JitterBlock, PacketLengthAcrossWrap)
{
    BlockPtr b(_m2_jitter_block_new(5));
    _m2_jitter_block_SetData(b.get(), "...", 3);
    // Moves the start to index 3, so that the next five bytes wrap between y and the first zero.
    _m2_jitter_block_GetData(b.get(), nullptr, 3);
    _m2_jitter_block_SetData(b.get(), "xy\0\0z", 5);
    int len = 0, run = 0;
    EXPECT_EQ(_m2_jitter_block_CalPacketLen(b.get(), &len, &run), 1);
    // The packet runs through its zeros: 2 bytes and a run of 2 make 4. Without a zero, as below,
    // no packet is found.
    EXPECT_EQ(len, 4);
    EXPECT_EQ(run, 2);
    _m2_jitter_block_reset(b.get());
    _m2_jitter_block_SetData(b.get(), "xyz", 3);
    EXPECT_EQ(_m2_jitter_block_CalPacketLen(b.get(), &len, &run), 0);
}

TEST(Jitter, OnlyTheLastBlockTakesNewBytes)
{
    QueuePtr q(m2_jitter_mallocx(10, 2, nullptr));
    EXPECT_EQ(m2_jitter_SetData(q.get(), "0123456789", 10), 10);
    EXPECT_EQ(take(q.get(), 5), "01234");
    EXPECT_EQ(m2_jitter_SetData(q.get(), "abcdefghij", 10), 10);
    EXPECT_EQ(m2_jitter_GetLen(q.get()), 15);
    EXPECT_EQ(q->block_count, 2);

    QueuePtr full(m2_jitter_mallocx(10, 2, nullptr));
    EXPECT_EQ(m2_jitter_SetData(full.get(), "0123456789ABCDEFGHIJXX", 22), 20);
    EXPECT_EQ(take(full.get(), 5), "01234");
    // The five free bytes are in the first block. Only the last block takes new data, it is full,
    // and the limit of 2 blocks rules out another, so the store below returns 0.
    EXPECT_EQ(m2_jitter_GetAvailableLen(full.get()), 5);
    EXPECT_EQ(m2_jitter_SetData(full.get(), "vwxyz", 5), 0);
    EXPECT_EQ(take(full.get(), 100), "56789ABCDEFGHIJ");
    // Blocks that have been read empty are dropped.
    EXPECT_EQ(full->block_count, 0);
}

TEST(Jitter, PeekAtOffsetAcrossBlocks)
{
    QueuePtr q(m2_jitter_mallocx(30, 10, nullptr));
    std::string data;
    for (int i = 0; i < 100; ++i)
        data.push_back(static_cast<char>('A' + i % 26));
    ASSERT_EQ(m2_jitter_SetData(q.get(), data.data(), 100), 100);
    char out[1000];
    EXPECT_EQ(m2_jitter_PeekDatax(q.get(), out, 90, 1000), 10);
    EXPECT_EQ(std::string(out, 10), data.substr(90));
    EXPECT_EQ(m2_jitter_PeekDatax(q.get(), out, 100, 1), 0);
    // With blocks of 30, the bytes 25 to 64 come from three of them: 5, 30 and 5.
    EXPECT_EQ(m2_jitter_PeekDatax(q.get(), out, 25, 40), 40);
    EXPECT_EQ(std::string(out, 40), data.substr(25, 40));
    // Discards one full block and one byte more, so the next peek starts at byte 31 and 69 remain.
    EXPECT_EQ(m2_jitter_GetData(q.get(), nullptr, 31), 31);
    EXPECT_EQ(m2_jitter_PeekData(q.get(), out, 5), 5);
    EXPECT_EQ(std::string(out, 5), data.substr(31, 5));
    EXPECT_EQ(m2_jitter_GetLen(q.get()), 69);
}

TEST(Jitter, NullQueueAndBadSizes)
{
    EXPECT_EQ(m2_jitter_mallocx(0, 1, nullptr), nullptr);
    EXPECT_EQ(m2_jitter_SetData(nullptr, "a", 1), 0);
    EXPECT_EQ(m2_jitter_GetLen(nullptr), 0);
    m2_jitter_free(nullptr);
    // Lives on the stack, so it is set up with init and ended with empty instead of free.
    m2_jitter q;
    EXPECT_EQ(m2_jitter_init(&q, 10, 0, nullptr), 0);
    ASSERT_EQ(m2_jitter_init(&q, 4, 3, &q), 1);
    EXPECT_EQ(m2_jitter_GetUserData(&q), &q);
    EXPECT_EQ(m2_jitter_SetData(&q, "abcdefghij", 10), 10);
    EXPECT_EQ(q.block_count, 3);
    m2_jitter_empty(&q);
    EXPECT_EQ(q.blocks, nullptr);
    // Emptying keeps the sizes given to init: 3 blocks of 4 bytes are available again.
    EXPECT_EQ(m2_jitter_GetAvailableLen(&q), 12);
}

} // namespace
