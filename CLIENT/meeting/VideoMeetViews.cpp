/*
 * Keeps the room's whiteboard and screen views in step with the tab strip and the media area, and
 * switches the window between its tile layouts. OpenMediaView adds a record to m_views, then its
 * tab and its page; CloseView undoes this and lets RemoveViewTab renumber what remains.
 * currentView holds a tab index, with 0 standing for the text tab, while textMode says whether the
 * media area is hidden. InitViewTabs has to come first, since the text tab must take index 0
 * before views get theirs.
 */
#include "VideoMeetDlg.h"

#include "CustomTabCtrl.h"
#include "GbkText.h"
#include "MeetingRequests.h"
#include "OwnerDrawMenu.h"
#include "ScrnSharePage.h"
#include "VideoSubPage.h"
#include "WhiteBoardPage.h"

#include <QGridLayout>
#include <QLoggingCategory>
#include <QMenuBar>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// The tab text and tip of a view: the room's views by their own names, a member's with the member's name.
std::pair<QString, QString> TabTexts(int kind, std::uint32_t uid, const std::string& name)
{
    const QString shown = GbkToQString(name);
    if (kind == CVideoMeetDlg::VIEW_WHITEBOARD) {
        if (uid == 0)
            return {shown, QStringLiteral("白板，显示共同的白板。")};
        return {QStringLiteral("白板-%1").arg(shown), QStringLiteral("与 %1 通过此白板私下交流。").arg(shown)};
    }
    if (uid == 0)
        return {shown, QStringLiteral("屏幕，显示共同的屏幕。")};
    return {QStringLiteral("屏幕-%1").arg(shown), QStringLiteral("浏览 %1 的屏幕。").arg(shown)};
}

// A screen view with direction 1 sends the own screen and has nothing to show here, so it gets no
// tab. Its tabIndex means nothing and must not be compared without this test.
bool HasTab(const CVideoMeetDlg::MeetView& view)
{
    return view.kind == CVideoMeetDlg::VIEW_WHITEBOARD || view.direction == 0;
}

} // namespace

// Direction is ignored for a whiteboard, which works both ways, so a uid has one whiteboard view
// but may have two screen views, one for each direction.
const CVideoMeetDlg::MeetView* CVideoMeetDlg::FindView(int kind, std::uint32_t uid, int direction) const
{
    for (const auto& view : m_views) {
        if (view->kind == kind && view->uid == uid && (kind == VIEW_WHITEBOARD || view->direction == direction))
            return view.get();
    }
    return nullptr;
}

const CVideoMeetDlg::MeetView* CVideoMeetDlg::FindViewByIndex(int index) const
{
    for (const auto& view : m_views) {
        if (HasTab(*view) && view->tabIndex == index)
            return view.get();
    }
    return nullptr;
}

void CVideoMeetDlg::OpenMediaView(int kind, std::uint32_t uid, const std::string& name, int direction)
{
    if (FindView(kind, uid, direction))
        return;
    auto view = std::make_unique<MeetView>();
    view->kind = kind;
    view->uid = uid;
    view->direction = kind == VIEW_WHITEBOARD ? 1 : direction;
    MeetMemberRecordInit(view->member, roomId, kind == VIEW_WHITEBOARD ? MEET_PAGE_WHITEBOARD : MEET_PAGE_SCREEN, uid,
                         name.c_str(), static_cast<std::uint32_t>(view->direction));
    // The record lives on the heap, so this reference stays good after the pointer moves into the
    // list and when the list grows.
    MeetView& made = *view;
    m_views.push_back(std::move(view));
    if (kind == VIEW_WHITEBOARD)
        SetMemberPageMark(uid, 1351, true);
    else
        SetMemberPageMark(uid, direction == 1 ? 1352 : 1353, true);
    const bool tabbed = HasTab(made) && m_viewTabs;
    if (tabbed) {
        // AddViewTab inserts at tabCount and then raises it, so the index has to be taken before
        // the call.
        made.tabIndex = tabCount;
        const auto [title, tip] = TabTexts(kind, uid, name);
        AddViewTab(title, tip);
    }
    // A refused second send keeps its record without a running send.
    MakeViewPage(made);
    // The room's own views wait behind their tabs; a member's view comes to the front.
    if (!tabbed || uid == 0)
        return;
    // Leaving text mode first brings the media area back; SelectView then picks the new tab, which
    // is the last one and so has index tabCount - 1.
    if (textMode == 1 && viewFullScreen == 0)
        ToggleTextMode();
    SelectView(tabCount - 1);
}

