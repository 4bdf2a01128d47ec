/*
 * Checks the queue that holds messages until they are taken: first that a large number come back
 * whole and in order, then that the overflow limit refuses a message without harming those already
 * held. Messages go in through Append and are drained with TakeAll, which calls Take until it
 * stops returning MSB_TAKE_OK.
 */
#include "HeldMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The number makes each message recognisable, so a lost, doubled or reordered one shows up in the
// comparison.
std::string Message(int n)
{
    return "MSG -src '" + std::to_string(n) + "'\n";
}

std::vector<std::string> TakeAll(CHeldMessages& held)
{
    std::vector<std::string> taken;
    char out[10240];
    int length = 0;
    while (held.Take(out, sizeof out, &length) == MSB_TAKE_OK)
        taken.emplace_back(out, static_cast<std::size_t>(length));
    return taken;
}

} // namespace

TEST(HeldMessagesTest, MoreThanTheStreamBufferHoldsComesBackWholeAndInOrder)
{
    CHeldMessages held;
    // The shortest message, for n = 0, has 13 bytes. MSB_BLOCK_SIZE / 8 of them therefore already
    // need more than one block, and the rest of the sum goes past the pending limit as well.
    constexpr int kCount = MSB_BLOCK_SIZE / 8 + MSB_PENDING_LIMIT + 500;
    for (int n = 0; n < kCount; ++n) {
        const std::string msg = Message(n);
        ASSERT_EQ(HELD_APPEND_OK, held.Append(msg.data(), static_cast<int>(msg.size()))) << n;
    }
    const std::vector<std::string> taken = TakeAll(held);
    ASSERT_EQ(static_cast<std::size_t>(kCount), taken.size());
    for (int n = 0; n < kCount; ++n)
        ASSERT_EQ(Message(n), taken[static_cast<std::size_t>(n)]);
    char out[64];
    int length = 0;
    EXPECT_EQ(MSB_TAKE_EMPTY, held.Take(out, sizeof out, &length));
}

TEST(HeldMessagesTest, PastTheOverflowLimitAMessageIsRefusedAndTheOthersStay)
{
    const std::string msg = Message(7);
    CHeldMessages held(msg.size() * 2);
    int appended = 0;
    // The cap of 100000 ends the loop even if no message is ever refused.
    while (held.Append(msg.data(), static_cast<int>(msg.size())) == HELD_APPEND_OK && appended < 100000)
        ++appended;
    // The stream buffer and two overflow messages took them; the next one was refused.
    EXPECT_EQ(HELD_APPEND_OVER_LIMIT, held.Append(msg.data(), static_cast<int>(msg.size())));
    // Two refused calls came before this, one ending the loop and one in the check above, and
    // neither may change the number of messages held.
    EXPECT_EQ(static_cast<std::size_t>(appended), TakeAll(held).size());
    // Once taken, there is room again.
    EXPECT_EQ(HELD_APPEND_OK, held.Append(msg.data(), static_cast<int>(msg.size())));
    // The message just appended is still held, so Clear has something to discard.
    held.Clear();
    EXPECT_TRUE(TakeAll(held).empty());
}
