/*
 * Turns byte counts and speeds into the texts and the percent shown for a file transfer, treating
 * negative counts as 0. The size texts share ScaleBytes, which picks the unit from one number and
 * scales another by it.
 */
#include "FileSizeText.h"

#include <algorithm>
#include <array>

namespace {

struct Scaled {
    double value;
    const char* unit;
};

// Every size the user sees counts in steps of 1024, so sender, receiver and dialogs agree.
Scaled ScaleBytes(std::int64_t reference, std::int64_t size)
{
    static constexpr std::array<const char*, 3> kUnits{"KB", "MB", "GB"};
    double factor = 1024.0;
    std::size_t unit = 0;
    // The unit follows reference, not size: with 2097152 as reference one step is taken to MB, and
    // a size of 524288 gives 0.5. The bound stops at GB, so larger sizes only get larger numbers.
    while (unit + 1 < kUnits.size() && static_cast<double>(reference) >= factor * 1024.0) {
        factor *= 1024.0;
        ++unit;
    }
    return {static_cast<double>(size) / factor, kUnits[unit]};
}

} // namespace

QString FormatFileSize(std::int64_t size)
{
    size = std::max<std::int64_t>(size, 0);
    if (size < 1024)
        return QStringLiteral("%1 字节").arg(size);
    const Scaled s = ScaleBytes(size, size);
    return QStringLiteral("%1 %2").arg(s.value, 0, 'f', 1).arg(QLatin1String(s.unit));
}

int TransferPercent(std::int64_t done, std::int64_t total)
{
    // Also keeps the division below from dividing by zero.
    if (total <= 0)
        return 100;
    done = std::clamp<std::int64_t>(done, 0, total);
    // Wide enough that done * 100 never overflows.
    return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

QString FormatTransferSizes(std::int64_t done, std::int64_t total)
{
    // Scaled by total, so both counts share the one unit printed.
    const Scaled d = ScaleBytes(total, std::max<std::int64_t>(done, 0));
    const Scaled t = ScaleBytes(total, std::max<std::int64_t>(total, 0));
    return QStringLiteral("%1/%2 %3").arg(d.value, 0, 'f', 1).arg(t.value, 0, 'f', 1).arg(QLatin1String(t.unit));
}

QString FormatTransferSpeed(int bytesPerSecond)
{
    return QStringLiteral("%1 KB/s").arg(std::max(bytesPerSecond, 0) / 1024.0, 0, 'f', 1);
}
