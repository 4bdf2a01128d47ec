/*
 * Runs a vertical bar of tabs whose first tab stays in place while the others scroll beneath it.
 * LayoutItems gives the tabs their rectangles, UpdateScrollButtons works out how many rows fit,
 * and PlaceItems decides which tabs are shown and in which row. Painting and hit testing both rely
 * on that result, so changes to the items or the size must pass through these steps. A tab is
 * selected when the mouse button is released on the tab where it was pressed, and the owner window
 * and the signal's receivers are then told.
 */
#include "MainLeftTabBar.h"

#include "AppFolder.h"
#include "DrawHelpers.h"
#include "GbkText.h"
#include "MemoryDC.h"
#include "PictureHelpers.h"
#include "PrivateProfile.h"
#include "ProgramFolder.h"
#include "SkinIconButton.h"
#include "SystemColors.h"
#include "WindowTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cstdlib>
#include <string>

namespace {

constexpr int kScrollButtonSize = 16;

// Room that the scroll buttons keep free below the tabs.
constexpr int kReservedHeight = 60;

void CopyText(char* dst, std::size_t size, const char* text)
{
    // A null text is copied as an empty one.
    GbkSafeCopy(dst, size, text ? std::string_view(text) : std::string_view());
}

} // namespace

CMainLeftTabBar::CMainLeftTabBar(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    ReadLayoutSettings();
    m_selectedPicture.LoadBmpFile(QStringLiteral("skins\\main\\maintab_down.bmp"), true);
    m_hoverPicture.LoadBmpFile(QStringLiteral("skins\\main\\maintab_hover.bmp"), true);
    m_normalPicture.LoadBmpFile(QStringLiteral("skins\\main\\maintab_normal.bmp"), true);

    const COLORREF face = InterfaceColors::Get(InterfaceColors::kBackground);
    auto makeButton = [this, face](const char* icon) {
        auto* button = new CSkinIconButton(this);
        button->SetIconFile(ResolveProgramPath(QString::fromLatin1(icon)));
        button->SetFillColor(face);
        button->SetBkColor(face);
        button->SetCornerSize(5, 5);
        button->SetIconSize(kScrollButtonSize, kScrollButtonSize);
        // Scrolling with the mouse must not take the keyboard focus from another window. The
        // buttons stay hidden until UpdateScrollButtons finds too few rows.
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        return button;
    };
    m_scrollUp = makeButton("skins\\TagIcon\\tabup.ico");
    m_scrollDown = makeButton("skins\\TagIcon\\tabdown.ico");
    connect(m_scrollUp, &QPushButton::clicked, this, &CMainLeftTabBar::ScrollUp);
    connect(m_scrollDown, &QPushButton::clicked, this, &CMainLeftTabBar::ScrollDown);
}

CMainLeftTabBar::~CMainLeftTabBar() = default;

void CMainLeftTabBar::ReadLayoutSettings()
{
    const std::string file = GetAppPath("vorlanConfig.ini");
    const struct {
        const char* key;
        int* member;
    } settings[] = {
        {"main_left_tab_icon_offsetx", &m_iconOffsetX},
        {"main_left_tab_icon_offsety", &m_iconOffsetY},
        {"main_left_tab_icon_width", &m_iconWidth},
        {"main_left_tab_icon_height", &m_iconHeight},
    };
    for (const auto& setting : settings) {
        // Six bytes: at most five characters of a value are read.
        char value[6] = {};
        GetPrivateProfileString("interface", setting.key, "", value, sizeof value, file.c_str());
        // A missing or empty entry keeps the member's present value, whereas a text that is no
        // number sets it to 0.
        if (value[0] != '\0')
            *setting.member = std::atoi(value);
    }
}

bool CMainLeftTabBar::Create(QWidget* parent, const QRect& rect)
{
    setParent(parent);
    setGeometry(rect);
    // setParent hides a widget, so it has to be shown again.
    show();
    return true;
}

void CMainLeftTabBar::SetNotify(HWND owner, UINT message)
{
    // An owner of 0 turns the message off; the TabSelected signal is emitted either way.
    m_owner = owner;
    m_notifyMessage = message;
}

int CMainLeftTabBar::AddItem(const char* name, const QPixmap& icon, const char* text)
{
    auto item = std::make_unique<TabItem>();
    CopyText(item->name, sizeof item->name, name);
    CopyText(item->text, sizeof item->text, text);
    item->icon = icon;
    item->visible = true;
    m_items.push_back(std::move(item));
    // The new item gets its left edge and width here; UpdateScrollButtons then recounts the rows
    // and places everything again, as PlaceItems sets only top and height.
    LayoutItems();
    UpdateScrollButtons();
    return GetItemCount() - 1;
}

int CMainLeftTabBar::SetItemValue(int index, const QPixmap& icon)
{
    if (index < 0 || index >= GetItemCount())
        return -1;
    m_items[static_cast<std::size_t>(index)]->icon = icon;
    update();
    return index;
}

