#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the main window opens: at the stored rectangle when its size fits within the work area (W x H)
// and is not smaller than the window's current size, pulled inside the area; otherwise at
// (W / 2 - 100, 80) with the current size.
QRect RestoredWindowRect(const QRect& stored, const QRect& current, const QSize& area);

// Where a new chat window goes so that it does not cover the last one: a step down and to the right of
// it, back to the area's top left corner (plus a step) when that would leave the area.
QPoint CascadedWindowPos(const QRect& last, const QSize& size, const QRect& area);

// Steps a new window off anchor, on anchor's screen; a hidden anchor leaves it to the window manager.
void CascadeFrom(const QWidget& anchor, QWidget& window);

// out with the rectangle measured (the window's current one) pulled inside area: a measured edge past
// the area's left or top puts out there with measured's size, one past its right or bottom puts out's far
// edge on the area's; coordinates no rule touches keep out's values.
QRect ClampedToArea(const QRect& measured, QRect out, const QRect& area);
