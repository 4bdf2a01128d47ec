/*
 * Tests locks that are looked up by the address of a caller's variable, and the pointer queue and
 * stack. The ints serve only as unique addresses or as items whose order can be compared.
 */
#include "orb_queue.h"
#include "orb_sem.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

TEST(OrbSemTest, LockOnUnknownHandleFailsAndLeavesLockFree)
{
    int handle = 0;
    int other = 0;
    ASSERT_EQ(__orb_sem_insert(&handle), 1);
    EXPECT_EQ(__orb_sem_insert(&handle), 1);
    EXPECT_EQ(__orb_sem_lock(&other), 0);
    // The lock is reentrant, so only another thread can show that the failed call left nothing
    // locked.
    auto fromOther = std::async(std::launch::async, [&] {
        int ok = __orb_sem_lock(&handle);
        __orb_sem_unlock(&handle);
        return ok;
    });
    ASSERT_EQ(fromOther.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(fromOther.get(), 1);
    __orb_sem_remove(&handle);
}

TEST(OrbSemTest, RemovedHandleNoLongerLocksAndLockIsReentrant)
{
    int handle = 0;
    ASSERT_EQ(__orb_sem_insert(&handle), 1);
    ASSERT_EQ(__orb_sem_lock(&handle), 1);
    EXPECT_EQ(__orb_sem_lock(&handle), 1);
    __orb_sem_unlock(&handle);
    // The handle is removed while one of its two lock levels is still held; the unlock after it
    // must cope with that.
    __orb_sem_remove(&handle);
    __orb_sem_unlock(&handle);
    EXPECT_EQ(__orb_sem_check(&handle), 0);
    EXPECT_EQ(__orb_sem_lock(&handle), 0);
    orb_sem_Shutdown();
    EXPECT_EQ(__orb_sem_check(&handle), 0);
    orb_sem_Shutdown();
}

TEST(OrbQueueTest, QueueGivesOldestStackNewest)
{
    int x = 1, y = 2, z = 3;
    orb_queue* q = orb_queue_make();
    orb_stack* s = orb_stack_make();
    for (int* v : {&x, &y, &z}) {
        EXPECT_EQ(orb_queue_push(q, v), 1);
        EXPECT_EQ(orb_stack_push(s, v), 1);
    }
    // Peek counts from the oldest item, starting at 0, so 3 is past the end.
    EXPECT_EQ(orbx_queue_peek(q, 1), &y);
    EXPECT_EQ(orbx_queue_peek(q, 3), nullptr);
    EXPECT_EQ(orb_queue_nnodes(q), 3);
    std::vector<void*> walked;
    orbx_stack_foreach(s, [](void* d, void* u) { static_cast<std::vector<void*>*>(u)->push_back(d); }, &walked);
    EXPECT_EQ(walked, (std::vector<void*>{&z, &y, &x}));
    EXPECT_EQ(orb_queue_pop(q), &x);
    EXPECT_EQ(orb_queue_pop(q), &y);
    EXPECT_EQ(orb_queue_pop(q), &z);
    EXPECT_EQ(orb_queue_pop(q), nullptr);
    EXPECT_EQ(orb_queue_nnodes(q), 0);
    EXPECT_EQ(orb_stack_pop(s), &z);
    int freed = 0;
    orbx_stack_free(s, [](void*, void* u) { ++*static_cast<int*>(u); }, &freed);
    // One of three items was popped, so the callback runs for the two that are left.
    EXPECT_EQ(freed, 2);
    orb_queue_free(q);
    EXPECT_EQ(orb_queue_push(nullptr, &x), 0);
    EXPECT_EQ(orb_stack_push(nullptr, &x), 0);
}

} // namespace
