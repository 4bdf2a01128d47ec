#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// A condition that can hold for every slice of a stream, told once and then counted: the first time it holds
// for a key starts a run, which the caller logs; the times after that are only counted, and the end of the
// run hands over the count for one more line. Any thread.
class CRepeatedCondition {
public:
    // True when this starts a run for key.
    bool Hit(std::uint64_t key);
    // Ends the run of key: how often the condition held after the first time; nothing when no run was open.
    std::optional<std::uint64_t> End(std::uint64_t key);
    // Ends every open run: each key with its count.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> EndAll();

private:
    std::mutex m_lock;
    std::unordered_map<std::uint64_t, std::uint64_t> m_runs;
    // Spares the lock on the way where the condition does not hold.
    std::atomic<bool> m_open{false};
};
