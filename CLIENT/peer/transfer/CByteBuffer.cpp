/*
 * Manages one block with a single cursor that marks the end of the filled bytes when appending and
 * the next byte when taking. Reading back appended bytes therefore needs SetLength and Rewind
 * first.
 */
#include "CByteBuffer.h"

#include <cstring>

int CByteBuffer::Allocate(std::int32_t n)
{
    if (m_capacity > 0)
        return -1;
    if (n < 1)
        return 0;
    m_data = AllocateLargeBlock(static_cast<std::size_t>(n));
    if (!m_data)
        return 0;
    m_capacity = n;
    m_length = 0;
    m_position = 0;
    return n;
}

int CByteBuffer::Append(const char* bytes, std::int32_t n)
{
    if (m_capacity == 0)
        return -1;
    // Added in 64 bits, as a large n could overflow the 32-bit sum and pass the check.
    if (n < 0 || static_cast<std::int64_t>(m_position) + n > m_capacity)
        return 0;
    std::memcpy(m_data.get() + m_position, bytes, static_cast<std::size_t>(n));
    m_position += n;
    return 1;
}

std::int32_t CByteBuffer::Contents(const char** out) const
{
    if (m_capacity == 0)
        return -1;
    if (m_position < 1)
        return 0;
    *out = m_data.get();
    return m_position;
}

std::int32_t CByteBuffer::WriteSpace(char** out)
{
    if (m_capacity == 0)
        return -1;
    *out = m_data.get();
    return m_capacity;
}

void CByteBuffer::SetLength(std::int32_t n)
{
    if (n >= 0 && n <= m_capacity)
        m_length = n;
}

std::int32_t CByteBuffer::Take(const char** out, std::int32_t n)
{
    if (m_capacity == 0)
        return -1;
    // With length 10, position 8 and n 5 this gives 2. It is negative when appending moved the
    // position past the length, and then counts as 0.
    std::int32_t count = m_length - m_position;
    if (count > n)
        count = n;
    if (count < 0)
        count = 0;
    *out = m_data.get() + m_position;
    m_position += count;
    return count;
}

void CByteBuffer::Release()
{
    m_data.reset();
    m_capacity = 0;
    m_length = 0;
    m_position = 0;
}
