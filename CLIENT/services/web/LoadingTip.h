#pragma once

#include "WinTypes.h"

class CSkinStatic;
class QSize;
class QWidget;

// The small "正在加载...." label a web window shows over its browser while a page loads, and the window
// timer that takes it away a moment after the page has loaded.
class CLoadingTip {
public:
    CLoadingTip(QWidget* parent, HWND owner, UINT_PTR timerId, UINT delayMs);

    // Shows the tip, or hides it after the delay; never shows it while switched off.
    void Show(bool show);
    // The owner's timer: true when it was the tip's own, which hides the tip.
    bool OnTimer(UINT_PTR timerId);
    // Centres the tip (80 by 16) in a client area of that size.
    void Centre(const QSize& client);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void SetDelay(UINT milliseconds) { m_delayMs = milliseconds; }

    CSkinStatic* Label() const { return m_label; }

private:
    CSkinStatic* m_label;
    HWND m_owner;
    UINT_PTR m_timerId;
    UINT m_delayMs;
    bool m_enabled = true;
};
