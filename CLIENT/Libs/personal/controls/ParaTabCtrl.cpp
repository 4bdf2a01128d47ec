/*
 * Paints a tab row in GDI's manner over Qt's tab bar, which keeps the tabs, the current index and
 * the layout. tabSizeHint feeds that layout and ItemRect turns its result into the rectangles the
 * drawing uses. A paint draws the tabs into a buffer, notes the selected tab's edges, leaves a gap
 * between them in the page's border and copies the buffer to the widget.
 */
#include "ParaTabCtrl.h"

#include "AppFolder.h"
#include "DrawHelpers.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "ParaDrawing.h"
#include "ToolkitFont.h"

#include <QPainter>

namespace {

constexpr int kTextPadding = 10;

// GDI's Rectangle: filled, outlined from (l, t) to (r - 1, b - 1).
void GdiRectangle(QPainter& p, int l, int t, int r, int b, const QColor& pen)
{
    if (r - l < 1 || b - t < 1)
        return;
    p.fillRect(QRect(l, t, r - l, b - t), Qt::white);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one column and one row more than the size given: for l = 0 and r = 10
    // the width 9 paints columns 0 to 9.
    p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

// GDI's RoundRect with a corner ellipse of 5 x 5.
void GdiRoundRect(QPainter& p, int l, int t, int r, int b, const QColor& pen)
{
    if (r - l < 1 || b - t < 1)
        return;
    p.setPen(pen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(l, t, r - l - 1, b - t - 1), 2.5, 2.5);
}

} // namespace

CParaTabCtrl::CParaTabCtrl(QWidget* parent)
    : QTabBar(parent), m_background(RGB(255, 255, 255))
{
    setFont(ToolkitFont(12));
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setAttribute(Qt::WA_OpaquePaintEvent);
    LoadStrip();
}

void CParaTabCtrl::LoadStrip()
{
    m_strip = QImage(QString::fromStdString(GetAppPath("skins/personal/tab_strip.bmp")));
}

int CParaTabCtrl::AddTab(const std::string& text)
{
    const int index = addTab(GbkToQString(text));
    if (index < 0)
        return index;
    // The layout measures the full text given to addTab; this copy, cut to kMaxTabText bytes, is
    // the one drawn.
    m_entries.push_back({text.substr(0, GbkSafeLength(text.data(), text.size(), kMaxTabText)), index});
    return index;
}

void CParaTabCtrl::SetBackgroundColor(COLORREF colour)
{
    m_background = colour;
    update();
}

QSize CParaTabCtrl::tabSizeHint(int index) const
{
    const QFontMetrics metrics(font());
    const int margin = index == 0 ? kFirstItemLeft : 0;
    return QSize(margin + metrics.horizontalAdvance(tabText(index)) + 2 * kTextPadding, 20);
}

QRect CParaTabCtrl::ItemRect(int index) const
{
    const QRect tab = tabRect(index);
    const int left = tab.left() + (index == 0 ? kFirstItemLeft : 0);
    // Built from two points, so right() and bottom() return the outside edges as given, and
    // width() would be one too large. A first tab on pixels 0 to 51 gives left 2 and right 52.
    return QRect(QPoint(left, kItemTop), QPoint(tab.right() + 1, height()));
}

QString CParaTabCtrl::EntryText(int index) const
{
    for (const TabEntry& entry : m_entries) {
        if (entry.index == index)
            return GbkToQString(entry.text);
    }
    return {};
}

void CParaTabCtrl::paintEvent(QPaintEvent*)
{
    QImage buffer(size(), QImage::Format_RGB32);
    {
        QPainter p(&buffer);
        p.fillRect(buffer.rect(), ColorRefToQColor(m_background));
        p.setFont(font());
        m_selectedLeft = 0;
        m_selectedRight = 0;
        int rowBottom = height();
        for (int i = 0; i < count(); ++i) {
            const QRect item = ItemRect(i);
            if (i == currentIndex()) {
                DrawSelectedTab(p, i);
                m_selectedLeft = i == 0 ? 0 : item.left();
                m_selectedRight = item.right();
            } else {
                DrawNormalTab(p, i);
            }
            rowBottom = item.bottom();
        }
        const QColor border = ColorRefToQColor(kBorderColour);
        const int w = width();
        const int h = height();
        // rowBottom is the control's height here, so this whitens the last pixel row, the tabs'
        // bottom lines included. The border then comes back only left and right of the selected
        // tab, which stays open below.
        p.fillRect(QRect(0, rowBottom - 1, w, h - rowBottom + 1), Qt::white);
        DrawGdiLine(p, 0, rowBottom - 1, m_selectedLeft, rowBottom - 1, border);
        DrawGdiLine(p, m_selectedRight, rowBottom - 1, w, rowBottom - 1, border);
        DrawGdiLine(p, 0, rowBottom - 1, 0, h, border);
        DrawGdiLine(p, w - 1, rowBottom - 1, w - 1, h, border);
    }
    QPainter screen(this);
    screen.drawImage(0, 0, buffer);
}

void CParaTabCtrl::DrawNormalTab(QPainter& p, int index)
{
    const QRect item = ItemRect(index);
    const int l = item.left();
    const int t = item.top();
    const int r = item.right();
    const int b = item.bottom();
    const QColor border = ColorRefToQColor(kBorderColour);
    // The square rectangle covers the lower round corners, and the gradient covers its top line at
    // t + 6. With t = 2 and b = 20 the three shapes take rows 2 to 13, 8 to 19 and 5 to 19; the
    // bottom line, painted over by the gradient, is drawn again last.
    GdiRoundRect(p, l, t, r - 1, b - 6, border);
    GdiRectangle(p, l, t + 6, r - 1, b, border);
    DrawGradientBar(p, QRect(QPoint(l + 1, t + 3), QPoint(r - 3, b - 1)), RGB(255, 255, 255), kTabGradientEnd,
                    kGradientVertical);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(l, t), QPoint(r - 1, b - 1)), Qt::AlignCenter | Qt::TextSingleLine, EntryText(index));
    DrawGdiLine(p, index == 0 ? 0 : l, b - 1, r, b - 1, border);
}

