/*
 * Draws a row of tabs from three pictures, one for each selected tab, and tells the owner when a
 * click changes the selection. The constructor loads the pictures; unless all three load,
 * paintEvent adds nothing to the automatic background. AddItem sets the rectangles that
 * mousePressEvent tests. SetCurSel moves the selection and asks for a repaint, while the message
 * to the owner is sent by the click handler alone.
 */
#include "SkinTabBar.h"

#include "MemoryDC.h"
#include "WindowTable.h"

#include <QMouseEvent>
#include <QPainter>

CSkinTabBar::CSkinTabBar(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    m_picturesLoaded = LoadPictures();
}

CSkinTabBar::~CSkinTabBar() = default;

bool CSkinTabBar::LoadPictures()
{
    // Stops at the first picture that is missing; the bar then shows only its background.
    return m_leftPicture.LoadFromPath(QStringLiteral("SKins\\tab_left.bmp"), true)
        && m_centrePicture.LoadFromPath(QStringLiteral("SKins\\tab_center.bmp"), true)
        && m_rightPicture.LoadFromPath(QStringLiteral("Skins\\tab_right.bmp"), true);
}

bool CSkinTabBar::Create(QWidget* parent, const QRect& rect, HWND owner, UINT notifyMessage)
{
    setParent(parent);
    setGeometry(rect);
    m_owner = owner;
    m_notifyMessage = notifyMessage;
    show();
    return true;
}

int CSkinTabBar::AddItem(const char* text)
{
    TabBarItem& tab = AppendTabBarItem(m_tabs, text);
    if (m_tabs.size() == 1) {
        // The first tab starts 2 pixels in but still ends at 75, so it is 73 wide; the next ones
        // run 75 to 150, 150 to 225 and so on.
        tab.rect = RECT{2, 0, kTabWidth, 30};
        tab.selected = 1;
        m_currentTab = 0;
    } else {
        const RECT& previous = m_tabs[m_tabs.size() - 2]->rect;
        tab.rect = RECT{previous.right, previous.top, previous.right + kTabWidth, previous.bottom};
    }
    // The area SetCurSel repaints: all tabs plus 15 pixels at the right, so 0 to 165 for two tabs.
    m_tabsRect = RECT{0, tab.rect.top, tab.rect.right + 15, tab.rect.bottom};
    return static_cast<int>(tab.index);
}

bool CSkinTabBar::SetCurSel(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    if (TabBarItemAt(m_tabs, m_currentTab))
        m_tabs[static_cast<std::size_t>(m_currentTab)]->selected = 0;
    m_tabs[static_cast<std::size_t>(index)]->selected = 1;
    m_currentTab = index;
    update(ToQRect(m_tabsRect));
    return true;
}

void CSkinTabBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    for (const auto& tab : m_tabs) {
        if (!ToQRect(tab->rect).contains(at))
            continue;
        const int index = static_cast<int>(tab->index);
        if (index != m_currentTab) {
            SetCurSel(index);
            if (m_owner != 0)
                SendMessage(m_owner, m_notifyMessage, static_cast<WPARAM>(index), 0);
        }
        break;
    }
    QWidget::mousePressEvent(event);
}

void CSkinTabBar::paintEvent(QPaintEvent*)
{
    if (!m_picturesLoaded)
        return;
    const CSkinBitmap* pictures[] = {&m_leftPicture, &m_centrePicture, &m_rightPicture};
    // A fourth tab can be added and selected, but it has no picture, so only the background shows.
    if (m_currentTab < 0 || m_currentTab > 2)
        return;
    COffscreenDC offscreen(width(), height());
    if (!offscreen.painter().isActive())
        return;
    QPainter& p = offscreen.painter();
    p.fillRect(rect(), QColor(247, 237, 231));
    const QImage& picture = pictures[m_currentTab]->Image();
    // The left picture's size is used for all three pictures.
    const int bw = m_leftPicture.Width();
    const int bh = m_leftPicture.Height();
    p.drawImage(QRect(0, 0, bw, bh), picture, QRect(0, 0, bw, bh));
    // The picture's last two columns are stretched to fill the rest of the bar's width.
    if (width() > bw)
        p.drawImage(QRect(bw, 0, width() - bw, bh), picture, QRect(bw - 2, 0, 2, bh));
    const QImage composed = offscreen.takeImage();
    QPainter(this).drawImage(0, 0, composed);
}