void CVideoMeetDlg::CloseView(int kind, std::uint32_t uid, int direction)
{
    const auto matches = [&](const std::unique_ptr<MeetView>& view) {
        return view->kind == kind && view->uid == uid && (kind == VIEW_WHITEBOARD || view->direction == direction);
    };
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!matches(*it)) {
            ++it;
            continue;
        }
        const bool tabbed = HasTab(**it);
        // Copied out because the erase below destroys the view.
        const int index = (*it)->tabIndex;
        if ((*it)->sending)
            ReleaseScreenSend();
        if ((*it)->page)
            (*it)->page->close();
        // The view leaves the list before its tab goes, so the renumbering in RemoveViewTab sees
        // just the views that stay. Passing false keeps that call from coming back into CloseView,
        // and since it erases nothing, the iterator stays valid.
        it = m_views.erase(it);
        if (tabbed && index > 0)
            RemoveViewTab(index, false);
    }
    if (kind == VIEW_WHITEBOARD)
        SetMemberPageMark(uid, 1351, false);
    else
        SetMemberPageMark(uid, direction == 1 ? 1352 : 1353, false);
}

void CVideoMeetDlg::CloseAllViews()
{
    // The notice depends on the view: a running send is stopped, a member's screen is declined
    // with "stoprecv", and a private whiteboard ends with "stopshr". The list must not change
    // during the loop, so the views are dropped together at the end.
    for (const auto& view : m_views) {
        // The room's own views (uid 0) were agreed with nobody: the others hear nothing of them.
        if (view->sending)
            StopScreenStream(view->uid, 1);
        else if (view->uid != 0 && view->kind == VIEW_SCREEN && view->direction == 0)
            SendMeetingControl(roomId, view->uid, "stoprecv", "scrnshr", 1, 0);
        else if (view->uid != 0 && view->kind == VIEW_WHITEBOARD)
            SendMeetingControl(roomId, view->uid, "stopshr", "wbd", 1, 0);
        if (!view->page)
            continue;
        if (view->kind == VIEW_SCREEN)
            static_cast<CScrnSharePage*>(view->page.data())->ClosePage();
        else
            static_cast<CWhiteBoardPage*>(view->page.data())->CloseBoard();
    }
    m_views.clear();
}

void CVideoMeetDlg::InitViewTabs()
{
    m_viewTabs->ModifyStyle(0, TABSTYLE_TOOLTIPS | TABSTYLE_FOUR_BUTTONS | TABSTYLE_AUTO_HIDE_BUTTONS);
    // Must be the first tab added: SelectView, RemoveViewTab and OnTabNotify take index 0 for text
    // mode. With tabCount starting at 0, the room's whiteboard and screen then get tabs 1 and 2.
    AddViewTab(QStringLiteral("文字模式"), QStringLiteral("切换到文字模式。"));
    OpenRoomViews();
    m_viewTabs->SetCurSel(0);
    static constexpr std::pair<int, const char*> kButtonTips[] = {
        {TABHIT_FIRST_BUTTON, "最前"}, {TABHIT_PREV_BUTTON, "前一个"}, {TABHIT_NEXT_BUTTON, "后一个"},
        {TABHIT_LAST_BUTTON, "最后"}};
    for (const auto& [hit, tip] : kButtonTips)
        m_viewTabs->SetItemTip(hit, QString::fromUtf8(tip));
}

// Returns 1 or 0 for success, not the new index. A refused insert leaves tabCount as it was.
int CVideoMeetDlg::AddViewTab(const QString& title, const QString& tip)
{
    const int index = m_viewTabs->InsertItem(tabCount, title, static_cast<DWORD>(tabCount));
    if (index < 0)
        return 0;
    m_viewTabs->SetItemData(index, static_cast<DWORD>(index));
    m_viewTabs->SetItemTip(index, tip);
    ++tabCount;
    return 1;
}

