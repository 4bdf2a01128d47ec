/*
 * Builds and arranges the contacts part of the main window: three stacked section headers with one
 * open section, the group and recent panels, the head panel and the bottom buttons. A click on a
 * header goes through OnSectionTabClick to SelectSection, which moves the headers and shows the
 * open section's window. m_nOpenSection carries the choice to later layouts and to the return from
 * the call page. The contact tree belongs to the window and is reached through a hook. On a
 * resize, PlaceHeaders and the tree's own placing come before PlaceSections, which reads their
 * positions.
 */
#include "ContactsArea.h"

#include "AssistDlg.h"
#include "BitmapRgnButton.h"
#include "ClientSettings.h"
#include "ClusterListPanel.h"
#include "GbkText.h"
#include "MainHeadPanel.h"
#include "RecentContactsPanel.h"
#include "RoundTabButton.h"
#include "SectionPages.h"
#include "SystemColors.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QLoggingCategory>
#include <QWidget>

#include <utility>

Q_LOGGING_CATEGORY(lcSections, "vorlan.main.sections")

namespace {

constexpr int kSectionCount = 3;
// Rows of the layout, counted from the client area's top and bottom.
constexpr int kHeadPanelBottom = 66;
constexpr int kButtonRowInset = 55;
constexpr int kEdgeInset = 5;
constexpr int kCreatedHeaderHeight = 35;
constexpr int kStackedHeaderHeight = 20;
// The two values SetSelected takes for a header.
constexpr int kOpenState = 1;
constexpr int kClosedState = 2;

// The order is the section numbering used throughout: 0 is the contact tree, 1 the group list, 2
// the recent contacts.
const char* const kSectionCaptions[kSectionCount] = {"我的圈子", "服装行业群", "最近联系人"};

// A window's bottom edge as the layout counts it: the first row below the window.
int BottomOf(const QWidget& window)
{
    // QRect::bottom is y + height - 1: a window at 100 that is 20 high gives 119, and 120 here.
    return window.geometry().bottom() + 1;
}

// The id is the command sent on a click and the key for BottomButton; the other three are picture
// resources.
struct BottomButtonRow {
    int id;
    UINT normal;
    UINT pressed;
    UINT hover;
};

// The order here does not set the positions. A new row also needs its place in PlaceBottomButtons,
// its entry in ShowPanels and its tip in BottomButtonTip.
constexpr BottomButtonRow kBottomButtons[] = {
    {1972, 858, 860, 859}, {1206, 861, 863, 862}, {1231, 864, 866, 865}, {1232, 867, 869, 868}, {1234, 870, 872, 871},
};

constexpr int kDialPadButton = 1442;
constexpr int kDialPadButtonWidth = 36;
constexpr int kDialPadButtonHeight = 20;

// The default serves 1234, so an id without a case would get the system menu's tip as well.
QString BottomButtonTip(int id)
{
    switch (id) {
    case 1972:
        return GbkToQString(RecordText(g_ClientSettings.szShortName));
    case 1206:
        return QStringLiteral("查找/添加好友");
    case 1231:
        return QStringLiteral("查看系统通知");
    case 1232:
        return QStringLiteral("网络%1").arg(GbkToQString(RecordText(MeetingRoomWord)));
    default:
        return QStringLiteral("系统菜单");
    }
}

} // namespace

// The window and the panel host are kept as references and must outlive this object.
CContactsArea::CContactsArea(QWidget& window, HWND hwnd, IGroupPanelHost& panelHost, ContactsAreaHooks hooks)
    : m_window(window), m_hwnd(hwnd), m_panelHost(panelHost), m_hooks(std::move(hooks))
{
}

// Null for a number out of range and for a header that was not created, so callers have to check.
CRoundTabButton* CContactsArea::SectionTab(int section) const
{
    if (section < 0 || section >= kSectionCount)
        return nullptr;
    return m_sectionTabs[static_cast<std::size_t>(section)];
}

void CContactsArea::CreateSectionTabs()
{
    const QRect content = m_window.contentsRect();
    for (int i = 0; i < kSectionCount; ++i) {
        auto* tab = new CRoundTabButton(&m_window);
        tab->setObjectName(QStringLiteral("section%1").arg(i));
        if (!tab->Create(&m_window, m_hwnd, content.left(), content.top(), content.right() + 1,
                         content.top() + kCreatedHeaderHeight, QString::fromUtf8(kSectionCaptions[i]))) {
            // The contact tree works without the headers; the later ones are left out too.
            qCWarning(lcSections) << "section header" << i << "could not be made";
            // The slot in m_sectionTabs is left as it was, and the code that walks the headers
            // skips null entries.
            delete tab;
            break;
        }
        m_sectionTabs[static_cast<std::size_t>(i)] = tab;
    }
    if (m_sectionTabs[0])
        m_sectionTabs[0]->SetSelected(kOpenState);
    // Section 0 counts as open even when no header could be made, so the tree is still the section
    // shown.
    m_nOpenSection = 0;
}

