#include "VideoMeetDlg.h"

#include "OwnerDrawMenu.h"
#include "VideoSubPage.h"

#include <QLoggingCategory>
#include <QMenuBar>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

const CVideoMeetDlg::MeetView* CVideoMeetDlg::FindView(int kind, std::uint32_t uid, int direction) const
{
    for (const auto& view : m_views) {
        if (view->kind == kind && view->uid == uid && (kind == VIEW_WHITEBOARD || view->direction == direction))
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
    view->title = name;
    m_views.push_back(std::move(view));
    // A refused second send keeps its record without a running send.
    MakeViewPage(*m_views.back());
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
        if ((*it)->sending)
            ReleaseScreenSend();
        if ((*it)->page)
            (*it)->page->close();
        it = m_views.erase(it);
    }
}

void CVideoMeetDlg::OnWindowMode(unsigned id)
{
    const int oldMode = windowMode;
    if (id == ID_MODE_VIDEO && tilesWide == 1)
        return;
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
    tilesWide = newMode == 0 || id == ID_MODE_VIDEO ? 0 : 1;
    // The tiles take the large area: the tree, the text and the local picture make room for them.
    const bool normal = newMode == 0;
    m_leftPane->setVisible(normal);
    m_centrePane->setVisible(normal);
    m_localVideo->setVisible(normal);
    // The local preview makes room for the tiles too, and comes back to its area with the normal controls.
    if (localAvOpen == 1)
        m_host.SetVideoRect(roomId, m_host.OwnUid(), normal ? LocalVideoRect() : hiddenRect, hiddenRect, 1,
                            GetSafeHwnd());
    windowMode = newMode;
    CheckWindowModeMenu(windowMode);
    ApplyWindowMode(oldMode, windowMode);
}

void CVideoMeetDlg::ApplyWindowMode(int oldMode, int newMode)
{
    if (oldMode == newMode)
        return;
    m_tiles->SetLayout(newMode == 0 ? CVideoSubPage::LIST : newMode);
}

void CVideoMeetDlg::CheckWindowModeMenu(int mode)
{
    static constexpr std::pair<int, unsigned> kMarks[] = {
        {0, ID_MODE_NORMAL}, {3, ID_MODE_FOUR}, {4, ID_MODE_ONE_AND_FIVE}, {5, ID_MODE_NINE}, {6, ID_MODE_THIRTY_SIX}};
    if (!m_menuBar)
        return;
    for (QAction* top : m_menuBar->actions()) {
        auto* popup = qobject_cast<COwnerDrawMenu*>(top->menu());
        for (const auto& [markMode, command] : kMarks) {
            if (popup)
                popup->CheckMenuItem(command, markMode == mode);
        }
    }
}
