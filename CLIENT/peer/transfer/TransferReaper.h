#pragma once

#include <functional>

// Frees transfer and relay objects whose threads may still run, without blocking the caller: each job
// joins the object's threads (their stop flags are set and their callbacks cleared before the hand-over)
// and then frees it, on one helper thread. The helper drains every job before the process ends.

void ReapLater(std::function<void()> joinAndFree);
// Waits until every job handed over so far has run (for shutdown and tests). A job may wait for a thread
// that waits for the caller's event loop: such callers poll ReapIdle while serving their loop instead.
void ReapPending();
bool ReapIdle();
