/*
 * Computes window positions as plain rectangle arithmetic. A stored main window rectangle is
 * either accepted and pulled inside the work area or replaced by a default spot, further windows
 * step off an earlier one, and a measured rectangle can be clamped to an area. Only CascadeFrom
 * touches real widgets; the other functions work on the values passed in, so callers apply the
 * result themselves.
 */
#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kCascadeStep = 24;
constexpr int kFallbackLeftOfCentre = 100;
constexpr int kFallbackTop = 80;

// The stored coordinate, at least 0, moved back so that the extent ends inside the area.
int PlaceWithin(int stored, int extent, int area)
{
    // With an area of 1920, a stored 1500 and an extent of 800 would end at 2300, so the result is
    // 1120; a stored -30 becomes 0.
    const int start = std::max(stored, 0);
    return extent + start <= area ? start : area - extent;
}

} // namespace

QRect RestoredWindowRect(const QRect& stored, const QRect& current, const QSize& area)
{
    const int width = stored.width();
    const int height = stored.height();
    // The strict comparison with the area rejects a size that fills it in either direction, so
    // PlaceWithin gets an extent smaller than the area and cannot return a negative start.
    const bool usable = width < area.width() && height < area.height() && width >= 1 && height >= 1
                        && width >= current.width() && height >= current.height();
    if (!usable)
        return QRect(QPoint(area.width() / 2 - kFallbackLeftOfCentre, kFallbackTop), current.size());
    return QRect(PlaceWithin(stored.x(), width, area.width()), PlaceWithin(stored.y(), height, area.height()), width,
                 height);
}

QPoint CascadedWindowPos(const QRect& last, const QSize& size, const QRect& area)
{
    const QPoint next = last.topLeft() + QPoint(kCascadeStep, kCascadeStep);
    // QRect's right() and bottom() are inclusive, so a window that ends on the area's last pixel
    // still fits.
    if (QRect(next, size).right() > area.right() || QRect(next, size).bottom() > area.bottom())
        return area.topLeft() + QPoint(kCascadeStep, kCascadeStep);
    return next;
}

void CascadeFrom(const QWidget& anchor, QWidget& window)
{
    const QScreen* screen = anchor.screen();
    if (anchor.isVisible() && screen)
        window.move(CascadedWindowPos(anchor.geometry(), window.size(), screen->availableGeometry()));
}

QRect ClampedToArea(const QRect& measured, QRect out, const QRect& area)
{
    const int w = measured.width();
    const int h = measured.height();
    if (measured.left() < area.left()) {
        out.setLeft(area.left());
        // setLeft moves only that edge and so changes the width; setting the width again restores
        // the measured size.
        out.setWidth(w);
    }
    if (measured.top() < area.top()) {
        out.setTop(area.top());
        out.setHeight(h);
    }
    if (measured.right() > area.right()) {
        out.setRight(area.right());
        // The inclusive right edge needs the + 1: with right 1919 and w 400, left is 1520.
        out.setLeft(area.right() + 1 - w);
    }
    if (measured.bottom() > area.bottom()) {
        out.setBottom(area.bottom());
        out.setTop(area.bottom() + 1 - h);
    }
    return out;
}
