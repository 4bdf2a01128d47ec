/*
 * Turns a session's byte count and speed into the time, rate and percent shown in a transfer
 * window. ShowTransferProgress is meant for repeated calls during a transfer, ShowTransferComplete
 * for its successful end.
 */
#include "GroupFileProgress.h"

#include "DirectTransferSession.h"
#include "FileSizeText.h"
#include "PercentProgressCtrl.h"

#include <QLabel>

QString FormatDuration(std::int64_t seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 分钟 %2 秒").arg(seconds / 60).arg(seconds % 60);
    // For example, 3725 seconds give 1 hour, 2 minutes and 5 seconds.
    return QStringLiteral("%1 小时%2 分钟 %3 秒").arg(seconds / 3600).arg(seconds % 3600 / 60).arg(seconds % 60);
}

QString TransferTimeText(std::int64_t secondsLeft, std::uint32_t done, std::uint32_t length)
{
    return QStringLiteral("%1 (%2)").arg(FormatDuration(secondsLeft), FormatTransferSizes(done, length));
}

int GroupFilePercent(std::uint32_t done, std::uint32_t length)
{
    return length == 0 ? 0 : TransferPercent(done, length);
}

std::uint32_t ShowTransferProgress(const DirectTransferSession& session, std::uint32_t length,
                                   const TransferProgressView& view)
{
    const std::uint32_t done = DirectTransferGetBytesDone(&session);
    const int rate = DirectTransferGetSpeed(&session);
    // A rate of 0 would divide by zero, so the last texts stay.
    if (rate != 0) {
        // The comparison keeps the unsigned subtraction from wrapping when done exceeds length.
        // With 3,000,000 bytes left at 150,000 per second this is 20 seconds, shown beside 150.0
        // KB.
        const std::int64_t left = length > done ? (length - done) / rate : 0;
        view.time->setText(TransferTimeText(left, done, length));
        view.rate->setText(QStringLiteral("%1 KB/秒").arg(rate * 0.001, 0, 'f', 1));
    }
    view.bar->SetPos(GroupFilePercent(done, length));
    return done;
}

void ShowTransferComplete(std::uint32_t length, const TransferProgressView& view)
{
    view.bar->SetPos(100);
    view.time->setText(TransferTimeText(0, length, length));
}