void CContactsArea::DestroySectionTabs()
{
    // Taken by reference, so the slot itself is cleared and no dangling pointer is left for a
    // later layout.
    for (CRoundTabButton*& tab : m_sectionTabs) {
        if (!tab)
            continue;
        tab->close();
        delete tab;
        tab = nullptr;
    }
}

// The header parameter is either the clicked tab's pointer or a section number, and pointers are
// compared first. With 2, no tab matches and section 2 opens. Unknown values and the section
// already open change nothing.
LRESULT CContactsArea::OnSectionTabClick(WPARAM header, LPARAM)
{
    int section = -1;
    for (int i = 0; i < kSectionCount; ++i) {
        if (m_sectionTabs[static_cast<std::size_t>(i)]
            && reinterpret_cast<WPARAM>(m_sectionTabs[static_cast<std::size_t>(i)]) == header)
            section = i;
    }
    // A value that is none of the headers names a section by its number.
    if (section < 0 && header < static_cast<WPARAM>(kSectionCount))
        section = static_cast<int>(header);
    if (section < 0 || section == m_nOpenSection)
        return 0;
    m_nOpenSection = section;
    SelectSection(section);
    return 0;
}

// Places headers 1 and 2 from the current positions of the tree and header 0, so those must be
// laid out before. With header 0 ending at 93 and the tree at 400, section 0 puts them at 401 and
// 422, section 1 at 94 and 422, section 2 at 94 and 115. Each header is 20 high with one free row
// after it.
void CContactsArea::SelectSection(int section)
{
    if (section < 0 || section >= kSectionCount)
        return;
    const QRect client = m_window.contentsRect();
    // nMainPanelTop is used as a left indent here. With a client 260 wide starting at 0 and an
    // indent of 0, x is 2 and the width 260 - 4 - 2 = 254.
    const int x = client.left() + g_ClientSettings.nMainPanelTop + 2;
    const int w = client.right() + 1 - 4 - x;
    QWidget* tree = m_hooks.tree();
    const int treeBottom = BottomOf(*tree);
    // Without header 0 its bottom is taken as the row above the tree, so a closed section's header
    // 1 moves up to the tree's top.
    const int header0Bottom = m_sectionTabs[0] ? BottomOf(*m_sectionTabs[0]) : tree->y() - 1;
    // The tops of headers 1 and 2 for each open section.
    const int header1Top = section == 0 ? treeBottom + 1 : header0Bottom + 1;
    const int header2Top = section == 2 ? header0Bottom + 22 : treeBottom + 22;
    for (int i = 0; i < kSectionCount; ++i) {
        CRoundTabButton* tab = m_sectionTabs[static_cast<std::size_t>(i)];
        if (!tab)
            continue;
        tab->SetSelected(i == section ? kOpenState : kClosedState);
        // Header 0 keeps the place PlaceHeaders gave it.
        if (i != 0)
            tab->setGeometry(x, i == 1 ? header1Top : header2Top, w, kStackedHeaderHeight);
        tab->update();
    }
    // The open section's window shows only on the contacts tab; the others are hidden in any case.
    const auto place = [this](QWidget* window, bool open) {
        // The group and recent panels may not exist yet, or may be destroyed already.
        if (!window)
            return;
        if (!open)
            window->hide();
        else if (!m_hooks.callPageShown())
            window->show();
    };
    place(tree, section == 0);
    place(m_pGroupListPanel, section == 1);
    place(m_pRecentPanel, section == 2);
}

// Leaves the tree alone: ShowContactsArea and ShowBesideCallPage show or hide it themselves.
void CContactsArea::ShowSections(bool show)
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

void CContactsArea::CreateGroupListPanel()
{
    // An existing panel is kept, so a second call does no harm.
    if (m_pGroupListPanel)
        return;
    m_pGroupListPanel = new CClusterListPanel;
    m_pGroupListPanel->SetHost(&m_panelHost);
    m_pGroupListPanel->Create(&m_window);
}

void CContactsArea::DestroyGroupListPanel()
{
    delete m_pGroupListPanel;
    m_pGroupListPanel = nullptr;
}

void CContactsArea::CreateRecentContactsPanel()
{
    if (m_pRecentPanel)
        return;
    m_pRecentPanel = new CRecentContactsPanel;
    m_pRecentPanel->SetHost(&m_panelHost);
    m_pRecentPanel->Create(&m_window);
    m_pRecentPanel->Load(g_dwLoginUid);
}

