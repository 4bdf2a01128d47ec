#include "VideoMeetDlg.h"

#include <QLoggingCategory>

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
    // A refused second send keeps its record without a running send.
    if (kind == VIEW_SCREEN && direction == 1 && CanStartScreenSend()) {
        view->sending = true;
        ++screenSendCount;
        qCInfo(lcMeeting) << "screen send to" << uid << "recorded; the screen channel is not in this build";
    }
    m_views.push_back(std::move(view));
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
