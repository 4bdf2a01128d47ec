/*
 * A test window that logs each message and timer, notes the handling thread at the same index of a
 * second list, then calls an optional hook.
 */
#pragma once

#include "TimerSource.h"
#include "WindowTable.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

// A window that writes down what reaches it ("m<msg>:<wParam>" or "t<id>@<tick>") and on which thread.
class CRecordingWindow : public QObject, public IWindowReceiver {
public:
    CRecordingWindow() : m_registration(*this, *this) {}

    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        log.push_back("m" + std::to_string(msg) + ":" + std::to_string(wParam));
        threads.push_back(QThread::currentThread());
        if (onMessage)
            onMessage(msg);
        // Differs from the 0 a dead handle answers, unless lParam is -1.
        return lParam + 1;
    }

    void OnTimer(UINT_PTR id) override
    {
        log.push_back("t" + std::to_string(id) + "@" + std::to_string(::GetTickCount()));
        threads.push_back(QThread::currentThread());
        if (onTimer)
            onTimer(id);
    }

    std::vector<std::string> log;
    std::vector<QThread*> threads;
    std::function<void(UINT)> onMessage;
    std::function<void(UINT_PTR)> onTimer;

private:
    // Declared last, so it is destroyed first: the handle is unregistered while the log and hooks
    // still exist.
    CWindowRegistration m_registration;
};
