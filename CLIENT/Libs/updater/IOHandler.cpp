/*
 * Gives memory, mapped files and Qt devices one interface for access by byte offset. The base
 * class builds integers, strings and comparisons on ReadBuffer and WriteBuffer, so a kind of
 * storage mainly supplies raw transfers and its size. The memory classes share one view, set by
 * Attach, and check their accesses against its size; the device class relies on seeking and on
 * complete transfers instead. A failed access throws EIOBaseHandle, and a file that cannot be
 * opened throws its base, std::runtime_error.
 */
#include "IOHandler.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

std::string OutOfBoundsText(uint32_t pos, uint32_t count, int64_t size)
{
    return "操作内存越界:OffSet " + std::to_string(pos) + " ; Len " + std::to_string(count) + " ; Size "
        + std::to_string(size);
}

} // namespace

// A range may end exactly at the size: with size 10 and pos 8, count 2 passes and count 3 throws.
// A negative size refuses everything.
void TIOBase::CheckBounds(uint32_t pos, uint32_t count)
{
    const int64_t size = GetSize();
    const bool highZero = (static_cast<uint64_t>(size) >> 32) == 0;
    // The sum is formed in 64 bits, so pos 0xFFFFFFFF with count 2 does not wrap round to 1 and
    // pass as a small offset.
    if (size < 0 || (highZero && static_cast<uint64_t>(pos) + count > static_cast<uint64_t>(size)))
        throw EIOBaseHandle(OutOfBoundsText(pos, count, size));
}

// General form for storage without direct memory: reads the range into a copy and compares that.
// TMemoryHandle overrides it to compare in place.
bool TIOBase::CompareBuffer(uint32_t pos, const void* buffer, uint32_t count)
{
    std::vector<uint8_t> stored(count);
    ReadBuffer(pos, stored.data(), count);
    return count == 0 || std::memcmp(stored.data(), buffer, count) == 0;
}

bool TIOBase::CheckedCompareBuffer(uint32_t pos, const void* buffer, uint32_t count)
{
    CheckBounds(pos, count);
    return CompareBuffer(pos, buffer, count);
}

void TIOBase::CheckedReadBuffer(uint32_t pos, void* buffer, uint32_t count)
{
    CheckBounds(pos, count);
    ReadBuffer(pos, buffer, count);
}

// The check matters most for a stream, whose WriteBuffer does not test the size itself: a write
// past the end of a file would make it longer.
void TIOBase::CheckedWriteBuffer(uint32_t pos, const void* buffer, uint32_t count)
{
    CheckBounds(pos, count);
    WriteBuffer(pos, buffer, count);
}

uint8_t TIOBase::ReadByte(uint32_t pos)
{
    uint8_t b = 0;
    ReadBuffer(pos, &b, 1);
    return b;
}

void TIOBase::WriteByte(uint32_t pos, uint8_t value)
{
    WriteBuffer(pos, &value, 1);
}

uint16_t TIOBase::ReadWord(uint32_t pos)
{
    uint8_t b[2];
    ReadBuffer(pos, b, 2);
    // Put together by shifts, so the result does not depend on the byte order of the machine: the
    // bytes 34 12 (hex) give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

void TIOBase::WriteWord(uint32_t pos, uint16_t value)
{
    const uint8_t b[2] = { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8) };
    WriteBuffer(pos, b, 2);
}

uint32_t TIOBase::ReadDWord(uint32_t pos)
{
    uint8_t b[4];
    ReadBuffer(pos, b, 4);
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16)
        | (static_cast<uint32_t>(b[3]) << 24);
}

void TIOBase::WriteDWord(uint32_t pos, uint32_t value)
{
    const uint8_t b[4] = { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24) };
    WriteBuffer(pos, b, 4);
}

// A string takes 2 + length bytes: "abc" at pos 10 has its length at 10 and 11 and its text at 12
// to 14, so the next value starts at 15. A length that reaches past the end makes ReadBuffer
// throw.
std::string TIOBase::ReadString(uint32_t pos)
{
    const uint16_t length = ReadWord(pos);
    std::string text(length, '\0');
    if (length > 0)
        ReadBuffer(pos + 2, text.data(), length);
    return text;
}

