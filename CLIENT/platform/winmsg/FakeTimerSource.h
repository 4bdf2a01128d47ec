#pragma once

#include "TimerSource.h"

#include <QPointer>

#include <cstdint>
#include <mutex>
#include <vector>

// A clock that only moves when told to. Constructing one installs it as the current timer source;
// destroying it puts the previous source back. Advance() fires due timers synchronously on the calling
// thread, so the timers' targets must live on that thread.
class CFakeTimerSource final : public CTimerSource {
public:
    explicit CFakeTimerSource(DWORD startTick = 0);
    ~CFakeTimerSource() override;
    CFakeTimerSource(const CFakeTimerSource&) = delete;
    CFakeTimerSource& operator=(const CFakeTimerSource&) = delete;

    DWORD GetTickCount() override;
    int StartTimer(QObject& target, UINT intervalMs) override;
    void StopTimer(QObject& target, int key) override;

    // Moves time forward by ms. Every timer falling due on the way fires at its due time, earliest first;
    // timers due at the same moment fire in the order they were started or last fired.
    void Advance(DWORD ms);
    std::size_t ActiveTimers() const;

private:
    struct Timer {
        QPointer<QObject> target;
        int key;
        std::uint64_t interval;
        std::uint64_t due;
        std::uint64_t order;
    };

    bool TakeNextDue(std::uint64_t until, QPointer<QObject>& target, int& key);

    mutable std::mutex m_mutex;
    DWORD m_startTick;
    std::uint64_t m_elapsed = 0;
    int m_nextKey = 1;
    std::uint64_t m_nextOrder = 0;
    std::vector<Timer> m_timers;
    CTimerSource* m_previous;
};
