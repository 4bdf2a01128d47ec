#include "RepeatedCondition.h"

bool CRepeatedCondition::Hit(std::uint64_t key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    const auto [run, started] = m_runs.try_emplace(key, 0);
    if (!started)
        ++run->second;
    return started;
}

std::optional<std::uint64_t> CRepeatedCondition::End(std::uint64_t key)
{
    if (!m_open)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto run = m_runs.find(key);
    if (run == m_runs.end())
        return std::nullopt;
    const std::uint64_t count = run->second;
    m_runs.erase(run);
    m_open = !m_runs.empty();
    return count;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> CRepeatedCondition::EndAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ended(m_runs.begin(), m_runs.end());
    m_runs.clear();
    m_open = false;
    return ended;
}
