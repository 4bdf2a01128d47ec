/*
 * Checks writing and reading of the header that precedes a video frame's data, in the current
 * 16-byte format and the older 24-byte one. The tests build frames with the real writers, then
 * read them back or first damage them, so writer and reader are held against each other. One test
 * also pins the exact bytes, because a round trip alone would still pass if both sides changed
 * their layout together. The capture sizes tested at the end also matter to the reader, which
 * refuses a frame of a size not offered.
 */
#include "VideoFrameHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// dataLength is what the header claims and actualData is how many bytes really follow, so a case
// can make the two disagree: 9 and 8 give a header that promises one byte too many.
Bytes Frame(int framesSinceKey, int keyCount, int width, int height, int dataLength, int actualData)
{
    Bytes frame(kVideoFrameHeaderSize + actualData, 0x5A);
    WriteVideoFrameHeader(frame.data(), framesSinceKey, keyCount, width, height, 0x01020304, dataLength);
    return frame;
}

TEST(VideoFrameHeader, TheSixteenByteHeaderIsLaidOutLittleEndian)
{
    // The key count and the length are too large for their fields on purpose: 263 is kept as its
    // low byte 7, and 0x11234 as its low 16 bits, stored as 0x34, 0x12.
    const Bytes frame = Frame(3, 256 + 7, 320, 240, 0x1234 + 0x10000, 1);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 16),
              (Bytes{ 3, 3, 7, 2, 0x40, 0x01, 0xF0, 0x00, 4, 3, 2, 1, 11, 0x34, 0x12, 0 }));
}

TEST(VideoFrameHeader, KeyFrameCountsRunFromOneTo254AndThenZero)
{
    const DWORD cases[][2] = { { 0, 1 }, { 1, 2 }, { 253, 254 }, { 254, 0 } };
    for (const auto& [count, next] : cases)
        EXPECT_EQ(NextKeyFrameCount(count), next) << count;
}

TEST(VideoFrameHeader, BothFormatsReadBack)
{
    Bytes current = Frame(4, 9, 352, 288, 20, 20);
    VideoFrameInfo info;
    ASSERT_TRUE(ReadVideoFrameHeader(current.data(), static_cast<int>(current.size()), info, nullptr));
    EXPECT_EQ(info.format, 3);
    EXPECT_EQ(info.framesSinceKey, 4);
    EXPECT_EQ(info.keyFrameCount, 9);
    EXPECT_EQ(info.width, 352);
    EXPECT_EQ(info.height, 288);
    EXPECT_EQ(info.tick, 0x01020304u);
    EXPECT_EQ(info.dataLength, 20);
    EXPECT_EQ(info.data, current.data() + 16);

    // A count of 300 would not fit the single byte of the current format, so it shows that the
    // older one has a wider field. info still holds the first frame's values, which this second
    // read must replace.
    Bytes older(kVideoFrameHeaderSize2 + 30, 0x5A);
    WriteVideoFrameHeader2(older.data(), 300, 2, 176, 144, 30);
    ASSERT_TRUE(ReadVideoFrameHeader(older.data(), static_cast<int>(older.size()), info, nullptr));
    EXPECT_EQ(info.format, 2);
    EXPECT_EQ(info.framesSinceKey, 300);
    EXPECT_EQ(info.keyFrameCount, 2);
    EXPECT_EQ(info.width, 176);
    EXPECT_EQ(info.height, 144);
    EXPECT_EQ(info.dataLength, 30);
    EXPECT_EQ(info.data, older.data() + 24);
}

TEST(VideoFrameHeader, FramesTheEngineCannotDecodeAreRefusedWithAReason)
{
    Bytes wrongCodec = Frame(0, 1, 320, 240, 8, 8);
    wrongCodec[3] = 5;
    Bytes unknownFormat = Frame(0, 1, 320, 240, 8, 8);
    unknownFormat[0] = 7;
    // The buffer ends right after the header although 4 bytes are claimed; the next one holds 3 of
    // the 4.
    Bytes shortOlder(kVideoFrameHeaderSize2, 0);
    WriteVideoFrameHeader2(shortOlder.data(), 0, 1, 320, 240, 4);
    Bytes olderPastData(kVideoFrameHeaderSize2 + 3, 0);
    WriteVideoFrameHeader2(olderPastData.data(), 0, 1, 320, 240, 4);
    const struct {
        const char* what;
        Bytes frame;
    } cases[] = {
        { "header only", Frame(0, 1, 320, 240, 0, 0) },
        { "width 0", Frame(0, 1, 0, 240, 8, 8) },
        { "width 4000", Frame(0, 1, 4000, 240, 8, 8) },
        { "negative height", Frame(0, 1, 320, -240, 8, 8) },
        { "a size not offered", Frame(0, 1, 320, 288, 8, 8) },
        { "length past the data", Frame(0, 1, 320, 240, 9, 8) },
        { "length 0", Frame(0, 1, 320, 240, 0, 8) },
        { "codec 5", wrongCodec },
        { "format 7", unknownFormat },
        { "older header only", shortOlder },
        { "older length past the data", olderPastData },
    };
    for (const auto& c : cases) {
        VideoFrameInfo info;
        const char* reason = nullptr;
        EXPECT_FALSE(ReadVideoFrameHeader(c.frame.data(), static_cast<int>(c.frame.size()), info, &reason)) << c.what;
        EXPECT_NE(reason, nullptr) << c.what;
    }
}

TEST(VideoFrameHeader, OnlyTheEnginesCaptureSizesAreOffered)
{
    for (const auto& [w, h] : { std::pair{ 176, 144 }, { 320, 240 }, { 352, 288 }, { 360, 240 }, { 640, 480 }, { 720, 576 } })
        EXPECT_TRUE(IsOfferedVideoSize(w, h)) << w << "x" << h;
    EXPECT_FALSE(IsOfferedVideoSize(800, 600));
    // Width and height are matched as an ordered pair, so an offered size turned on its side is
    // refused.
    EXPECT_FALSE(IsOfferedVideoSize(240, 320));
}

} // namespace
