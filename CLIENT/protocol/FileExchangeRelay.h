#pragma once

#include <cstddef>
#include <cstdint>

// A file exchange packet relayed by the server: "SWH" with cmd "FEX", tid "swh_FEX_<dst, 8 digits>" and
// the binary packet in base64, cut into the fields "p0" and "p1" (a field holds 639 bytes, a packet 724).
// The server answers the tid with "ACK" once it passed the packet on, "NAK" when it could not.

constexpr int FEX_RELAY_PACKET_MIN = 24;
constexpr int FEX_RELAY_PACKET_MAX = 724;

// The message into msg: 1 built, 0 for a packet outside 24..724 bytes or a buffer too small.
int BuildFileExchangeRelay(char* msg, std::size_t msgSize, std::uint32_t src, std::uint32_t dst, const char* packet,
                           int length);
// Builds and sends it on the main connection (window thread only): 1 when it went out.
int SendFileExchangeRelay(std::uint32_t src, std::uint32_t dst, const char* packet, int length);
// The packet of a received message into out (at least 724 bytes): its length, or 0 when the fields are
// missing, are no clean base64 or do not hold 24..724 bytes.
int ReadFileExchangeRelay(const char* msg, char* out, std::size_t outSize);
// A received "SWH" "FEX" for the signed-in user: raises code 26 with the packet and the sender. 1 raised.
int HandleFileExchangeRelay(const char* msg);
// The peer uid of an answer tid "swh_FEX_<uid>"; 0 when the tid is not one.
std::uint32_t FileExchangeRelayAnswerPeer(const char* tid);
