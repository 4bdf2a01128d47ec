#pragma once

#include <QString>

#include <cstdint>

class QLabel;
class CPercentProgressCtrl;
struct DirectTransferSession;

// "%d 秒", "%d 分钟 %d 秒" or "%d 小时%d 分钟 %d 秒".
QString FormatDuration(std::int64_t seconds);
// "<time left> (<done>KB/<length>KB)".
QString TransferTimeText(std::int64_t secondsLeft, std::uint32_t done, std::uint32_t length);
// done / length in whole percent; 0 for an empty length.
int GroupFilePercent(std::uint32_t done, std::uint32_t length);

// The transfer windows' texts for one side of a transfer.
struct TransferProgressView {
    QLabel* time = nullptr;
    QLabel* rate = nullptr;
    CPercentProgressCtrl* bar = nullptr;
};

// One look at the session: the bar follows the bytes done; the time and rate texts change only while
// the session reports a rate. Returns the bytes done.
std::uint32_t ShowTransferProgress(const DirectTransferSession& session, std::uint32_t length,
                                   const TransferProgressView& view);
// The ended look: a full bar and no time left.
void ShowTransferComplete(std::uint32_t length, const TransferProgressView& view);
