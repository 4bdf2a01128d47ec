/*
 * Tests m2_timer_queue against a clock that moves only when a test advances it, so due times are
 * exact to the millisecond. The queue does not run callbacks: pop hands out one due timer, the
 * caller runs it and then clears the current id. Callbacks note their number in g_fired, which
 * SetUp empties along with resetting the clock. In the calls to add, type 0 is used for one-shot
 * timers, 1 for repeating ones and 2 for those with a limit.
 */
#include "m2_timer_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

m2_timeval g_now{1000, 0};

void fakeClock(m2_timeval* tv)
{
    *tv = g_now;
}

// Works in 64-bit microseconds, since 32 bits would overflow beyond 2147 seconds. From 1000 s,
// 1500 ms gives 1001500000 us, which splits into 1001 s and 500000 us.
void advance(int ms)
{
    int64_t us = int64_t{g_now.tv_sec} * 1000000 + g_now.tv_usec + int64_t{ms} * 1000;
    g_now.tv_sec = static_cast<int32_t>(us / 1000000);
    g_now.tv_usec = static_cast<int32_t>(us % 1000000);
}

std::vector<int> g_fired;

void record(void* user)
{
    g_fired.push_back(static_cast<int>(reinterpret_cast<intptr_t>(user)));
}

// Carries a small number in the pointer itself, so there is nothing to allocate or free; record
// casts it back.
void* tag(int n)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

class TimerQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = {1000, 0};
        g_fired.clear();
        // Installed before the queue is set up, so that it sees only the test's time.
        m2_timer_SetClock(fakeClock);
        m2_timer_queue_init(&q);
    }
    void TearDown() override
    {
        m2_timer_queue_destroy(&q);
        // The clock is not part of the queue, so without this the fake one would stay in place for
        // later tests.
        m2_timer_SetClock(nullptr);
    }
    // Pops every due timer and runs it, as the loop does.
    int drain()
    {
        int n = 0;
        for (;;) {
            m2_timer_fn cb = nullptr;
            void* user = nullptr;
            m2_timer_queue_pop(&q, &cb, &user);
            // A null callback is how pop says that nothing more is due.
            if (!cb)
                return n;
            cb(user);
            // Ends the hand-out that pop began; until then current_id still names this timer.
            m2_timer_queue_clear_current(&q);
            ++n;
        }
    }
    m2_timer_queue q{};
};

// All three are due at 50 ms, none at 49, and the one added last comes out first.
TEST_F(TimerQueueTest, EqualExpiriesFireInReverseOrderOfAdding)
{
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 1, 50, record, tag(1), 1, 0), 1);
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 2, 50, record, tag(2), 1, 0), 1);
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 3, 50, record, tag(3), 1, 0), 1);
    advance(49);
    EXPECT_EQ(drain(), 0);
    advance(1);
    EXPECT_EQ(drain(), 3);
    EXPECT_EQ(g_fired, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(q.count, 0);
}

TEST_F(TimerQueueTest, LateLoopTimerCatchesUp)
{
    ASSERT_EQ(m2_timer_queue_add(&q, 1, 7, 100, record, tag(7), 1, 0), 1);
    // Runs due at 100, 200, 300 and 400 ms are all made up in one drain. The next stays on the
    // original grid at 500 ms, not 100 ms after the late call.
    advance(450); // due at 100, handled 350 ms late
    EXPECT_EQ(drain(), 4);
    advance(49);
    EXPECT_EQ(drain(), 0);
    advance(1);
    EXPECT_EQ(drain(), 1);
    EXPECT_EQ(q.count, 1);
}

TEST_F(TimerQueueTest, LimitTimerFiresLimitTimes)
{
    struct Case {
        int limit;
        int expected;
    } cases[] = {{3, 3}, {1, 1}};
    for (const Case& c : cases) {
        g_fired.clear();
        ASSERT_EQ(m2_timer_queue_add(&q, 2, 9, 10, record, tag(9), c.limit, 0), 1);
        for (int i = 0; i < 10; ++i) {
            advance(10);
            drain();
        }
        EXPECT_EQ(static_cast<int>(g_fired.size()), c.expected) << "limit " << c.limit;
        // The timer leaves the queue with its last run, which also frees id 9 for the next case.
        EXPECT_EQ(m2_timer_queue_has(&q, 9), 0);
    }
}

TEST_F(TimerQueueTest, RefreshMovesFromOldExpiry)
{
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 4, 200, record, tag(4), 1, 0), 1);
    advance(150);
    // The new time counts from the old expiry and not from now: 200 + 1000 makes it due at 1200
    // ms, not at 1150.
    m2_timer_queue_refresh(&q, 4, 1000);
    advance(1049);
    EXPECT_EQ(drain(), 0);
    advance(1);
    EXPECT_EQ(drain(), 1);
}

TEST_F(TimerQueueTest, CurrentIdIsTheHandedOutTimer)
{
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 12, 5, record, tag(0), 1, 0), 1);
    advance(5);
    m2_timer_fn cb = nullptr;
    void* user = nullptr;
    m2_timer_queue_pop(&q, &cb, &user);
    EXPECT_EQ(q.current_id, 12);
    m2_timer_queue_clear_current(&q);
    EXPECT_EQ(q.current_id, -1);
}

TEST_F(TimerQueueTest, NextReportsTimeLeftAndZeroWhenPassed)
{
    m2_timeval tv{};
    // An empty queue returns 0, which keeps it apart from a timer that is due now: that one
    // returns 1 with a time of zero.
    EXPECT_EQ(m2_timer_queue_next(&q, &tv), 0);
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 1, 1500, record, tag(1), 1, 0), 1);
    advance(250);
    ASSERT_EQ(m2_timer_queue_next(&q, &tv), 1);
    EXPECT_EQ(tv.tv_sec, 1);
    // 1500 ms less the 250 passed leaves 1250 ms, that is 1 s and 250000 us.
    EXPECT_EQ(tv.tv_usec, 250000);
    advance(2000);
    ASSERT_EQ(m2_timer_queue_next(&q, &tv), 1);
    EXPECT_EQ(tv.tv_sec, 0);
    EXPECT_EQ(tv.tv_usec, 0);
}

TEST_F(TimerQueueTest, RefusesBadAdds)
{
    // Takes id 1, so that the case with the same id has something to clash with.
    ASSERT_EQ(m2_timer_queue_add(&q, 0, 1, 10, record, nullptr, 1, 0), 1);
    struct Case {
        const char* what;
        int id, interval, limit, fired;
        m2_timer_fn cb;
    } cases[] = {
        {"interval 0", 2, 0, 1, 0, record},      {"same id", 1, 10, 1, 0, record},
        {"negative id", -1, 10, 1, 0, record},   {"limit 0", 3, 10, 0, 0, record},
        {"fired at limit", 4, 10, 2, 2, record}, {"no callback", 5, 10, 1, 0, nullptr},
    };
    // Type 2 is used so that the limit and the fired count matter. Each case has one bad argument,
    // and the count below shows that no refused timer was stored.
    for (const Case& c : cases)
        EXPECT_EQ(m2_timer_queue_add(&q, 2, c.id, c.interval, c.cb, nullptr, c.limit, c.fired), 0) << c.what;
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(m2_timer_queue_delete(&q, 1), 1);
    EXPECT_EQ(m2_timer_queue_delete(&q, 1), 0);
}

} // namespace
