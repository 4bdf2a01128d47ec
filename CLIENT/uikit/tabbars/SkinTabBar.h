#pragma once

#include "SkinBitmap.h"
#include "TabBarItem.h"
#include "WinTypes.h"

#include <QWidget>

// A bar of up to three tabs whose whole look is one picture per selected tab, from files under the skin
// folder; it writes no text. Only a click that changes the tab is told to the owner (wParam the index).
class CSkinTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTabWidth = 75;

    explicit CSkinTabBar(QWidget* parent = nullptr);
    ~CSkinTabBar() override;

    bool Create(QWidget* parent, const QRect& rect, HWND owner, UINT notifyMessage);
    int AddItem(const char* text);
    // Selects a tab and repaints, without telling the owner; false for an index out of range.
    bool SetCurSel(int index);
    int GetCurSel() const { return m_currentTab; }
    int GetItemCount() const { return static_cast<int>(m_tabs.size()); }
    const TabBarItem* GetItem(int index) const { return TabBarItemAt(m_tabs, index); }
    const RECT& TabsRect() const { return m_tabsRect; }
    bool PicturesLoaded() const { return m_picturesLoaded; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool LoadPictures();

    int m_currentTab = 0;
    TabBarItems m_tabs;
    HWND m_owner = 0;
    UINT m_notifyMessage = 0;
    RECT m_tabsRect{};
    CSkinBitmap m_leftPicture;
    CSkinBitmap m_centrePicture;
    CSkinBitmap m_rightPicture;
    bool m_picturesLoaded = false;
};
