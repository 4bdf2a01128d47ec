#pragma once

#include <QRect>

class QWidget;

// rect moved, and shrunk where it is larger, so that it lies inside area.
QRect FitRectInto(const QRect& rect, const QRect& area);

// Moves a top-level window, and shrinks it where it is larger (down to its least size), so that its frame lies
// inside the area its screen leaves to windows. A maximized or full-screen window is the window manager's.
void KeepOnScreen(QWidget& window);

// KeepOnScreen each time the window is shown, and once more when the window manager has put its frame
// around it, which makes it taller and wider than the window itself.
void KeepOnScreenWhenShown(QWidget& window);
