#pragma once

#include "WinTypes.h"

// What a window in the table of live windows answers: its messages and its timers.
class IWindowReceiver {
public:
    virtual ~IWindowReceiver() = default;

    virtual LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnTimer(UINT_PTR nIDEvent) { (void)nIDEvent; }
};
