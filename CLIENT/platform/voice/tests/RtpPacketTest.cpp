/*
 * Checks BuildRtpPacket and ParseRtpPacket against packets spelled out byte by byte. One packet is
 * built and read back, one carries the optional parts that lie around a payload, and a table of
 * malformed ones must be refused.
 */
#include "RtpPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RtpPacket, BuiltPacketReadsBack)
{
    RtpHeader header;
    header.payloadType = 120;
    header.marker = true;
    header.sequence = 0xFFFE;
    header.timestamp = 0x01020304;
    header.ssrc = 0xA0B0C0D0;
    const std::uint8_t payload[] = { 9, 8, 7 };
    const Bytes packet = BuildRtpPacket(header, payload, 3);
    // 0x80 is version 2 with no optional parts, and 0xF8 is the marker bit 0x80 over payload type
    // 120 (0x78). Wider fields go out with the high byte first.
    EXPECT_EQ(packet, (Bytes{ 0x80, 0xF8, 0xFF, 0xFE, 1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0, 9, 8, 7 }));

    RtpHeader read;
    const std::uint8_t* body = nullptr;
    int length = 0;
    ASSERT_TRUE(ParseRtpPacket(packet.data(), static_cast<int>(packet.size()), read, body, length));
    EXPECT_EQ(read.payloadType, 120);
    EXPECT_TRUE(read.marker);
    EXPECT_EQ(read.sequence, 0xFFFE);
    EXPECT_EQ(read.timestamp, 0x01020304u);
    EXPECT_EQ(read.ssrc, 0xA0B0C0D0u);
    EXPECT_EQ(Bytes(body, body + length), (Bytes{ 9, 8, 7 }));
}

// The first byte 0xB1 combines version 2 (0x80), padding (0x20), an extension (0x10) and one
// contributor. The last byte gives the padding length and counts itself, so 2 removes both
// trailing bytes.
TEST(RtpPacket, ContributorsExtensionAndPaddingAreSkipped)
{
    // One contributing source, a one-word extension, two bytes of padding around a two-byte payload.
    const Bytes packet = { 0xB1, 120, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, /*csrc*/ 1, 1, 1, 1,
                           /*ext*/ 0xBE, 0xDE, 0, 1, 5, 5, 5, 5, /*payload*/ 0x11, 0x22, /*pad*/ 0, 2 };
    RtpHeader read;
    const std::uint8_t* body = nullptr;
    int length = 0;
    ASSERT_TRUE(ParseRtpPacket(packet.data(), static_cast<int>(packet.size()), read, body, length));
    EXPECT_EQ(Bytes(body, body + length), (Bytes{ 0x11, 0x22 }));
}

TEST(RtpPacket, MalformedPacketsAreRefused)
{
    const Bytes header = { 0x80, 120, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2 };
    // Appends a tail to the valid 12-byte header and replaces its first byte, so that a case can
    // set flags its tail does not honour.
    auto with = [&](Bytes tail, std::uint8_t first = 0x80) {
        Bytes p = header;
        p[0] = first;
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    const struct {
        const char* what;
        Bytes packet;
    } cases[] = {
        { "empty", {} },
        { "shorter than a header", Bytes(header.begin(), header.begin() + 11) },
        { "header only", header },
        { "version 1", with({ 1 }, 0x40) },
        { "contributors past the end", with({ 1, 2, 3, 4 }, 0x82) },
        { "extension shorter than its word", with({ 0xBE, 0xDE }, 0x90) },
        { "extension longer than the packet", with({ 0xBE, 0xDE, 0, 9, 1 }, 0x90) },
        { "padding of zero", with({ 1, 0 }, 0xA0) },
        { "padding past the payload", with({ 1, 9 }, 0xA0) },
        { "payload over 1275 bytes", with(Bytes(1276, 1)) },
    };
    for (const auto& c : cases) {
        RtpHeader read;
        const std::uint8_t* body = nullptr;
        int length = 0;
        EXPECT_FALSE(ParseRtpPacket(c.packet.data(), static_cast<int>(c.packet.size()), read, body, length)) << c.what;
    }
    RtpHeader read;
    const std::uint8_t* body = nullptr;
    int length = 0;
    // A null pointer is refused even though the stated length would cover a header.
    EXPECT_FALSE(ParseRtpPacket(nullptr, 20, read, body, length));
}

} // namespace
