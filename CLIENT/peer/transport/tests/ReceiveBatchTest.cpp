#include "ReceiveBatch.h"

#include "FakeTimerSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A receiver that notes its flushes in a shared log.
class Receiver final : public IReceiveBatchFlush {
public:
    Receiver(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void FlushReceiveBatch() override
    {
        m_log.push_back(m_name);
        if (onFlush)
            onFlush();
    }
    std::function<void()> onFlush;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

TEST(ReceiveBatch, OutsideABatchNothingIsHeldOrDeferred)
{
    std::vector<std::string> log;
    Receiver receiver("r", log);
    char bytes[8] = {};
    EXPECT_FALSE(ReceiveBatchHolds(bytes, 8));
    EXPECT_FALSE(ReceiveBatchDefer(receiver));
    EXPECT_TRUE(log.empty());
}

// Only bytes wholly within the batch's buffers count as held; each receiver that asked is flushed once,
// in the order asked, and one that went is not.
TEST(ReceiveBatch, ReceiversThatAskedAreFlushedOnceAtTheEnd)
{
    std::vector<std::string> log;
    Receiver first("first", log);
    Receiver second("second", log);
    Receiver gone("gone", log);
    char buffers[64] = {};
    {
        const CReceiveBatch batch(buffers + 8, buffers + 40);
        EXPECT_TRUE(ReceiveBatchHolds(buffers + 8, 32));
        EXPECT_TRUE(ReceiveBatchHolds(buffers + 20, 0));
        EXPECT_FALSE(ReceiveBatchHolds(buffers + 7, 4));
        EXPECT_FALSE(ReceiveBatchHolds(buffers + 30, 11));
        EXPECT_TRUE(ReceiveBatchDefer(second));
        EXPECT_TRUE(ReceiveBatchDefer(gone));
        EXPECT_TRUE(ReceiveBatchDefer(first));
        EXPECT_TRUE(ReceiveBatchDefer(second));
        ReceiveBatchForget(gone);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
    EXPECT_FALSE(ReceiveBatchHolds(buffers + 8, 4));
}

// A batch made while another runs is the current one until it ends: the outer one's bytes are not held
// meanwhile, and each batch flushes its own receivers. While a batch ends nothing more is held for it.
TEST(ReceiveBatch, ABatchWithinABatchFlushesItsOwn)
{
    std::vector<std::string> log;
    Receiver outerReceiver("outer", log);
    Receiver innerReceiver("inner", log);
    char outerBytes[16] = {};
    char innerBytes[16] = {};
    bool heldWhileEnding = true;
    outerReceiver.onFlush = [&] {
        heldWhileEnding = ReceiveBatchHolds(outerBytes, 4) || ReceiveBatchDefer(innerReceiver);
    };
    {
        const CReceiveBatch outer(outerBytes, outerBytes + 16);
        EXPECT_TRUE(ReceiveBatchDefer(outerReceiver));
        {
            const CReceiveBatch inner(innerBytes, innerBytes + 16);
            EXPECT_FALSE(ReceiveBatchHolds(outerBytes, 4));
            EXPECT_TRUE(ReceiveBatchHolds(innerBytes, 4));
            EXPECT_TRUE(ReceiveBatchDefer(innerReceiver));
        }
        EXPECT_EQ(log, (std::vector<std::string>{"inner"}));
        EXPECT_TRUE(ReceiveBatchHolds(outerBytes, 4));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_FALSE(heldWhileEnding);
}

// The datagrams of a batch came together: all of them see the time it was first asked for, however long
// handing them on takes; a nested batch has a time of its own, and outside a batch the clock is asked.
TEST(ReceiveBatch, ItsDatagramsShareOneTickCount)
{
    CFakeTimerSource clock(1000);
    char bytes[8] = {};
    EXPECT_EQ(ReceiveBatchTickCount(), 1000u);
    {
        const CReceiveBatch batch(bytes, bytes + 8);
        clock.Advance(5);
        EXPECT_EQ(ReceiveBatchTickCount(), 1005u);
        clock.Advance(20);
        EXPECT_EQ(ReceiveBatchTickCount(), 1005u);
        {
            const CReceiveBatch nested(bytes, bytes + 8);
            EXPECT_EQ(ReceiveBatchTickCount(), 1025u);
        }
        clock.Advance(3);
        EXPECT_EQ(ReceiveBatchTickCount(), 1005u);
    }
    EXPECT_EQ(ReceiveBatchTickCount(), 1028u);
}

} // namespace