void CParaTabCtrl::DrawSelectedTab(QPainter& p, int index)
{
    const QRect item = ItemRect(index);
    const int l = item.left();
    const int t = item.top();
    const int r = item.right();
    const int b = item.bottom();
    const int x0 = index == 0 ? 0 : l - 1;
    const QColor border = ColorRefToQColor(kBorderColour);
    GdiRoundRect(p, x0, 0, r, b, border);
    GdiRectangle(p, x0, 12, r, b, border);
    // This is x0 + 1 in both cases, so the white keeps the left outline but removes the
    // rectangle's top line at row 12 and its bottom line.
    const int insideLeft = index == 0 ? l - 1 : l;
    p.fillRect(QRect(QPoint(insideLeft, t + 5), QPoint(r - 2, b - 1)), Qt::white);
    DrawStrip(p, x0, r);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(x0, 2), QPoint(r - 1, b - 1)), Qt::AlignCenter | Qt::TextSingleLine, EntryText(index));
}

void CParaTabCtrl::DrawStrip(QPainter& p, int x0, int right)
{
    // A strip that did not load is tried again at each paint of a selected tab, and shows from the
    // next paint on.
    if (m_strip.isNull()) {
        LoadStrip();
        return;
    }
    const int w = m_strip.width();
    const COLORREF white = RGB(255, 255, 255);
    DrawTransparentBitmap(p, x0, 0, 5, 3, m_strip, 1, 1, 5, 3, white);
    DrawTransparentBitmap(p, right - 5, 0, 5, 3, m_strip, w - 6, 1, 5, 3, white);
    // The end pieces keep their 5 pixels and only the middle stretches: a tab from 0 to 52 gets 42
    // pixels of it.
    const int middle = right - x0 - 10;
    if (middle > 0)
        p.drawImage(QRect(x0 + 5, 0, middle, 3), m_strip, QRect(5, 1, w - 10, 3));
}
