#pragma once

#include <cstddef>
#include <cstdint>

// The text datagram of the peer UDP channel:
//   bytes 0-2 command, 3-22 tid (zero-terminated unless it has 20 characters), 23 flag (0 text, else
//   binary), 24-25 payload length (big-endian), 26.. exactly that many payload bytes.

constexpr int UDP_FRAME_COMMAND_LEN = 3;
constexpr int UDP_FRAME_TID_LEN = 20;
constexpr int UDP_FRAME_FLAG_OFFSET = 23;
constexpr int UDP_FRAME_LENGTH_OFFSET = 24;
constexpr int UDP_FRAME_HEADER_SIZE = 26;
constexpr int UDP_FRAME_MAX_PAYLOAD = 32767;

constexpr unsigned char UDP_FRAME_TEXT = 0;
constexpr unsigned char UDP_FRAME_BINARY = 1;

// Builds a datagram into out and returns its length (26 + length), or 0 when refused: a command of
// fewer than 3 characters, a tid over 20 characters, a negative length, a text payload shorter than
// length, or an out buffer below 27 + length bytes. A zero byte follows the datagram in out.
int PackUdpCommand(const char* command, const char* tid, unsigned char flag, std::int16_t length,
                   const void* payload, char* out, std::size_t outSize);

struct UdpTextFrame {
    char command[UDP_FRAME_COMMAND_LEN + 1] = {};
    char tid[UDP_FRAME_TID_LEN + 1] = {};
    unsigned char flag = 0;
    int length = 0;
    const char* payload = nullptr; // into the datagram
};

// Reads a received datagram; false when it is shorter than the header or its length field disagrees
// with its size.
bool ReadUdpTextFrame(const char* datagram, int size, UdpTextFrame& frame);
