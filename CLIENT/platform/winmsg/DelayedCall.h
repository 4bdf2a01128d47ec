#pragma once

#include "WinTypes.h"

#include <functional>

// Runs action once, ms from now, on the calling thread, timed by the current timer source. The call does
// not belong to a window: it runs after the window that asked for it is gone, so the action must not touch
// that window. An action still waiting when the application ends is dropped.
void RunAfter(UINT ms, std::function<void()> action);
