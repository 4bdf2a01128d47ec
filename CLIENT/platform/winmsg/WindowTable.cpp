#include "WindowTable.h"

#include "TimerSource.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <QtGlobal>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

LRESULT DeliverMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void DeliverTimer(HWND hWnd, int key);

QEvent::Type MessageEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type ReleaseEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A queued window message. A sender on another thread waits on reply; an event dropped undelivered
// (its window gone) still answers, with 0.
class CMessageEvent final : public QEvent {
public:
    CMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam, std::shared_ptr<std::promise<LRESULT>> reply = {})
        : QEvent(MessageEventType()), m_msg(msg), m_wParam(wParam), m_lParam(lParam), m_reply(std::move(reply))
    {
    }
    ~CMessageEvent() override { Answer(0); }

    void Deliver(HWND hWnd) { Answer(DeliverMessage(hWnd, m_msg, m_wParam, m_lParam)); }

private:
    void Answer(LRESULT result)
    {
        if (!m_reply)
            return;
        m_reply->set_value(result);
        m_reply.reset();
    }

    UINT m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::shared_ptr<std::promise<LRESULT>> m_reply;
};

// A window's foothold on its thread: posted messages and timer events arrive here. It is never deleted
// while one of its own events is being handled further up the stack (a handler may destroy its window,
// even inside a nested event loop); then it only marks itself released and goes once that has unwound.
class CWindowPort final : public QObject {
public:
    explicit CWindowPort(HWND hWnd) : m_hWnd(hWnd) {}

    bool Busy() const { return m_depth > 0; }
    void Release() { m_released = true; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::DeferredDelete)
            return QObject::event(e);
        ++m_depth;
        const bool handled = Handle(e);
        if (--m_depth == 0 && m_released)
            deleteLater();
        return handled;
    }

    void timerEvent(QTimerEvent* e) override { DeliverTimer(m_hWnd, e->timerId()); }

private:
    bool Handle(QEvent* e)
    {
        if (e->type() == MessageEventType()) {
            static_cast<CMessageEvent*>(e)->Deliver(m_hWnd);
            return true;
        }
        if (e->type() == ReleaseEventType()) {
            m_released = true;
            return true;
        }
        return QObject::event(e);
    }

    HWND m_hWnd;
    int m_depth = 0;
    bool m_released = false;
};

struct WindowEntry {
    IWindowReceiver* receiver;
    QObject* owner;
    CWindowPort* port; // deleted on its thread when the window goes
    std::map<UINT_PTR, int> timers; // timer id -> key from the timer source
};

std::mutex g_mutex;
std::unordered_map<HWND, WindowEntry> g_windows;
HWND g_lastHandle = 0;

HWND NextHandle()
{
    do
        ++g_lastHandle;
    while (g_lastHandle == 0 || g_windows.contains(g_lastHandle));
    return g_lastHandle;
}

bool OnThreadOf(const QObject& object)
{
    return object.thread() == QThread::currentThread();
}

// The receiver is called with the table unlocked, so it may send, post, set timers or unregister.
// Only the window's own thread unregisters it, so the receiver cannot go away meanwhile.
LRESULT DeliverMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    IWindowReceiver* receiver = nullptr;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_windows.find(hWnd);
        if (it == g_windows.end())
            return 0;
        receiver = it->second.receiver;
    }
    return receiver->OnWindowMessage(msg, wParam, lParam);
}

void DeliverTimer(HWND hWnd, int key)
{
    IWindowReceiver* receiver = nullptr;
    UINT_PTR id = 0;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_windows.find(hWnd);
        if (it == g_windows.end())
            return;
        const auto& timers = it->second.timers;
        const auto timer = std::find_if(timers.begin(), timers.end(), [key](const auto& t) { return t.second == key; });
        if (timer == timers.end())
            return;
        receiver = it->second.receiver;
        id = timer->first;
    }
    receiver->OnTimer(id);
}

void DisposePort(CWindowPort* port, const std::map<UINT_PTR, int>& timers)
{
    if (!OnThreadOf(*port)) {
        // Its own thread stops the timers and frees it once the release event gets there.
        QCoreApplication::postEvent(port, new QEvent(ReleaseEventType()));
        return;
    }
    for (const auto& [id, key] : timers)
        CurrentTimerSource().StopTimer(*port, key);
    if (port->Busy())
        port->Release();
    else
        delete port;
}

} // namespace

HWND RegisterWindow(IWindowReceiver& receiver, QObject& owner)
{
    std::lock_guard lock(g_mutex);
    const HWND hWnd = NextHandle();
    auto* port = new CWindowPort(hWnd);
    if (!OnThreadOf(owner))
        port->moveToThread(owner.thread());
    g_windows.emplace(hWnd, WindowEntry{ &receiver, &owner, port, {} });
    return hWnd;
}

void UnregisterWindow(HWND hWnd)
{
    WindowEntry entry;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_windows.find(hWnd);
        if (it == g_windows.end())
            return;
        entry = std::move(it->second);
        g_windows.erase(it);
    }
    DisposePort(entry.port, entry.timers);
}

BOOL IsWindow(HWND hWnd)
{
    std::lock_guard lock(g_mutex);
    return g_windows.contains(hWnd) ? TRUE : FALSE;
}

QObject* WindowObject(HWND hWnd)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_windows.find(hWnd);
    return it == g_windows.end() ? nullptr : it->second.owner;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::future<LRESULT> answer;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_windows.find(hWnd);
        if (it == g_windows.end())
            return 0;
        if (!OnThreadOf(*it->second.port)) {
            auto reply = std::make_shared<std::promise<LRESULT>>();
            answer = reply->get_future();
            QCoreApplication::postEvent(it->second.port, new CMessageEvent(msg, wParam, lParam, std::move(reply)));
        }
    }
    if (answer.valid())
        return answer.get();
    return DeliverMessage(hWnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_windows.find(hWnd);
    if (it == g_windows.end())
        return FALSE;
    // Posting under the lock keeps the port alive until the event is queued; once queued, deleting the
    // port discards it.
    QCoreApplication::postEvent(it->second.port, new CMessageEvent(msg, wParam, lParam));
    return TRUE;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse)
{
    constexpr UINT kMinimum = 10;
    constexpr UINT kMaximum = 0x7FFFFFFF;
    const UINT period = std::clamp(uElapse, kMinimum, kMaximum);
    std::lock_guard lock(g_mutex);
    const auto it = g_windows.find(hWnd);
    if (it == g_windows.end())
        return 0;
    CWindowPort& port = *it->second.port;
    if (!OnThreadOf(port)) {
        qWarning("SetTimer: window %u belongs to another thread", hWnd);
        return 0;
    }
    auto& timers = it->second.timers;
    if (const auto old = timers.find(nIDEvent); old != timers.end()) {
        CurrentTimerSource().StopTimer(port, old->second);
        timers.erase(old);
    }
    const int key = CurrentTimerSource().StartTimer(port, period);
    if (key == 0)
        return 0;
    timers.emplace(nIDEvent, key);
    return nIDEvent != 0 ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_windows.find(hWnd);
    if (it == g_windows.end())
        return FALSE;
    CWindowPort& port = *it->second.port;
    if (!OnThreadOf(port)) {
        qWarning("KillTimer: window %u belongs to another thread", hWnd);
        return FALSE;
    }
    auto& timers = it->second.timers;
    const auto timer = timers.find(nIDEvent);
    if (timer == timers.end())
        return FALSE;
    CurrentTimerSource().StopTimer(port, timer->second);
    timers.erase(timer);
    return TRUE;
}
