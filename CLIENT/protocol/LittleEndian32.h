/*
 * Reads and writes 32-bit words one byte at a time, lowest byte first, so the pointer needs no
 * alignment.
 */
#pragma once

#include <cstdint>

// The cipher's words are little-endian whatever the processor's order.
inline std::uint32_t LoadLe32(const unsigned char* p)
{
    // Each byte is widened before the shift, since a promoted signed int could overflow at 24
    // bits. The bytes 78 56 34 12 (hex) give 0x12345678.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLe32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
