#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Entries keyed by datagram number. The numbers held lie within one ring of slots, so a number finds its
// slot by its low bits; an entry freed goes back to a pool and is taken again by a later number, so a
// steady stream of datagrams allocates nothing. The ring doubles when the numbers held spread wider.
template <class T> class NumberedTable {
public:
    static constexpr std::size_t kInitialSlots = 1024;

    NumberedTable() : m_slots(kInitialSlots, 0) {}

    std::size_t Size() const { return m_count; }

    T* Find(std::uint32_t number)
    {
        if (m_count == 0 || number < m_low || number > m_high)
            return nullptr;
        const std::uint32_t index = m_slots[number & Mask()];
        return index == 0 ? nullptr : &m_pool[index - 1].value;
    }

    // The entry of number, and whether it was added now; an added entry holds what its slot last held.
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
        std::uint32_t index = 0;
        if (m_free.empty()) {
            m_pool.emplace_back();
            index = static_cast<std::uint32_t>(m_pool.size());
        } else {
            index = m_free.back();
            m_free.pop_back();
        }
        m_pool[index - 1].number = number;
        m_slots[number & Mask()] = index;
        ++m_count;
        return {&m_pool[index - 1].value, true};
    }

    void Erase(std::uint32_t number)
    {
        if (!Find(number))
            return;
        std::uint32_t& slot = m_slots[number & Mask()];
        m_free.push_back(slot);
        slot = 0;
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
        std::vector<Entry>().swap(m_pool);
        std::vector<std::uint32_t>().swap(m_free);
        m_count = 0;
    }

private:
    struct Entry {
        T value{};
        std::uint32_t number = 0;
    };

    std::size_t Mask() const { return m_slots.size() - 1; }

    void Grow()
    {
        std::vector<std::uint32_t> ring(2 * m_slots.size(), 0);
        for (const std::uint32_t index : m_slots) {
            if (index == 0)
                continue;
            const std::uint32_t number = m_pool[index - 1].number;
            ring[number & (ring.size() - 1)] = index;
        }
        m_slots.swap(ring);
    }

    // Pool index + 1 of each slot's entry, 0 for none.
    std::vector<std::uint32_t> m_slots;
    std::vector<Entry> m_pool;
    std::vector<std::uint32_t> m_free;
    std::size_t m_count = 0;
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0;
};
