#include "AckSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// What the sender's thread was given, call by call.
class Recorder {
public:
    AckSender::Send Function()
    {
        return [this](const std::uint32_t* numbers, int count) {
            std::lock_guard<std::mutex> lock(m_lock);
            calls.emplace_back(numbers, numbers + count);
            threads.push_back(std::this_thread::get_id());
        };
    }

    std::vector<std::uint32_t> All()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::uint32_t> all;
        for (const auto& call : calls)
            all.insert(all.end(), call.begin(), call.end());
        return all;
    }

    std::vector<std::vector<std::uint32_t>> calls;
    std::vector<std::thread::id> threads;

private:
    std::mutex m_lock;
};

std::vector<std::uint32_t> Numbers(std::uint32_t first, std::size_t count)
{
    std::vector<std::uint32_t> numbers(count);
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

struct HandOverCase {
    const char* name;
    std::vector<int> sizes;
};

class AckSenderHandOver : public ::testing::TestWithParam<HandOverCase> {};

// However the numbers are handed over, each goes out once, all in the order given, no call carries more
// than a batch, and none runs on the thread that handed them over.
TEST_P(AckSenderHandOver, SendsEachOnceInOrderOnItsOwnThread)
{
    Recorder recorder;
    std::uint32_t next = 1;
    {
        AckSender sender(recorder.Function());
        for (const int size : GetParam().sizes) {
            const std::vector<std::uint32_t> numbers = Numbers(next, static_cast<std::size_t>(size));
            sender.Add(numbers.data(), size);
            next += static_cast<std::uint32_t>(size);
        }
    }
    EXPECT_EQ(recorder.All(), Numbers(1, next - 1));
    for (const auto& call : recorder.calls) {
        EXPECT_GE(call.size(), 1u);
        EXPECT_LE(call.size(), static_cast<std::size_t>(AckSender::kBatch));
    }
    for (const std::thread::id id : recorder.threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Sizes, AckSenderHandOver,
                         ::testing::Values(HandOverCase{"Nothing", {}}, HandOverCase{"Empty", {0, 0}},
                                           HandOverCase{"One", {1}}, HandOverCase{"OneBatch", {64}},
                                           HandOverCase{"BatchAndOne", {65}},
                                           HandOverCase{"ManySmall", std::vector<int>(500, 3)},
                                           HandOverCase{"Mixed", {1, 64, 0, 200, 7, 129, 1}}),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                             return std::string(info.param.name);
                         });

// Numbers handed over in one call are never split by another call's numbers, and what several threads
// hand over at once all goes out, each thread's in its own order.
TEST(AckSender, ThreadsHandingOverAtOnceKeepTheirOwnOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 300;
    constexpr int kPerCall = 5;
    Recorder recorder;
    {
        AckSender sender(recorder.Function());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&sender, t] {
                for (int call = 0; call < kCalls; ++call) {
                    // Thread t's numbers: t * 1e6 + a running count, five to a call.
                    const auto first = static_cast<std::uint32_t>(t * 1000000 + call * kPerCall);
                    const std::vector<std::uint32_t> numbers = Numbers(first, kPerCall);
                    sender.Add(numbers.data(), kPerCall);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::vector<std::uint32_t> all = recorder.All();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kCalls * kPerCall));
    std::vector<std::uint32_t> seen(kThreads, 0);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint32_t thread = all[i] / 1000000;
        const std::uint32_t count = all[i] % 1000000;
        ASSERT_LT(thread, static_cast<std::uint32_t>(kThreads));
        ASSERT_EQ(count, seen[thread]) << "at " << i;
        ++seen[thread];
        // A call's five numbers lie together in what was sent.
        if (count % kPerCall != 0)
            ASSERT_EQ(all[i - 1], all[i] - 1) << "at " << i;
    }
}

// Destroyed while its thread is in the middle of a slow send and more is pending: the destructor waits,
// everything is sent by the time it returns, and nothing is sent after.
TEST(AckSender, DestroyedWithAcknowledgementsPendingSendsThemFirst)
{
    std::mutex lock;
    std::condition_variable changed;
    bool inSend = false;
    bool release = false;
    std::vector<std::uint32_t> sent;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> sentAfter{false};
    std::thread destroyer;
    {
        auto sender = std::make_unique<AckSender>([&](const std::uint32_t* numbers, int count) {
            if (destroyed)
                sentAfter = true;
            std::unique_lock<std::mutex> hold(lock);
            sent.insert(sent.end(), numbers, numbers + count);
            inSend = true;
            changed.notify_all();
            changed.wait(hold, [&] { return release; });
        });
        const std::vector<std::uint32_t> first = Numbers(1, 10);
        sender->Add(first.data(), 10);
        {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return inSend; }));
        }
        const std::vector<std::uint32_t> rest = Numbers(11, 100);
        sender->Add(rest.data(), 100);
        destroyer = std::thread([&] {
            sender.reset();
            destroyed = true;
        });
        // Still blocked in the first send: the destructor has not returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(destroyed);
        {
            std::lock_guard<std::mutex> hold(lock);
            release = true;
        }
        changed.notify_all();
        destroyer.join();
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(sentAfter);
    EXPECT_EQ(sent, Numbers(1, 110));
}

} // namespace
