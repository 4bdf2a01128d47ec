/*
 * Paints the header sections that have been sort columns and leaves the others to QHeaderView; it
 * also streams the column widths. SetSortArrow stores the column and direction and asks for a
 * repaint, and paintSection reads them later. The mouse handlers share m_pressed with the
 * painting, so a held section shows its text shifted.
 */
#include "SortHeaderCtrl.h"

#include "SystemColors.h"

#include <QDataStream>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace {

// A one-pixel polyline through the points, without smoothing, as GDI draws it.
void DrawPolyline(QPainter& p, std::initializer_list<QPoint> points, COLORREF colour)
{
    QPen pen(ColorRefToQColor(colour));
    pen.setWidth(0);
    p.setPen(pen);
    const std::vector<QPoint> list(points);
    p.drawPolyline(list.data(), static_cast<int>(list.size()));
}

} // namespace

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending)
{
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    m_ownerDrawn.insert(column);
    viewport()->update();
}

void CSortHeaderCtrl::Serialize(QDataStream& archive, bool storing)
{
    // The stream is the caller's and stays little-endian after the call, in both directions.
    archive.setByteOrder(QDataStream::LittleEndian);
    if (storing) {
        archive << static_cast<qint32>(count());
        for (int i = 0; i < count(); ++i)
            archive << static_cast<qint32>(sectionSize(i));
        return;
    }
    qint32 stored = 0;
    archive >> stored;
    // The count is checked before the vector is sized by it, so a damaged value cannot cause a
    // huge allocation. On a mismatch the widths are left unread in the stream.
    if (archive.status() != QDataStream::Ok || stored != count())
        return;
    // All widths are read before the first one is applied; otherwise a stream that ends early
    // would leave some columns resized.
    std::vector<qint32> widths(static_cast<std::size_t>(stored));
    for (qint32& width : widths)
        archive >> width;
    if (archive.status() != QDataStream::Ok) {
        qWarning("list header: stored column widths end early; the widths stay as they are");
        return;
    }
    for (int i = 0; i < count(); ++i)
        resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

void CSortHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    // Set before the base handler runs, so a repaint it causes already sees the pressed section.
    // Other buttons, and a press beside the sections, give -1.
    m_pressed = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    QHeaderView::mousePressEvent(event);
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!IsOwnerDrawn(logicalIndex)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QPainter& p = *painter;
    p.save();
    p.setClipRect(rect);
    p.fillRect(rect, ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));

    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const int alignment = model() ? model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole).toInt() : 0;
    int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (alignment & Qt::AlignHCenter)
        flags |= Qt::AlignHCenter;
    else if (alignment & Qt::AlignRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;

    int left = rect.left();
    int top = rect.top();
    // Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(); the text
    // box below subtracts the 1 again.
    int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    // The bottom edge stays put, so lowering the top by 2 moves the vertically centred text down
    // by only 1. The arrow is placed from rect and does not move.
    if (logicalIndex == m_pressed) {
        left += 1;
        top += 2;
        right += 1;
    }
    // The margins and the arrow scale with a quarter of the height. In a sort column 100 wide and
    // 20 high, q is 5: the text gets x 5 to 79, and the arrow lies within x 83 to 95.
    const int q = rect.height() / 4;
    if (logicalIndex == m_nSortColumn)
        right -= 3 * q;
    left += q;
    right -= q;
    if (right - left > 0) {
        const QRect box(QPoint(left, top), QPoint(right - 1, bottom - 1));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(box, flags, p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
    }
    if (logicalIndex == m_nSortColumn)
        DrawArrow(p, rect);
    p.restore();
}

void CSortHeaderCtrl::DrawArrow(QPainter& p, const QRect& rect) const
{
    const int q = rect.height() / 4;
    const int r = rect.left() + rect.width();
    const int b = rect.top() + rect.height();
    const int t = rect.top();
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    // With r 100, t 0, b 20 and q 5, the light line runs (90,5), (95,14), (83,14) and the dark one
    // (84,14), (90,4). Light on the right and lower edges against dark on the left makes the
    // engraved look.
    if (m_bSortAscending) {
        DrawPolyline(p, {{r - 2 * q, t + q}, {r - q, b - q - 1}, {r - 3 * q - 2, b - q - 1}}, light);
        DrawPolyline(p, {{r - 3 * q - 1, b - q - 1}, {r - 2 * q, t + q - 1}}, dark);
        return;
    }
    DrawPolyline(p, {{r - q - 1, t + q}, {r - 2 * q - 1, b - q}}, light);
    DrawPolyline(p, {{r - 2 * q - 2, b - q}, {r - 3 * q - 1, t + q}, {r - q - 1, t + q}}, dark);
}