const CMainLeftTabBar::TabItem* CMainLeftTabBar::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

void CMainLeftTabBar::LayoutItems()
{
    int k = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        TabItem& item = *m_items[static_cast<std::size_t>(i)];
        item.index = i;
        // A hidden item takes up no row and keeps its old rectangle.
        if (!item.visible)
            continue;
        item.rect = RectLTRB(m_leftMargin, k * m_tabHeight, width() - m_rightMargin, k * m_tabHeight + m_tabHeight);
        ++k;
    }
    PlaceItems();
    update();
}

void CMainLeftTabBar::UpdateScrollButtons()
{
    // Guards the division below.
    if (m_tabHeight < 1)
        return;
    // A bar 460 pixels high with tabs of 50 has (460 - 60) / 50 = 8 rows.
    m_visibleSlots = (height() - kReservedHeight) / m_tabHeight;
    int candidates = 0;
    // The first item counts even when hidden, because PlaceItems reserves the top row for it
    // regardless.
    for (int i = 0; i < GetItemCount(); ++i)
        candidates += i == 0 || m_items[static_cast<std::size_t>(i)]->visible ? 1 : 0;
    const bool scroll = m_visibleSlots < candidates;
    m_scrollUp->setVisible(scroll);
    m_scrollDown->setVisible(scroll);
    PlaceItems();
}

void CMainLeftTabBar::PlaceItems()
{
    int k = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        TabItem& item = *m_items[static_cast<std::size_t>(i)];
        // The first item holds row 0, and the rest start at m_firstScrolled until the rows run
        // out: with 4 rows and m_firstScrolled at 3, items 0, 3, 4 and 5 are shown if visible.
        item.shown = i == 0 || (item.visible && i >= m_firstScrolled && k < m_visibleSlots);
        if (!item.shown)
            continue;
        item.rect.moveTop(k * m_tabHeight);
        item.rect.setHeight(m_tabHeight);
        ++k;
    }
}

void CMainLeftTabBar::ScrollUp()
{
    // At 1 the tabs already follow the first one without a gap, so there is nothing to scroll
    // back.
    if (m_items.empty() || m_firstScrolled < 2)
        return;
    --m_firstScrolled;
    PlaceItems();
    update();
}

void CMainLeftTabBar::ScrollDown()
{
    // Stops once the last item is within reach: with 10 items and 4 rows, m_firstScrolled goes up
    // to 7, which shows items 0, 7, 8 and 9.
    if (m_items.empty() || m_visibleSlots + m_firstScrolled - 1 >= GetItemCount())
        return;
    ++m_firstScrolled;
    PlaceItems();
    update();
}

void CMainLeftTabBar::paintEvent(QPaintEvent*)
{
    // Composed off screen and copied in one go, so half-drawn tabs are not seen.
    COffscreenDC offscreen(width(), height());
    if (!offscreen.painter().isActive())
        return;
    offscreen.painter().fillRect(rect(), ColorRefToQColor(m_bkColor));
    DrawItems(offscreen.painter());
    const QImage composed = offscreen.takeImage();
    QPainter(this).drawImage(0, 0, composed);
}

void CMainLeftTabBar::DrawItems(QPainter& p)
{
    if (m_items.empty())
        return;
    // Caps the selection at the last item before it is used as an index below.
    if (m_selected >= GetItemCount())
        m_selected = GetItemCount() - 1;
    PlaceItems();
    if (m_border)
        DrawGdiLine(p, m_borderX, 0, m_borderX, height(), ColorRefToQColor(m_borderColor));

    const QSize normal = m_normalPicture.Image().size();
    // Drawn from the bottom up, so a picture taller than its tab is overlapped by the tab above
    // it.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        const TabItem& item = *m_items[static_cast<std::size_t>(i)];
        if (!item.shown || !item.visible || i == m_selected)
            continue;
        CSkinBitmap& picture = i == m_hover ? m_hoverPicture : m_normalPicture;
        // Remembered for InvalidateItem, which must repaint the full picture even where it reaches
        // beyond the tab.
        if (picture.IsLoaded())
            m_pictureHeight = picture.Image().height();
        // The icon of a pressed tab moves one pixel right and down, unless the tab is also the
        // hovered one.
        DrawItem(p, item, picture, picture.Image().size(), i == m_hover || i != m_pressed ? 0 : 1);
    }
    // The selected tab comes last, so its picture may cover its neighbours.
    const TabItem& selected = *m_items[static_cast<std::size_t>(m_selected)];
    // The selected picture is drawn at the normal picture's size, not its own. If that size is
    // empty, DrawItem leaves the picture out and draws only the icon.
    if (selected.shown)
        DrawItem(p, selected, m_selectedPicture, normal, 0);
}

