/*
 * Keeps a bounded set of 32-bit values in an in-memory hash table, where the stored item is the
 * value itself as four little-endian bytes and doubles as the key. Public operations that touch
 * the table take the lock first; the shared insert step relies on its caller holding it.
 */
#include "DWORDBloomFilter.h"

namespace updater {
namespace {

THashTableCreateRecord SetRecord(uint32_t capacity)
{
    THashTableCreateRecord r;
    r.storageKind = skOwnMemory;
    r.createNew = 1;
    r.bucketCount = capacity;
    r.itemSize = 4;
    r.itemCapacity = capacity;
    r.itemsPerBlock = 1;
    r.keyLength = 4;
    r.keyOffset = 0;
    return r;
}

void ToBytes(uint32_t value, uint8_t (&b)[4])
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

TDWORDBloomFilter::TDWORDBloomFilter(uint32_t capacity)
    : m_capacity(capacity)
    , m_table(std::make_unique<TIOHashTable>(SetRecord(capacity)))
{
}

// Call with m_lock held: std::mutex cannot be taken twice by one thread, and Contains gets here
// already owning it.
bool TDWORDBloomFilter::AddLocked(uint32_t value)
{
    if (value == kNilPosition)
        return false;
    uint8_t b[4];
    ToBytes(value, b);
    if (m_table->Find(b) >= 0)
        return true;
    try {
        // Add only reserves a slot; it reads as free until WriteItem stores the bytes.
        const int64_t position = m_table->Add(b, false);
        m_table->WriteItem(static_cast<uint32_t>(position), b);
    } catch (const EIOBlockLinkedLists&) {
        return false;
    }
    return true;
}

bool TDWORDBloomFilter::Add(uint32_t value)
{
    std::lock_guard guard(m_lock);
    return AddLocked(value);
}

bool TDWORDBloomFilter::Contains(uint32_t value, bool addIfMissing)
{
    std::lock_guard guard(m_lock);
    if (value == kNilPosition)
        return false;
    uint8_t b[4];
    ToBytes(value, b);
    if (m_table->Find(b) >= 0)
        return true;
    if (addIfMissing)
        AddLocked(value);
    return false;
}

uint32_t TDWORDBloomFilter::Count()
{
    std::lock_guard guard(m_lock);
    return m_table->GetStatus().itemsInUse;
}

} // namespace updater
