#pragma once

#include "DataStructures.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace updater {

// An exact set of 32-bit values (despite its name), with its own lock. 0xFFFFFFFF marks a free
// slot in the table underneath and is therefore never stored.
class TDWORDBloomFilter {
public:
    explicit TDWORDBloomFilter(uint32_t capacity);

    // Refused when the set is full (the value is then not stored).
    bool Add(uint32_t value);
    // Whether the value was there before; with addIfMissing a missing one is stored.
    bool Contains(uint32_t value, bool addIfMissing);
    uint32_t Count();
    uint32_t Capacity() const { return m_capacity; }

private:
    bool AddLocked(uint32_t value);

    uint32_t m_capacity;
    std::mutex m_lock;
    std::unique_ptr<TIOHashTable> m_table;
};

} // namespace updater