void TIOBase::WriteString(uint32_t pos, std::string_view text)
{
    // Longer text is cut without an error, and the cut counts bytes, not characters.
    const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
    WriteWord(pos, length);
    if (length > 0)
        WriteBuffer(pos + 2, text.data(), length);
}

TMemoryHandle::TMemoryHandle(uint8_t* memory, int64_t size)
{
    Attach(memory, size);
}

// Points the object at memory without taking ownership or freeing what was attached before. Null
// memory forces the size to 0, so the bounds check refuses reads and writes of one byte or more.
// m_room keeps the full extent for SetSize.
void TMemoryHandle::Attach(uint8_t* memory, int64_t size)
{
    m_memory = memory;
    m_size = memory ? size : 0;
    m_room = m_size;
}

// Moves the limit only; the bytes beyond it stay. With 100 bytes attached the size can go to 40
// and back to 100, but 101 throws.
void TMemoryHandle::SetSize(int64_t size)
{
    if (size < 0 || size > m_room)
        throw EIOBaseHandle(OutOfBoundsText(0, 0, size));
    m_size = size;
}

void TMemoryHandle::Fill(uint32_t pos, uint32_t count, uint8_t value)
{
    CheckBounds(pos, count);
    std::memset(m_memory + pos, value, count);
}

void TMemoryHandle::ReadBuffer(uint32_t pos, void* buffer, uint32_t count)
{
    CheckBounds(pos, count);
    // A count of 0 skips memcpy, whose pointers must be valid even then, while m_memory may be
    // null.
    if (count > 0)
        std::memcpy(buffer, m_memory + pos, count);
}

void TMemoryHandle::WriteBuffer(uint32_t pos, const void* buffer, uint32_t count)
{
    CheckBounds(pos, count);
    if (count > 0)
        std::memcpy(m_memory + pos, buffer, count);
}

bool TMemoryHandle::CompareBuffer(uint32_t pos, const void* buffer, uint32_t count)
{
    CheckBounds(pos, count);
    return count == 0 || std::memcmp(m_memory + pos, buffer, count) == 0;
}

TMemoryStore::TMemoryStore(int64_t size)
{
    const int64_t n = std::max<int64_t>(size, 0);
    // make_unique clears the array, so a new store starts with zeros, unlike the bytes that
    // SetSize adds. A negative size is taken as 0.
    m_owned = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    Attach(m_owned.get(), n);
}

