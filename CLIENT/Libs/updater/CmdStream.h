#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

// Cursor over a caller-owned buffer for writing and reading UDP message bodies. Integers are
// little-endian. Writes that do not fit the capacity are dropped; reads past the data give the
// caller's default and leave the position where it was.
class TCmdStream {
public:
    void SetWriteBuffer(uint8_t* buffer, int32_t capacity);
    void SetReadBuffer(const uint8_t* buffer, int32_t size);
    // Keeps the buffer and reads size bytes of it from the start (a reply put into the request's buffer).
    void SetDataSize(int32_t size);

    void WriteByte(uint8_t value, bool overwrite = false);
    void WriteWord(uint16_t value, bool overwrite = false);
    void WriteInteger(uint32_t value, bool overwrite = false);
    void WriteBuffer(const void* bytes, int32_t count);
    // A 16-bit length and the bytes; written whole or not at all.
    void WriteText(std::string_view text);

    uint8_t ReadByte(uint8_t def);
    uint16_t ReadWord(uint16_t def);
    int32_t ReadInteger(int32_t def);
    uint32_t ReadCardinal(uint32_t def);
    bool ReadBuffer(void* dest, int32_t count);
    std::string ReadShortText();
    std::string ReadText();

    // origin 0: from the start, 1: from the position, 2: from the data size; clamped to 0 .. data size.
    int32_t Seek(int32_t offset, int origin);

    int32_t Position() const { return m_position; }
    int32_t DataSize() const { return m_dataSize; }
    int32_t Capacity() const { return m_capacity; }
    const uint8_t* Data() const { return m_read; }

private:
    bool FitsWrite(int32_t count) const;
    bool FitsRead(int32_t count) const;
    void Put(const void* bytes, int32_t count, bool overwrite);
    std::string ReadTextOf(int32_t length);

    uint8_t* m_write = nullptr;
    const uint8_t* m_read = nullptr;
    int32_t m_capacity = 0;
    int32_t m_dataSize = 0;
    int32_t m_position = 0;
};

} // namespace updater
