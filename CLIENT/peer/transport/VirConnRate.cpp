/*
 * Packs a byte rate into a packet type and one count byte, and unpacks it again, through one table
 * of units.
 */
#include "VirConnRate.h"

namespace {

struct RateRow {
    std::uint64_t below; // the row holds rates up to below - 1
    unsigned char type;
    std::uint32_t unit;
};

constexpr RateRow kRows[] = {
    {201, 18, 1},
    {25500, 19, 100},
    {261121, 20, 1024},
    {2611201, 21, 10240},
    {267386880, 22, 1048576},
};

} // namespace

VirConnRateReport EncodeRateReport(std::uint64_t bytesPerSecond)
{
    // Rows ascend, so the first match has the finest unit: 30000 gives type 20 with 30000 / 1024 =
    // 29, read back as 29696.
    for (const RateRow& row : kRows) {
        if (bytesPerSecond < row.below)
            return {row.type, static_cast<unsigned char>(bytesPerSecond / row.unit)};
    }
    return {18, 0};
}

std::uint32_t DecodeRateReport(int type, unsigned char value)
{
    for (const RateRow& row : kRows) {
        if (row.type == type)
            return value * row.unit;
    }
    return 0;
}

std::uint64_t RatePerSecond(std::uint64_t bytes, std::uint32_t elapsedMs)
{
    return elapsedMs == 0 ? 0 : bytes * 1000 / elapsedMs;
}
