#include "ProcStat.h"

#include <QList>

#include <algorithm>
#include <cmath>

std::optional<CpuTimes> ParseProcStat(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0) != "cpu")
            continue;
        // user nice system idle [iowait irq softirq steal ...]
        if (fields.size() < 5)
            return std::nullopt;
        CpuTimes times;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            bool ok = false;
            const std::uint64_t value = fields[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            times.total += value;
            if (i == 4 || i == 5)
                times.idle += value;
        }
        return times;
    }
    return std::nullopt;
}

std::optional<int> CpuLoadPercent(const CpuTimes& previous, const CpuTimes& current)
{
    if (current.total <= previous.total)
        return std::nullopt;
    const double time = static_cast<double>(current.total - previous.total);
    // The waiting counter may step back on some kernels; a negative idle share means a fully busy interval.
    const double idle = static_cast<double>(current.idle) - static_cast<double>(previous.idle);
    const int percent = static_cast<int>(100.0 - idle / time * 100.0 + 0.5);
    return std::clamp(percent, 0, 100);
}
