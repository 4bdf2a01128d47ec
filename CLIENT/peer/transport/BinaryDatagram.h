#pragma once

#include "VirtualConn.h"

#include <cstdint>

// Binary datagrams, carried as data of a virtual connection: byte 0 the type, byte 1 zero, bytes 2-5
// the uid whose data it is (little-endian), the payload from byte 6. Video and screen payloads begin
// with a 4-byte piece header.

constexpr int BINARY_HEADER_LEN = 6;
constexpr int MEDIA_PIECE_HEADER_LEN = 4;

constexpr int PEER_DGRAM_HELLO = 1;
constexpr int PEER_DGRAM_HELLO_REPLY = 2;
constexpr int PEER_DGRAM_AUDIO = 11;
constexpr int PEER_DGRAM_VIDEO = 12;
constexpr int PEER_DGRAM_SCREEN = 14;
// The same media of a conference member, passed on by the conference server.
constexpr int PEER_DGRAM_FORWARD_AUDIO = 31;
constexpr int PEER_DGRAM_FORWARD_VIDEO = 32;
constexpr int PEER_DGRAM_FORWARD_SCREEN = 34;
constexpr int PEER_DGRAM_TRANSFER = 51;
constexpr int PEER_DGRAM_LAST = PEER_DGRAM_TRANSFER;

// Each builds one datagram with the own uid in the header and sends it on the connection: the result
// of VirConnSend (bytes sent, 0, or -1 for an unknown id); 0 without sending when the datagram would
// pass the 699 bytes a connection carries.

// A hello (type 1) or the answer to one (type 2) with a 32-bit value.
int VirConnSendControl(std::uint32_t id, int hello, std::uint32_t value);
// With forward set, origin 0 sends the forwarded type (31, 32, 34) and any other origin the plain type
// with the origin's uid in the header (a conference link passes on another member's media).
int VirConnSendAudio(std::uint32_t id, std::uint32_t originUid, const char* bytes, int length, int forward);
int VirConnSendVideo(std::uint32_t id, const unsigned char* pieceHeader, std::uint32_t originUid, const char* bytes,
                     int length, int forward);
int VirConnSendScreen(std::uint32_t id, const unsigned char* pieceHeader, std::uint32_t originUid, const char* bytes,
                      int length, int forward);
// Type 51 (the peer uid is not used).
int VirConnSendTransfer(std::uint32_t id, std::uint32_t peerUid, const char* bytes, int length);
// One type-51 datagram per payload, sent together (CVorlanVirtualConn::SendBatch): how many went, -1 for
// an unknown id.
int VirConnSendTransfers(std::uint32_t id, std::uint32_t peerUid, const VirConnPayload* payloads, int count);

std::uint32_t ReadLittleEndian32(const char* bytes);
