/*
 * Compares ConstantDivisor's Quotient and Remainder with the built-in / and % on unsigned 32-bit
 * values, using fixed edge dividends and 2000 random ones for each divisor.
 */
#include "ConstantDivisor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Against the processor's own division: divisors from 1 up to the largest, among them a block's datagram
// count, and dividends at the edges of each multiple and of the 32-bit range.
TEST(ConstantDivisorTest, QuotientAndRemainderMatchDivisionForEveryKindOfDividend)
{
    const std::vector<std::uint32_t> divisors = {1,    2,     3,     7,        64,          653,         6424,
                                                 6425, 65535, 65536, 1u << 31, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // The fixed seed gives the same dividends in each run, so a failure can be repeated.
    std::mt19937 random(20261218);
    for (const std::uint32_t d : divisors) {
        const ConstantDivisor divisor(d);
        // Sums and products may wrap, since any 32-bit value is a valid dividend: for d = 1u <<
        // 31, 2 * d becomes 0 and 2 * d - 1 becomes 0xFFFFFFFF. The largest multiple of d that
        // fits is 0xFFFFFFFF / d * d, 4294967292 for d = 7.
        std::vector<std::uint32_t> dividends = {0,
                                                1,
                                                d - 1,
                                                d,
                                                d + 1,
                                                2 * d - 1,
                                                2 * d,
                                                0xFFFFFFFEu,
                                                0xFFFFFFFFu,
                                                0xFFFFFFFFu - d,
                                                0xFFFFFFFFu / d * d,
                                                0xFFFFFFFFu / d * d - 1};
        for (int i = 0; i < 2000; ++i)
            dividends.push_back(static_cast<std::uint32_t>(random()));
        for (const std::uint32_t n : dividends) {
            ASSERT_EQ(divisor.Quotient(n), n / d) << n << " / " << d;
            ASSERT_EQ(divisor.Remainder(n), n % d) << n << " % " << d;
        }
    }
}

} // namespace
