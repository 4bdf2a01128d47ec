/*
 * Keeps a rectangle that can be drawn, hit-tested and dragged by its handles or as a whole. A drag
 * runs from BeginDrag through DragTo for each mouse move to EndDrag, and each move applies the
 * full offset to the rectangle saved at the start, so rounding or skipped moves cannot add up.
 * Handle numbers tie the parts together: HitTest returns them, DragTo picks the edges by them and
 * HandleRect uses them as table indexes. m_rect may be set the wrong way round; geometry is taken
 * from its normalised copy.
 */
#include "CaptureTracker.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace {

// Where each handle stands: the rectangle's side it starts from, the handle sizes it steps back and
// whether it is centred along the side.
struct HandlePlace {
    bool fromRight;
    bool fromBottom;
    int stepX;
    int stepY;
    int centreX;
    int centreY;
};

// The order must match the Hit values 0 to 7, because HandleRect indexes this table with them.
constexpr std::array<HandlePlace, 8> kHandles = {{
    {false, false, 0, 0, 0, 0}, // top-left
    {true, false, -1, 0, 0, 0}, // top-right
    {true, true, -1, -1, 0, 0}, // bottom-right
    {false, true, 0, -1, 0, 0}, // bottom-left
    {false, false, 0, 0, 1, 0}, // top
    {true, false, -1, 0, 0, 1}, // right
    {false, true, 0, -1, 1, 0}, // bottom
    {false, false, 0, 0, 0, 1}, // left
}};

RECT Inflate(RECT r, int d)
{
    return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d};
}

