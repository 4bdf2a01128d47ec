#pragma once

#include "WinTypes.h"

#include <cstddef>

class FacePicture;

// The step callback of a registered picture: -1 when it unregistered itself, 0 when nothing was due,
// 1 when it stepped.
using AnimationCallback = int (*)(FacePicture* owner);

struct AnimationTimerEntry {
    FacePicture* owner = nullptr;
    AnimationCallback callback = nullptr;
    int timerId = 0;
    // 0 for an entry added to an empty list, else the last entry's serial plus one.
    DWORD serial = 0;
    // Set when the entry leaves the list during a tick; the entry is freed once the tick is over.
    bool removed = false;
};

// The one process-wide timer that drives every animated picture. It runs exactly while at least one
// picture is registered, on the thread of the first registration (the user-interface thread); the
// time source is the current CTimerSource, so tests drive it by hand.
class AnimationTimer {
public:
    static constexpr UINT kPeriodMs = 10;

    // Registers owner; the period counts only for the first entry, which starts the timer.
    // Null for a null callback or when the timer cannot start.
    static AnimationTimerEntry* Add(FacePicture* owner, AnimationCallback callback, UINT periodMs);
    // 1 when entries remain; else the timer is stopped and the result is 1, or 0 when the list was empty.
    static int Remove(AnimationTimerEntry* entry);
    // Calls every entry's callback once, in registration order. A callback may remove any entry,
    // its own included, and may add entries (those are called from the next tick on).
    static void TimerProc(int timerId);

    static std::size_t EntryCount();
    static bool IsRunning();
};
