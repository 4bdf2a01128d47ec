#pragma once

#include "InterfaceColors.h"
#include "SkinBitmap.h"
#include "TabBarItem.h"
#include "WinTypes.h"

#include <QFont>
#include <QWidget>

// A bar of two tabs drawn from the numbered pictures 802 to 805 with their texts written over them; the
// selected tab takes two thirds of the width. Every selection, including the one that adding the second tab
// makes, is told to the owner with its notify message (wParam the tab's index).
class CBitmapTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr unsigned kFirstNormal = 802;
    static constexpr unsigned kSecondNormal = 803;
    static constexpr unsigned kFirstSelected = 804;
    static constexpr unsigned kSecondSelected = 805;
    // Hits on a tab end this far before its drawn right edge.
    static constexpr int kHitInset = 10;

    explicit CBitmapTabBar(QWidget* parent = nullptr);
    ~CBitmapTabBar() override;

    // Places the bar in parent at rect, shows it and records whom to tell of a choice.
    bool Create(QWidget* parent, const QRect& rect, HWND owner, UINT notifyMessage);
    // Appends a tab (GBK text); its index.
    int AddItem(const char* text);
    // Selects a tab, lays the first two out, repaints and tells the owner; an index out of range does nothing.
    void SetCurSel(int index);
    int GetCurSel() const { return m_currentTab; }
    int GetItemCount() const { return static_cast<int>(m_tabs.size()); }
    const TabBarItem* GetItem(int index) const { return TabBarItemAt(m_tabs, index); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LayoutTabs();
    void DrawTabs(QPainter& p);
    void DrawText(QPainter& p, const TabBarItem& tab, int indent);

    TabBarItems m_tabs;
    HWND m_owner = 0;
    UINT m_notifyMessage = 0;
    int m_currentTab = 0;
    int m_tabHeight = 20;
    int m_tabWidth = 100;
    CSkinBitmap m_firstNormal;
    CSkinBitmap m_secondNormal;
    CSkinBitmap m_firstSelected;
    CSkinBitmap m_secondSelected;
    QFont m_font;
    int m_textIndent = 20;
    COLORREF m_bkColor = MakeColorRef(255, 255, 255);
    bool m_created = false;
};
