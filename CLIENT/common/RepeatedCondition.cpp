/*
 * Keeps one counter per key in a map under a mutex. Hit() opens or raises a counter, End() and
 * EndAll() take counters out, and lines are written after the lock is released, so neither the
 * subject callback nor a log handler runs while it is held.
 */
#include "RepeatedCondition.h"

#include <QDebug>

#include <utility>
#include <vector>

CRepeatedCondition::CRepeatedCondition(const QLoggingCategory& category, QtMsgType level, Subject subject)
    : m_category(category), m_level(level), m_subject(std::move(subject))
{
}

// The category must outlive this object, since the last counts are written here.
CRepeatedCondition::~CRepeatedCondition()
{
    EndAll();
}

void CRepeatedCondition::Hit(std::uint64_t key, const char* why)
{
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        // A run starts at 0, so three hits leave 2 repeats.
        const auto [run, inserted] = m_runs.try_emplace(key, 0);
        if (!inserted)
            ++run->second;
        started = inserted;
    }
    if (started && Wanted())
        Write(QStringLiteral("%1: %2; repeats are counted").arg(m_subject(key), QLatin1StringView(why)));
}

void CRepeatedCondition::End(std::uint64_t key)
{
    // Read without the lock as a quick exit; the map itself is checked under the lock.
    if (!m_open)
        return;
    std::uint64_t repeats = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto run = m_runs.find(key);
        if (run == m_runs.end())
            return;
        repeats = run->second;
        m_runs.erase(run);
        m_open = !m_runs.empty();
    }
    // A run of a single hit ends without a line.
    if (repeats > 0 && Wanted())
        Write(QStringLiteral("%1: ended, repeats: %2").arg(m_subject(key)).arg(repeats));
}

void CRepeatedCondition::EndAll()
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ended;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ended.assign(m_runs.begin(), m_runs.end());
        m_runs.clear();
        m_open = false;
    }
    for (const auto& [key, repeats] : ended) {
        if (repeats > 0 && Wanted())
            Write(QStringLiteral("%1: still so at the end, repeats: %2").arg(m_subject(key)).arg(repeats));
    }
}

bool CRepeatedCondition::Wanted() const
{
    return m_category.isEnabled(m_level);
}

void CRepeatedCondition::Write(const QString& line) const
{
    const QMessageLogger logger;
    switch (m_level) {
    case QtDebugMsg:
        logger.debug(m_category).noquote() << line;
        return;
    case QtInfoMsg:
        logger.info(m_category).noquote() << line;
        return;
    // Levels other than debug and info, critical included, are written as warnings.
    default:
        logger.warning(m_category).noquote() << line;
        return;
    }
}
