/*
 * Calls the manager's OnHeldPacketTimer once, two seconds after the latest Start. The key from the
 * timer source serves as both handle and running flag: 0 means stopped, which makes Stop harmless
 * to repeat.
 */
#pragma once

#include "ClusterManager.h"
#include "TimerSource.h"

#include <QObject>
#include <QTimerEvent>

// The one-shot 2-second timer after which held packets are replayed; started again, it counts anew.
class ClusterHeldPacketTimer final : public QObject {
public:
    static constexpr UINT kDelayMs = 2000;

    explicit ClusterHeldPacketTimer(ClusterManager& manager) : m_manager(manager) {}
    ~ClusterHeldPacketTimer() override { Stop(); }
    ClusterHeldPacketTimer(const ClusterHeldPacketTimer&) = delete;
    ClusterHeldPacketTimer& operator=(const ClusterHeldPacketTimer&) = delete;

    void Start()
    {
        Stop();
        m_key = CurrentTimerSource().StartTimer(*this, kDelayMs);
    }

    void Stop()
    {
        if (m_key != 0)
            CurrentTimerSource().StopTimer(*this, m_key);
        m_key = 0;
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (m_key == 0 || event->timerId() != m_key)
            return;
        // Stopped before the call, so that a Start made while the manager replays its packets is
        // not cancelled afterwards.
        Stop();
        m_manager.OnHeldPacketTimer();
    }

private:
    ClusterManager& m_manager;
    int m_key = 0;
};
