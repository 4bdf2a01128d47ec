/*
 * Turns camera and decoder pictures into 24-bit BGR and tells how many bytes or bits a format code
 * takes. The three packed converters differ only in the byte positions they hand to ConvertPacked,
 * which works in floating point and uses luma as it comes. The planar converter works in integers
 * and first takes 16 off the luma, so the two paths give different colours for the same Y, U and
 * V. No state is kept between calls, and the caller provides buffers of sufficient size.
 */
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

BYTE Saturate(int value)
{
    return static_cast<BYTE>(std::clamp(value, 0, 255));
}

// Truncated towards zero, then saturated.
BYTE Clamp(double value)
{
    return Saturate(static_cast<int>(value));
}

// u and v are already centred on 0. With y 100, u 20 and v 0 the bytes become 134, 93 and 100, the
// fractions being cut off.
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
        // Pixels are taken in pairs, so with an odd width the last column of the output is left as
        // it was.
        for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 6) {
            const int u = src[at.u] - 128;
            const int v = src[at.v] - 128;
            WritePixel(dst, src[at.y0], u, v);
            WritePixel(dst + 3, src[at.y1], u, v);
        }
    }
}

// The high 16 bits of (value * 8) * coefficient: value * coefficient / 8192, rounded down.
int FixedProduct(int value, int coefficient)
{
    // Rounding down shows with negative chroma: coefficient 16591 turns 1 into 2 but -1 into -3.
    return (value * 8 * coefficient) >> 16;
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
        // Chroma sizes round up, so an odd edge still has its sample: 3 x 3 takes 9 + 2 * 4 = 17
        // bytes, 320 x 240 takes 115200.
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

void ConvertPlanar420ToBgr24(const BYTE* y, int yStride, const BYTE* u, const BYTE* v, int uvStride, BYTE* out,
                             int width, int height, int outStride)
{
    const bool bottomUp = height < 0;
    const int rows = bottomUp ? -height : height;
    for (int row = 0; row < rows; ++row) {
        // The chroma rows below follow from this source row, not from the output row, so luma and
        // chroma stay together when reading upwards.
        const int from = bottomUp ? rows - 1 - row : row;
        const BYTE* yRow = y + static_cast<long>(from) * yStride;
        const BYTE* uRow = u + static_cast<long>(from / 2) * uvStride;
        const BYTE* vRow = v + static_cast<long>(from / 2) * uvStride;
        BYTE* dst = out + static_cast<long>(row) * outStride;
        for (int x = 0; x < width; ++x, dst += 3) {
            // Luma below 16 counts as black. Luma 235 gives 219 * 8 * 9576 >> 16 = 255, full white
            // when both chromas are 128.
            const int luma = FixedProduct(std::max(yRow[x] - 16, 0), 9576);
            const int cb = uRow[x / 2] - 128;
            const int cr = vRow[x / 2] - 128;
            dst[0] = Saturate(luma + FixedProduct(cb, 16591));
            dst[1] = Saturate(luma + FixedProduct(cb, -3218) + FixedProduct(cr, -6686));
            dst[2] = Saturate(luma + FixedProduct(cr, 13123));
        }
    }
}

void FlipBgr24(BYTE* picture, int width, int height)
{
    // Rows must follow each other every width * 3 bytes, without padding.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<BYTE> row(rowBytes);
    // The two indices meet in the middle, so the middle row of an odd height stays in place.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        BYTE* a = picture + top * rowBytes;
        BYTE* b = picture + bottom * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}
