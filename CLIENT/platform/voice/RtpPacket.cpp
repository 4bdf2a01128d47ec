/*
 * Writes and reads RTP packets, with multi-byte fields in network byte order (high byte first).
 * Building emits just the fixed header and the payload, while parsing also steps over the optional
 * parts other senders may include.
 */
#include "RtpPacket.h"

namespace {

std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t ReadU32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutU16(out, static_cast<std::uint16_t>(v >> 16));
    PutU16(out, static_cast<std::uint16_t>(v));
}

} // namespace

std::vector<std::uint8_t> BuildRtpPacket(const RtpHeader& header, const std::uint8_t* payload, int length)
{
    std::vector<std::uint8_t> out;
    out.reserve(kRtpHeaderSize + static_cast<std::size_t>(length));
    // Version 2 in the top two bits; padding, extension and contributing-source count are all
    // zero.
    out.push_back(0x80);
    out.push_back(static_cast<std::uint8_t>((header.marker ? 0x80 : 0) | (header.payloadType & 0x7F)));
    PutU16(out, header.sequence);
    PutU32(out, header.timestamp);
    PutU32(out, header.ssrc);
    out.insert(out.end(), payload, payload + length);
    return out;
}

bool ParseRtpPacket(const std::uint8_t* bytes, int length, RtpHeader& header, const std::uint8_t*& payload,
                    int& payloadLength)
{
    if (!bytes || length < kRtpHeaderSize || (bytes[0] >> 6) != 2)
        return false;
    int start = kRtpHeaderSize + 4 * (bytes[0] & 0x0F);
    int end = length;
    if (bytes[0] & 0x10) {
        if (start + 4 > end)
            return false;
        // The extension length counts 32-bit words after its own 4-byte header: a value of 2 moves
        // start by 12.
        start += 4 + 4 * ReadU16(bytes + start + 2);
    }
    if (bytes[0] & 0x20) {
        // The last byte counts the padding including itself, so zero is invalid.
        const int padding = bytes[length - 1];
        if (padding == 0)
            return false;
        end -= padding;
    }
    const int size = end - start;
    // This also rejects sources, an extension or padding that overrun the packet, since size is
    // then negative.
    if (size < 1 || size > kRtpMaxPayload)
        return false;
    header.payloadType = bytes[1] & 0x7F;
    header.marker = (bytes[1] & 0x80) != 0;
    header.sequence = ReadU16(bytes + 2);
    header.timestamp = ReadU32(bytes + 4);
    header.ssrc = ReadU32(bytes + 8);
    // Points into the caller's buffer, so it is valid only as long as bytes is.
    payload = bytes + start;
    payloadLength = size;
    return true;
}
