#pragma once

#include <cstdint>
#include <vector>

// The RTP packets the voice kit exchanges: a 12-byte fixed header, no contributing sources of its own,
// one codec frame as payload.
constexpr int kRtpHeaderSize = 12;
// The largest Opus packet.
constexpr int kRtpMaxPayload = 1275;

struct RtpHeader {
    int payloadType = 0;
    bool marker = false;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
};

std::vector<std::uint8_t> BuildRtpPacket(const RtpHeader& header, const std::uint8_t* payload, int length);

// A received packet's header and the span of its payload, after contributing sources, a header extension
// and padding. False for anything that is not a whole version-2 packet with a payload of 1 to
// kRtpMaxPayload bytes.
bool ParseRtpPacket(const std::uint8_t* bytes, int length, RtpHeader& header, const std::uint8_t*& payload,
                    int& payloadLength);
