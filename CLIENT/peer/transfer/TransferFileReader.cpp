/*
 * Hands out a file range in pieces cut from a read-ahead buffer, and finds sent pieces again for
 * resends. Begin must come first; the caller then takes pieces with Next until it gives 0, calls
 * Refill, and goes on so until Refill gives false. Recall looks in the buffer through Held and
 * otherwise falls back to ReadAgain, which touches no buffer state, only the descriptor.
 */
#include "TransferFileReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// How many bytes from offset the file gave, up to length; stops early at its end or on an error.
std::size_t ReadFully(int fd, char* into, std::size_t length, std::uint32_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        // pread leaves the descriptor's own position alone, so a resend read on another thread
        // cannot shift the read-ahead.
        const ssize_t got =
            ::pread(fd, into + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

TransferFileReader::TransferFileReader(std::uint32_t blockSize, std::uint32_t datagramData, std::int32_t readSize,
                                       std::int32_t bufferSize)
    : m_blockSize(blockSize), m_datagramData(datagramData), m_readSize(std::max(readSize, 1))
{
    m_buffer.Allocate(std::max(bufferSize, m_readSize));
    m_buffer.WriteSpace(&m_bytes);
}

void TransferFileReader::Begin(int fd, std::uint32_t start, std::uint32_t end)
{
    m_fd = fd;
    // A start beyond the end becomes an empty range; otherwise m_end - m_taken would wrap to a
    // huge unsigned length.
    m_end = std::max(start, end);
    m_taken = start;
    // Blocks are counted from start, not from the beginning of the file.
    m_blockLeft = m_blockSize;
    m_readTo = start;
    m_runStart = start;
    m_previousLength = 0;
    m_allOut = start == m_end;
    m_buffer.Rewind();
    m_buffer.SetLength(0);
}

std::uint32_t TransferFileReader::PieceLength() const
{
    // With blocks of 1000 and datagrams of 400 the pieces are 400, 400, 200, then 400 again in the
    // next block.
    return std::min({m_datagramData, m_blockLeft, m_end - m_taken});
}

int TransferFileReader::Next(const char** data, std::uint32_t* offset)
{
    const auto want = static_cast<std::int32_t>(PieceLength());
    const std::int32_t held = m_buffer.Length() - m_buffer.Position();
    // A file that ended early gives what it held, as it came.
    if (want == 0 || (held < want && !(m_allOut && held > 0)))
        return 0;
    const std::int32_t taken = m_buffer.Take(data, want);
    if (taken < 1)
        return 0;
    *offset = m_taken;
    m_taken += static_cast<std::uint32_t>(taken);
    m_blockLeft -= static_cast<std::uint32_t>(taken);
    if (m_blockLeft == 0)
        m_blockLeft = m_blockSize;
    return taken;
}

bool TransferFileReader::Refill()
{
    const std::int32_t capacity = m_buffer.Capacity();
    if (capacity < 1 || m_allOut) {
        m_allOut = true;
        return false;
    }
    const std::int32_t kept = m_buffer.Length() - m_buffer.Position();
    std::int32_t at = m_buffer.Length();
    // No room for a whole read behind what was read: what was not taken moves to the front, and the run
    // read before stays behind the new one until it is overwritten.
    if (capacity - at < m_readSize) {
        // Say 80 bytes from offset 0 were read and 75 taken: 5 move to the front, m_runStart
        // becomes 75, and a read of 40 makes the length 45. Offsets 45 to 79 still lie at their
        // old places, so Held can serve them.
        m_previousStart = m_runStart;
        m_previousLength = at;
        std::memmove(m_bytes, m_bytes + m_buffer.Position(), static_cast<std::size_t>(kept));
        m_runStart = m_taken;
        m_buffer.Rewind();
        at = kept;
    }
    const std::size_t room = std::min<std::size_t>(
        {static_cast<std::size_t>(m_readSize), static_cast<std::size_t>(capacity - at), m_end - m_readTo});
    const std::size_t got = ReadFully(m_fd, m_bytes + at, room, m_readTo);
    m_readTo += static_cast<std::uint32_t>(got);
    m_buffer.SetLength(at + static_cast<std::int32_t>(got));
    // Zero comes at the announced end, where room is 0, and also at an early end of the file or a
    // read error; after a short read it is the next Refill that finds this out.
    if (got == 0)
        m_allOut = true;
    return got > 0 || kept > 0;
}

const char* TransferFileReader::Held(std::uint32_t offset, int length) const
{
    if (!m_bytes || length < 1)
        return nullptr;
    // Summed in 64 bits, since offset plus length may pass the 32-bit range.
    const std::uint64_t end = std::uint64_t{offset} + static_cast<std::uint64_t>(length);
    if (offset >= m_runStart && end <= m_readTo)
        return m_bytes + (offset - m_runStart);
    const std::uint64_t previousEnd = std::uint64_t{m_previousStart} + static_cast<std::uint64_t>(m_previousLength);
    if (offset >= m_previousStart && end <= previousEnd
        && offset - m_previousStart >= static_cast<std::uint32_t>(m_buffer.Length()))
        return m_bytes + (offset - m_previousStart);
    return nullptr;
}

bool TransferFileReader::Recall(std::uint32_t offset, char* into, int length) const
{
    if (const char* held = Held(offset, length)) {
        std::memcpy(into, held, static_cast<std::size_t>(length));
        return true;
    }
    return ReadAgain(offset, into, length);
}

bool TransferFileReader::ReadAgain(std::uint32_t offset, char* into, int length) const
{
    // A short read counts as failure, though into may by then be partly overwritten.
    return length > 0
        && ReadFully(m_fd, into, static_cast<std::size_t>(length), offset) == static_cast<std::size_t>(length);
}
