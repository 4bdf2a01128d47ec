/*
 * Checks a worker that sends a list of info requests through a context object's thread, both when
 * that thread answers and when it never does.
 */
#include "FixtureLog.h"
#include "InfoRequestWorker.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <vector>

namespace {

TEST(InfoRequestWorker, SendsOnTheContextThreadAndRetriesAFailedSendItsNumberOfTimes)
{
    QObject context;
    std::vector<std::uint32_t> calls;
    std::vector<bool> onContextThread;
    // Each pair is a user and the retries allowed after a failed send. 1001 keeps failing and is
    // tried 1 + 2 = 3 times, 1002 succeeds at once and leaves its 16 unused, and 1003 gets a
    // single try: five calls.
    CInfoRequestWorker worker(context, {{1001, 2}, {1002, 16}, {1003, 0}}, [&](std::uint32_t uid) {
        calls.push_back(uid);
        onContextThread.push_back(QThread::currentThread() == context.thread());
        return uid != 1001 && uid != 1003;
    });
    ASSERT_TRUE(vortest::WaitFor([&] { return worker.Finished(); }));
    EXPECT_EQ(calls, (std::vector<std::uint32_t>{1001, 1001, 1001, 1002, 1003}));
    EXPECT_EQ(onContextThread, std::vector<bool>(5, true));
}

TEST(InfoRequestWorker, StopsWhileItsSendWaitsForTheContext)
{
    QObject context;
    int calls = 0;
    {
        // Nobody runs the context's events: the first send never gets its answer.
        CInfoRequestWorker worker(context, {{1001, 16}, {1002, 16}}, [&](std::uint32_t) { return ++calls > 0; });
    }
    EXPECT_EQ(calls, 0);
}

} // namespace
