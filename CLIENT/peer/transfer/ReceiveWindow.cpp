/*
 * Puts numbered datagrams at their places in memory blocks and hands back what lies in order, at
 * most to the end of one block per call. Shape fixes the numbers and lengths that fit the file,
 * Enter stores a datagram and marks its bit, Take moves m_next over the marked run, and Written
 * releases a finished block. A Run points into its block, so its bytes must be used before Written
 * is called, and Written must come before the next Take that yields data.
 */
#include "ReceiveWindow.h"

#include <algorithm>
#include <bit>
#include <cstring>

// With blocks of 10 bytes and 4 bytes a datagram, a block has 3 datagrams and its last one carries
// 2.
CReceiveWindow::CReceiveWindow(std::uint32_t blockSize, std::uint32_t datagramData)
    : m_blockSize(blockSize), m_datagramData(datagramData), m_perBlock((blockSize + datagramData - 1) / datagramData),
      m_blockTail(blockSize - (m_perBlock.Divisor() - 1) * datagramData)
{
    // Once Take has finished a block, m_next lies in the following one and kBlocks may be open
    // from there while the finished one still waits for Written: hence one more.
    m_blocks.reserve(kBlocks + 1);
}

void CReceiveWindow::Shape(std::uint32_t total)
{
    m_blocks.clear();
    m_total = total;
    m_next = 1;
    m_surplus = 0;
    m_blockDone = false;
    m_lastNumber = 0;
    m_lastData = 0;
    if (total == 0)
        return;
    const std::uint32_t last = (total - 1) / m_blockSize;
    const std::uint32_t lastBlockCount = (BlockLength(last) + m_datagramData - 1) / m_datagramData;
    // For 25 bytes in blocks of 10 with 4 a datagram, block 2 holds 5 bytes in 2 datagrams, so the
    // last number is 2 * 3 + 2 = 8 and it carries 1 byte.
    m_lastNumber = last * m_perBlock.Divisor() + lastBlockCount;
    m_lastData = BlockLength(last) - (lastBlockCount - 1) * m_datagramData;
}

std::uint32_t CReceiveWindow::BlockLength(std::uint32_t block) const
{
    const std::uint64_t start = static_cast<std::uint64_t>(block) * m_blockSize;
    return start >= m_total ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(m_blockSize, m_total - start));
}

bool CReceiveWindow::Arrived(const Block& block, std::uint32_t at)
{
    return (block.arrived[at / 64] >> (at % 64)) & 1u;
}

CReceiveWindow::Block* CReceiveWindow::Find(std::uint32_t block)
{
    const auto found =
        std::find_if(m_blocks.begin(), m_blocks.end(), [block](const Block& b) { return b.index == block; });
    return found == m_blocks.end() ? nullptr : &*found;
}

// A full-sized block takes the memory of one written before; the file's last, shorter block its own. Null
// when there is no memory for it.
CReceiveWindow::Block* CReceiveWindow::Open(std::uint32_t block)
{
    const std::uint32_t length = BlockLength(block);
    Block opened;
    opened.index = block;
    if (length == m_blockSize && !m_spare.empty()) {
        opened.bytes = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        opened.bytes = AllocateLargeBlock(length);
    }
    if (!opened.bytes)
        return nullptr;
    opened.arrived.assign((m_perBlock.Divisor() + 63) / 64, 0);
    m_blocks.push_back(std::move(opened));
    return &m_blocks.back();
}

