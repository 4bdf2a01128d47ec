#pragma once

#include "WinTypes.h"

class QObject;

// Where the current time and window timers come from. The process uses the system clock and Qt timers
// unless a test installs its own source (see CFakeTimerSource) to drive time by hand.
class CTimerSource {
public:
    virtual ~CTimerSource() = default;

    // Milliseconds on a monotonic clock, wrapping at 2^32 like the tick count it stands for.
    virtual DWORD GetTickCount() = 0;
    // Starts a repeating timer whose expiries reach target as QTimerEvents with the returned key,
    // on target's thread. Returns 0 when no timer could be started.
    virtual int StartTimer(QObject& target, UINT intervalMs) = 0;
    virtual void StopTimer(QObject& target, int key) = 0;
};

// The source in use; the system one unless SetTimerSource installed another.
CTimerSource& CurrentTimerSource();
// Installs source (nullptr goes back to the system one) and returns the previous one (nullptr for the system one).
// Install a source before any window starts a timer through it, and keep it until those timers are gone.
CTimerSource* SetTimerSource(CTimerSource* source);

DWORD GetTickCount();
