#pragma once

#include "InterfaceColors.h"
#include "SkinBitmap.h"
#include "WinTypes.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class CSkinIconButton;

constexpr UINT WM_MAIN_LEFT_TAB_SELECT = 7025;

// The narrow vertical strip of icon tabs at the left edge of the main window. One tab is selected at a
// time, by a click (press and release over the same tab); the owner hears of it with its notify message
// (wParam the tab's index) and the TabSelected signal. When more tabs exist than fit, two buttons at
// the bottom scroll them; the first tab never scrolls away.
class CMainLeftTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kControlId = 31024;
    static constexpr int kScrollUpId = 1025;
    static constexpr int kScrollDownId = 1026;
    static constexpr std::size_t kNameSize = 36;
    static constexpr std::size_t kTextSize = 68;

    struct TabItem {
        char name[kNameSize] = {}; // GBK, not displayed
        QPixmap icon;
        char text[kTextSize] = {}; // GBK tooltip text
        QRect rect;
        int index = 0;
        bool visible = true;
        bool shown = false;        // has a place in the strip now
    };

    // Reads the icon layout from the configuration file and the three tab pictures.
    explicit CMainLeftTabBar(QWidget* parent = nullptr);
    ~CMainLeftTabBar() override;

    // Places the strip in parent at rect and shows it.
    bool Create(QWidget* parent, const QRect& rect);
    void SetNotify(HWND owner, UINT message);
    void SetBkColor(COLORREF colour) { m_bkColor = colour; }
    void SetBorderColor(COLORREF colour) { m_borderColor = colour; }
    void EnableBorder(bool on) { m_border = on; }

    // Appends a tab (name and text in GBK, cut to fit); its index.
    int AddItem(const char* name, const QPixmap& icon, const char* text);
    // Gives a tab another icon and repaints the strip; the index, -1 when there is no such tab.
    int SetItemValue(int index, const QPixmap& icon);
    void ScrollUp();
    void ScrollDown();

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const TabItem* GetItem(int index) const;
    int GetCurSel() const { return m_selected; }
    int HoverTab() const { return m_hover; }
    int PressedTab() const { return m_pressed; }
    int VisibleSlots() const { return m_visibleSlots; }
    int FirstScrolled() const { return m_firstScrolled; }
    int TabHeight() const { return m_tabHeight; }
    QPoint IconOffset() const { return {m_iconOffsetX, m_iconOffsetY}; }
    QSize IconSize() const { return {m_iconWidth, m_iconHeight}; }
    CSkinIconButton* ScrollUpButton() const { return m_scrollUp; }
    CSkinIconButton* ScrollDownButton() const { return m_scrollDown; }

signals:
    void TabSelected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ReadLayoutSettings();
    void LayoutItems();
    void UpdateScrollButtons();
    // Gives every tab its place (or none) for the current scroll position and height.
    void PlaceItems();
    void DrawItems(QPainter& p);
    void DrawItem(QPainter& p, const TabItem& item, CSkinBitmap& picture, QSize size, int iconShift);
    void InvalidateItem(int index);
    int ItemAt(const QPoint& point) const;
    void ShowTip(int index, const QPoint& globalPos);
    void HideTip();

    std::vector<std::unique_ptr<TabItem>> m_items;
    CSkinBitmap m_selectedPicture;
    CSkinBitmap m_hoverPicture;
    CSkinBitmap m_normalPicture;
    int m_selected = 0;
    int m_hover = -1;
    int m_pressed = -1;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_tabHeight = 40;
    COLORREF m_bkColor = MakeColorRef(255, 255, 255);
    COLORREF m_transparentColor = MakeColorRef(255, 0, 255);
    int m_pictureHeight = 0; // 0 until a tab picture was drawn: the tab height stands in
    bool m_buttonDown = false;
    int m_iconOffsetX = 6;
    int m_iconOffsetY = 8;
    int m_iconHeight = 24;
    int m_iconWidth = 24;
    UINT m_notifyMessage = WM_MAIN_LEFT_TAB_SELECT;
    HWND m_owner = 0;
    int m_visibleSlots = 5;
    int m_firstScrolled = 0;
    CSkinIconButton* m_scrollUp = nullptr;
    CSkinIconButton* m_scrollDown = nullptr;
    COLORREF m_borderColor = MakeColorRef(148, 178, 231);
    bool m_border = false;
    int m_borderX = 31;
};
