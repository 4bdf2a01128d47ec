/*
 * Chooses a rectangle beside the main window and sizes a top-level window so that its outer frame,
 * not just its content, fills it. ShowRoomWindowIn() shows the window and hands it to a fitter,
 * which takes the size from RoomSizeInPlace() and tries again after move, resize and paint events
 * until the system reports a frame or the user steps in.
 */
#include "RoomPlacement.h"

#include <QEvent>
#include <QWidget>

namespace {

// Fits the room's frame into its place until the frame is known or the user takes the window over.
class RoomFrameFitter : public QObject {
public:
    // Being a child of the room, the fitter cannot outlive the window that m_room refers to.
    RoomFrameFitter(QWidget& room, const QRect& place) : QObject(&room), m_room(room), m_place(place)
    {
        room.installEventFilter(this);
    }

    void Fit()
    {
        // Fits queued before Stop() can still run ahead of the deferred deletion.
        if (m_stopped)
            return;
        const QRect frame = m_room.frameGeometry();
        const QRect inner = m_room.geometry();
        const std::optional<QSize> size = RoomSizeInPlace(m_place, frame, inner);
        if (!size)
            return;
        if (m_room.size() != *size)
            m_room.resize(*size);
        if (m_room.frameGeometry().topLeft() != m_place.topLeft())
            m_room.move(m_place.topLeft());
        // Equal rectangles mean that no border is reported yet: the room has the full size of the
        // place for now, and the filter stays on to shrink it once the border appears.
        if (frame != inner)
            Stop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_room || m_stopped)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            // The frame may come without a move of the window itself: by its first paint the room knows it.
            // The fit goes after the event that told it.
            QMetaObject::invokeMethod(
                this, [this] { Fit(); }, Qt::QueuedConnection);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::WindowStateChange:
        case QEvent::Hide:
            Stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Stop()
    {
        m_stopped = true;
        m_room.removeEventFilter(this);
        deleteLater();
    }

    QWidget& m_room;
    const QRect m_place;
    bool m_stopped = false;
};

} // namespace

std::optional<QSize> RoomSizeInPlace(const QRect& place, const QRect& frame, const QRect& inner)
{
    if (!frame.contains(inner))
        return std::nullopt;
    // With a place of 800x600, a frame of 816x639 and an inner area of 800x600, the border takes
    // 16x39 and the window gets 784x561.
    const QSize size = place.size() - (frame.size() - inner.size());
    if (size.isEmpty())
        return std::nullopt;
    return size;
}

QRect RoomWindowPlace(const QRect& workArea, const QRect& mainFrame, const QSize& least)
{
    const QRect covered = workArea.intersected(mainFrame);
    if (covered.isEmpty())
        return workArea;
    // QRect's right and bottom edges are inclusive, hence the steps of one. With a work area of x
    // 0 to 1919 and the main window at 1600 to 1919, the left part is 0 to 1599, and the right
    // part has width 0.
    const QRect sides[] = {
        QRect(QPoint(workArea.left(), workArea.top()), QPoint(covered.left() - 1, workArea.bottom())),
        QRect(QPoint(covered.right() + 1, workArea.top()), workArea.bottomRight()),
        QRect(workArea.topLeft(), QPoint(workArea.right(), covered.top() - 1)),
        QRect(QPoint(workArea.left(), covered.bottom() + 1), workArea.bottomRight()),
    };
    QRect best;
    for (const QRect& side : sides) {
        if (side.width() < least.width() || side.height() < least.height())
            continue;
        // Only a larger area replaces the choice, so a tie goes to the earlier side: left, right,
        // top, bottom.
        if (best.isNull() || side.width() * side.height() > best.width() * best.height())
            best = side;
    }
    return best.isNull() ? workArea : best;
}

void ShowRoomWindowIn(QWidget& room, const QRect& place)
{
    room.show();
    (new RoomFrameFitter(room, place))->Fit();
}
