/*
 * Runs one repeating timer whose key, 0 while it is stopped, guards against a second start and
 * against stray timer events.
 */
#include "TickTimer.h"

#include "TimerSource.h"

#include <QTimerEvent>

CTickTimer::CTickTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}

CTickTimer::~CTickTimer()
{
    Stop();
}

void CTickTimer::Start(unsigned intervalMs)
{
    if (m_key == 0)
        m_key = CurrentTimerSource().StartTimer(*this, intervalMs);
}

void CTickTimer::Restart(unsigned intervalMs)
{
    Stop();
    Start(intervalMs);
}

void CTickTimer::Stop()
{
    if (m_key == 0)
        return;
    CurrentTimerSource().StopTimer(*this, m_key);
    m_key = 0;
}

void CTickTimer::timerEvent(QTimerEvent* event)
{
    // Drops an event still delivered after Stop, or one for another key.
    if (m_key != 0 && event->timerId() == m_key && m_onTick)
        m_onTick();
}
