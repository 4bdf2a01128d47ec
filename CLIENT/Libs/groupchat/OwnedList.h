#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>

// A list that owns its entries, in the order they were added, with one walk position of its own (the
// walks that the host runs with exports 16 to 21 keep their place here). Removing the entry that the walk
// stands on moves the walk to the next one, so a walk never hands out a freed entry. The owner guards the
// list and its walk with its own lock.
template <typename T>
class OwnedList {
public:
    using Entries = std::list<std::unique_ptr<T>>;

    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    T* Append(std::unique_ptr<T> entry)
    {
        if (!entry)
            return nullptr;
        m_entries.push_back(std::move(entry));
        return m_entries.back().get();
    }
    T* Prepend(std::unique_ptr<T> entry)
    {
        if (!entry)
            return nullptr;
        m_entries.push_front(std::move(entry));
        return m_entries.front().get();
    }

    // Takes the entry out of the list and hands it over; null when it is not listed.
    std::unique_ptr<T> Take(const T* entry)
    {
        const auto it = Find(entry);
        if (it == m_entries.end())
            return nullptr;
        return Erase(it);
    }
    std::unique_ptr<T> TakeFront()
    {
        return m_entries.empty() ? nullptr : Erase(m_entries.begin());
    }
    bool Remove(const T* entry) { return Take(entry) != nullptr; }
    void Clear()
    {
        m_entries.clear();
        m_walk = m_entries.end();
    }

    bool Contains(const T* entry) const
    {
        return std::any_of(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; });
    }
    template <typename Pred>
    T* FindIf(Pred pred) const
    {
        for (const auto& entry : m_entries) {
            if (pred(*entry))
                return entry.get();
        }
        return nullptr;
    }

    // Starts a walk: the first entry (null for an empty list); the walk then stands on the second.
    T* WalkFirst()
    {
        m_walk = m_entries.begin();
        return WalkNext();
    }
    // The entry the walk stands on, and the walk moves on; null after the last one.
    T* WalkNext()
    {
        if (m_walk == m_entries.end())
            return nullptr;
        return (m_walk++)->get();
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    T* front() const { return m_entries.empty() ? nullptr : m_entries.front().get(); }
    T* back() const { return m_entries.empty() ? nullptr : m_entries.back().get(); }
    typename Entries::const_iterator begin() const { return m_entries.begin(); }
    typename Entries::const_iterator end() const { return m_entries.end(); }

private:
    typename Entries::iterator Find(const T* entry)
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; });
    }
    std::unique_ptr<T> Erase(typename Entries::iterator it)
    {
        if (m_walk == it)
            ++m_walk;
        std::unique_ptr<T> taken = std::move(*it);
        m_entries.erase(it);
        return taken;
    }

    Entries m_entries;
    typename Entries::iterator m_walk = m_entries.end();
};
