/*
 * Lets the user drag a bar between panes, moving only a tracking line until the button is
 * released. A press starts the line at the bar's middle, moves clamp it to the permitted range,
 * and the release shifts the bar and reports the distance to the owner. The panes are not resized
 * by the drag; ChangeWidth and ChangeHeight do that for whoever handles the report. Range limits
 * are in parent coordinates, tracking positions in screen coordinates.
 */
#include "SplitterStatic.h"

#include "WindowTable.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Two grey lines two pixels apart, in a window of its own above every other one.
class CSplitterTrackLine final : public QWidget {
public:
    explicit CSplitterTrackLine(bool vertical)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                  | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput),
          m_vertical(vertical)
    {
        setObjectName(QStringLiteral("splitterTrackLine"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keeps the gap between the two lines see-through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(160, 160, 160));
        if (m_vertical) {
            p.drawLine(0, 0, 0, height() - 1);
            p.drawLine(2, 0, 2, height() - 1);
        } else {
            p.drawLine(0, 0, width() - 1, 0);
            p.drawLine(0, 2, width() - 1, 2);
        }
    }

private:
    bool m_vertical;
};

} // namespace

CSplitterStatic::CSplitterStatic(QWidget* parent) : QWidget(parent) {}

CSplitterStatic::~CSplitterStatic()
{
    // The line is a top-level widget without a parent, so no Qt parent would delete it.
    delete m_trackLine.data();
}

bool CSplitterStatic::Create(const QRect& rect, QWidget* parent, int id, HWND owner)
{
    if (!parent)
        return false;
    setParent(parent);
    m_id = id;
    m_owner = owner;
    // A square rectangle counts as horizontal.
    m_nOrientation = rect.width() < rect.height() ? kVertical : kHorizontal;
    QRect bar = rect;
    if (IsVertical())
        bar.setWidth(kThickness);
    else
        bar.setHeight(kThickness);
    setGeometry(bar);
    setCursor(IsVertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    // setParent hides the widget, so it has to be shown again.
    show();
    // Minimum and maximum both become the middle, so the bar cannot be dragged away until a real
    // range is set. This needs the final geometry.
    SetRange(0, 0, -1);
    return true;
}

int CSplitterStatic::Middle() const
{
    const QRect r = geometry();
    return IsVertical() ? r.left() + r.width() / 2 : r.top() + r.height() / 2;
}

void CSplitterStatic::SetRange(int before, int after, int centre)
{
    if (centre < 0)
        centre = Middle();
    // With the middle at 200, 50 before and 80 after give 150 to 280. These limits do not follow
    // the bar when it moves.
    m_nMin = centre - before;
    m_nMax = centre + after;
}

QWidget* CSplitterStatic::TrackLine() const
{
    return m_bDragging ? m_trackLine.data() : nullptr;
}

void CSplitterStatic::ChangeWidth(QWidget* window, int delta, int edge)
{
    if (!window || !window->parentWidget())
        return;
    QRect r = window->geometry();
    // Edge 1 is the right and 2 the left, and a positive delta widens the window at either. After
    // a move of 30 to the right, the left pane takes 30 with edge 1 and the right pane -30 with
    // edge 2.
    if (edge == 1)
        r.setRight(r.right() + delta);
    else if (edge == 2)
        r.setLeft(r.left() - delta);
    else
        return;
    window->setGeometry(r);
    window->update();
}

void CSplitterStatic::ChangeHeight(QWidget* window, int delta, int edge)
{
    if (!window || !window->parentWidget())
        return;
    QRect r = window->geometry();
    // Edge 3 is the bottom and 4 the top, with the same sign rule as for widths.
    if (edge == 3)
        r.setBottom(r.bottom() + delta);
    else if (edge == 4)
        r.setTop(r.top() - delta);
    else
        return;
    window->setGeometry(r);
    window->update();
}

void CSplitterStatic::PlaceTrackLine()
{
    if (!m_trackLine)
        m_trackLine = new CSplitterTrackLine(IsVertical());
    // Along the whole bar, one pixel before the tracking position to one after it.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    if (IsVertical())
        m_trackLine->setGeometry(m_xPos - 1, origin.y(), kThickness, height());
    else
        m_trackLine->setGeometry(origin.x(), m_yPos - 1, width(), kThickness);
    m_trackLine->show();
    m_trackLine->raise();
}

void CSplitterStatic::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A bar that goes away mid-drag takes its tracking line with it and moves nowhere.
    m_bDragging = false;
    if (m_trackLine)
        m_trackLine->hide();
}

void CSplitterStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !parentWidget())
        return;
    m_bDragging = true;
    const QPoint middle = parentWidget()->mapToGlobal(
        IsVertical() ? QPoint(Middle(), y()) : QPoint(x(), Middle()));
    m_xPos = middle.x();
    m_yPos = middle.y();
    m_nStartPos = IsVertical() ? m_xPos : m_yPos;
    PlaceTrackLine();
}

void CSplitterStatic::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging || !parentWidget())
        return;
    QPoint at = parentWidget()->mapFromGlobal(event->globalPosition().toPoint());
    // std::clamp requires an upper bound not below the lower, so an inverted range collapses to
    // its minimum. Both coordinates are clamped, but only the one across the bar is used.
    at.setX(std::clamp(at.x(), m_nMin, std::max(m_nMin, m_nMax)));
    at.setY(std::clamp(at.y(), m_nMin, std::max(m_nMin, m_nMax)));
    const QPoint screen = parentWidget()->mapToGlobal(at);
    m_xPos = screen.x();
    m_yPos = screen.y();
    PlaceTrackLine();
}

void CSplitterStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    if (m_trackLine)
        m_trackLine->hide();
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int delta = (IsVertical() ? m_xPos : m_yPos) - m_nStartPos;
    // The bar moves before the owner hears of it, so a handler reads its new position.
    move(IsVertical() ? pos() + QPoint(delta, 0) : pos() + QPoint(0, delta));
    SplitterNotify notify{};
    notify.hdr.idFrom = static_cast<UINT_PTR>(m_id);
    notify.hdr.code = kNotifyMoved;
    notify.nDelta = delta;
    // The structure is on the stack, so a receiver must copy what it wants to keep.
    SendMessage(m_owner, WM_NOTIFY, static_cast<WPARAM>(m_id), reinterpret_cast<LPARAM>(&notify));
    emit Moved(delta);
}
