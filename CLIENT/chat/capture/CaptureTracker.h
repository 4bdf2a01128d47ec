#pragma once

#include "WinTypes.h"

#include <QColor>
#include <QCursor>
#include <QPoint>

class QPainter;

// The rubber band of the screen capture: a rectangle with a frame and handles that the capture window
// drives with its own mouse messages. The rectangle's right and bottom lie just outside it.
class CaptureTracker {
public:
    enum Style : UINT {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum Hit : int {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };
    static constexpr int kDefaultHandleSize = 4;

    CaptureTracker();

    RECT m_rect{};
    UINT m_nStyle = 0;
    int m_nHandleSize = kDefaultHandleSize;
    QColor m_colour{0, 0, 0};

    // The rectangle with its frame and outside handles, normalised.
    RECT GetTrueRect() const;
    int HitTest(const QPoint& point) const;
    void Draw(QPainter& painter) const;
    // The cursor over a hit code (handles, inside); hitNothing gives the arrow.
    static QCursor CursorOf(int hit);

    // A drag of a handle or of the whole rectangle, from where the button went down; false when the
    // point hits nothing.
    bool BeginDrag(const QPoint& point);
    // True when the rectangle changed.
    bool DragTo(const QPoint& point);
    void EndDrag() { m_nDragHit = hitNothing; }
    bool IsDragging() const { return m_nDragHit != hitNothing; }

private:
    RECT NormalRect() const;
    RECT HandleRect(int handle) const;
    // Corners always; the edge midpoints only when the rectangle is big enough to keep them apart.
    bool HasHandle(int handle) const;

    int m_nDragHit = hitNothing;
    RECT m_rcDragStart{};
    QPoint m_ptDragStart;
};

// Swaps left and right, top and bottom where they are the wrong way round.
RECT NormalizeRect(RECT rect);
