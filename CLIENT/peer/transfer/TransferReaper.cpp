/*
 * Runs jobs one at a time, in the order added, on a single thread that the first Add starts. Two
 * counters under the shared lock, added and finished, tell Drain and Idle how far it has come, and
 * the destructor of the one static instance joins the thread at process end.
 */
#include "TransferReaper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class Reaper {
public:
    ~Reaper()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ending = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Add(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back(std::move(job));
        ++m_added;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_wake.notify_all();
    }

    void Drain()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Fixed at entry, so later jobs do not prolong the wait: with 3 added and 1 finished it
        // returns once 3 are finished.
        const unsigned long long target = m_added;
        m_done.wait(lock, [&] { return m_finished >= target; });
    }

    bool Idle()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_finished >= m_added;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
            // Ending alone does not stop the loop; the queue must be empty too.
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Unlocked while the job runs, so a long join does not block callers of Add or Idle.
            lock.unlock();
            job();
            lock.lock();
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    unsigned long long m_added = 0;
    unsigned long long m_finished = 0;
    bool m_ending = false;
    std::thread m_thread;
};

Reaper& TheReaper()
{
    static Reaper reaper;
    return reaper;
}

} // namespace

void ReapLater(std::function<void()> joinAndFree)
{
    TheReaper().Add(std::move(joinAndFree));
}

void ReapPending()
{
    TheReaper().Drain();
}

bool ReapIdle()
{
    return TheReaper().Idle();
}
