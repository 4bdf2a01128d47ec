/*
 * Stacks three sections on the contacts page, one of them open: the contact tree, the group list
 * and the recent contacts. A click on a header runs through OnSectionTabClick to SelectSection,
 * which moves headers 1 and 2 and shows the open section's window, while m_nOpenSection remembers
 * the choice for ShowSections. Headers and panels may be missing, so the code that uses them
 * checks for null.
 */
#include "MainDlg.h"

#include "CallController.h"
#include "ClientSettings.h"
#include "ClusterListPanel.h"
#include "ContactTreeCtrl.h"
#include "RecentContactsPanel.h"
#include "UserSettings.h"
#include "RoundTabButton.h"
#include "SectionPages.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSections, "vorlan.main.sections")

namespace {

constexpr int kSectionCount = 3;
constexpr int kCreatedHeaderHeight = 35;
constexpr int kStackedHeaderHeight = 20;
constexpr int kOpenState = 1;
constexpr int kClosedState = 2;

// The index is the section number: 0 is the tree, 1 the group list, 2 the recent contacts, as
// SelectSection places them.
const char* const kSectionCaptions[kSectionCount] = {"我的圈子", "服装行业群", "最近联系人"};

// A window's bottom edge as the layout counts it: the first row below the window.
int BottomOf(const QWidget& window)
{
    // QRect::bottom() is top + height - 1: a window at 10 with height 20 has bottom 29, and the
    // result is 30.
    return window.geometry().bottom() + 1;
}

} // namespace

CRoundTabButton* CMainDlg::SectionTab(int section) const
{
    if (section < 0 || section >= kSectionCount)
        return nullptr;
    return m_sectionTabs[static_cast<std::size_t>(section)];
}

void CMainDlg::CreateSectionTabs()
{
    const QRect content = contentsRect();
    for (int i = 0; i < kSectionCount; ++i) {
        auto* tab = new CRoundTabButton(this);
        tab->setObjectName(QStringLiteral("section%1").arg(i));
        // Create is given edges, not sizes, hence right() + 1. The headers all start at the same
        // place on top; SelectSection later moves 1 and 2 to theirs.
        if (!tab->Create(this, GetSafeHwnd(), content.left(), content.top(), content.right() + 1,
                         content.top() + kCreatedHeaderHeight, QString::fromUtf8(kSectionCaptions[i]))) {
            // The contact tree works without the headers; the later ones are left out too.
            qCWarning(lcSections) << "section header" << i << "could not be made";
            delete tab;
            break;
        }
        m_sectionTabs[static_cast<std::size_t>(i)] = tab;
    }
    if (m_sectionTabs[0])
        m_sectionTabs[0]->SetSelected(kOpenState);
    m_nOpenSection = 0;
}

void CMainDlg::DestroySectionTabs()
{
    // Taken by reference, so that the null lands in the array and not in a copy.
    for (CRoundTabButton*& tab : m_sectionTabs) {
        if (!tab)
            continue;
        tab->close();
        delete tab;
        tab = nullptr;
    }
}

LRESULT CMainDlg::OnSectionTabClick(WPARAM header, LPARAM)
{
    int section = -1;
    // The header is the address of the clicked button. Missing headers are skipped, or a value of
    // 0 would match their null instead of naming section 0.
    for (int i = 0; i < kSectionCount; ++i) {
        if (m_sectionTabs[static_cast<std::size_t>(i)]
            && reinterpret_cast<WPARAM>(m_sectionTabs[static_cast<std::size_t>(i)]) == header)
            section = i;
    }
    // A value that is none of the headers names a section by its number.
    if (section < 0 && header < static_cast<WPARAM>(kSectionCount))
        section = static_cast<int>(header);
    // Clicking the open header does not fold it; one section stays open.
    if (section < 0 || section == m_nOpenSection)
        return 0;
    m_nOpenSection = section;
    SelectSection(section);
    return 0;
}

