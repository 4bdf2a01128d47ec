#pragma once

class QKeyEvent;

// Return and Enter press a dialog's default button and Escape closes it; the windows that must not react to
// them pass their key presses here first. True, with the event accepted, for those three keys.
bool SwallowEnterAndEscape(QKeyEvent* event);
