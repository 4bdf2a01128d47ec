/*
 * Draws two overlapping tabs from skin pictures and tells the owner window about each selection.
 * AddItem appends tabs, and from the second on it goes through SetCurSel, which moves the
 * selection, has LayoutTabs divide the width, repaints and then sends the message. Mouse presses
 * are matched against the same rectangles that DrawTabs paints from. Painting goes to an offscreen
 * picture first, whose magenta pixels are left out when it is copied to the window.
 */
#include "BitmapTabBar.h"

#include "GbkText.h"
#include "MemoryDC.h"
#include "PictureHelpers.h"
#include "ToolkitFont.h"
#include "WindowTable.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr COLORREF kMagenta = MakeColorRef(255, 0, 255);

// Plain copies and stretches of a part of a picture; a picture that did not load leaves its part unpainted.
void Copy(QPainter& p, int x, int y, int w, int h, const CSkinBitmap& picture, int sx)
{
    if (picture.IsLoaded() && w > 0 && h > 0)
        p.drawImage(QPoint(x, y), picture.Image(), QRect(sx, 0, w, h));
}

void Stretch(QPainter& p, const QRect& to, const CSkinBitmap& picture, int sx, int sw)
{
    if (picture.IsLoaded() && !to.isEmpty() && sw > 0)
        p.drawImage(to, picture.Image(), QRect(sx, 0, sw, picture.Height()));
}

void CopyTransparent(QPainter& p, int x, int w, int h, const CSkinBitmap& picture, int sx)
{
    // The picture may be lower than the bar; the smaller height keeps the copy within its rows.
    const int rows = std::min(h, picture.Height());
    if (picture.IsLoaded() && w > 0 && rows > 0)
        DrawTransparentBitmap(p, x, 0, w, rows, picture.Image(), sx, 0, w, rows, kMagenta);
}

} // namespace

CBitmapTabBar::CBitmapTabBar(QWidget* parent)
    : QWidget(parent),
      m_font(ToolkitFont(12))
{
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_firstNormal.LoadFromResource(kFirstNormal, true);
    m_secondNormal.LoadFromResource(kSecondNormal, true);
    m_firstSelected.LoadFromResource(kFirstSelected, true);
    m_secondSelected.LoadFromResource(kSecondSelected, true);
}

CBitmapTabBar::~CBitmapTabBar() = default;

bool CBitmapTabBar::Create(QWidget* parent, const QRect& rect, HWND owner, UINT notifyMessage)
{
    setParent(parent);
    setGeometry(rect);
    m_owner = owner;
    m_notifyMessage = notifyMessage;
    m_created = true;
    show();
    return true;
}

int CBitmapTabBar::AddItem(const char* text)
{
    TabBarItem& tab = AppendTabBarItem(m_tabs, text);
    // The first tab is selected directly, without a message to the owner.
    if (m_tabs.size() == 1) {
        tab.rect = RECT{0, 0, m_tabWidth, m_tabHeight};
        tab.selected = 1;
        m_currentTab = 0;
        return 0;
    }
    const RECT& previous = m_tabs[m_tabs.size() - 2]->rect;
    // A provisional place to the right of the previous tab; for the second tab LayoutTabs replaces
    // it within the SetCurSel call below. That call also returns the selection to tab 0 whenever a
    // further tab is added.
    tab.rect = RECT{previous.right, previous.top, previous.right + m_tabWidth, previous.bottom};
    SetCurSel(0);
    return static_cast<int>(tab.index);
}

void CBitmapTabBar::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // The range check above passes only when there is a tab, and m_currentTab then names an
    // existing one.
    m_tabs[static_cast<std::size_t>(m_currentTab)]->selected = 0;
    m_currentTab = index;
    m_tabs[static_cast<std::size_t>(index)]->selected = 1;
    LayoutTabs();
    update();
    // Sent last, so an owner that asks for the selection while handling the message gets the new
    // one.
    if (m_owner != 0)
        SendMessage(m_owner, m_notifyMessage, static_cast<WPARAM>(index), 0);
}