void CContactsArea::DestroyRecentContactsPanel()
{
    // The list is stored before the panel holding it goes, and under the account's number; with
    // number 0 nobody is logged in and nothing is written.
    if (m_pRecentPanel && g_dwLoginUid)
        m_pRecentPanel->Store(g_dwLoginUid);
    delete m_pRecentPanel;
    m_pRecentPanel = nullptr;
}

// Without a recent panel the change is dropped, as in the two methods below.
void CContactsArea::RecentAddUser(std::uint32_t uid)
{
    if (m_pRecentPanel)
        m_pRecentPanel->AddUser(uid);
}

void CContactsArea::RecentUpdateUser(const UserRecord* user)
{
    if (m_pRecentPanel && user)
        m_pRecentPanel->UpdateUser(user);
}

void CContactsArea::RecentRemoveUser(std::uint32_t uid)
{
    if (m_pRecentPanel)
        m_pRecentPanel->RemoveUser(uid);
}

void CContactsArea::SetupBottomButtons()
{
    // The buttons are made once; a second call would add duplicates with the same ids.
    if (!m_bottomButtons.empty())
        return;
    for (const BottomButtonRow& row : kBottomButtons) {
        auto* button = new CBitmapRgnButton(&m_window);
        button->setObjectName(QStringLiteral("button%1").arg(row.id));
        // A picture that cannot be read leaves the button without it; the toolkit logs which.
        button->LoadBitmaps(row.normal, row.pressed, row.hover, row.normal, 0, CBitmapRgnButton::kImageNatural);
        // The size comes from the loaded picture, so LoadBitmaps has to run before.
        button->resize(button->GetBitmapWidth(), button->GetBitmapHeight());
        button->SetTooltipText(BottomButtonTip(row.id));
        // The handler holds this object, which must therefore live as long as the buttons can be
        // clicked.
        QObject::connect(button, &QPushButton::clicked, &m_window,
                         [this, id = row.id] { m_hooks.command(static_cast<unsigned>(id)); });
        m_bottomButtons.emplace_back(row.id, button);
    }
    // The dial pad's button has no pictures of its own: it shows its text.
    auto* dialPad = new CBitmapRgnButton(QStringLiteral("拨号"), &m_window);
    dialPad->setObjectName(QStringLiteral("button%1").arg(kDialPadButton));
    dialPad->resize(kDialPadButtonWidth, kDialPadButtonHeight);
    dialPad->SetTooltipText(QStringLiteral("拨号呼叫"));
    QObject::connect(dialPad, &QPushButton::clicked, &m_window, [this] { m_hooks.command(kDialPadButton); });
    m_bottomButtons.emplace_back(kDialPadButton, dialPad);
    // Used without a null check because the table above has a row for 1232; removing that row
    // means changing this line too.
    if (!g_ClientSettings.bMenuExtras)
        BottomButton(1232)->hide();
}

void CContactsArea::RepaintBottomButtons()
{
    for (const auto& [id, button] : m_bottomButtons)
        button->update();
}

