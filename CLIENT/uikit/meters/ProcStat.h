#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The machine's processor times from the "cpu" line of /proc/stat, in clock ticks summed over all
// processors: idle (idle and waiting for input or output) and in all.
struct CpuTimes {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
};

// Nothing when the text has no "cpu" line with at least the four first counters.
std::optional<CpuTimes> ParseProcStat(const QByteArray& text);

// The load between two readings in percent, rounded, 0 to 100; nothing when no time passed between them.
std::optional<int> CpuLoadPercent(const CpuTimes& previous, const CpuTimes& current);
