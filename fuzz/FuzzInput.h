#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Takes a fuzz input apart: leading bytes choose how the rest is used (slice sizes, modes, limits).
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // The next byte, 0 once the input is used up.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    // Up to count bytes.
    std::string Bytes(size_t count)
    {
        const size_t n = count < Left() ? count : Left();
        std::string out(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return out;
    }
    std::string Rest() { return Bytes(Left()); }
    size_t Left() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
