#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The thread on which a camera hands over its pictures. The loop runs until Stop: it waits only through
// Wait, which ends early once a stop is asked for, and checks Stopping under the lock.
class CCaptureThread {
public:
    CCaptureThread() = default;
    ~CCaptureThread() { Stop(); }
    CCaptureThread(const CCaptureThread&) = delete;
    CCaptureThread& operator=(const CCaptureThread&) = delete;

    // Runs loop on a new thread, unless one runs already.
    void Start(std::function<void()> loop)
    {
        std::lock_guard lock(m_mutex);
        if (m_thread.joinable())
            return;
        m_stopping = false;
        m_thread = std::thread(std::move(loop));
    }

    // Asks the loop to end, wakes it and waits until it has.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    // Guards the stop flag and whatever the loop shares with other threads.
    std::mutex& Mutex() { return m_mutex; }
    bool Stopping() const { return m_stopping; }
    void Wake() { m_wake.notify_all(); }

    // Waits until ready() holds, a stop is asked for or timeout has passed; the lock is on m_mutex.
    template <typename Ready>
    void Wait(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, Ready ready)
    {
        m_wake.wait_for(lock, timeout, [&] { return m_stopping || ready(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
