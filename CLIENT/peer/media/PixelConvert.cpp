#include "PixelConvert.h"

#include "VideoFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Byte positions of the two lumas and the two chromas in a group of 4.
struct PackedLayout {
    int y0;
    int u;
    int y1;
    int v;
};

BYTE Clamp(double value)
{
    return static_cast<BYTE>(std::clamp(static_cast<int>(value), 0, 255));
}

void WritePixel(BYTE* out, int y, int u, int v)
{
    out[0] = Clamp(y + 1.732446 * u);
    out[1] = Clamp(y - 0.698001 * v - 0.337633 * u);
    out[2] = Clamp(y + 1.370705 * v);
}

void ConvertPacked(const PackedLayout& at, const BYTE* in, int width, int height, BYTE* out, int outStride)
{
    for (int row = 0; row < height; ++row) {
        const BYTE* src = in + static_cast<long>(row) * width * 2;
        BYTE* dst = out + static_cast<long>(row) * outStride;
        for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 6) {
            const int u = src[at.u] - 128;
            const int v = src[at.v] - 128;
            WritePixel(dst, src[at.y0], u, v);
            WritePixel(dst + 3, src[at.y1], u, v);
        }
    }
}

} // namespace

long VideoFrameBytes(int formatCode, int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    const long pixels = static_cast<long>(width) * height;
    switch (formatCode) {
    case VIDEO_FORMAT_RGB24:
        return static_cast<long>(Bgr24Stride(width)) * height;
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_YV12:
        return pixels + 2 * (static_cast<long>((width + 1) / 2) * ((height + 1) / 2));
    case VIDEO_FORMAT_YUY2:
    case VIDEO_FORMAT_UYVY:
    case VIDEO_FORMAT_YVYU:
        return pixels * 2;
    default:
        return 0;
    }
}

int VideoFormatBits(int formatCode)
{
    switch (formatCode) {
    case VIDEO_FORMAT_RGB24:
        return 24;
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_YV12:
        return 12;
    case VIDEO_FORMAT_YUY2:
    case VIDEO_FORMAT_UYVY:
    case VIDEO_FORMAT_YVYU:
        return 16;
    default:
        return 0;
    }
}

void ConvertYuy2ToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride)
{
    ConvertPacked({ 0, 1, 2, 3 }, in, width, height, out, outStride);
}

void ConvertUyvyToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride)
{
    ConvertPacked({ 1, 0, 3, 2 }, in, width, height, out, outStride);
}

void ConvertYvyuToBgr24(const BYTE* in, int width, int height, BYTE* out, int outStride)
{
    ConvertPacked({ 0, 3, 2, 1 }, in, width, height, out, outStride);
}

void FlipBgr24(BYTE* picture, int width, int height)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<BYTE> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = picture + top * rowBytes;
        BYTE* b = picture + bottom * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}
