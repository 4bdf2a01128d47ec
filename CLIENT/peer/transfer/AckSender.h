#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Sends the acknowledgements of a receiving transfer on a thread of its own, so the thread that drains the
// socket only receives: on loopback a send also runs the delivery into the other socket on the sending
// thread. Numbers go to the send function in the order they were added, at most kBatch a call, and those
// added while a send runs go out together in the next. The thread starts with the first number; what is
// still pending when the object is destroyed is sent before the destructor returns.
class AckSender {
public:
    static constexpr int kBatch = 64;
    using Send = std::function<void(const std::uint32_t* numbers, int count)>;

    explicit AckSender(Send send);
    ~AckSender();
    AckSender(const AckSender&) = delete;
    AckSender& operator=(const AckSender&) = delete;

    // Any thread.
    void Add(const std::uint32_t* numbers, int count);

private:
    void Run();
    void SendInBatches(const std::vector<std::uint32_t>& numbers);

    const Send m_send;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::uint32_t> m_pending;
    bool m_stopping = false;
    // Last, so the thread ends before the members it touches go.
    std::thread m_thread;
};
