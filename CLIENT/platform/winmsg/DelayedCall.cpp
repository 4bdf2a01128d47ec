#include "DelayedCall.h"

#include "TimerSource.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

namespace {

// Owned by the application until its timer fires once; then it runs the action and goes.
class CDelayedCall final : public QObject {
public:
    explicit CDelayedCall(std::function<void()> action)
        : QObject(QCoreApplication::instance()), m_action(std::move(action))
    {
    }

    bool Start(UINT ms)
    {
        m_key = CurrentTimerSource().StartTimer(*this, ms);
        return m_key != 0;
    }

    void Run()
    {
        const std::function<void()> action = std::move(m_action);
        deleteLater();
        action();
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (m_key == 0 || event->timerId() != m_key)
            return;
        CurrentTimerSource().StopTimer(*this, m_key);
        m_key = 0;
        Run();
    }

private:
    std::function<void()> m_action;
    int m_key = 0;
};

} // namespace

void RunAfter(UINT ms, std::function<void()> action)
{
    auto* call = new CDelayedCall(std::move(action));
    // Without a timer to wait on, the action runs now rather than never.
    if (!call->Start(ms))
        call->Run();
}
