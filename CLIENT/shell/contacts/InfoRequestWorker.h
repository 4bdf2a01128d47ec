#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// One user whose details are asked for, and how often a send that was not written is tried again.
struct InfoRequestTarget {
    std::uint32_t uid = 0;
    int retries = 0;
};

// Asks the server for the details of many users, paced on a thread of its own: 5 ms between users, a
// failed send tried again every 50 ms. The worker never sends itself: it hands each uid to the
// context object's thread, which sends (the connection and the lists belong to that thread), and
// waits for the result. The destructor stops the worker and joins it; the context outlives the worker.
class CInfoRequestWorker {
public:
    // send runs on the context's thread; true when the request was written.
    using Send = std::function<bool(std::uint32_t)>;

    CInfoRequestWorker(QObject& context, std::vector<InfoRequestTarget> targets, Send send);
    ~CInfoRequestWorker();
    CInfoRequestWorker(const CInfoRequestWorker&) = delete;
    CInfoRequestWorker& operator=(const CInfoRequestWorker&) = delete;

    bool Finished() const { return m_finished; }

private:
    struct Handoff;

    bool Stopped() const;
    // The send's result; false once the worker is told to stop.
    bool SendOnContextThread(std::uint32_t uid);
    void Run(const std::vector<InfoRequestTarget>& targets);

    QObject& m_context;
    Send m_send;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
