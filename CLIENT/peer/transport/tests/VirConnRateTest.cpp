/*
 * Checks how a byte rate is packed into a type from 18 to 22 and a small value, how that pair is
 * scaled back, and how a rate is worked out from bytes and milliseconds.
 */
#include "VirConnRate.h"

#include <gtest/gtest.h>

namespace {

struct RateCase {
    std::uint64_t rate;
    int type;
    int value;
};

TEST(VirConnRate, EveryRateFallsIntoOneRowAndReadsBackRoundedDown)
{
    // The rates lie on both sides of each row's limit: 25499 / 100 gives 254 in type 19, 25500 /
    // 1024 gives 24 in type 20. From 267386880, which is 255 * 1048576, the report falls back to
    // type 18 with 0.
    const RateCase cases[] = {
        {0, 18, 0},
        {200, 18, 200},
        {201, 19, 2},
        {25499, 19, 254},
        {25500, 20, 24},
        {261120, 20, 255},
        {261121, 21, 25},
        {2611200, 21, 255},
        {2611201, 22, 2},
        {267386879, 22, 254},
        {267386880, 18, 0},
        {4000000000ull, 18, 0},
    };
    for (const RateCase& c : cases) {
        const VirConnRateReport report = EncodeRateReport(c.rate);
        EXPECT_EQ(report.type, c.type) << c.rate;
        EXPECT_EQ(report.value, c.value) << c.rate;
        // Rounding may lose some of the rate but must not add to it: 25500 reads back as 24 * 1024
        // = 24576.
        EXPECT_LE(DecodeRateReport(report.type, report.value), c.rate) << c.rate;
    }
}

TEST(VirConnRate, DecodingScalesByTypeAndReadsUnknownTypesAsZero)
{
    EXPECT_EQ(DecodeRateReport(18, 7), 7u);
    EXPECT_EQ(DecodeRateReport(19, 7), 700u);
    EXPECT_EQ(DecodeRateReport(20, 7), 7u * 1024);
    EXPECT_EQ(DecodeRateReport(21, 7), 7u * 10240);
    EXPECT_EQ(DecodeRateReport(22, 7), 7u * 1048576);
    EXPECT_EQ(DecodeRateReport(17, 7), 0u);
    EXPECT_EQ(DecodeRateReport(23, 7), 0u);
}

TEST(VirConnRate, ElapsedTimeIsUnsignedAndLongPausesDoNotTurnNegative)
{
    // 40 seconds do not fit a signed 16-bit millisecond count.
    EXPECT_EQ(RatePerSecond(400000, 40000), 10000u);
    // No elapsed time gives a rate of 0 instead of a division by zero.
    EXPECT_EQ(RatePerSecond(1000, 0), 0u);
    EXPECT_EQ(RatePerSecond(3000, 3000), 1000u);
}

} // namespace
