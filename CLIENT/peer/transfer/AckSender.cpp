/*
 * Collects numbers under a lock while one thread swaps the whole queue out and sends it unlocked,
 * so adding does not wait for a send.
 */
#include "AckSender.h"

#include <algorithm>

AckSender::AckSender(Send send) : m_send(std::move(send))
{
}

AckSender::~AckSender()
{
    {
        // Set under the lock, so the stop cannot slip in between the thread's check and its wait.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void AckSender::Add(const std::uint32_t* numbers, int count)
{
    if (count < 1)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping)
            return;
        // Checked under the lock, so two callers cannot both start a thread.
        if (!m_thread.joinable())
            m_thread = std::thread(&AckSender::Run, this);
        // A thread busy sending comes back for these without being woken.
        wake = m_pending.empty();
        m_pending.insert(m_pending.end(), numbers, numbers + count);
    }
    if (wake)
        m_wake.notify_one();
}

void AckSender::Run()
{
    std::vector<std::uint32_t> taken;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        // Awake with nothing pending means stopping; numbers still queued at a stop are sent
        // first.
        if (m_pending.empty())
            return;
        taken.swap(m_pending);
        lock.unlock();
        SendInBatches(taken);
        taken.clear();
        lock.lock();
    }
}

void AckSender::SendInBatches(const std::vector<std::uint32_t>& numbers)
{
    const int count = static_cast<int>(numbers.size());
    // 150 numbers go out as 64, 64 and 22.
    for (int done = 0; done < count; done += kBatch)
        m_send(numbers.data() + done, std::min(kBatch, count - done));
}
