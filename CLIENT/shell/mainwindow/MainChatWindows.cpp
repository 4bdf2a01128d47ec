/*
 * Builds the chat window controller and gives it its ways into the rest of the main window. The
 * hooks capture just the window reference and look their target up when called, so they may name
 * controllers that are made later than this one.
 */
#include "MainDlgHosts.h"

#include "CallController.h"
#include "CallPage.h"
#include "ChatWindowController.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "MainDlg.h"
#include "MediaController.h"
#include "MeetingController.h"
#include "NoticeController.h"
#include "PortraitController.h"
#include "RecentContactsPanel.h"
#include "UserLinkController.h"
#include "VideoMeetDlg.h"
#include "WaitingQueue.h"
#include "WebPageController.h"

#include <utility>

std::unique_ptr<CChatWindowController> MakeChatWindowController(CMainDlg& dlg)
{
    CChatWindowController::Hooks hooks;
    hooks.addStranger = [&dlg](std::uint32_t uid) { return dlg.ContactLists().FindOrAddStranger(uid); };
    hooks.recentAdd = [&dlg](std::uint32_t uid) { dlg.ContactsArea().RecentAddUser(uid); };
    hooks.recentStartFlash = [&dlg](std::uint32_t uid) {
        // The recent contacts panel is made at login and goes during teardown; without it the
        // flash is dropped.
        if (CRecentContactsPanel* recent = dlg.ContactsArea().RecentContactsPanel())
            recent->StartFlash(uid);
    };
    hooks.recentStopFlash = [&dlg](const UserRecord* user) {
        if (CRecentContactsPanel* recent = dlg.ContactsArea().RecentContactsPanel())
            recent->StopFlash(user);
    };
    hooks.refreshUserLink = [&dlg](UserRecord* user) { dlg.UserLinks().RefreshUserLink(user); };
    hooks.publishMediaRoutes = [&dlg] { dlg.Media().PublishMediaRoutes(); };
    hooks.showPeerPortrait = [&dlg](CChatDlg& chat, std::uint32_t uid) { dlg.Portraits().ShowPeerPortrait(chat, uid); };
    hooks.queueMessageBox = [&dlg](const QString& text, const QString& caption, UINT type) {
        dlg.QueueMessageBox(text, caption, type);
    };
    hooks.addIncomingCall = [&dlg](const char* record, std::uint32_t number) {
        // Without a call page the record is dropped and nobody is told.
        if (CCallPage* page = dlg.Calls().Page())
            page->AddIncomingCall(record, number);
    };
    hooks.openBroadcastPage = [&dlg](const QString& address) { dlg.WebPages().OpenBroadcastInfo(address); };
    hooks.roomControl = [&dlg](const MeetingRecordHead& record) {
        // The room is looked up by the record's mtid; false tells the caller that no such room was
        // found and the record is still unhandled.
        CVideoMeetDlg* room = dlg.Meetings().FindRoom(record.mtid);
        if (!room)
            return false;
        room->OnMeetingRecord(record);
        return true;
    };
    // Unlike the lookups in the hooks, these arguments are evaluated right now.
    return std::make_unique<CChatWindowController>(dlg, dlg.m_msgWindows, dlg.ChatHost(), dlg.Waiting(), dlg.Popup(),
                                                   dlg.Peers(), dlg.Notices(), dlg, std::move(hooks));
}
