#include "Queues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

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
    EXPECT_EQ(blocks.size(), 4u);
    EXPECT_FALSE(pool.Alloc(block));

    uint8_t* first = *blocks.begin();
    EXPECT_TRUE(pool.Free(first));
    EXPECT_FALSE(pool.Free(first)); // not out any more
    uint8_t foreign[16];
    EXPECT_FALSE(pool.Free(foreign));
    EXPECT_FALSE(pool.Free(first + 1));
    EXPECT_EQ(pool.FreeCount(), 1);
}

TEST(StaticBufferQueue, FillingAndDrainingThreads)
{
    TStaticBufferQueue queue(8, 32);
    constexpr int kItems = 5000;
    std::thread filler([&] {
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
        ASSERT_EQ(value, expected);
        ASSERT_TRUE(queue.FreeBuffer(block));
        ++expected;
    }
    filler.join();
    EXPECT_EQ(queue.FreeCount(), 32);
}
