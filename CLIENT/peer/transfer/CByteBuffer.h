#pragma once

#include "LargeBlock.h"

#include <cstdint>

// The file buffer of a UDP file transfer: filled by Append (position = bytes filled) on the receiving
// side, read out by Take (position = read cursor, length = valid bytes) on the sending side.
class CByteBuffer {
public:
    // -1 when a capacity exists already; 0 for n < 1 or a failed allocation; else n.
    int Allocate(std::int32_t n);
    // -1 without capacity; 0 when the bytes do not fit behind the position (nothing copied); else 1.
    int Append(const char* bytes, std::int32_t n);
    // -1 without capacity; 0 when nothing was filled; else the bytes filled, with *out their start.
    std::int32_t Contents(const char** out) const;
    // -1 without capacity; else the capacity, with *out the start of the storage.
    std::int32_t WriteSpace(char** out);
    void Rewind() { m_position = 0; }
    // Valid bytes for reading: kept only when 0 <= n <= capacity.
    void SetLength(std::int32_t n);
    // -1 without capacity; else up to n bytes from the position (at most length - position), *out their start.
    std::int32_t Take(const char** out, std::int32_t n);
    void Release();

    std::int32_t Capacity() const { return m_capacity; }
    std::int32_t Length() const { return m_length; }
    std::int32_t Position() const { return m_position; }

private:
    LargeBlock m_data;
    std::int32_t m_length = 0;
    std::int32_t m_position = 0;
    std::int32_t m_capacity = 0;
};
