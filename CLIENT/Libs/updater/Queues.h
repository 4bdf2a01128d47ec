#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace updater {

// Fixed-capacity containers that never allocate while traffic flows.

// A locked ring of pointers; items leave in the order they entered.
class TPointerQueue {
public:
    explicit TPointerQueue(int capacity);
    bool Push(void* item);
    bool Pop(void*& item);
    int Count() const;
    int Capacity() const { return m_capacity; }

private:
    int m_capacity;
    std::vector<void*> m_ring;
    int m_head = 0;
    int m_tail = 0;
    int m_count = 0;
    mutable std::mutex m_lock;
};

// A pool of equal zero-filled blocks carved out of one allocation.
class TStaticMemoryManager {
public:
    TStaticMemoryManager(int blockSize, int blockCount);
    bool Alloc(uint8_t*& block);
    // Refuses a pointer that is not a block of this pool or a block that is not out.
    bool Free(uint8_t* block);
    int BlockSize() const { return m_blockSize; }
    int FreeCount() const { return m_free.Count(); }

private:
    bool IndexOf(const uint8_t* block, size_t& index) const;

    int m_blockSize;
    int m_blockCount;
    struct FreeMemory {
        void operator()(uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<uint8_t, FreeMemory> m_memory;
    TPointerQueue m_free;
    std::mutex m_outLock;
    std::vector<bool> m_out;
};

// Blocks from a pool, passed from a filling thread to draining threads in arrival order.
class TStaticBufferQueue {
public:
    TStaticBufferQueue(int blockSize, int blockCount);
    bool AllocBuffer(uint8_t*& block);
    bool PutData(uint8_t* block);
    bool GetData(uint8_t*& block);
    bool FreeBuffer(uint8_t* block);
    int BlockSize() const { return m_pool.BlockSize(); }
    int FilledCount() const { return m_filled.Count(); }
    int FreeCount() const { return m_pool.FreeCount(); }

private:
    TStaticMemoryManager m_pool;
    TPointerQueue m_filled;
};

} // namespace updater
