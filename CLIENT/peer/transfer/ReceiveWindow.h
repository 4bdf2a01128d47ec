#pragma once

#include "ConstantDivisor.h"
#include "LargeBlock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The receiving side's window on the file. The sender cuts what it sends (the file from the start
// offset on) into blocks of the buffer's size and each block into datagrams of the largest size, the last
// of a block shorter, numbered from 1: a datagram's number tells where its data lies. Each datagram's
// data goes straight to its place in its block, so it is copied once, and what came in order is written
// as it lies, in one piece. Blocks come from a pool and go back when written; the window holds a few
// blocks from the one being written on, and refuses datagrams beyond them for now. The owner locks.
class CReceiveWindow {
public:
    // Blocks held at most, counted from the one being written.
    static constexpr std::uint32_t kBlocks = 16;
    // Written blocks kept for the next ones: the window rarely holds more than a few.
    static constexpr std::size_t kSpareBlocks = 4;

    enum class Put {
        Taken,
        Duplicate, // held already, or written
        Beyond, // past the blocks the window holds now: the sender sends it again later
        Refused, // a number or a length that has no place in the file
    };

    // The data of a run of datagrams in order, which the window's owner writes.
    struct Run {
        const char* bytes = nullptr;
        std::size_t length = 0;
    };

    // blockSize: the sender's buffer; datagramData: the largest data a datagram carries.
    CReceiveWindow(std::uint32_t blockSize, std::uint32_t datagramData);

    // Empties the window for total bytes to receive; the numbers and lengths it takes follow from it.
    void Shape(std::uint32_t total);

    std::uint32_t LastNumber() const { return m_lastNumber; }
    std::uint32_t NextExpected() const { return m_next; }
    // Bytes the datagram number carries; 0 for a number outside the file. Asked several times for every
    // datagram: all but the file's last and each block's last carry the most.
    std::uint32_t DataLength(std::uint32_t number) const
    {
        if (number == 0 || number > m_lastNumber)
            return 0;
        if (number == m_lastNumber)
            return m_lastData;
        return m_perBlock.Remainder(number) == 0 ? m_blockTail : m_datagramData;
    }
    // Whether the window would hold the datagram number while next is the next expected one.
    bool InReach(std::uint32_t number, std::uint32_t next) const { return BlockOf(number) < BlockOf(next) + kBlocks; }
    // The bytes the last datagram carried beyond the end of the file.
    std::uint32_t Surplus() const { return m_surplus; }

    // The last datagram may carry more than the file's end: what lies beyond it is left out (Surplus).
    Put Enter(std::uint32_t number, const char* data, std::uint32_t length);
    // The next datagrams in order, up to the end of their block, now counted as taken: the window's
    // owner writes them before calling Written. Empty when the next datagram has not come.
    Run Take();
    // What Take gave has been written: a block written to its end goes back to the pool.
    void Written();
    // Gives the memory back; the window takes nothing until shaped again.
    void Clear();

    // Full-sized blocks made ahead for the first datagrams: a page's first touch costs many times the copy
    // into it, and the sender pauses before its first datagram. How many the file wants beyond those kept;
    // the blocks made with their pages in place (without the owner's lock: it takes a while); and handed
    // to the window.
    std::size_t SpareWanted() const;
    std::vector<LargeBlock> MakeSpare(std::size_t count) const;
    void AddSpare(std::vector<LargeBlock> blocks);

private:
    struct Block {
        std::uint32_t index = 0;
        LargeBlock bytes;
        std::vector<std::uint64_t> arrived;
    };

    std::uint32_t BlockOf(std::uint32_t number) const { return m_perBlock.Quotient(number - 1); }
    // Where the datagram number lies in its block, counted in datagrams.
    std::uint32_t PlaceInBlock(std::uint32_t number) const { return m_perBlock.Remainder(number - 1); }
    std::uint32_t BlockLength(std::uint32_t block) const;
    Block* Find(std::uint32_t block);
    Block* Open(std::uint32_t block);
    static bool Arrived(const Block& block, std::uint32_t at);

    const std::uint32_t m_blockSize;
    const std::uint32_t m_datagramData;
    // Datagrams a block, and the data of a whole block's last one.
    const ConstantDivisor m_perBlock;
    const std::uint32_t m_blockTail;
    std::uint32_t m_total = 0;
    std::uint32_t m_lastNumber = 0;
    // The data of the file's last datagram.
    std::uint32_t m_lastData = 0;
    std::uint32_t m_next = 1;
    std::uint32_t m_surplus = 0;
    // The blocks held, by index; and the full-sized ones written, kept for the blocks to come.
    std::vector<Block> m_blocks;
    std::vector<LargeBlock> m_spare;
    // Whether the data the last Take gave reached the end of its block.
    bool m_blockDone = false;
};