CReceiveWindow::Put CReceiveWindow::Enter(std::uint32_t number, const char* data, std::uint32_t length)
{
    const std::uint32_t expected = DataLength(number);
    // Number 0 and numbers past the end have length 0 and stop here, before BlockOf subtracts 1.
    if (expected == 0 || !data || (length != expected && !(number == m_lastNumber && length > expected)))
        return Put::Refused;
    // Bytes already taken are not written to again, so a Run stays intact while more datagrams
    // enter.
    if (number < m_next)
        return Put::Duplicate;
    const std::uint32_t block = BlockOf(number);
    if (block >= BlockOf(m_next) + kBlocks)
        return Put::Beyond;
    Block* held = Find(block);
    if (!held)
        held = Open(block);
    // Without memory the datagram stays unmarked, so it can still be taken when it is sent again.
    if (!held)
        return Put::Beyond;
    const std::uint32_t at = number - 1 - block * m_perBlock.Divisor();
    if (Arrived(*held, at))
        return Put::Duplicate;
    held->arrived[at / 64] |= std::uint64_t{1} << (at % 64);
    std::memcpy(held->bytes.get() + static_cast<std::size_t>(at) * m_datagramData, data, expected);
    if (length > expected)
        m_surplus = length - expected;
    return Put::Taken;
}

CReceiveWindow::Run CReceiveWindow::Take()
{
    if (m_next == 0 || m_next > m_lastNumber)
        return {};
    const std::uint32_t blockIndex = BlockOf(m_next);
    const Block* block = Find(blockIndex);
    if (!block)
        return {};
    const std::uint32_t length = BlockLength(blockIndex);
    const std::uint32_t count = (length + m_datagramData - 1) / m_datagramData;
    const std::uint32_t first = PlaceInBlock(m_next);
    std::uint32_t end = first;
    // A word at a time: the datagrams that arrived in a row from the first.
    while (end < count) {
        // If places 62 to 69 have arrived and first is 62, the first word gives a row of 2, which
        // fills its room, so the loop goes on; the next word gives 6, less than 64, and end stops
        // at 70.
        const std::uint32_t bit = end % 64;
        const auto row = static_cast<std::uint32_t>(std::countr_one(block->arrived[end / 64] >> bit));
        const std::uint32_t room = 64 - bit;
        end = std::min(count, end + std::min(row, room));
        if (row < room)
            break;
    }
    if (end == first)
        return {};
    m_next += end - first;
    m_blockDone = end == count;
    const std::size_t from = static_cast<std::size_t>(first) * m_datagramData;
    const std::size_t to = std::min<std::size_t>(static_cast<std::size_t>(end) * m_datagramData, length);
    return {block->bytes.get() + from, to - from};
}

void CReceiveWindow::Written()
{
    if (!m_blockDone)
        return;
    m_blockDone = false;
    // m_next has already passed into the next block: with 3 datagrams a block, taking number 6
    // leaves it at 7, and 7 - 1 leads back to block 1.
    const std::uint32_t done = BlockOf(m_next - 1);
    const auto found =
        std::find_if(m_blocks.begin(), m_blocks.end(), [done](const Block& b) { return b.index == done; });
    if (found == m_blocks.end())
        return;
    if (BlockLength(done) == m_blockSize && m_spare.size() < kSpareBlocks)
        m_spare.push_back(std::move(found->bytes));
    m_blocks.erase(found);
}

std::size_t CReceiveWindow::SpareWanted() const
{
    const std::size_t wanted = std::min<std::size_t>(m_total / m_blockSize, kSpareBlocks);
    return wanted > m_spare.size() ? wanted - m_spare.size() : 0;
}

// Reads nothing but the constant block size, which is why it can run without the lock. Fewer
// blocks than asked for do no harm, since Open allocates when the pool is empty.
std::vector<LargeBlock> CReceiveWindow::MakeSpare(std::size_t count) const
{
    std::vector<LargeBlock> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        LargeBlock block = AllocateLargeBlock(m_blockSize, true);
        if (!block)
            break;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void CReceiveWindow::AddSpare(std::vector<LargeBlock> blocks)
{
    for (LargeBlock& block : blocks) {
        // Written may have refilled the pool meanwhile; blocks left over are freed with the
        // vector.
        if (m_spare.size() == kSpareBlocks)
            break;
        m_spare.push_back(std::move(block));
    }
}

void CReceiveWindow::Clear()
{
    Shape(0);
    std::vector<Block>().swap(m_blocks);
    std::vector<LargeBlock>().swap(m_spare);
}
