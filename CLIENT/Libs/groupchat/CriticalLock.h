#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// The group manager's lock: re-entrant, so a step that holds it may call another that takes it again.
// The entry count says how deep the lock is held at the moment; it is for diagnostics only. Usable with
// std::lock_guard and std::unique_lock.
class CriticalLock {
public:
    CriticalLock() = default;
    CriticalLock(const CriticalLock&) = delete;
    CriticalLock& operator=(const CriticalLock&) = delete;

    // Takes the lock, then counts the entry; returns the new count.
    std::int32_t Enter()
    {
        m_mutex.lock();
        return ++m_entries;
    }
    // Counts the entry down, then releases the lock; returns the count left.
    std::int32_t Leave()
    {
        const std::int32_t left = --m_entries;
        m_mutex.unlock();
        return left;
    }
    std::int32_t Entries() const { return m_entries.load(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::int32_t> m_entries{0};
};
