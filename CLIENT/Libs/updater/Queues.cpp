/*
 * Passes fixed blocks of memory between threads through locked rings of pointers, with all storage
 * set up in the constructors. A block goes round by AllocBuffer, PutData, GetData and FreeBuffer;
 * the pool's free ring and the filled ring have separate locks, so filling and draining rarely
 * wait for each other.
 */
#include "Queues.h"

#include <cstdlib>
#include <stdexcept>

namespace updater {

TPointerQueue::TPointerQueue(int capacity)
    : m_capacity(capacity > 0 ? capacity : 0)
    , m_ring(static_cast<size_t>(m_capacity), nullptr)
{
}

bool TPointerQueue::Push(void* item)
{
    std::lock_guard guard(m_lock);
    // With capacity 0 this returns before the modulo below would divide by zero.
    if (m_count >= m_capacity)
        return false;
    m_ring[static_cast<size_t>(m_tail)] = item;
    // With capacity 4 the slot after 3 is 0 again.
    m_tail = (m_tail + 1) % m_capacity;
    ++m_count;
    return true;
}

bool TPointerQueue::Pop(void*& item)
{
    std::lock_guard guard(m_lock);
    // Cleared first, so a failed Pop hands back null and no stale pointer.
    item = nullptr;
    if (m_count == 0)
        return false;
    item = m_ring[static_cast<size_t>(m_head)];
    m_head = (m_head + 1) % m_capacity;
    --m_count;
    return true;
}

int TPointerQueue::Count() const
{
    std::lock_guard guard(m_lock);
    return m_count;
}

// The free ring has one slot for each block, so a returned block has room. It takes its size from
// m_blockCount, which must stay declared before it.
TStaticMemoryManager::TStaticMemoryManager(int blockSize, int blockCount)
    : m_blockSize(blockSize > 0 ? blockSize : 0)
    , m_blockCount(blockCount > 0 ? blockCount : 0)
    , m_free(m_blockCount)
    , m_out(static_cast<size_t>(m_blockCount), false)
{
    // calloc leaves a large pool's fresh pages untouched: they cost memory only once a block is used.
    m_memory.reset(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_blockCount), static_cast<size_t>(m_blockSize))));
    if (!m_memory)
        throw std::runtime_error("TStaticMemoryManager.Create: Unable to alloc memory");
    for (int i = 0; i < m_blockCount; ++i) {
        if (!m_free.Push(m_memory.get() + static_cast<size_t>(i) * static_cast<size_t>(m_blockSize)))
            throw std::runtime_error("TStaticMemoryManager.Create: Initialize FreeQueue error");
    }
}

// Accepts only the first byte of a block: with blocks of 100 bytes, base + 200 gives index 2 and
// base + 250 is refused. The size test also keeps the modulo from dividing by zero.
bool TStaticMemoryManager::IndexOf(const uint8_t* block, size_t& index) const
{
    if (!block || m_blockSize == 0)
        return false;
    const uint8_t* base = m_memory.get();
    const auto total = static_cast<size_t>(m_blockSize) * static_cast<size_t>(m_blockCount);
    if (block < base || block >= base + total)
        return false;
    const auto offset = static_cast<size_t>(block - base);
    if (offset % static_cast<size_t>(m_blockSize) != 0)
        return false;
    index = offset / static_cast<size_t>(m_blockSize);
    return true;
}

bool TStaticMemoryManager::Alloc(uint8_t*& block)
{
    void* item = nullptr;
    block = nullptr;
    if (!m_free.Pop(item))
        return false;
    // Nothing clears a block between uses, so one that was freed earlier still carries its old
    // bytes.
    block = static_cast<uint8_t*>(item);
    size_t index = 0;
    IndexOf(block, index);
    // vector<bool> packs its flags, so threads marking different blocks may touch the same byte
    // and need the lock.
    std::lock_guard guard(m_outLock);
    m_out[index] = true;
    return true;
}

bool TStaticMemoryManager::Free(uint8_t* block)
{
    size_t index = 0;
    if (!IndexOf(block, index))
        return false;
    {
        std::lock_guard guard(m_outLock);
        if (!m_out[index])
            return false;
        // Cleared before the block goes back into the ring. Once there, another thread can take it
        // and set the flag; clearing afterwards would wipe that mark and have the new holder's
        // Free refused.
        m_out[index] = false;
    }
    return m_free.Push(block);
}

TStaticBufferQueue::TStaticBufferQueue(int blockSize, int blockCount)
    : m_pool(blockSize, blockCount)
    , m_filled(blockCount)
{
}

bool TStaticBufferQueue::AllocBuffer(uint8_t*& block)
{
    return m_pool.Alloc(block);
}

bool TStaticBufferQueue::PutData(uint8_t* block)
{
    // The filled ring is as long as the pool, so it has room for every block put in once. Only
    // null is checked here; whether the block belongs to the pool is tested in FreeBuffer.
    return block && m_filled.Push(block);
}

bool TStaticBufferQueue::GetData(uint8_t*& block)
{
    void* item = nullptr;
    const bool ok = m_filled.Pop(item);
    block = static_cast<uint8_t*>(item);
    return ok;
}

bool TStaticBufferQueue::FreeBuffer(uint8_t* block)
{
    return m_pool.Free(block);
}

} // namespace updater