CBitmapRgnButton* CContactsArea::BottomButton(int id) const
{
    for (const auto& [buttonId, button] : m_bottomButtons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
}

// The window makes the panel through the hook, but it is owned here: DestroyHeadPanel deletes it.
void CContactsArea::CreateHeadPanel()
{
    if (m_pHeadPanel)
        return;
    m_pHeadPanel = m_hooks.makeHeadPanel();
}

void CContactsArea::DestroyHeadPanel()
{
    delete m_pHeadPanel;
    m_pHeadPanel = nullptr;
}

void CContactsArea::CreateAssistPanel()
{
    if (m_pAssistDlg)
        return;
    m_pAssistDlg = m_hooks.makeAssistPanel();
}

// The mode matters only to the side web page, which this window does not have.
void CContactsArea::ShowContactsArea([[maybe_unused]] int mode)
{
    // The call page covers this area, so nothing is shown over it.
    if (m_hooks.callPageShown())
        return;
    ShowSections(true);
    if (m_nOpenSection == 0)
        m_hooks.tree()->show();
}

// On the way back the callPageShown hook must already report the call page gone, or
// ShowContactsArea returns early and SelectSection leaves the open window hidden.
void CContactsArea::ShowBesideCallPage(bool show)
{
    if (!show) {
        ShowSections(false);
        m_hooks.tree()->hide();
        return;
    }
    ShowContactsArea(1);
    SelectSection(m_nOpenSection);
}

void CContactsArea::ShowPanels(bool show)
{
    if (m_pHeadPanel)
        m_pHeadPanel->setVisible(show);
    for (CRoundTabButton* tab : m_sectionTabs) {
        if (tab)
            tab->setVisible(show);
    }
    for (int id : {1972, 1231, 1206, 1234, 1442}) {
        if (CBitmapRgnButton* button = BottomButton(id))
            button->setVisible(show);
    }
    // Kept out of the list above because it also depends on bMenuExtras; a plain show would bring
    // it up where the extras are off.
    if (CBitmapRgnButton* meeting = BottomButton(1232))
        meeting->setVisible(show && g_ClientSettings.bMenuExtras);
}

// Header 0 takes the 20 rows from treeTop + 3 to treeTop + 23, the base from which SelectSection
// stacks the closed headers.
void CContactsArea::PlaceHeaders(const QRect& client, int treeTop)
{
    const int R = client.right() + 1;
    const int P = g_ClientSettings.nMainPanelTop;
    if (m_pHeadPanel)
        m_pHeadPanel->setGeometry(RectLTRB(2, client.top(), R - 2, client.top() + kHeadPanelBottom));
    if (m_sectionTabs[0])
        m_sectionTabs[0]->setGeometry(RectLTRB(client.left() + P + 2, treeTop + 3, R - 4, treeTop + 23));
}

void CContactsArea::PlaceSections(const QRect& client, int treeTop, int panelsBottom)
{
    const int L = client.left();
    const int R = client.right() + 1;
    const int P = g_ClientSettings.nMainPanelTop;
    // Run at each layout, since headers 1 and 2 follow the tree's new bottom edge.
    SelectSection(m_nOpenSection);
    // The tops leave room for the headers above. Header 0 ends at treeTop + 23 and header 1 fills
    // 24 to 44, so the group list starts at 45. With section 2 open, header 2 fills 45 to 65 and
    // the recent list starts at 66.
    if (m_pGroupListPanel)
        m_pGroupListPanel->setGeometry(RectLTRB(L + P, treeTop + 45, R - 4, panelsBottom - 20));
    if (m_pRecentPanel)
        m_pRecentPanel->setGeometry(RectLTRB(L + P + 10, treeTop + 66, R - 4, panelsBottom));
}

// Lays the upper row from right to left, each button placed from the left edge of the one before.
// With extras, a right edge of 260 and a meeting button 40 wide, that button spans 205 to 245 and
// the notice button ends at 190. Without extras the notice button ends at 200, and the gap before
// the find button is 30 instead of 15.
void CContactsArea::PlaceBottomButtons(const QRect& client)
{
    const int L = client.left();
    const int R = client.right() + 1;
    const int B = client.bottom() + 1;
    const bool extras = g_ClientSettings.bMenuExtras != 0;
    const auto placeInRow = [B](CBitmapRgnButton* button, int right) {
        const int top = B - kButtonRowInset;
        button->setGeometry(RectLTRB(right - button->GetBitmapWidth(), top, right, top + button->GetBitmapHeight()));
        return button->x();
    };
    // This start value, like the two below, stands in when the button is missing, so the rest of
    // the row still gets a position.
    int left = R - 15;
    if (CBitmapRgnButton* meeting = BottomButton(1232)) {
        left = placeInRow(meeting, R - 15);
        meeting->setVisible(extras);
    }
    int noticeLeft = R - 60;
    if (CBitmapRgnButton* notice = BottomButton(1231))
        noticeLeft = placeInRow(notice, extras ? left - 15 : R - 60);
    int findLeft = noticeLeft;
    if (CBitmapRgnButton* find = BottomButton(1206))
        findLeft = placeInRow(find, noticeLeft - (extras ? 15 : 30));
    if (CBitmapRgnButton* dialPad = BottomButton(1442)) {
        const int top = B - kButtonRowInset;
        // This button has no picture to measure, so its own width is used and its size stays as
        // set at creation.
        dialPad->move(findLeft - 15 - dialPad->width(), top);
    }
    // The menu and home buttons sit below that row in the right and left corners, 5 pixels from
    // the edges, measured by their pictures.
    if (CBitmapRgnButton* menu = BottomButton(1234))
        menu->setGeometry(RectLTRB(R - kEdgeInset - menu->GetBitmapWidth(), B - kEdgeInset - menu->GetBitmapHeight(),
                                   R - kEdgeInset, B - kEdgeInset));
    if (CBitmapRgnButton* home = BottomButton(1972))
        home->setGeometry(RectLTRB(L + kEdgeInset, B - kEdgeInset - home->GetBitmapHeight(),
                                   L + kEdgeInset + home->GetBitmapWidth(), B - kEdgeInset));
}
