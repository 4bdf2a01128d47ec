/*
 * Checks the builder and the reader of a small datagram frame against each other and against fixed
 * byte positions. The header has 26 bytes: three of command, twenty of tid, one for the flag and a
 * two-byte big-endian length, followed by the payload. The builder also writes a zero behind the
 * payload that is not part of the returned size.
 */
#include "UdpTextFrame.h"

#include <gtest/gtest.h>

#include <string>

// A frame without payload takes a null text when the length is 0. The full tid has no terminator
// on the wire, so the reader has to add one for frame.tid to be usable as a string.
TEST(UdpTextFrame, NoticeWithATwentyCharacterTidIsTheBareHeader)
{
    char out[64];
    const char* tid = "vac00000012_00010001"; // 20 characters: fills the field
    ASSERT_EQ(PackUdpCommand("VAC", tid, UDP_FRAME_TEXT, 0, nullptr, out, sizeof out), 26);
    EXPECT_EQ(std::string(out, 3), "VAC");
    EXPECT_EQ(std::string(out + 3, 20), tid);
    EXPECT_EQ(out[23], 0);
    EXPECT_EQ(out[24], 0);
    EXPECT_EQ(out[25], 0);

    UdpTextFrame frame;
    ASSERT_TRUE(ReadUdpTextFrame(out, 26, frame));
    EXPECT_STREQ(frame.command, "VAC");
    EXPECT_STREQ(frame.tid, tid);
    EXPECT_EQ(frame.length, 0);
}

TEST(UdpTextFrame, TextAndBinaryPayloadsCopyExactlyTheStatedLength)
{
    char out[400];
    const std::string text = "PTP -tid 'ptp_go' -src '1001' -dst '1002' -result 'go'\n";
    const int n = PackUdpCommand("PTPX", "ptp_go_00001002", UDP_FRAME_TEXT, static_cast<std::int16_t>(text.size()),
                                 text.c_str(), out, sizeof out);
    ASSERT_EQ(n, 26 + static_cast<int>(text.size()));
    EXPECT_EQ(std::string(out, 3), "PTP"); // only three characters of the command count
    EXPECT_EQ(static_cast<unsigned char>(out[24]), 0);
    EXPECT_EQ(static_cast<unsigned char>(out[25]), text.size());
    // Reading up to the first zero gives exactly the text, which shows the terminator behind the
    // payload.
    EXPECT_EQ(std::string(out + 26), text);

    // The length is given because the bytes contain zeros, at which a plain literal would end.
    const std::string binary("\x01\x00\x02\x00\xff", 5);
    std::string big(300, 'b');
    ASSERT_EQ(PackUdpCommand("FEX", "FEX_snd00000001", UDP_FRAME_BINARY, 300, big.data(), out, sizeof out), 326);
    EXPECT_EQ(static_cast<unsigned char>(out[24]), 1); // 300 = 0x012C, big-endian
    EXPECT_EQ(static_cast<unsigned char>(out[25]), 0x2C);
    // out still holds the 300-byte frame, so just the first 31 bytes (26 + 5) belong to this one.
    ASSERT_EQ(PackUdpCommand("FEX", "t", UDP_FRAME_BINARY, 5, binary.data(), out, sizeof out), 31);
    EXPECT_EQ(std::string(out + 26, 5), binary);

    UdpTextFrame frame;
    ASSERT_TRUE(ReadUdpTextFrame(out, 31, frame));
    EXPECT_EQ(frame.flag, UDP_FRAME_BINARY);
    EXPECT_EQ(std::string(frame.payload, static_cast<std::size_t>(frame.length)), binary);
}

TEST(UdpTextFrame, BuilderRefusals)
{
    char out[64];
    const char* tid21 = "123456789012345678901";
    EXPECT_EQ(PackUdpCommand("VAC", tid21, UDP_FRAME_TEXT, 0, nullptr, out, sizeof out), 0);
    EXPECT_EQ(PackUdpCommand("VA", "t", UDP_FRAME_TEXT, 0, nullptr, out, sizeof out), 0);
    EXPECT_EQ(PackUdpCommand("VAC", "t", UDP_FRAME_TEXT, -1, "x", out, sizeof out), 0);
    EXPECT_EQ(PackUdpCommand("MSG", "t", UDP_FRAME_TEXT, 5, "abc", out, sizeof out), 0); // text shorter than length
    EXPECT_EQ(PackUdpCommand("MSG", "t", UDP_FRAME_TEXT, 5, "abcde", out, 31), 0);       // no room for the zero
    // The frame is 31 bytes, but the buffer needs 32 for the closing zero, which the result leaves
    // out.
    EXPECT_EQ(PackUdpCommand("MSG", "t", UDP_FRAME_TEXT, 5, "abcde", out, 32), 31);
}

// The size received must equal 26 plus the stated length. For five bytes of text that is 31: one
// byte less or more is refused, and so are 25 bytes, which do not even hold a header.
TEST(UdpTextFrame, ReaderRefusesFramesWhoseLengthDisagrees)
{
    char out[64];
    ASSERT_EQ(PackUdpCommand("MSG", "t", UDP_FRAME_TEXT, 5, "abcde", out, sizeof out), 31);
    UdpTextFrame frame;
    EXPECT_FALSE(ReadUdpTextFrame(out, 30, frame));
    EXPECT_FALSE(ReadUdpTextFrame(out, 32, frame));
    EXPECT_FALSE(ReadUdpTextFrame(out, 25, frame));
    EXPECT_TRUE(ReadUdpTextFrame(out, 31, frame));
    EXPECT_STREQ(frame.tid, "t");
}
