#pragma once

class QWindow;

namespace updater {

// Brings the window to the front through the window system: restored when minimised, shown, raised and
// asked to become the active window (no input is faked). True when it is the active window afterwards;
// a window manager may refuse a program that the user is not working with.
bool BringWindowToFront(QWindow* window);

} // namespace updater
