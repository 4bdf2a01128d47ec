/*
 * Tests how frames are cut into 600-byte slices, how slice headers are checked and how slices are
 * collected into a frame again. The first two tests run tables of cases through the slice
 * functions. The last one takes a single assembler through a sequence of calls, so the order of
 * its Add calls matters.
 */
#include "AvSlice.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AvSlice, FramesAreCutIntoSlicesOfSixHundredBytes)
{
    struct Case {
        int length;
        int count;
        int lastLength;
    };
    // 10239 bytes make 17 full slices, 17 * 600 = 10200, and a last one of 39.
    for (const Case& c : {Case{1, 1, 1}, Case{600, 1, 600}, Case{601, 2, 1}, Case{1200, 2, 600},
                          Case{10200, 17, 600}, Case{10239, 18, 39}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(AvSliceCount(c.length), c.count);
        EXPECT_EQ(AvSliceLength(c.length, c.count - 1), c.lastLength);
        if (c.count > 1)
            EXPECT_EQ(AvSliceLength(c.length, 0), 600);
    }
}

TEST(AvSlice, HeadersWithoutPayloadOrWithImpossibleIndexAreRefused)
{
    struct Case {
        std::vector<BYTE> bytes;
        bool accepted;
    };
    // The index must be below the count, so index 2 of 2 fails and 1 of 2 passes; a bare four-byte
    // header fails for want of payload.
    const Case cases[] = {
        {{}, false},
        {{1, 1, 0, 0}, false},
        {{1, 0, 0, 0, 9}, false},
        {{1, 2, 2, 0, 9}, false},
        {{1, 2, 255, 0, 9}, false},
        {{1, 2, 1, 0, 9}, true},
        {{255, 255, 254, 0, 9}, true},
    };
    for (const Case& c : cases) {
        AvSliceHeader header;
        const BYTE* payload = nullptr;
        int length = 0;
        EXPECT_EQ(AvSliceParse(c.bytes.data(), static_cast<int>(c.bytes.size()), header, payload, length), c.accepted)
            << c.bytes.size();
        if (c.accepted) {
            EXPECT_EQ(length, static_cast<int>(c.bytes.size()) - AV_SLICE_HEADER_LENGTH);
            EXPECT_EQ(payload, c.bytes.data() + AV_SLICE_HEADER_LENGTH);
        }
    }
}

TEST(AvFrameAssembler, RefusesSlicesPastItsBufferAndRepeatedSlices)
{
    AvFrameAssembler frame(1000);
    const std::vector<BYTE> slice(600, 7);
    EXPECT_TRUE(frame.Add(0, slice.data(), 600));
    EXPECT_FALSE(frame.Add(0, slice.data(), 600));
    // Slice 1 starts at byte 600, so 401 bytes would end at 1001, one past the buffer. The refusal
    // must leave the index free for the 400 bytes added below.
    EXPECT_FALSE(frame.Add(1, slice.data(), 401));
    EXPECT_FALSE(frame.Add(2, slice.data(), 1));
    EXPECT_FALSE(frame.Add(-1, slice.data(), 1));
    EXPECT_TRUE(frame.Add(1, slice.data(), 400));
    EXPECT_EQ(frame.SlicesCollected(), 2);
    EXPECT_EQ(frame.BytesCollected(), 1000);
    frame.Clear();
    EXPECT_TRUE(frame.Add(0, slice.data(), 600));
}
