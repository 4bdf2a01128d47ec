#pragma once

#include <cstddef>
#include <cstdint>

namespace updater {

// The check value and scramble that every client and server of the updater protocol share.
// These values are fixed here once and must not change, or peers stop understanding each other:
//
//   checksum table  T[i], i = 0..255: i run through 8 steps of x = (x >> 1) ^ (x & 1 ? 0xEDB88320 : 0)
//                   (the reflected CRC-32 polynomial);
//   start value     0xFFFFFFFF;
//   per byte b      c = T[(c ^ b) & 0xFF] ^ (c >> 8); no final step, c is the check value;
//   second table    S[i] = (0x3C6E + i * 0x9E37) mod 0x10000, i = 0..255;
//   key stream      1024 bytes: word W[i] = T[i] ^ (S[i] * 0x10001), stored little-endian at bytes 4i .. 4i+3;
//   scramble        byte k of the range (k from 0) is XORed with key[(check + k) mod 1024], where check is
//                   the check value of the plain range.
//
// A message datagram is checked and scrambled from its byte 6 to its end; a raw data datagram is
// checked from its byte 5 to its end and not scrambled.

uint32_t ComputeCheckValue(const uint8_t* bytes, size_t count);
// Check value of the plain bytes, then scrambles them in place.
uint32_t ScrambleDatagram(uint8_t* bytes, size_t count);
// Unscrambles in place with the stream position given by check and tells whether the check holds.
bool UnscrambleAndVerify(uint32_t check, uint8_t* bytes, size_t count);

} // namespace updater
