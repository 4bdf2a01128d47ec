/*
 * Checks the pixel converters against worked colour values, and the frame size calculation against
 * each format's layout. The packed converters are expected to treat luma as full range (128 grey
 * stays 128), while the planar one expects video range (16 is black, 235 white). Output buffers
 * start out filled with 0xEE, a value no case expects, so a byte left unwritten shows up as a
 * mismatch.
 */
#include "PixelConvert.h"
#include "VideoFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Converter = void (*)(const BYTE*, int, int, BYTE*, int);

// One pixel pair of each packed layout, from its Y, U and V.
Bytes Yuy2(BYTE y, BYTE u, BYTE v) { return { y, u, y, v }; }
Bytes Uyvy(BYTE y, BYTE u, BYTE v) { return { u, y, v, y }; }
Bytes Yvyu(BYTE y, BYTE u, BYTE v) { return { y, v, y, u }; }

TEST(PixelConvert, PackedPixelsComeOutBlueFirstAndClamped)
{
    // Full-range luma plus chroma terms: V = 255 adds 174 to red, so 76 becomes 250, while 255
    // reaches 429 and must stop at 255.
    const struct {
        const char* what;
        BYTE y, u, v;
        Bytes bgr;
    } cases[] = {
        { "grey", 128, 128, 128, { 128, 128, 128 } },
        { "red", 76, 85, 255, { 1, 1, 250 } },
        { "blue", 29, 255, 107, { 249, 0, 0 } },
        // Without clamping these would wrap round to 173 and 35.
        { "red past white", 255, 128, 255, { 255, 166, 255 } },
        { "blue below black", 0, 0, 128, { 0, 43, 0 } },
    };
    const struct {
        const char* name;
        Converter convert;
        Bytes (*pack)(BYTE, BYTE, BYTE);
    } layouts[] = {
        { "YUY2", ConvertYuy2ToBgr24, Yuy2 },
        { "UYVY", ConvertUyvyToBgr24, Uyvy },
        { "YVYU", ConvertYvyuToBgr24, Yvyu },
    };
    for (const auto& layout : layouts) {
        for (const auto& c : cases) {
            const Bytes in = layout.pack(c.y, c.u, c.v);
            Bytes out(6, 0xEE);
            // Width 2, height 1 and an output stride of 6: one pair, whose two pixels share their
            // chroma and must come out alike.
            layout.convert(in.data(), 2, 1, out.data(), 6);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), c.bgr) << layout.name << " " << c.what;
            EXPECT_EQ(Bytes(out.begin() + 3, out.end()), c.bgr) << layout.name << " " << c.what;
        }
    }
}

TEST(PixelConvert, ANegativeStrideWritesTheRowsBottomUp)
{
    // Two rows of one pixel pair: white above black.
    const Bytes in = { 255, 128, 255, 128, 0, 128, 0, 128 };
    Bytes out(12, 0xEE);
    // The pointer names the last row and each step goes 6 bytes back, so the white source row
    // lands in bytes 6 to 11 and the black one in 0 to 5.
    ConvertYuy2ToBgr24(in.data(), 2, 2, out.data() + 6, -6);
    EXPECT_EQ(out, (Bytes{ 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255 }));
}

TEST(PixelConvert, PlanarPixelsUseVideoRangeAndSaturate)
{
    // Luma is stretched by 255 / 219 from 16 upwards: 235 gives 255, and 2 would give about -16,
    // which is held at 0.
    const struct {
        const char* what;
        BYTE y, u, v;
        Bytes bgr;
    } cases[] = {
        { "white", 235, 128, 128, { 255, 255, 255 } },
        { "black", 16, 128, 128, { 0, 0, 0 } },
        { "below black", 2, 128, 128, { 0, 0, 0 } },
        { "red", 81, 90, 240, { 0, 0, 254 } },
        { "blue past its top", 255, 255, 128, { 255, 229, 255 } },
    };
    for (const auto& c : cases) {
        // Three pixels: odd widths convert to the last pixel.
        const Bytes y(3, c.y);
        // Half of three rounds up to two chroma samples; the third pixel reads the second one.
        const Bytes u(2, c.u);
        const Bytes v(2, c.v);
        Bytes out(9, 0xEE);
        ConvertPlanar420ToBgr24(y.data(), 3, u.data(), v.data(), 2, out.data(), 3, 1, 9);
        for (int pixel = 0; pixel < 3; ++pixel)
            EXPECT_EQ(Bytes(out.begin() + 3 * pixel, out.begin() + 3 * pixel + 3), c.bgr) << c.what << " " << pixel;
    }
}

TEST(PixelConvert, PlanarRowsShareChromaInPairsAndANegativeHeightReadsUpwards)
{
    // Four rows of one pixel: white, black, white, black; the second chroma row tints the lower pair red.
    const Bytes y = { 235, 16, 235, 16 };
    const Bytes u = { 128, 90 };
    const Bytes v = { 128, 240 };
    Bytes out(12, 0xEE);
    // Rows 0 and 1 use the neutral chroma, rows 2 and 3 the red one. In the lower pair white loses
    // blue and green (178, 177) and black gains red (179).
    ConvertPlanar420ToBgr24(y.data(), 1, u.data(), v.data(), 1, out.data(), 1, 4, 3);
    EXPECT_EQ(out, (Bytes{ 255, 255, 255, 0, 0, 0, 178, 177, 255, 0, 0, 179 }));
    // With height -4 the last source row is written first. Each row keeps the chroma of its own
    // source pair, so the result is the earlier one with its rows reversed.
    ConvertPlanar420ToBgr24(y.data(), 1, u.data(), v.data(), 1, out.data(), 1, -4, 3);
    EXPECT_EQ(out, (Bytes{ 0, 0, 179, 178, 177, 255, 0, 0, 0, 255, 255, 255 }));
}

TEST(PixelConvert, FlipSwapsRowsAndLeavesAMiddleRow)
{
    // Rows of 3 bytes without padding; the odd height leaves the row of twos in place.
    Bytes picture = { 1, 1, 1, 2, 2, 2, 3, 3, 3 };
    FlipBgr24(picture.data(), 1, 3);
    EXPECT_EQ(picture, (Bytes{ 3, 3, 3, 2, 2, 2, 1, 1, 1 }));
}

TEST(PixelConvert, FrameSizesFollowTheFormat)
{
    EXPECT_EQ(VideoFrameBytes(VIDEO_FORMAT_RGB24, 320, 240), 320L * 240 * 3);
    // 24-bit rows are whole 32-bit words.
    EXPECT_EQ(VideoFrameBytes(VIDEO_FORMAT_RGB24, 3, 2), 12L * 2);
    EXPECT_EQ(VideoFrameBytes(VIDEO_FORMAT_I420, 176, 144), 176L * 144 * 3 / 2);
    EXPECT_EQ(VideoFrameBytes(VIDEO_FORMAT_YV12, 176, 144), 176L * 144 * 3 / 2);
    EXPECT_EQ(VideoFrameBytes(VIDEO_FORMAT_YVYU, 176, 144), 176L * 144 * 2);
    // An unknown format and an empty dimension both give a size of 0.
    EXPECT_EQ(VideoFrameBytes(99, 176, 144), 0);
    EXPECT_EQ(VideoFrameBytes(VIDEO_FORMAT_YUY2, 0, 144), 0);
}

} // namespace