void CMainLeftTabBar::DrawItem(QPainter& p, const TabItem& item, CSkinBitmap& picture, QSize size, int iconShift)
{
    const QPoint at = item.rect.topLeft();
    if (picture.IsLoaded() && !size.isEmpty()) {
        DrawTransparentBitmap(p, at.x(), at.y(), size.width(), size.height(), picture.Image(), 0, 0, size.width(),
            size.height(), m_transparentColor);
    }
    if (!item.icon.isNull()) {
        p.drawPixmap(QRect(at.x() + m_iconOffsetX + iconShift, at.y() + m_iconOffsetY + iconShift, m_iconWidth,
                         m_iconHeight),
            item.icon);
    }
}

void CMainLeftTabBar::InvalidateItem(int index)
{
    // Callers may pass -1 for no tab, since GetItem then returns null.
    const TabItem* item = GetItem(index);
    if (!item)
        return;
    // Until a picture has been drawn, the tab height stands in for the picture height.
    const int height = m_pictureHeight > 0 ? m_pictureHeight : m_tabHeight;
    update(QRect(item->rect.left(), item->rect.top(), item->rect.width(), height));
}

int CMainLeftTabBar::ItemAt(const QPoint& point) const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        const TabItem& item = *m_items[static_cast<std::size_t>(i)];
        if (item.visible && item.shown && item.rect.contains(point))
            return i;
    }
    return -1;
}

void CMainLeftTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both buttons lie within the 60 pixels kept free at the bottom: the upper starts 40 above the
    // edge and ends at 24, the lower starts at 21, which leaves 3 pixels between them.
    const int x = (width() - kScrollButtonSize) / 2;
    m_scrollUp->setGeometry(x, height() - 40, kScrollButtonSize, kScrollButtonSize);
    m_scrollDown->setGeometry(x, height() - 21, kScrollButtonSize, kScrollButtonSize);
    // The width changes the rectangles and the height changes the number of rows, so both steps
    // are repeated, in the same order as in AddItem.
    LayoutItems();
    UpdateScrollButtons();
}

void CMainLeftTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_buttonDown = true;
    m_pressed = -1;
    const QPoint point = event->position().toPoint();
    for (int i = 0; i < GetItemCount(); ++i) {
        const TabItem& item = *m_items[static_cast<std::size_t>(i)];
        // The selected tab cannot be pressed, so m_pressed stays -1 and the release neither
        // selects nor notifies.
        if (i != m_selected && item.visible && item.shown && item.rect.contains(point)) {
            m_pressed = i;
            // Ending the hover lets DrawItems shift the icon, and mouseMoveEvent starts no new
            // hover while the button is down.
            m_hover = -1;
            InvalidateItem(i);
            break;
        }
    }
}

void CMainLeftTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_buttonDown = false;
    const TabItem* pressed = GetItem(m_pressed);
    if (!pressed)
        return;
    const int index = m_pressed;
    m_pressed = -1;
    // Releasing away from the pressed tab cancels the click; the repaint moves its icon back.
    if (!pressed->rect.contains(event->position().toPoint()) || !pressed->visible || !pressed->shown) {
        InvalidateItem(index);
        return;
    }
    // The old tab must be invalidated before m_selected changes, or it would keep its selected
    // look.
    InvalidateItem(m_selected);
    m_selected = index;
    InvalidateItem(m_selected);
    // Both notices go out with m_selected already updated, the owner's message first.
    if (m_owner != 0)
        SendMessage(m_owner, m_notifyMessage, static_cast<WPARAM>(index), 0);
    emit TabSelected(index);
}

void CMainLeftTabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_buttonDown)
        return;
    const int hit = ItemAt(event->position().toPoint());
    if (hit < 0) {
        if (m_hover >= 0) {
            InvalidateItem(m_hover);
            m_hover = -1;
        }
        HideTip();
        return;
    }
    // Moving within the same tab needs no repaint and does not bring the tip up again.
    if (hit == m_hover)
        return;
    InvalidateItem(m_hover);
    m_hover = hit;
    InvalidateItem(hit);
    ShowTip(hit, event->globalPosition().toPoint());
}

void CMainLeftTabBar::leaveEvent(QEvent* event)
{
    HideTip();
    if (m_hover >= 0) {
        InvalidateItem(m_hover);
        m_hover = -1;
    }
    QWidget::leaveEvent(event);
}

void CMainLeftTabBar::ShowTip(int index, const QPoint& globalPos)
{
    // Needs a valid index, as the item is used without a null test; mouseMoveEvent passes only a
    // tab that was hit.
    const QString text = GbkToQString(GetItem(index)->text);
    setToolTip(text);
    QToolTip::showText(globalPos, text, this);
}

void CMainLeftTabBar::HideTip()
{
    QToolTip::hideText();
    // Clearing the text keeps Qt from showing the last tab's tip over an empty part of the bar.
    setToolTip(QString());
}
