#pragma once

#include <condition_variable>
#include <mutex>

// Wakes a hub's sender thread when a frame is queued and tells it to end; the thread also wakes on its
// own after an idle wait, so a wake that comes before it waits is late, never lost.
class AvSenderSignal {
public:
    void Wake();
    void Quit();
    bool Quitting() const;
    // Waits up to milliseconds unless quitting; false once the thread must end.
    bool Wait(int milliseconds);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_quit = false;
};