// Does not set m_nOpenSection. A caller has to do that, as OnSectionTabClick does, or ShowSections
// would bring back the wrong panel.
void CMainDlg::SelectSection(int section)
{
    if (section < 0 || section >= kSectionCount)
        return;
    const QRect client = contentsRect();
    const int x = client.left() + g_ClientSettings.nMainPanelTop + 2;
    const int w = client.right() + 1 - 4 - x;
    // The tree has to exist here, unlike the panels and headers.
    const int treeBottom = BottomOf(*m_tree);
    // Without header 0 its bottom is taken to be just above the tree.
    const int header0Bottom = m_sectionTabs[0] ? BottomOf(*m_sectionTabs[0]) : m_tree->y() - 1;
    // The tops of headers 1 and 2 for each open section.
    const int header1Top = section == 0 ? treeBottom + 1 : header0Bottom + 1;
    // With header 0 ending at 35 and the tree at 400, the tops of headers 1 and 2 are 401 and 422
    // for section 0, 36 and 422 for section 1, and 36 and 57 for section 2. The step of 21 is the
    // header height of 20 and one free row.
    const int header2Top = section == 2 ? header0Bottom + 22 : treeBottom + 22;
    for (int i = 0; i < kSectionCount; ++i) {
        CRoundTabButton* tab = m_sectionTabs[static_cast<std::size_t>(i)];
        if (!tab)
            continue;
        tab->SetSelected(i == section ? kOpenState : kClosedState);
        if (i != 0)
            tab->setGeometry(x, i == 1 ? header1Top : header2Top, w, kStackedHeaderHeight);
        tab->update();
    }
    // The open section's window shows only on the contacts tab; the others are hidden in any case.
    const auto place = [this](QWidget* window, bool open) {
        if (!window)
            return;
        if (!open)
            window->hide();
        else if (!m_calls->PageShown())
            window->show();
    };
    place(m_tree, section == 0);
    place(m_pGroupListPanel, section == 1);
    place(m_pRecentPanel, section == 2);
}

// Hides or restores the headers and the open section's panel. The tree is not touched, so a caller
// has to show or hide it separately.
void CMainDlg::ShowSections(bool show)
{
    for (CRoundTabButton* tab : m_sectionTabs) {
        if (tab)
            tab->setVisible(show);
    }
    if (m_pGroupListPanel)
        m_pGroupListPanel->setVisible(show && m_nOpenSection == 1);
    if (m_pRecentPanel)
        m_pRecentPanel->setVisible(show && m_nOpenSection == 2);
}

void CMainDlg::CreateGroupListPanel()
{
    // A second call keeps the panel that is there.
    if (m_pGroupListPanel)
        return;
    m_pGroupListPanel = new CClusterListPanel;
    m_pGroupListPanel->SetMainWindow(this);
    m_pGroupListPanel->Create(this);
}

void CMainDlg::DestroyGroupListPanel()
{
    delete m_pGroupListPanel;
    m_pGroupListPanel = nullptr;
}

void CMainDlg::CreateRecentContactsPanel()
{
    if (m_pRecentPanel)
        return;
    m_pRecentPanel = new CRecentContactsPanel;
    m_pRecentPanel->SetMainWindow(this);
    m_pRecentPanel->Create(this);
    m_pRecentPanel->Load(g_dwLoginUid);
}

void CMainDlg::DestroyRecentContactsPanel()
{
    // The list must be stored before the panel that holds it is deleted; without a login there is
    // no user to store it for.
    if (m_pRecentPanel && g_dwLoginUid)
        m_pRecentPanel->Store(g_dwLoginUid);
    delete m_pRecentPanel;
    m_pRecentPanel = nullptr;
}

// Without the panel, this and the two methods below do nothing.
void CMainDlg::RecentAddUser(std::uint32_t uid)
{
    if (m_pRecentPanel)
        m_pRecentPanel->AddUser(uid);
}

void CMainDlg::RecentUpdateUser(const UserRecord* user)
{
    if (m_pRecentPanel && user)
        m_pRecentPanel->UpdateUser(user);
}

void CMainDlg::RecentRemoveUser(std::uint32_t uid)
{
    if (m_pRecentPanel)
        m_pRecentPanel->RemoveUser(uid);
}
