#include "FileSizeText.h"

#include <algorithm>

QString FormatFileSize(std::int64_t size)
{
    size = std::max<std::int64_t>(size, 0);
    if (size < 10000)
        return QStringLiteral("%1 字节").arg(size);
    // The factors are the dialog's own, a little off 1/1024 and 1/1048576, so its texts stay as they were.
    if (size > 1024000)
        return QStringLiteral("%1 M").arg(static_cast<double>(size) * 9.54529e-7, 0, 'f', 2);
    return QStringLiteral("%1 K").arg(static_cast<double>(size) * 0.000977, 0, 'f', 2);
}

int TransferPercent(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 100;
    done = std::clamp<std::int64_t>(done, 0, total);
    // Wide enough that done * 100 never overflows.
    return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

QString FormatTransferSizes(std::int64_t done, std::int64_t total)
{
    return QStringLiteral("%1/%2KB")
        .arg(static_cast<double>(done) * 0.001, 0, 'f', 1)
        .arg(static_cast<double>(total) * 0.001, 0, 'f', 1);
}
