/*
 * Collects written bytes in a fixed buffer and passes them to a handler in multiples of the block
 * size, keeping the remainder for later writes or for Flush.
 */
#include "P2SStream.h"

#include <algorithm>
#include <cstring>

namespace updater {

TP2SStream::TP2SStream(int blockSize, BlockHandler handler)
    : m_blockSize(blockSize)
    , m_handler(std::move(handler))
    , m_buffer(static_cast<size_t>(blockSize) * kBufferBlocks)
{
}

int64_t TP2SStream::Seek(int64_t offset, int origin)
{
    if (origin == 0)
        m_position = offset;
    else if (origin == 1)
        m_position += offset;
    else if (origin == 2)
        m_position = m_size + offset;
    return m_position;
}

// The position handed on counts the bytes handed over since construction or Clear, so Seek does
// not affect it.
bool TP2SStream::HandOver(int64_t length)
{
    const int64_t position = m_total;
    m_total += length;
    const bool goOn = !m_handler || m_handler(m_buffer.data(), length, position);
    m_buffered -= length;
    if (m_buffered > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + length, static_cast<size_t>(m_buffered));
    return goOn;
}

bool TP2SStream::Write(const uint8_t* data, int64_t count)
{
    const auto capacity = static_cast<int64_t>(m_buffer.size());
    while (count > 0) {
        const int64_t take = std::min(count, capacity - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, data, static_cast<size_t>(take));
        m_buffered += take;
        m_position += take;
        data += take;
        count -= take;
        // With 1024-byte blocks, 2500 buffered bytes hand over 2048, and the remaining 452 move to
        // the front so that the next pass has room.
        if (m_buffered >= m_blockSize && !HandOver(m_buffered / m_blockSize * m_blockSize))
            return false;
    }
    return true;
}

bool TP2SStream::Flush()
{
    return m_buffered <= 0 || HandOver(m_buffered);
}

void TP2SStream::Clear()
{
    m_buffered = 0;
    m_total = 0;
    m_position = 0;
}

} // namespace updater
