#pragma once

#include "WinTypes.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CAssistDlg;
class CBitmapRgnButton;
class CClusterListPanel;
class CMainHeadPanel;
class CRecentContactsPanel;
class CRoundTabButton;
class IGroupPanelHost;
class QWidget;
struct UserRecord;

// What the contacts area asks of the main window; the main window fills each.
struct ContactsAreaHooks {
    // The contact tree, section 0's window.
    std::function<QWidget*()> tree;
    // Whether the page of call records stands over the sections.
    std::function<bool()> callPageShown;
    // A bottom button's click.
    std::function<void(unsigned)> command;
    // The header panel and the assistant panel, made as the main window's children.
    std::function<CMainHeadPanel*()> makeHeadPanel;
    std::function<CAssistDlg*()> makeAssistPanel;
};

// The contacts area of the main window: the header panel, the three section headers and the windows of
// sections 1 and 2 (the group list, the recent contacts), the assistant panel and the bottom buttons. It owns
// these child windows of the main window; the main window's layout pass places them. The sections are
// 0 "我的圈子" (the contact tree), 1 "服装行业群" and 2 "最近联系人".
class CContactsArea {
public:
    // The child windows go on window, whose native handle is hwnd; the group list and recent contacts panels
    // are hosted by panelHost.
    CContactsArea(QWidget& window, HWND hwnd, IGroupPanelHost& panelHost, ContactsAreaHooks hooks);

    void CreateSectionTabs();
    void DestroySectionTabs();
    // A section header's click: wParam the header (or a section number), lParam its state.
    LRESULT OnSectionTabClick(WPARAM header, LPARAM state);
    void SelectSection(int section);
    void ShowSections(bool show);
    CRoundTabButton* SectionTab(int section) const;
    int OpenSection() const { return m_nOpenSection; }

    void CreateGroupListPanel();
    void DestroyGroupListPanel();
    CClusterListPanel* GroupListPanel() const { return m_pGroupListPanel; }
    void CreateRecentContactsPanel();
    void DestroyRecentContactsPanel();
    CRecentContactsPanel* RecentContactsPanel() const { return m_pRecentPanel; }
    // The recent contacts list as users come and go; nothing while its panel does not exist.
    void RecentAddUser(std::uint32_t uid);
    void RecentUpdateUser(const UserRecord* user);
    void RecentRemoveUser(std::uint32_t uid);

    // The assistant panel, made with the pages; the main window's layout keeps it hidden.
    void CreateAssistPanel();
    CAssistDlg* AssistPanel() const { return m_pAssistDlg; }
    // Mode 1 when the assistant's first tab is current, 2 otherwise.
    void ShowContactsArea(int mode);
    // The page of call records hides the sections and the tree under it (false); they come back with the open
    // section selected (true).
    void ShowBesideCallPage(bool show);

    void CreateHeadPanel();
    void DestroyHeadPanel();
    CMainHeadPanel* HeadPanel() const { return m_pHeadPanel; }

    void SetupBottomButtons();
    void RepaintBottomButtons();
    CBitmapRgnButton* BottomButton(int id) const;

    // The header panel, the section headers and the bottom buttons show or hide with the contact panels.
    void ShowPanels(bool show);
    // The layout pass, in the main window's client rectangle: the header panel and section 0's header above
    // the tree at treeTop; once the tree is placed, the other headers and sections down to panelsBottom; the
    // bottom buttons.
    void PlaceHeaders(const QRect& client, int treeTop);
    void PlaceSections(const QRect& client, int treeTop, int panelsBottom);
    void PlaceBottomButtons(const QRect& client);

private:
    QWidget& m_window;
    HWND m_hwnd;
    IGroupPanelHost& m_panelHost;
    ContactsAreaHooks m_hooks;
    std::array<CRoundTabButton*, 3> m_sectionTabs{};
    int m_nOpenSection = 0;
    CClusterListPanel* m_pGroupListPanel = nullptr;
    CRecentContactsPanel* m_pRecentPanel = nullptr;
    CAssistDlg* m_pAssistDlg = nullptr;
    CMainHeadPanel* m_pHeadPanel = nullptr;
    std::vector<std::pair<int, CBitmapRgnButton*>> m_bottomButtons;
};