void TMemoryStore::SetSize(int64_t size)
{
    if (size < 0)
        throw EIOBaseHandle(OutOfBoundsText(0, 0, size));
    // Allocated before anything changes, so a failed allocation leaves the old contents in use.
    std::unique_ptr<uint8_t[]> fresh(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(fresh.get(), m_owned.get(), static_cast<size_t>(std::min(size, m_size)));
    m_owned = std::move(fresh);
    // The old block is already freed here, so m_memory must be set anew, and pointers obtained
    // earlier from Memory() are no longer valid.
    Attach(m_owned.get(), size);
}

TMemoryFile::TMemoryFile(const std::string& fileName, int64_t size)
    : m_fileName(fileName)
{
    // With size 0 an existing file keeps its contents, and a missing one is created empty.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (size != 0 ? O_TRUNC : 0);
    m_fd = ::open(fileName.c_str(), flags, 0644);
    if (m_fd < 0)
        throw std::runtime_error(std::strerror(errno));
    if (size == 0) {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(m_fd);
            throw std::runtime_error(std::strerror(err));
        }
        size = st.st_size;
    } else if (::ftruncate(m_fd, size) != 0) {
        const int err = errno;
        ::close(m_fd);
        throw EIOBaseHandle("CreateFileMapping Error!! hFileMap=0 (" + std::string(std::strerror(err)) + ")");
    }
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    try {
        Map(size);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

TMemoryFile::~TMemoryFile()
{
    Unmap();
    if (m_fd >= 0)
        ::close(m_fd);
}

void TMemoryFile::Map(int64_t size)
{
    // mmap refuses a length of 0, so an empty file is represented by no memory at all.
    if (size <= 0) {
        Attach(nullptr, 0);
        return;
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (view == MAP_FAILED)
        throw std::runtime_error(std::strerror(errno));
    Attach(static_cast<uint8_t*>(view), size);
}

// Needs m_size to be the length that was mapped, so it must run before the size changes. A second
// call does nothing, as the pointer is null by then.
void TMemoryFile::Unmap()
{
    if (m_memory)
        ::munmap(m_memory, static_cast<size_t>(m_size));
    Attach(nullptr, 0);
}

void TMemoryFile::SetSize(int64_t size)
{
    if (size < 0)
        throw EIOBaseHandle(OutOfBoundsText(0, 0, size));
    // The view goes before the file changes length, since touching mapped pages past a shortened
    // end raises SIGBUS. Pointers from Memory() become invalid, and if the resize fails the object
    // is left with size 0.
    Unmap();
    if (::ftruncate(m_fd, size) != 0)
        throw EIOBaseHandle("CreateFileMapping Error!! hFileMap=0 (" + std::string(std::strerror(errno)) + ")");
    Map(size);
}

// Keeps a plain pointer and does not own the device, which must outlive its use here.
TIOStream::TIOStream(QIODevice* device)
    : m_device(device)
{
}

int64_t TIOStream::GetSize()
{
    std::lock_guard guard(m_lock);
    return m_device ? m_device->size() : 0;
}

void TIOStream::SetSize(int64_t size)
{
    std::lock_guard guard(m_lock);
    // Only a QFile can be resized; another kind of device, or none, gives null here and throws.
    auto* file = qobject_cast<QFile*>(m_device);
    if (!file || size < 0 || !file->resize(size))
        throw EIOBaseHandle(OutOfBoundsText(0, 0, size));
}

void TIOStream::Fill(uint32_t pos, uint32_t count, uint8_t value)
{
    constexpr uint32_t kChunk = 1u << 20;
    const std::vector<uint8_t> chunk(std::min(count, kChunk), value);
    // Held over all chunks so that no other access through this object falls between them.
    // WriteBuffer locks again, which is why the mutex is recursive.
    std::lock_guard guard(m_lock);
    uint32_t done = 0;
    while (done < count) {
        // 2.5 MiB go out as 1, 1 and 0.5 MiB, so the buffer never exceeds 1 MiB.
        const uint32_t part = std::min(count - done, kChunk);
        WriteBuffer(pos + done, chunk.data(), part);
        done += part;
    }
}

void TIOStream::ReadBuffer(uint32_t pos, void* buffer, uint32_t count)
{
    std::lock_guard guard(m_lock);
    if (count == 0)
        return;
    // Seek and read share the device's single position, so both must happen under one lock. A
    // short read throws, and buffer may then be partly filled.
    if (!m_device || !m_device->seek(pos)
        || m_device->read(static_cast<char*>(buffer), count) != static_cast<qint64>(count))
        throw EIOBaseHandle(OutOfBoundsText(pos, count, m_device ? m_device->size() : 0));
}

void TIOStream::WriteBuffer(uint32_t pos, const void* buffer, uint32_t count)
{
    std::lock_guard guard(m_lock);
    if (count == 0)
        return;
    if (!m_device || !m_device->seek(pos)
        || m_device->write(static_cast<const char*>(buffer), count) != static_cast<qint64>(count))
        throw EIOBaseHandle(OutOfBoundsText(pos, count, m_device ? m_device->size() : 0));
}

// The base starts with a null device because m_file is built after it. SetDevice must therefore
// come before SetSize, which needs the file. A size of 0 or less leaves the length alone.
TIOStreamFile::TIOStreamFile(const std::string& fileName, bool createNew, int64_t size)
    : TIOStream(nullptr)
    , m_fileName(fileName)
    , m_file(std::make_unique<QFile>(QString::fromStdString(fileName)))
{
    const bool create = createNew || !m_file->exists();
    const QIODevice::OpenMode mode = create ? (QIODevice::ReadWrite | QIODevice::Truncate) : QIODevice::ReadWrite;
    if (!m_file->open(mode))
        throw std::runtime_error(m_file->errorString().toStdString());
    SetDevice(m_file.get());
    if (size > 0)
        SetSize(size);
}

// Defined here because the header only declares QFile, and unique_ptr needs the full type to
// delete it.
TIOStreamFile::~TIOStreamFile() = default;

} // namespace updater
