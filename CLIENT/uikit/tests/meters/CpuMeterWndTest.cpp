/*
 * These tests check the reading of summed processor counters, the load worked out between two
 * readings, and a widget that shows that load as a bar and a percentage. The parser and the
 * percentage are tested as plain functions first. The widget tests then write a temporary stat
 * file and read it either by moving a fake clock or by calling Sample() directly. The counters are
 * running totals, so a value needs two readings, and the order of writing and sampling decides
 * which interval is measured.
 */
#include "CpuMeterWnd.h"
#include "ProcStat.h"

#include "FakeTimerSource.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Busy time goes into the first counter and idle time into the fourth, the rest being zero, so the
// total is busy + idle. Stat(530, 510) therefore reads as idle 510 of total 1040.
QByteArray Stat(std::uint64_t busy, std::uint64_t idle)
{
    // user nice system idle iowait irq softirq steal, then the per-processor lines.
    return QByteArray("cpu  ") + QByteArray::number(busy) + " 0 0 " + QByteArray::number(idle)
        + " 0 0 0 0 0 0\ncpu0 1 0 0 1 0 0 0 0 0 0\nintr 12 0 1\nctxt 99\n";
}

TEST(ProcStat, ReadsTheSummedCpuLine)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        std::uint64_t idle;
        std::uint64_t total;
    };
    const Case cases[] = {
        {"a full line", "cpu  10 2 3 40 5 1 1 0 0 0\ncpu0 1 1 1 1 1 1 1 1 1 1\n", true, 45, 62},
        {"an old kernel's four counters", "cpu 1 2 3 4\n", true, 4, 10},
        {"only per-processor lines", "cpu0 1 2 3 4 5\n", false, 0, 0},
        {"too few counters", "cpu 1 2 3\n", false, 0, 0},
        {"a counter that is no number", "cpu 1 2 x 4 5\n", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto times = ParseProcStat(c.text);
        ASSERT_EQ(times.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(times->idle, c.idle);
            EXPECT_EQ(times->total, c.total);
        }
    }
}

TEST(ProcStat, LoadOfAnInterval)
{
    struct Case {
        const char* name;
        CpuTimes previous;
        CpuTimes current;
        int expected; // -1: no value
    };
    // Load is the part of the elapsed total that was not idle: idle grows by 25 while the total
    // grows by 100, which gives 75. With 1 idle of 8 the load is 87.5, rounded to 88.
    const Case cases[] = {
        {"a quarter idle", {100, 1000}, {125, 1100}, 75},
        {"all idle", {100, 1000}, {200, 1100}, 0},
        {"no idle", {100, 1000}, {100, 1100}, 100},
        {"rounded to the nearest", {0, 0}, {2, 3}, 33},
        {"half rounds up", {0, 0}, {1, 8}, 88},
        {"no time passed", {100, 1000}, {100, 1000}, -1},
        {"counters went back", {100, 1000}, {90, 900}, -1},
        {"idle stepped back", {100, 1000}, {90, 1100}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto load = CpuLoadPercent(c.previous, c.current);
        EXPECT_EQ(load.value_or(-1), c.expected);
    }
}

class CpuMeterWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_meter.SetStatPath(Path());
        m_meter.resize(120, 20);
    }

    QString Path() const { return m_dir.filePath(QStringLiteral("stat")); }

    void Write(const QByteArray& text)
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the clock declared here outlives the meter whose
    // timer it drives.
    CFakeTimerSource m_clock;
    CCpuMeterWnd m_meter;
};

TEST_F(CpuMeterWndTest, ShowsZeroFirstThenTheLoadOfEachSecond)
{
    m_meter.StartSampling(1000);
    Write(Stat(500, 500));
    m_clock.Advance(999);
    EXPECT_EQ(m_meter.Text(), QStringLiteral("0%"));
    m_clock.Advance(1);
    EXPECT_EQ(m_meter.Percentage(), 0) << "the first reading only keeps the times";
    Write(Stat(530, 510));
    m_clock.Advance(1000);
    // Since the reading before, the total grew by 40 and idle by 10, so 30 of 40 were busy.
    EXPECT_EQ(m_meter.Percentage(), 75);
    EXPECT_EQ(m_meter.Text(), QStringLiteral("75%"));
    m_clock.Advance(1000);
    EXPECT_EQ(m_meter.Percentage(), 75) << "equal readings keep the value";
    Write(Stat(530, 610));
    m_clock.Advance(1000);
    EXPECT_EQ(m_meter.Percentage(), 0);
}

TEST_F(CpuMeterWndTest, AMissingOrBrokenStatKeepsTheValue)
{
    Write(Stat(0, 100));
    m_meter.Sample();
    Write(Stat(100, 100));
    m_meter.Sample();
    ASSERT_EQ(m_meter.Percentage(), 100);
    vortest::LogCapture log;
    QFile::remove(Path());
    // Two samples without a file and one of a file without a cpu line make three failures in a
    // row, which share a single log line.
    m_meter.Sample();
    m_meter.Sample();
    EXPECT_EQ(m_meter.Percentage(), 100);
    Write("intr 1 2 3\n");
    m_meter.Sample();
    EXPECT_EQ(m_meter.Percentage(), 100);
    EXPECT_EQ(log.lines(QStringLiteral("cpu meter")).size(), 1) << "said once, not every second";
    // Back again: the load counts from the last good reading.
    Write(Stat(150, 150));
    m_meter.Sample();
    // The last good reading was 100 busy and 100 idle. From there both grow by 50, so half of the
    // interval was busy.
    EXPECT_EQ(m_meter.Percentage(), 50);
}

TEST_F(CpuMeterWndTest, DrawsABarOfUpTo119PixelsAndThePercentage)
{
    struct Case {
        std::uint64_t busy;
        int percentage;
        int bar;
    };
    const Case cases[] = {{0, 0, 0}, {50, 50, 59}, {100, 100, 119}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        // From the second case on, this total of 2000 lies below the 2100 read last. That sample
        // gives no load but must still replace the stored times, as the next one is measured from
        // it.
        Write(Stat(1000, 1000));
        m_meter.Sample();
        Write(Stat(1000 + c.busy, 1100 - c.busy));
        m_meter.Sample();
        ASSERT_EQ(m_meter.Percentage(), c.percentage);
        // The bar is 119 * percentage / 100 without its fraction: 50 gives 59.5 and so 59 pixels.
        // The pixels checked below are the last one of the bar and the first one after it.
        EXPECT_EQ(m_meter.BarLength(), c.bar);
        const QImage shot = m_meter.grab().toImage();
        const QColor bar(0, 140, 0);
        if (c.bar > 0) {
            EXPECT_EQ(shot.pixelColor(c.bar - 1, 2), bar);
        }
        EXPECT_NE(shot.pixelColor(c.bar, 2), bar);
    }
}

TEST_F(CpuMeterWndTest, ASecondReadingWithoutTimeBetweenKeepsTheValue)
{
    Write(Stat(0, 100));
    m_meter.Sample();
    Write(Stat(50, 150));
    m_meter.Sample();
    ASSERT_EQ(m_meter.Percentage(), 50);
    m_meter.Sample();
    EXPECT_EQ(m_meter.Percentage(), 50);
}

} // namespace