// Left and top count as inside, right and bottom do not, so a rectangle of zero width or height
// contains no point.
bool Contains(const RECT& r, const QPoint& p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

QRect ToQRect(const RECT& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

} // namespace

RECT NormalizeRect(RECT rect)
{
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
    return rect;
}

CaptureTracker::CaptureTracker() = default;

RECT CaptureTracker::NormalRect() const
{
    return NormalizeRect(m_rect);
}

// With handle size 4, an outside-handle style adds 3 and a line adds 1, so edges at 100 and 200
// become 96 and 204.
RECT CaptureTracker::GetTrueRect() const
{
    RECT r = NormalRect();
    if (m_nStyle & (hatchedBorder | resizeOutside))
        r = Inflate(r, m_nHandleSize - 1);
    if (m_nStyle & (solidLine | dottedLine))
        r = Inflate(r, 1);
    return r;
}

// The handle must be 0 to 7. For edges 100 to 200 both ways, with a line and outside handles of
// size 4, the grown rectangle is 96 to 204; the top handle then starts at x = 96 + (108 - 4) / 2 =
// 148 and y = 96.
RECT CaptureTracker::HandleRect(int handle) const
{
    RECT r = NormalRect();
    if (m_nStyle & (solidLine | dottedLine))
        r = Inflate(r, 1);
    if (m_nStyle & resizeOutside)
        r = Inflate(r, m_nHandleSize - 1);
    const int size = m_nHandleSize;
    const HandlePlace& place = kHandles[static_cast<std::size_t>(handle)];
    int x = (place.fromRight ? r.right : r.left) + size * place.stepX;
    int y = (place.fromBottom ? r.bottom : r.top) + size * place.stepY;
    x += place.centreX * ((r.right - r.left) - size) / 2;
    y += place.centreY * ((r.bottom - r.top) - size) / 2;
    return RECT{x, y, x + size, y + size};
}

// Top and bottom handles sit along the width and so depend on it; left and right depend on the
// height. At handle size 4 the limit is 16, so a width of 17 shows them and 16 does not.
bool CaptureTracker::HasHandle(int handle) const
{
    if (handle < hitTop)
        return true;
    const RECT r = NormalRect();
    const int least = 3 * m_nHandleSize + 4;
    const bool wide = r.right - r.left > least;
    const bool high = r.bottom - r.top > least;
    return (handle == hitTop || handle == hitBottom) ? wide : high;
}

// Handles are tried before the inside, since inside handles overlap it, and corners before edges
// because of their lower numbers.
int CaptureTracker::HitTest(const QPoint& point) const
{
    if (!Contains(GetTrueRect(), point))
        return hitNothing;
    if (m_nStyle & (resizeInside | resizeOutside)) {
        for (int handle = 0; handle < hitMiddle; ++handle) {
            if (HasHandle(handle) && Contains(HandleRect(handle), point))
                return handle;
        }
    }
    // Without a hatched border, the strip between outside handles belongs to nothing: only the
    // rectangle and its line count as the middle.
    if ((m_nStyle & hatchedBorder) == 0) {
        RECT inner = NormalRect();
        if (m_nStyle & (solidLine | dottedLine))
            inner = Inflate(inner, 1);
        if (!Contains(inner, point))
            return hitNothing;
    }
    return hitMiddle;
}

void CaptureTracker::Draw(QPainter& painter) const
{
    painter.save();
    RECT frame = NormalRect();
    if (m_nStyle & (solidLine | dottedLine)) {
        frame = Inflate(frame, 1);
        QPen pen(m_colour);
        // Width 0 is a cosmetic pen, one pixel wide whatever the painter's scaling.
        pen.setWidth(0);
        pen.setStyle((m_nStyle & dottedLine) ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // drawRect covers one pixel more than the given size each way; the adjustment keeps the
        // line inside the frame.
        painter.drawRect(ToQRect(frame).adjusted(0, 0, -1, -1));
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        for (int handle = 0; handle < hitMiddle; ++handle) {
            if (HasHandle(handle))
                painter.fillRect(ToQRect(HandleRect(handle)), m_colour);
        }
    }
    painter.restore();
}

QCursor CaptureTracker::CursorOf(int hit)
{
    switch (hit) {
    case hitTopLeft:
    case hitBottomRight:
        return QCursor(Qt::SizeFDiagCursor);
    case hitTopRight:
    case hitBottomLeft:
        return QCursor(Qt::SizeBDiagCursor);
    case hitTop:
    case hitBottom:
        return QCursor(Qt::SizeVerCursor);
    case hitRight:
    case hitLeft:
        return QCursor(Qt::SizeHorCursor);
    case hitMiddle:
        return QCursor(Qt::SizeAllCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

bool CaptureTracker::BeginDrag(const QPoint& point)
{
    const int hit = HitTest(point);
    if (hit == hitNothing)
        return false;
    m_nDragHit = hit;
    // The normalised rectangle is saved because HitTest named the handle from it; with the raw
    // one, "left" could mean the opposite edge.
    m_rcDragStart = NormalRect();
    m_ptDragStart = point;
    return true;
}

// Dragging the left handle of 100 to 200 by 150 gives 250 to 200, which is swapped to 200 to 250.
// The saved start and hit code stay as they were, so moving back restores the old rectangle.
bool CaptureTracker::DragTo(const QPoint& point)
{
    if (m_nDragHit == hitNothing)
        return false;
    const int dx = point.x() - m_ptDragStart.x();
    const int dy = point.y() - m_ptDragStart.y();
    RECT r = m_rcDragStart;
    switch (m_nDragHit) {
    case hitMiddle:
        r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        break;
    case hitTopLeft:
        r.left += dx;
        r.top += dy;
        break;
    case hitTopRight:
        r.right += dx;
        r.top += dy;
        break;
    case hitBottomRight:
        r.right += dx;
        r.bottom += dy;
        break;
    case hitBottomLeft:
        r.left += dx;
        r.bottom += dy;
        break;
    case hitTop:
        r.top += dy;
        break;
    case hitRight:
        r.right += dx;
        break;
    case hitBottom:
        r.bottom += dy;
        break;
    case hitLeft:
        r.left += dx;
        break;
    default:
        break;
    }
    // An edge dragged across its opposite swaps with it, so the rectangle stays the right way round.
    r = NormalizeRect(r);
    // Compared with the raw m_rect, so straightening a reversed rectangle counts as a change even
    // when the mouse has not moved.
    const bool changed = r.left != m_rect.left || r.top != m_rect.top || r.right != m_rect.right
        || r.bottom != m_rect.bottom;
    m_rect = r;
    return changed;
}
