#include "RepeatedCondition.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcRepeats, "vorlan.test.repeats")

QString Subject(std::uint64_t key)
{
    return QStringLiteral("slices from %1").arg(key);
}

// A condition that holds for every packet of a stream writes one line when it starts and one with the count when
// it ends or when its owner goes; another stream's run is its own, and hits from several threads all count.
TEST(RepeatedCondition, ARunIsLoggedOnceThenCountedUntilItEnds)
{
    vortest::LogCapture log;
    {
        CRepeatedCondition condition(lcRepeats(), QtInfoMsg, Subject);
        std::vector<std::thread> senders;
        for (int t = 0; t < 4; ++t)
            senders.emplace_back([&condition] {
                for (int i = 0; i < 250; ++i)
                    condition.Hit(7, "no stream");
            });
        for (std::thread& sender : senders)
            sender.join();
        condition.Hit(8, "no display");
        condition.Hit(9, "late");
        condition.Hit(9, "late");
        EXPECT_EQ(log.lines(QStringLiteral("slices from 7: no stream; repeats are counted")).size(), 1);
        EXPECT_EQ(log.lines(QStringLiteral("slices from")).size(), 3) << log.lines().join(u'\n').toStdString();

        condition.End(7);
        condition.End(7);
        condition.End(8);
        EXPECT_EQ(log.lines(QStringLiteral("slices from 7: ended, repeats: 999")).size(), 1);
        EXPECT_TRUE(log.lines(QStringLiteral("slices from 8: ended")).isEmpty()) << "a single hit has no repeats";

        condition.Hit(7, "no stream");
        EXPECT_EQ(log.lines(QStringLiteral("slices from 7: no stream")).size(), 2) << "an ended run starts again";
    }
    EXPECT_EQ(log.lines(QStringLiteral("slices from 9: still so at the end, repeats: 1")).size(), 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.lines(QStringLiteral("slices from")).size(), 6) << log.lines().join(u'\n').toStdString();
}

} // namespace