// With closeIt set, a tab that belongs to a view goes through CloseView, which comes back here
// with closeIt false for the tab itself. A tab without a view is removed directly.
void CVideoMeetDlg::RemoveViewTab(int index, bool closeIt)
{
    if (closeIt) {
        if (const MeetView* view = FindViewByIndex(index)) {
            // CloseView removes the tab itself.
            CloseView(view->kind, view->uid, view->direction);
            return;
        }
    }
    // Views to the right move down by one: when tab 3 goes, the view at 4 gets tabIndex 3 and the
    // view at 2 keeps its own.
    if (index >= 2) {
        for (const auto& view : m_views) {
            if (HasTab(*view) && view->tabIndex > index)
                --view->tabIndex;
        }
    }
    if (m_viewTabs->DeleteItem(index) < 0)
        return;
    for (int i = index; i < m_viewTabs->GetItemCount(); ++i)
        m_viewTabs->SetItemData(i, static_cast<DWORD>(i));
    --tabCount;
    // tabCount is already lowered here. With five tabs and tab 2 removed, a currentView of 3
    // becomes 2; the removed tab itself, or an index past the new end, falls back to 0.
    if (currentView == index || currentView >= tabCount)
        currentView = 0;
    else if (currentView > index)
        --currentView;
    SelectView(0);
}

void CVideoMeetDlg::SetViewPageShown(const MeetView& view, bool shown)
{
    if (view.page)
        view.page->setVisible(shown);
}

void CVideoMeetDlg::SelectView(int index)
{
    m_viewTabs->SetCurSel(index);
    // Going to the text tab this way leaves currentView alone, so a later tab click can bring the
    // same view back.
    if (index == 0) {
        if (textMode == 0)
            ToggleTextMode();
        return;
    }
    if (const MeetView* old = FindViewByIndex(currentView))
        SetViewPageShown(*old, false);
    currentView = index;
    if (const MeetView* now = FindViewByIndex(index)) {
        // Qt ignores setVisible(true) on a widget that is already shown, so hiding it first makes
        // this a fresh show.
        SetViewPageShown(*now, false);
        SetViewPageShown(*now, true);
    }
    if (textMode == 1 && viewFullScreen == 0)
        ToggleTextMode();
}

void CVideoMeetDlg::ShowCurrentViewPage()
{
    const MeetView* view = FindViewByIndex(currentView);
    if (!view)
        return;
    // Only the shown view's page stays up, the room's page of the same kind included.
    for (const auto& other : m_views)
        SetViewPageShown(*other, false);
    SetViewPageShown(*view, true);
}

// Unlike SelectView(0), this forgets the current view. ToggleTextMode flips the mode without
// testing it, so the method counts on text mode being off.
void CVideoMeetDlg::SwitchToTextMode()
{
    if (const MeetView* view = FindViewByIndex(currentView))
        SetViewPageShown(*view, false);
    currentView = 0;
    m_viewTabs->SetCurSel(0);
    ToggleTextMode();
}

void CVideoMeetDlg::ToggleTextMode()
{
    textMode = textMode ? 0 : 1;
    if (textMode == 1) {
        for (const auto& view : m_views)
            SetViewPageShown(*view, false);
        // The text view takes the media area's height.
        m_mediaArea->hide();
        return;
    }
    m_mediaArea->show();
    ShowCurrentViewPage();
}

void CVideoMeetDlg::AttachViewPage(int kind, std::uint32_t uid, int direction, QWidget* page)
{
    // FindView returns a const pointer; searching the list for the same address yields the owning
    // entry, whose page can be set.
    const auto found = std::find_if(m_views.begin(), m_views.end(), [&](const std::unique_ptr<MeetView>& view) {
        return view.get() == FindView(kind, uid, direction);
    });
    MeetView* view = found == m_views.end() ? nullptr : found->get();
    if (!view || !page) {
        qCInfo(lcMeeting) << "no view of kind" << kind << "for" << uid << "; the page is not shown";
        return;
    }
    view->page = page;
    page->setParent(m_mediaArea);
    // The pages share one grid cell, and visibility alone decides which is seen. The cast needs
    // the media area's layout to be a QGridLayout.
    static_cast<QGridLayout*>(m_mediaArea->layout())->addWidget(page, 0, 0);
    // A page made for a new tab stays hidden here, because currentView still names the old one;
    // SelectView shows it afterwards.
    const bool current = HasTab(*view) && view->tabIndex == currentView && textMode == 0;
    page->setVisible(current);
}

