/*
 * Parks a thread until a wake, a quit or a timeout, with the quit flag guarded by the mutex the
 * wait uses.
 */
#include "AvSenderSignal.h"

#include <chrono>

void AvSenderSignal::Wake()
{
    m_wake.notify_one();
}

void AvSenderSignal::Quit()
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
}

bool AvSenderSignal::Quitting() const
{
    std::lock_guard lock(m_lock);
    return m_quit;
}

bool AvSenderSignal::Wait(int milliseconds)
{
    std::unique_lock lock(m_lock);
    // A quit set before this call would otherwise cost a full timeout.
    if (!m_quit)
        m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds));
    return !m_quit;
}
