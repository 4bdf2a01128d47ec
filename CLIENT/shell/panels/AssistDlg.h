#pragma once

#include "WindowTable.h"

#include <QWidget>

#include <functional>

class CAddChannel;
class CSkinTabBar;
class QListWidget;

// The panel of the three tabs "商业搭档", "我的助手" and "商业机会" in the main window's content area. The
// first tab gives the main window's contacts area; the other two give the assistant's items or one of two
// web pages, as [Assist] "ShowMode" and "style" of the configuration say (1 when missing).
class CAssistDlg : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr UINT kTabClickMessage = WM_USER + 100;
    static constexpr int kTabBarHeight = 28;
    // Items 0 to 17 open the customer service page.
    static constexpr int kMaxItems = 18;
    // The main window's areas: its contacts, or the assistant's content.
    static constexpr int kContactsArea = 1;
    static constexpr int kAssistArea = 2;

    explicit CAssistDlg(QWidget* parent = nullptr);
    ~CAssistDlg() override;

    // Set right after construction; a tab click tells it which area the main window shows.
    void SetAreaListener(std::function<void(int area)> listener) { m_showArea = std::move(listener); }
    // Makes the panel a hidden child of parent with its tab bar, list and pages.
    bool Create(QWidget* parent);

    int GetCurTab() const;
    // Selects the tab without acting on it.
    void SetCurTab(int index);

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    CSkinTabBar* TabBar() const { return m_tabBar; }
    QListWidget* List() const { return m_list; }
    CAddChannel* PageA() const { return m_pageA; }
    CAddChannel* PageB() const { return m_pageB; }
    int ShowMode() const { return m_nShowMode; }
    int Style() const { return m_nStyle; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ReadSettings();
    void FillItems();
    void OnTabClick(int index);
    void ShowItemView();
    void ShowPageB();
    void OnItemActivated(int row);

    CWindowRegistration m_registration;
    std::function<void(int)> m_showArea;
    int m_nShowMode = 1;
    QListWidget* m_list = nullptr;
    CSkinTabBar* m_tabBar = nullptr;
    bool m_bInitialised = false;
    int m_nItemCount = 0;
    CAddChannel* m_pageA = nullptr;
    int m_nStyle = 1;
    CAddChannel* m_pageB = nullptr;
};
