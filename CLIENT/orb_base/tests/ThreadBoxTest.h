#pragma once
#include "LoopTestSupport.h"
#include "m2_jitter.h"
#include "orb_box.h"
#include "orb_live.h"

#include <gtest/gtest.h>

#include <string>

// A loop on a thread of its own for each test, and the check that the test left no loop record
// (socket, timer, loop) allocated once that loop has ended.
class ThreadBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The facade registry is made on first use and kept; made here, it is not counted as a leftover.
        ASSERT_EQ(orb_box_registry_Setup(), 1);
        baseline = orb_live_count();
        box = orbx_ThreadBox_create();
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        orbx_ThreadBox_destroy(box);
        EXPECT_TRUE(looptest::waitUntil([&] { return orb_live_count() == baseline; }, 10000))
            << "loop records left allocated: " << orb_live_count() - baseline;
    }

    long baseline = 0;
    orb_box* box = nullptr;
};

// The bytes held by a queue, which keeps them.
inline std::string queueText(m2_jitter* q)
{
    std::string out(static_cast<size_t>(m2_jitter_GetLen(q)), '\0');
    if (!out.empty())
        m2_jitter_PeekData(q, out.data(), static_cast<int>(out.size()));
    return out;
}
