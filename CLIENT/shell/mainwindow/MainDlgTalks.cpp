/*
 * Opens a peer's chat window by uid and routes incoming meeting control records. A record with a
 * room id goes to that room's window; one without is passed as a share request to the sender's
 * chat window, opened on demand.
 */
#include "ChatDlg.h"
#include "ContactListController.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MeetingController.h"
#include "ServerEvents.h"
#include "VideoMeetDlg.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMainTalks, "vorlan.main.talks")

CChatDlg* CMainDlg::OpenPeerChatWindow(std::uint32_t uid)
{
    if (uid < kFirstUserUid || FindUserInList(&m_listBlack, uid)) {
        qCInfo(lcMainTalks) << "no chat window for" << uid;
        return nullptr;
    }
    UserRecord* user = FindContactOrStranger(uid);
    // An unknown uid gets a stranger record at once, so the window opens in this same call while
    // the user's details are requested separately.
    if (!user) {
        user = m_contactLists->FindOrAddStranger(uid);
        MainRequests().SendInfoRequest(uid, kInfoRequestNew);
    }
    return user ? OpenChatWindow(user, nullptr) : nullptr;
}

int CMainDlg::OnPeerAvControl(const MeetingControlRecord& record)
{
    // A record for a room counts as handled even when no window takes it.
    if (record.head.mtid != 0) {
        if (CVideoMeetDlg* room = m_meetings->FindRoom(record.head.mtid))
            room->OnMeetingRecord(record.head);
        else
            qCInfo(lcMainTalks) << "control for room" << record.head.mtid << "without a window; dropped";
        return 1;
    }
    CChatDlg* chat = OpenPeerChatWindow(record.src);
    if (!chat)
        return 0;
    chat->OnPeerShareRequest(record.src, record.subcmd, record.object, record.isRequest, record.resultYes);
    return 1;
}
