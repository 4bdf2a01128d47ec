#pragma once

#include "WinTypes.h"

// Picture format codes of a capture, as the video engine receives them.
constexpr int VIDEO_FORMAT_RGB24 = 11; // 24-bit BGR, bottom-up rows (also the default and the fallback)
constexpr int VIDEO_FORMAT_I420 = 2;   // planar 4:2:0: Y, then U, then V
constexpr int VIDEO_FORMAT_YV12 = 41;  // planar 4:2:0: Y, then V, then U
constexpr int VIDEO_FORMAT_YUY2 = 1;   // packed 4:2:2: Y0 U Y1 V
constexpr int VIDEO_FORMAT_UYVY = 4;   // packed 4:2:2: U Y0 V Y1
constexpr int VIDEO_FORMAT_YVYU = 3;   // packed 4:2:2: Y0 V Y1 U

// Bytes per row of a 24-bit picture, rounded up to whole 32-bit words.
inline int Bgr24Stride(int width)
{
    return (width * 24 + 31) / 32 * 4;
}

// Bytes that one picture of the format takes; 0 for an unknown format code or a size below 1.
long VideoFrameBytes(int formatCode, int width, int height);
// Bits per pixel of the format; 0 for an unknown one.
int VideoFormatBits(int formatCode);
