#pragma once

#include <QString>

#include <cstdint>

// Sizes and progress of files being moved, in 64 bits so that files above 4 GB show and resume right.

// "%d 字节" below 1024 bytes, else "%.1f KB", "MB" or "GB" in steps of 1024; a negative size reads as 0.
QString FormatFileSize(std::int64_t size);
// The whole percent of done in total, 0..100; a file of no length is done at once (100).
int TransferPercent(std::int64_t done, std::int64_t total);
// "%.1f/%.1f KB" (or MB, GB as total grows), both counts in the unit of total, in steps of 1024.
QString FormatTransferSizes(std::int64_t done, std::int64_t total);
// "%.1f KB/s" in steps of 1024.
QString FormatTransferSpeed(int bytesPerSecond);
