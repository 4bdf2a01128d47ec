/*
 * Reads and writes little-endian values in a buffer that the caller owns and must keep alive.
 * Reading and writing share one position, so written data is read back after Seek or SetDataSize
 * has moved it to the start. An operation that does not fit does nothing, or returns its default,
 * and leaves the position alone.
 */
#include "CmdStream.h"

#include <algorithm>
#include <cstring>

namespace updater {

void TCmdStream::SetWriteBuffer(uint8_t* buffer, int32_t capacity)
{
    m_write = buffer;
    m_read = buffer;
    m_capacity = buffer ? std::max(capacity, 0) : 0;
    m_dataSize = 0;
    m_position = 0;
}

void TCmdStream::SetReadBuffer(const uint8_t* buffer, int32_t size)
{
    // A null write pointer makes FitsWrite refuse, which keeps the const buffer unchanged.
    m_write = nullptr;
    m_read = buffer;
    m_capacity = 0;
    m_dataSize = buffer ? std::max(size, 0) : 0;
    m_position = 0;
}

void TCmdStream::SetDataSize(int32_t size)
{
    // A write buffer may announce data up to its capacity; a read buffer can only shrink.
    const int32_t limit = m_write ? m_capacity : m_dataSize;
    m_dataSize = std::clamp(size, 0, limit);
    m_position = 0;
}

bool TCmdStream::FitsWrite(int32_t count) const
{
    // The sum is made in 64 bits, since position plus a large count could overflow 32.
    return m_write && count >= 0 && static_cast<int64_t>(m_position) + count <= m_capacity;
}

bool TCmdStream::FitsRead(int32_t count) const
{
    return m_read && count >= 0 && static_cast<int64_t>(m_position) + count <= m_dataSize;
}

void TCmdStream::Put(const void* bytes, int32_t count, bool overwrite)
{
    if (!FitsWrite(count))
        return;
    std::memcpy(m_write + m_position, bytes, static_cast<size_t>(count));
    m_position += count;
    // An overwrite keeps the size, so a value can be patched: with 10 bytes, Seek to 0 and a
    // 4-byte overwrite leave size 10, position 4.
    if (!overwrite)
        m_dataSize += count;
}

void TCmdStream::WriteByte(uint8_t value, bool overwrite)
{
    Put(&value, 1, overwrite);
}

void TCmdStream::WriteWord(uint16_t value, bool overwrite)
{
    const uint8_t b[2] = { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8) };
    Put(b, 2, overwrite);
}

void TCmdStream::WriteInteger(uint32_t value, bool overwrite)
{
    const uint8_t b[4] = { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24) };
    Put(b, 4, overwrite);
}

void TCmdStream::WriteBuffer(const void* bytes, int32_t count)
{
    if (count <= 0 || !bytes)
        return;
    Put(bytes, count, false);
}

void TCmdStream::WriteText(std::string_view text)
{
    // A text cut by the capacity would leave a length that announces bytes which are not there.
    if (text.size() > 0xFFFF || !FitsWrite(static_cast<int32_t>(2 + text.size())))
        return;
    // "ab" becomes 02 00 61 62; an empty text writes just the zero length.
    WriteWord(static_cast<uint16_t>(text.size()));
    WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

uint8_t TCmdStream::ReadByte(uint8_t def)
{
    if (!FitsRead(1))
        return def;
    return m_read[m_position++];
}

uint16_t TCmdStream::ReadWord(uint16_t def)
{
    if (!FitsRead(2))
        return def;
    const uint8_t* p = m_read + m_position;
    m_position += 2;
    // The low byte comes first: 34 12 reads as 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t TCmdStream::ReadCardinal(uint32_t def)
{
    if (!FitsRead(4))
        return def;
    const uint8_t* p = m_read + m_position;
    m_position += 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t TCmdStream::ReadInteger(int32_t def)
{
    return static_cast<int32_t>(ReadCardinal(static_cast<uint32_t>(def)));
}

bool TCmdStream::ReadBuffer(void* dest, int32_t count)
{
    if (!dest || !FitsRead(count))
        return false;
    std::memcpy(dest, m_read + m_position, static_cast<size_t>(count));
    m_position += count;
    return true;
}

std::string TCmdStream::ReadTextOf(int32_t length)
{
    // The length prefix is already consumed here, so a text that does not fit returns empty with
    // the position just behind its prefix.
    if (length <= 0 || !FitsRead(length))
        return {};
    std::string text(reinterpret_cast<const char*>(m_read + m_position), static_cast<size_t>(length));
    m_position += length;
    return text;
}

std::string TCmdStream::ReadShortText()
{
    return ReadTextOf(ReadByte(0));
}

std::string TCmdStream::ReadText()
{
    return ReadTextOf(ReadWord(0));
}

int32_t TCmdStream::Seek(int32_t offset, int origin)
{
    int64_t base = 0;
    if (origin == 1)
        base = m_position;
    else if (origin == 2)
        base = m_dataSize;
    // Origins other than 1 and 2 count from the start. With 10 bytes, offset -3 from the end gives
    // 7, and +5 is held at 10.
    m_position = static_cast<int32_t>(std::clamp<int64_t>(base + offset, 0, m_dataSize));
    return m_position;
}

} // namespace updater
