#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace updater {

// One method run on a thread of its own. The owner ends it through a flag the method polls; Release
// waits a bounded time for the end and otherwise leaves the thread to finish alone, so whatever the
// method touches must be shared with it, never borrowed from the owner.
class TThreadEvent {
public:
    explicit TThreadEvent(std::function<void()> method);
    ~TThreadEvent();
    TThreadEvent(const TThreadEvent&) = delete;
    TThreadEvent& operator=(const TThreadEvent&) = delete;

    void Start();
    bool Ended() const;
    // Joins the thread when it ends within wait; else detaches it.
    void Release(std::chrono::milliseconds wait);

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };

    std::function<void()> m_method;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace updater
