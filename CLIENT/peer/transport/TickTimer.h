#pragma once

#include <QObject>

#include <functional>

// A repeating timer without a window, on the injectable timer source (tests drive it with the fake
// clock). Make, start and stop it on the user-interface thread; the callback runs there.
class CTickTimer final : public QObject {
public:
    explicit CTickTimer(std::function<void()> onTick);
    ~CTickTimer() override;
    CTickTimer(const CTickTimer&) = delete;
    CTickTimer& operator=(const CTickTimer&) = delete;

    // Starts the timer unless it runs already.
    void Start(unsigned intervalMs);
    // Starts it anew with this interval.
    void Restart(unsigned intervalMs);
    void Stop();
    bool Running() const { return m_key != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<void()> m_onTick;
    int m_key = 0;
};
