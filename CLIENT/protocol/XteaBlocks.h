#pragma once

#include <cstddef>
#include <cstdint>

// XTEA (32 cycles, little-endian words) over runs of independent 8-byte blocks, several blocks side by
// side in vector lanes where the processor has them, and two vectors of them interleaved so that neither
// waits for the other's chain; the bytes are those of one block at a time. in and out may be the same
// buffer, or out may lie before in.
void XteaEncipherBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks);
void XteaDecipherBlocks(const std::uint32_t key[4], const unsigned char* in, unsigned char* out, std::size_t blocks);
