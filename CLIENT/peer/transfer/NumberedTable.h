#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Entries keyed by datagram number. The numbers held lie within one ring of slots, so a number finds its
// slot by its low bits; the ring (four bytes a number) doubles when the numbers held spread wider.
// Entries live in blocks that never move: an entry stays where it is from Insert until it is erased,
// whatever is added meanwhile, so its owner may read it outside a lock as long as nobody else reuses it.
// An erased entry's handle goes on a stack of free ones and is taken again by a later number, so a steady
// stream of datagrams allocates nothing. The stack is an array, not a chain through the entries: taking an
// entry then waits for no entry's memory, where a chain made each one wait for the one before.
template <class T> class NumberedTable {
public:
    static constexpr std::size_t kInitialSlots = 16384;
    static constexpr std::size_t kBlockEntries = 256;

    NumberedTable() : m_slots(kInitialSlots, 0) {}

    std::size_t Size() const { return m_count; }

    T* Find(std::uint32_t number)
    {
        const std::uint32_t index = IndexOf(number);
        return index == 0 ? nullptr : &At(index).value;
    }

    // The entry of number, and whether it was added now; an added entry holds what it last held, or
    // nothing in particular.
    std::pair<T*, bool> Insert(std::uint32_t number)
    {
        if (T* found = Find(number))
            return {found, false};
        const std::uint32_t low = m_count == 0 ? number : std::min(m_low, number);
        const std::uint32_t high = m_count == 0 ? number : std::max(m_high, number);
        while (high - low >= m_slots.size())
            Grow();
        m_low = low;
        m_high = high;
        const std::uint32_t index = TakeFree();
        At(index).number = number;
        m_slots[number & Mask()] = index;
        ++m_count;
        return {&At(index).value, true};
    }

    void Erase(std::uint32_t number)
    {
        const std::uint32_t index = IndexOf(number);
        if (index == 0)
            return;
        m_slots[number & Mask()] = 0;
        Free(index);
        if (--m_count == 0)
            return;
        while (m_slots[m_low & Mask()] == 0)
            ++m_low;
        while (m_slots[m_high & Mask()] == 0)
            --m_high;
    }

    // Empties the table and gives its memory back.
    void Clear()
    {
        std::vector<std::uint32_t>(kInitialSlots, 0).swap(m_slots);
        std::vector<std::unique_ptr<Entry[]>>().swap(m_blocks);
        std::vector<std::uint32_t>().swap(m_free);
        m_count = 0;
    }

private:
    // Made without clearing: a block holds a few hundred datagrams, and each is written before it is read.
    struct Entry {
        T value;
        std::uint32_t number = 0;
    };

    std::size_t Mask() const { return m_slots.size() - 1; }

    // Handles count from 1.
    Entry& At(std::uint32_t handle)
    {
        const std::size_t index = handle - 1;
        return m_blocks[index / kBlockEntries][index % kBlockEntries];
    }

    std::uint32_t IndexOf(std::uint32_t number) const
    {
        if (m_count == 0 || number < m_low || number > m_high)
            return 0;
        return m_slots[number & Mask()];
    }

    std::uint32_t TakeFree()
    {
        if (m_free.empty()) {
            m_blocks.push_back(std::make_unique_for_overwrite<Entry[]>(kBlockEntries));
            const auto first = static_cast<std::uint32_t>((m_blocks.size() - 1) * kBlockEntries + 1);
            for (std::uint32_t i = kBlockEntries; i > 0; --i)
                Free(first + i - 1);
        }
        const std::uint32_t handle = m_free.back();
        m_free.pop_back();
        return handle;
    }

    void Free(std::uint32_t handle) { m_free.push_back(handle); }

    void Grow()
    {
        std::vector<std::uint32_t> ring(2 * m_slots.size(), 0);
        for (const std::uint32_t index : m_slots) {
            if (index != 0)
                ring[At(index).number & (ring.size() - 1)] = index;
        }
        m_slots.swap(ring);
    }

    // Handle of each slot's entry, 0 for none.
    std::vector<std::uint32_t> m_slots;
    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    // Handles of the free entries, the one to take next last.
    std::vector<std::uint32_t> m_free;
    std::size_t m_count = 0;
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0;
};
