/*
 * Keeps time as a count of elapsed milliseconds and a list of repeating timers, both behind one
 * mutex. Advance has TakeNextDue pick the earliest timer and move the clock to its due time, then
 * sends the timer event, until nothing more is due. Timers whose target has been destroyed are
 * dropped in that search.
 */
#include "FakeTimerSource.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <algorithm>

CFakeTimerSource::CFakeTimerSource(DWORD startTick)
    : m_startTick(startTick)
    , m_previous(SetTimerSource(this))
{
}

CFakeTimerSource::~CFakeTimerSource()
{
    SetTimerSource(m_previous);
}

DWORD CFakeTimerSource::GetTickCount()
{
    std::lock_guard lock(m_mutex);
    // The sum is 64 bits wide and cut to 32, so start 0xFFFFFFF0 plus 16 ms reads as 0.
    return static_cast<DWORD>(m_startTick + m_elapsed);
}

int CFakeTimerSource::StartTimer(QObject& target, UINT intervalMs)
{
    std::lock_guard lock(m_mutex);
    const int key = m_nextKey++;
    const std::uint64_t interval = std::max<UINT>(intervalMs, 1); // a zero period would never let time move on
    m_timers.push_back(Timer{ &target, key, interval, m_elapsed + interval, m_nextOrder++ });
    return key;
}

void CFakeTimerSource::StopTimer(QObject& target, int key)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [&](const Timer& t) { return t.key == key && t.target == &target; });
}

std::size_t CFakeTimerSource::ActiveTimers() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

bool CFakeTimerSource::TakeNextDue(std::uint64_t until, QPointer<QObject>& target, int& key)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [](const Timer& t) { return t.target.isNull(); });
    auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == m_timers.end() || next->due > until)
        return false;
    m_elapsed = next->due;
    // Rescheduled before its handler runs, so a handler that stops the timer removes it for good.
    next->due += next->interval;
    next->order = m_nextOrder++;
    target = next->target;
    key = next->key;
    return true;
}

void CFakeTimerSource::Advance(DWORD ms)
{
    std::uint64_t until;
    {
        std::lock_guard lock(m_mutex);
        until = m_elapsed + ms;
    }
    QPointer<QObject> target;
    int key = 0;
    // The lock is not held while a timer fires: its handler may start or stop timers.
    while (TakeNextDue(until, target, key)) {
        if (!target)
            continue;
        QTimerEvent event(key);
        QCoreApplication::sendEvent(target.data(), &event);
    }
    std::lock_guard lock(m_mutex);
    // Covers the stretch after the last firing: a 100 ms timer advanced by 250 leaves the clock at
    // 200 until this line.
    m_elapsed = until;
}
