#pragma once

#include "WindowTable.h"

#include <functional>

// A control's place in the table of live windows, so that it runs numbered timers through the current timer
// source (tests drive them with the fake clock). Expiries reach the callback with the timer's id; the timers
// stop when the object goes.
class CControlTimers final : public IWindowReceiver {
public:
    CControlTimers(QObject& owner, std::function<void(UINT_PTR)> onTimer)
        : m_onTimer(std::move(onTimer)), m_registration(*this, owner)
    {
    }

    // Starts or restarts timer id: one timer per id runs at a time.
    bool Start(UINT_PTR id, UINT periodMs) { return ::SetTimer(m_registration.hwnd(), id, periodMs) != 0; }
    void Stop(UINT_PTR id) { ::KillTimer(m_registration.hwnd(), id); }
    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR id) override { m_onTimer(id); }

private:
    std::function<void(UINT_PTR)> m_onTimer;
    CWindowRegistration m_registration;
};
