/*
 * Turns the ticks of the current timer source into calls of one callback for as long as the object
 * lives.
 */
#include "TempFileTimer.h"

#include "TimerSource.h"

#include <QTimerEvent>

namespace updater {

TTempFileTimer::TTempFileTimer(std::function<void()> onTimer, unsigned intervalMs)
    : m_onTimer(std::move(onTimer))
{
    m_key = CurrentTimerSource().StartTimer(*this, intervalMs);
}

TTempFileTimer::~TTempFileTimer()
{
    if (m_key != 0)
        CurrentTimerSource().StopTimer(*this, m_key);
}

void TTempFileTimer::timerEvent(QTimerEvent* event)
{
    // Ticks of other timers on this object are passed over.
    if (event->timerId() == m_key && m_onTimer)
        m_onTimer();
}

} // namespace updater
