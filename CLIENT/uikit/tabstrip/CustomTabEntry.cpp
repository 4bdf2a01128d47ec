/*
 * Shapes and paints one tab of the strip from its rectangle, shape and flags. UpdateRegion turns
 * m_rect and m_nShape into the polygon kept in m_rgn, and Draw fills the background through that
 * region before it strokes the edges and writes the label. Draw never rebuilds the region, so
 * UpdateRegion has to run after a change of rectangle or shape and before the next painting.
 */
#include "CustomTabEntry.h"

#include "SystemColors.h"

#include <QPolygon>

RECT OffsetRectBy(RECT r, int dx)
{
    r.left += dx;
    r.right += dx;
    return r;
}

void CCustomTabEntry::UpdateRegion()
{
    const int L = m_rect.left;
    const int T = m_rect.top;
    const int R = m_rect.right;
    const int B = m_rect.bottom;
    const int H = B - T;
    // The middle points sit at H/2 from the strip's top, not from the tab's.
    QPolygon points;
    switch (m_nShape) {
    case kSliverSelected:
        points << QPoint(L, T) << QPoint(L, B) << QPoint(L + H / 2, T);
        break;
    case kSliver:
        points << QPoint(L, T) << QPoint(L + H / 4, H / 2) << QPoint(L, B);
        break;
    case kFull:
        points << QPoint(L, T) << QPoint(L + H / 4, H / 2) << QPoint(L + H / 2, B) << QPoint(R - H / 2, B)
               << QPoint(R - H / 4, H / 2) << QPoint(R, T);
        break;
    case kUnderNext:
        // With L = 0, T = 0, R = 100 and B = 20 this gives (0,0), (5,10), (10,20), (90,20),
        // (95,10), (90,0). Unlike kFull, the right side turns back at half height and leaves the
        // top right corner out.
        points << QPoint(L, T) << QPoint(L + H / 4, H / 2) << QPoint(L + H / 2, B) << QPoint(R - H / 2, B)
               << QPoint(R - H / 4, H / 2) << QPoint(R - H / 2, T);
        break;
    default:
        // A hidden tab gets an empty region, so the fill in Draw paints nothing for it.
        m_rgn = QRegion();
        return;
    }
    m_rgn = QRegion(points, Qt::WindingFill);
}

void CCustomTabEntry::Draw(QPainter& p, const QFont& font) const
{
    const bool lit = m_bSelected || m_bHighlighted;
    const QColor fill = ColorRefToQColor(GetSysColor(lit ? COLOR_WINDOW : COLOR_BTNFACE));
    const QColor text = ColorRefToQColor(GetSysColor(lit ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    const QColor dark = ColorRefToQColor(GetSysColor(COLOR_BTNTEXT));
    const QColor shadow = ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW));

    // The clip must be undone before the edges are drawn, as they may run outside the region.
    p.save();
    p.setClipRegion(m_rgn);
    p.fillRect(m_rgn.boundingRect(), fill);
    p.restore();

    const int L = m_rect.left;
    const int T = m_rect.top;
    const int R = m_rect.right;
    const int B = m_rect.bottom;
    const int H = B - T;
    auto line = [&p](const QPoint& a, const QPoint& b, const QColor& colour) {
        // Width 0 is a cosmetic pen: one pixel wide whatever the painter's scale.
        p.setPen(QPen(colour, 0));
        p.drawLine(a, b);
    };
    if (m_nShape == kSliverSelected || m_nShape == kSliver) {
        const QPoint p0(L, B);
        const QPoint p1(L + H / 2, T);
        line(p0, p1, dark);
        if (!m_bSelected)
            line(p0 - QPoint(1, 0), p1 - QPoint(1, 0), shadow);
        return;
    }
    if (m_nShape != kFull && m_nShape != kUnderNext)
        return;
    const QPoint p0(L, T);
    const QPoint p1(L + H / 2, B);
    const QPoint p2(R - H / 2, B);
    const QPoint p3(R, T);
    line(p0, p1, dark);
    line(p1, p2, shadow);
    if (!m_bSelected)
        line(p2 - QPoint(1, 0), p3 - QPoint(1, 0), shadow);
    line(p2, p3, dark);

    p.setFont(font);
    p.setPen(text);
    // The label is kept between the two slanted sides, each H / 2 wide.
    const QRect textRect = RectLTRB(L + H / 2, T + 2, R - H / 2, B - 2);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, m_strText);
}