void CBitmapTabBar::LayoutTabs()
{
    // The layout is one of two tabs; a lone tab keeps its place.
    if (m_tabs.size() < 2)
        return;
    const int third = width() / 3;
    // The selected tab gets the larger share, less 20 pixels. At width 300 a third is 100, so the
    // boundary is 180 with the first tab selected and 120 with the second: the selected tab is 180
    // wide either way.
    const int boundary = m_currentTab == 0 ? 2 * third - 20 : third + 20;
    RECT& first = m_tabs[0]->rect;
    RECT& second = m_tabs[1]->rect;
    first.right = boundary;
    second = RECT{boundary, first.top, width(), first.bottom};
}

void CBitmapTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_created)
        LayoutTabs();
}

void CBitmapTabBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        RECT hit = m_tabs[i]->rect;
        // The clickable boundary lies 10 pixels left of the drawn one, where the second tab's
        // beginning already covers the first. With the boundary at 180, a press at x = 175 selects
        // the second tab.
        if (i == 0)
            hit.right -= kHitInset;
        else
            hit.left -= kHitInset;
        if (!ToQRect(hit).contains(at))
            continue;
        if (static_cast<int>(i) != m_currentTab)
            SetCurSel(static_cast<int>(i));
        break;
    }
    QWidget::mousePressEvent(event);
}

void CBitmapTabBar::paintEvent(QPaintEvent*)
{
    QPainter window(this);
    window.fillRect(rect(), ColorRefToQColor(m_bkColor));
    // DrawTabs reads tabs 0 and 1, so with fewer only the background is painted.
    if (m_tabs.size() < 2)
        return;
    COffscreenDC offscreen(width(), height());
    if (!offscreen.painter().isActive())
        return;
    offscreen.painter().fillRect(rect(), ColorRefToQColor(m_bkColor));
    offscreen.painter().setFont(m_font);
    DrawTabs(offscreen.painter());
    const QImage composed = offscreen.takeImage();
    DrawTransparentBitmap(window, 0, 0, width(), height(), composed, 0, 0, width(), height(), kMagenta);
}

void CBitmapTabBar::DrawTabs(QPainter& p)
{
    const int h = height();
    const TabBarItem& first = *m_tabs[0];
    const TabBarItem& second = *m_tabs[1];
    const RECT& a = first.rect;
    const RECT& b = second.rect;
    const CSkinBitmap* secondPicture = &m_secondSelected;
    // Each tab is a fixed left part, a stretched middle and a fixed right end. With the boundary
    // at 120, the unselected first tab has its middle from 15 to 95 and its end from 95 to 120.
    if (m_currentTab != 0) {
        const int bw = m_firstNormal.Width();
        Copy(p, 0, 0, 15, h, m_firstNormal, 0);
        Stretch(p, QRect(15, 0, a.right - 40, m_firstNormal.Height()), m_firstNormal, 15, bw - 35);
        CopyTransparent(p, a.right - 25, 25, h, m_firstNormal, bw - 25);
        DrawText(p, first, m_textIndent);
    } else {
        const int bw = m_firstSelected.Width();
        const int width = a.right - a.left;
        Copy(p, 0, 0, 10, h, m_firstSelected, 0);
        // With the boundary at 180 the middle runs from 10 to 160, where the 20-pixel end begins.
        Stretch(p, QRect(10, 0, width - 30, m_firstSelected.Height()), m_firstSelected, 10, bw - 35);
        Copy(p, width - 20, 0, 20, h, m_firstSelected, bw - 20);
        DrawText(p, first, m_textIndent);
        secondPicture = &m_secondNormal;
    }
    // The second tab's beginning lies over the end of the first.
    const CSkinBitmap& picture = *secondPicture;
    // The beginning is drawn 25 pixels left of the tab's own rectangle. In a bar of 300 with the
    // boundary at 180 it covers 155 to 180, the middle 180 to 285 and the end 285 to 300. It must
    // be drawn after the first tab to lie on top.
    const int bw = picture.Width();
    CopyTransparent(p, b.left - 25, 25, h, picture, 0);
    Stretch(p, QRect(b.left, 0, b.right - b.left - 15, picture.Height()), picture, 25, bw - 35);
    Copy(p, b.right - 15, 0, 15, h, picture, bw - 15);
    DrawText(p, second, 0);
}

void CBitmapTabBar::DrawText(QPainter& p, const TabBarItem& tab, int indent)
{
    QRect box = ToQRect(tab.rect);
    box.setLeft(box.left() + indent);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GbkToQString(tab.text));
}
