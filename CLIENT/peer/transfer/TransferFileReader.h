#pragma once

#include "CByteBuffer.h"

#include <cstdint>

// The sender's side of the file: the bytes from the start offset to the announced end, cut as the
// receiver's window expects them (blocks of blockSize, each cut into pieces of at most datagramData, the
// last of a block shorter). It reads readSize bytes ahead at a time, which stay in the processor's cache
// while their datagrams go out, into a buffer of bufferSize that keeps what was read last: a piece lost on
// the way is sent again from there while it is held, else read again from the file. No sent datagram is
// kept.
class TransferFileReader {
public:
    TransferFileReader(std::uint32_t blockSize, std::uint32_t datagramData, std::int32_t readSize,
                       std::int32_t bufferSize);

    // Whether its buffer could be had.
    bool Ready() const { return m_buffer.Capacity() > 0; }
    // Reads fd (the caller's, open until the reader is done) from start to end.
    void Begin(int fd, std::uint32_t start, std::uint32_t end);
    // The next piece and its place in the file, valid until the next Refill: 0 when the buffer holds no
    // whole piece (Refill) or the file is all out.
    int Next(const char** data, std::uint32_t* offset);
    // Moves what was not taken to the front and reads behind it. False when nothing is left to take: the
    // file is all out, or ended before the announced end and what it held has been taken.
    bool Refill();
    bool AllOut() const { return m_allOut; }
    // A piece read again for a resend; false when the file no longer holds it. Any thread.
    bool ReadAgain(std::uint32_t offset, char* into, int length) const;
    // The same from the buffer while it holds the piece; only on the thread that takes the pieces.
    bool Recall(std::uint32_t offset, char* into, int length) const;

private:
    std::uint32_t PieceLength() const;
    // Where the buffer holds offset to offset + length, or null.
    const char* Held(std::uint32_t offset, int length) const;

    const std::uint32_t m_blockSize;
    const std::uint32_t m_datagramData;
    const std::int32_t m_readSize;
    CByteBuffer m_buffer;
    char* m_bytes = nullptr;
    // The file offset the buffer's first byte holds; and the run read before the buffer last started
    // over from its front, of which what lies behind the current run is still there.
    std::uint32_t m_runStart = 0;
    std::uint32_t m_previousStart = 0;
    std::int32_t m_previousLength = 0;
    int m_fd = -1;
    std::uint32_t m_end = 0;
    // The file offsets of the next piece and of the first byte not read yet.
    std::uint32_t m_taken = 0;
    std::uint32_t m_readTo = 0;
    // What is left of the block the next piece lies in.
    std::uint32_t m_blockLeft = 0;
    bool m_allOut = true;
};
