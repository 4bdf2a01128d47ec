#pragma once

#include <QString>

#include <cstdint>

// Sizes and progress of files being moved, in 64 bits so that files above 4 GB show and resume right.

// "%d 字节" below 10000 bytes, "%.2f M" above 1024000, "%.2f K" between; a negative size reads as 0.
QString FormatFileSize(std::int64_t size);
// The whole percent of done in total, 0..100; a file of no length is done at once (100).
int TransferPercent(std::int64_t done, std::int64_t total);
// "%.1f/%.1fKB" with both counts in thousands of bytes.
QString FormatTransferSizes(std::int64_t done, std::int64_t total);