LRESULT CVideoMeetDlg::OnTabNotify(UINT code, const TabNotifyRecord& record)
{
    const int index = record.nItem;
    switch (code) {
    case TABNOTIFY_SELECTION_CHANGED:
        if (index == 0) {
            if (viewFullScreen == 1)
                ToggleFullScreenView();
            SwitchToTextMode();
            return 0;
        }
        // A currentView of 0 is taken to mean text mode, so flipping the mode shows the media area
        // and, through ShowCurrentViewPage, the page of the tab just stored.
        if (currentView == 0) {
            currentView = index;
            ToggleTextMode();
            return 0;
        }
        SelectView(index);
        return 0;
    case TABNOTIFY_CLICK:
        if (index >= TABHIT_NOWHERE && index <= TABHIT_FIRST_BUTTON)
            return 0;
        // The text mode may have been entered with a view still remembered in currentView; a click
        // then returns to it.
        if (currentView != 0 && textMode == 1 && viewFullScreen == 0)
            ToggleTextMode();
        return 0;
    case TABNOTIFY_LABEL_UPDATE:
        return record.szText[0] == '\0' ? 1 : 0;
    default:
        return 0;
    }
}

void CVideoMeetDlg::OnWindowMode(unsigned id)
{
    const int oldMode = windowMode;
    if (id == ID_MODE_VIDEO && tilesWide == 1)
        return;
    // Mode 3 is the starting value, so ID_MODE_FOUR and ID_MODE_VIDEO both end up with it through
    // the default case.
    int newMode = 3;
    switch (id) {
    case ID_MODE_NORMAL:
        newMode = 0;
        break;
    case ID_MODE_ONE_AND_FIVE:
        newMode = 4;
        break;
    case ID_MODE_NINE:
        newMode = 5;
        break;
    case ID_MODE_THIRTY_SIX:
        newMode = 6;
        break;
    default:
        break;
    }
    // Choosing nine tiles, for instance, gives newMode 5 and tilesWide 1, after which the test at
    // the top ignores ID_MODE_VIDEO until normal mode clears the flag.
    tilesWide = newMode == 0 || id == ID_MODE_VIDEO ? 0 : 1;
    if (newMode == 0 && oldMode != 0)
        ShowNormalControls();
    else if (newMode != 0)
        HideNormalControls();
    // The local preview makes room for the tiles too, and comes back to its area with the normal controls.
    if (newMode == 0)
        SetLocalPreviewNormal();
    else
        SetLocalPreviewFull();
    windowMode = newMode;
    CheckWindowModeMenu(windowMode);
    ApplyWindowMode(oldMode, windowMode);
}

void CVideoMeetDlg::ApplyWindowMode(int oldMode, int newMode)
{
    if (oldMode == newMode)
        return;
    // Mode 0 becomes the tile page's list; other modes go through unchanged, so their numbers have
    // to agree with the layout constants of CVideoSubPage.
    m_tiles->SetLayout(newMode == 0 ? CVideoSubPage::LIST : newMode);
}

void CVideoMeetDlg::CheckWindowModeMenu(int mode)
{
    static constexpr std::pair<int, unsigned> kMarks[] = {
        {0, ID_MODE_NORMAL}, {3, ID_MODE_FOUR}, {4, ID_MODE_ONE_AND_FIVE}, {5, ID_MODE_NINE}, {6, ID_MODE_THIRTY_SIX}};
    if (!m_menuBar)
        return;
    for (QAction* top : m_menuBar->actions()) {
        // The cast gives null for an entry without a menu or with another menu class, and such an
        // entry is passed over. Each mode command is offered to each popup found, with the check
        // set just for the matching mode.
        auto* popup = qobject_cast<COwnerDrawMenu*>(top->menu());
        for (const auto& [markMode, command] : kMarks) {
            if (popup)
                popup->CheckMenuItem(command, markMode == mode);
        }
    }
}
