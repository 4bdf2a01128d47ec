/*
 * Runs the method on a std::thread and records its end in a Shared block that thread and owner
 * both hold, so a detached thread can still set done after the object is gone.
 */
#include "ThreadEvent.h"

namespace updater {

TThreadEvent::TThreadEvent(std::function<void()> method)
    : m_method(std::move(method))
    , m_shared(std::make_shared<Shared>())
{
}

TThreadEvent::~TThreadEvent()
{
    Release(std::chrono::milliseconds(50));
}

void TThreadEvent::Start()
{
    if (m_thread.joinable() || !m_method)
        return;
    m_thread = std::thread([method = std::move(m_method), shared = m_shared] {
        method();
        {
            std::lock_guard guard(shared->lock);
            shared->done = true;
        }
        shared->ended.notify_all();
    });
}

bool TThreadEvent::Ended() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->done;
}

void TThreadEvent::Release(std::chrono::milliseconds wait)
{
    if (!m_thread.joinable())
        return;
    bool done = false;
    {
        std::unique_lock guard(m_shared->lock);
        // The predicate is checked before waiting, so a method that ended earlier is noticed
        // although its notification has passed.
        done = m_shared->ended.wait_for(guard, wait, [this] { return m_shared->done; });
    }
    if (done)
        m_thread.join();
    else
        m_thread.detach();
}

} // namespace updater
