/*
 * Draws the main window's background, its white panel, the picture of the current entry and the
 * bottom bar, and tells which entry lies under a point. Init must come before AddEntry, as it sets
 * the capacity and sizes the arrays. Geometry comes from the owner, and without one Paint draws
 * nothing.
 */
#include "MainSkinPainter.h"

#include "DrawHelpers.h"
#include "InterfaceColors.h"

#include <QPainter>

CMainSkinPainter::CMainSkinPainter()
{
    m_bottomBar.LoadFromFile(QString::fromLatin1(kBottomBarPicture), true);
}

void CMainSkinPainter::Init(IMainSkinOwner* owner, int capacity)
{
    // The owner is replaced even if the capacity is refused and the entries stay as they were.
    m_owner = owner;
    if (capacity < 1)
        return;
    m_capacity = capacity;
    m_entryBitmaps.assign(static_cast<std::size_t>(capacity), CSkinBitmap());
    m_entryRects.assign(static_cast<std::size_t>(capacity), QRect());
    m_count = 0;
}

QRect CMainSkinPainter::EntryRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_entryRects.size()))
        return {};
    return m_entryRects[static_cast<std::size_t>(index)];
}

void CMainSkinPainter::AddEntry(const QString& picturePath, const QString& tip)
{
    if (m_count >= m_capacity)
        return;
    const auto i = static_cast<std::size_t>(m_count);
    m_entryBitmaps[i] = CSkinBitmap();
    m_entryBitmaps[i].LoadFromFile(picturePath, true);
    // Entries stack downwards from here. If the top were 30 and the entry height 40, the third
    // entry would cover rows 110 to 149.
    const int top = m_owner ? m_owner->SkinPanelTop() : 0;
    // Right and bottom edges are exclusive, as in the window's own rectangles.
    m_entryRects[i] = QRect(QPoint(0, top + kEntryHeight * m_count), QPoint(kPanelLeft - 1, top + kEntryHeight * (m_count + 1) - 1));
    if (m_owner)
        m_owner->AddSpotTip(tip, m_entryRects[i]);
    ++m_count;
}

int CMainSkinPainter::HitTest(int x, int y) const
{
    if (m_capacity < 1)
        return -1;
    for (int i = 0; i < m_count; ++i) {
        if (m_entryRects[static_cast<std::size_t>(i)].contains(x, y))
            return i;
    }
    return -1;
}

// Unlike HitTest, this changes state: it skips the current entry and makes the one it hits
// current, so a second call at the same point returns -1.
int CMainSkinPainter::HitTestOther(int x, int y)
{
    for (int i = 0; i < m_count; ++i) {
        if (i != m_current && m_entryRects[static_cast<std::size_t>(i)].contains(x, y)) {
            m_current = i;
            return i;
        }
    }
    return -1;
}

void CMainSkinPainter::Paint(QPainter& target)
{
    if (!m_owner)
        return;
    const QRect r = m_owner->SkinClientRect();
    if (r.isEmpty())
        return;
    const int top = m_owner->SkinPanelTop();
    // Straight onto the window's backing store, which Qt buffers already: a window-sized picture made at
    // every paint would stay resident in the heap after the first.
    QPainter& p = target;
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, InterfaceColors::Color(InterfaceColors::kBackground));

    // QRect::right() is the last column inside, so 1 is added to get the exclusive edge: a client
    // 300 wide starting at 0 gives 300 - 4 = 296.
    const int panelRight = r.right() + 1 - 4;
    const int panelBottom = r.bottom() + 1 - kBottomBarHeight;
    p.fillRect(QRect(QPoint(r.left() + m_panelX, top), QPoint(panelRight - 1, panelBottom - 1)), Qt::white);
    DrawFrameRect(p, r.left() + m_panelX, top, panelRight, panelBottom, InterfaceColors::Get(InterfaceColors::kFrame));

    if (m_current < m_count)
        m_entryBitmaps[static_cast<std::size_t>(m_current)].Draw(&p, m_entryX, top);

    if (m_bottomBar.EnsureLoaded()) {
        const int w = m_bottomBar.Width();
        const int h = m_bottomBar.Height();
        const int y = r.bottom() + 1 - kBottomBarHeight;
        // The bar is drawn in three parts so that its ends keep their width: 15 pixels on the
        // left, 120 on the right, and the middle stretched between them. A client 400 wide gives a
        // middle of 265.
        m_bottomBar.DrawStretched(&p, 0, y, 15, h, 0, 0, 15, h);
        m_bottomBar.DrawStretched(&p, 15, y, r.width() - 135, h, 15, 0, w - 135, h);
        m_bottomBar.DrawStretched(&p, r.right() + 1 - 120, y, 120, h, w - 120, 0, 120, h);
    }
    p.restore();
}

void CMainSkinPainter::FreeEntries()
{
    m_entryBitmaps.clear();
    m_entryRects.clear();
}
