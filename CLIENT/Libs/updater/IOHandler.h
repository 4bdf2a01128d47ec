#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

class QIODevice;
class QFile;

namespace updater {

class EIOBaseHandle : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Byte-addressed storage with a 64-bit size; positions are 32-bit offsets from the start and all
// values are little-endian.
class TIOBase {
public:
    virtual ~TIOBase() = default;

    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t size) = 0;
    virtual void Fill(uint32_t pos, uint32_t count, uint8_t value) = 0;
    virtual void ReadBuffer(uint32_t pos, void* buffer, uint32_t count) = 0;
    virtual void WriteBuffer(uint32_t pos, const void* buffer, uint32_t count) = 0;
    virtual bool CompareBuffer(uint32_t pos, const void* buffer, uint32_t count);

    // Bounds check first, then the operation.
    bool CheckedCompareBuffer(uint32_t pos, const void* buffer, uint32_t count);
    void CheckedReadBuffer(uint32_t pos, void* buffer, uint32_t count);
    void CheckedWriteBuffer(uint32_t pos, const void* buffer, uint32_t count);

    uint8_t ReadByte(uint32_t pos);
    void WriteByte(uint32_t pos, uint8_t value);
    char ReadChar(uint32_t pos) { return static_cast<char>(ReadByte(pos)); }
    void WriteChar(uint32_t pos, char value) { WriteByte(pos, static_cast<uint8_t>(value)); }
    uint16_t ReadWord(uint32_t pos);
    void WriteWord(uint32_t pos, uint16_t value);
    int32_t ReadInteger(uint32_t pos) { return static_cast<int32_t>(ReadDWord(pos)); }
    void WriteInteger(uint32_t pos, int32_t value) { WriteDWord(pos, static_cast<uint32_t>(value)); }
    uint32_t ReadDWord(uint32_t pos);
    void WriteDWord(uint32_t pos, uint32_t value);
    // A 16-bit length followed by that many bytes; at most 65535 bytes are written.
    std::string ReadString(uint32_t pos);
    void WriteString(uint32_t pos, std::string_view text);

    // Raises EIOBaseHandle when pos + count lies beyond the size.
    void CheckBounds(uint32_t pos, uint32_t count);
};

// Storage over memory that the caller owns; every access is bounds-checked.
class TMemoryHandle : public TIOBase {
public:
    TMemoryHandle(uint8_t* memory, int64_t size);

    int64_t GetSize() override { return m_size; }
    // The size may shrink and grow again up to the memory handed over, never beyond it.
    void SetSize(int64_t size) override;
    void Fill(uint32_t pos, uint32_t count, uint8_t value) override;
    void ReadBuffer(uint32_t pos, void* buffer, uint32_t count) override;
    void WriteBuffer(uint32_t pos, const void* buffer, uint32_t count) override;
    bool CompareBuffer(uint32_t pos, const void* buffer, uint32_t count) override;

    uint8_t* Memory() const { return m_memory; }

protected:
    TMemoryHandle() = default;
    void Attach(uint8_t* memory, int64_t size);

    uint8_t* m_memory = nullptr;
    int64_t m_size = 0;
    int64_t m_room = 0;
};

// Storage over memory of its own; resizing keeps the common part, new bytes are not cleared.
class TMemoryStore : public TMemoryHandle {
public:
    explicit TMemoryStore(int64_t size);
    void SetSize(int64_t size) override;

private:
    std::unique_ptr<uint8_t[]> m_owned;
};

// Storage over a file mapped into memory (read-write, shared).
class TMemoryFile : public TMemoryHandle {
public:
    // size != 0 creates or empties the file and maps that many bytes; 0 maps the file whole.
    TMemoryFile(const std::string& fileName, int64_t size);
    ~TMemoryFile() override;
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    void SetSize(int64_t size) override;
    const std::string& FileName() const { return m_fileName; }

private:
    void Map(int64_t size);
    void Unmap();

    std::string m_fileName;
    int m_fd = -1;
};

// Storage over a device; every access positions and transfers under the object's lock.
class TIOStream : public TIOBase {
public:
    explicit TIOStream(QIODevice* device);

    int64_t GetSize() override;
    void SetSize(int64_t size) override;
    void Fill(uint32_t pos, uint32_t count, uint8_t value) override;
    void ReadBuffer(uint32_t pos, void* buffer, uint32_t count) override;
    void WriteBuffer(uint32_t pos, const void* buffer, uint32_t count) override;

protected:
    void SetDevice(QIODevice* device) { m_device = device; }

private:
    QIODevice* m_device;
    std::recursive_mutex m_lock;
};

// Storage over a file stream; keeps the file name.
class TIOStreamFile : public TIOStream {
public:
    TIOStreamFile(const std::string& fileName, bool createNew, int64_t size);
    ~TIOStreamFile() override;
    const std::string& FileName() const { return m_fileName; }

private:
    std::string m_fileName;
    std::unique_ptr<QFile> m_file;
};

} // namespace updater
