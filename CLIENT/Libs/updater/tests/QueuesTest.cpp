/*
 * Checks a ring of pointers, a pool of equal blocks and a queue whose blocks go round from
 * AllocBuffer() through PutData() and GetData() back to FreeBuffer(). The ring and the pool are
 * driven from one thread up to full and down to empty, so each refusal is checked next to the last
 * success. The queue runs between two threads, where a refusal only means try again.
 */
#include "Queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace updater;

TEST(PointerQueue, RingOfThreeKeepsOrderAndRefusesWhenFull)
{
    TPointerQueue q(3);
    int items[4] = {};
    EXPECT_TRUE(q.Push(&items[0]));
    EXPECT_TRUE(q.Push(&items[1]));
    EXPECT_TRUE(q.Push(&items[2]));
    EXPECT_FALSE(q.Push(&items[3]));
    void* out = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(q.Pop(out));
        EXPECT_EQ(out, &items[i]);
    }
    EXPECT_FALSE(q.Pop(out));
    // The last good Pop() left &items[2] here, so a null proves that the failed Pop() clears its
    // output.
    EXPECT_EQ(out, nullptr);
    // Wrapping around the ring keeps the order too.
    EXPECT_TRUE(q.Push(&items[3]));
    ASSERT_TRUE(q.Pop(out));
    EXPECT_EQ(out, &items[3]);
}

TEST(StaticMemoryManager, HandsOutEachBlockOnceAndTakesOnlyItsOwn)
{
    TStaticMemoryManager pool(16, 4);
    std::set<uint8_t*> blocks;
    uint8_t* block = nullptr;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pool.Alloc(block));
        EXPECT_EQ(block[0], 0);
        blocks.insert(block);
    }
    // A set drops duplicates: four entries mean that four different blocks were handed out.
    EXPECT_EQ(blocks.size(), 4u);
    EXPECT_FALSE(pool.Alloc(block));

    uint8_t* first = *blocks.begin();
    EXPECT_TRUE(pool.Free(first));
    EXPECT_FALSE(pool.Free(first)); // not out any more
    uint8_t foreign[16];
    EXPECT_FALSE(pool.Free(foreign));
    // An address inside the pool is not enough; it must be the start of a block.
    EXPECT_FALSE(pool.Free(first + 1));
    // Of the five Free() and Alloc() attempts after the pool ran dry, only the first Free()
    // counts.
    EXPECT_EQ(pool.FreeCount(), 1);
}

namespace {

// The process's resident memory, from the kernel's count of its pages.
long ResidentBytes()
{
    long size = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

// The updater makes its download pools when it starts, and most runs never download: an unused pool must not
// be resident. Its blocks still read as zero when first handed out.
TEST(StaticMemoryManager, AnUnusedPoolCostsNoResidentMemory)
{
    constexpr int kBlockSize = 1500;
    constexpr int kBlockCount = 4000;
    const long before = ResidentBytes();
    TStaticMemoryManager pool(kBlockSize, kBlockCount);
    const long grown = ResidentBytes() - before;
    // The limit is a quarter of 1500 * 4000, so 1,500,000 bytes; touching every block while
    // constructing would exceed it.
    EXPECT_LT(grown, kBlockSize * kBlockCount / 4) << "resident bytes added by a pool of 6 MB";
    uint8_t* block = nullptr;
    ASSERT_TRUE(pool.Alloc(block));
    EXPECT_EQ(std::count(block, block + kBlockSize, 0), kBlockSize);
}

TEST(StaticBufferQueue, FillingAndDrainingThreads)
{
    TStaticBufferQueue queue(8, 32);
    constexpr int kItems = 5000;
    std::thread filler([&] {
        // The counter moves on only after PutData(), so a full queue repeats the same number
        // instead of skipping it.
        for (int i = 0; i < kItems;) {
            uint8_t* block = nullptr;
            if (!queue.AllocBuffer(block)) {
                std::this_thread::yield();
                continue;
            }
            std::memcpy(block, &i, sizeof i);
            ASSERT_TRUE(queue.PutData(block));
            ++i;
        }
    });
    int expected = 0;
    while (expected < kItems) {
        uint8_t* block = nullptr;
        if (!queue.GetData(block)) {
            std::this_thread::yield();
            continue;
        }
        int value = -1;
        std::memcpy(&value, block, sizeof value);
        // Comparing with a running count catches a lost, doubled or reordered block at once.
        ASSERT_EQ(value, expected);
        ASSERT_TRUE(queue.FreeBuffer(block));
        ++expected;
    }
    filler.join();
    // Read after the join, when both threads are done: every block must be back.
    EXPECT_EQ(queue.FreeCount(), 32);
}
