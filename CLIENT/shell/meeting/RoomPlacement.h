#pragma once

#include <QRect>

#include <optional>

// Where a conference window opens: the largest free part of the screen's work area beside the main window,
// which stays on top of other windows and would hide the room's member tree, bulletin or menu bar. The
// whole work area when the main window is not on it or no side leaves room for the window's least size.
QRect RoomWindowPlace(const QRect& workArea, const QRect& mainFrame, const QSize& least);

// The window's size that makes its frame fill place, from the frame and window geometry the system reports.
// None while the two disagree (mid-way through a change the frame may still be the one from before): the
// fit waits for the next report instead of growing the window past its place.
std::optional<QSize> RoomSizeInPlace(const QRect& place, const QRect& frame, const QRect& inner);

class QWidget;

// Shows the room with its frame filling place. A window manager may put the frame around the window only
// after it is shown; the room is fitted again then, so its bottom controls stay on the screen.
void ShowRoomWindowIn(QWidget& room, const QRect& place);
