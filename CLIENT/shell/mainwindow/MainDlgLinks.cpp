/*
 * Builds the media, peer event and command link controllers and ties them to the main window with
 * callbacks that hold a reference to it, so the window must outlive them. What a callback needs is
 * looked up when it runs. The constructor arguments are different: Peers(), Groups(), Chats() and
 * Friends() are evaluated while the controller is being made, so those parts have to exist by
 * then.
 */
#include "MainDlgHosts.h"

#include "ChatWindowController.h"
#include "CommandLinkController.h"
#include "ContactListController.h"
#include "EdgeDock.h"
#include "FriendController.h"
#include "GroupController.h"
#include "GroupFileController.h"
#include "MainDlg.h"
#include "MediaController.h"
#include "MediaRoutes.h"
#include "MeetingController.h"
#include "PeerEventController.h"
#include "TreeMenuController.h"

#include <utility>

std::unique_ptr<CMediaController> MakeMediaController(CMainDlg& dlg)
{
    CMediaController::Hooks hooks;
    hooks.loginDone = [&dlg] { return dlg.IsLoginDone(); };
    hooks.ended = [&dlg] { return dlg.IsDestroyed(); };
    // The room keys are appended and the vector is not cleared here, so a snapshot that already
    // holds rooms would list them twice.
    hooks.conferenceRoutes = [&dlg](MediaRouteSnapshot& snapshot) {
        for (const auto& entry : dlg.Meetings().Rooms())
            snapshot.openRooms.push_back(entry.key);
        snapshot.conferenceLink = dlg.Meetings().ServerLink();
        snapshot.secondLink = dlg.Meetings().LocalLink();
    };
    // The window handle is read once, at this point, unlike the state behind the hooks, which is
    // read at each call.
    return std::make_unique<CMediaController>(dlg, dlg.m_msgWindows, dlg.Peers(), dlg.Groups(), &dlg, dlg.GetSafeHwnd(),
                                              std::move(hooks));
}

std::unique_ptr<CPeerEventController> MakePeerEventController(CMainDlg& dlg)
{
    CPeerEventController::Hooks hooks;
    hooks.online = [&dlg] { return dlg.IsOnline(); };
    // No notice is passed, so the window opens without a new text; the result is null if it could
    // not be created.
    hooks.openChat = [&dlg](UserRecord* user) { return dlg.OpenChatWindow(user, nullptr); };
    hooks.findRoom = [&dlg](DWORD roomId) { return dlg.Meetings().FindRoom(roomId); };
    hooks.currentRoom = [&dlg] { return dlg.Meetings().CurrentRoom(); };
    hooks.addStranger = [&dlg](std::uint32_t uid) { return dlg.ContactLists().FindOrAddStranger(uid); };
    hooks.groupFileRelay = [&dlg](const DirectTransferRecord& record) {
        return dlg.GroupFiles().OnGroupFileRelay(record);
    };
    return std::make_unique<CPeerEventController>(dlg, dlg.Chats(), dlg.Peers(), std::move(hooks));
}

std::unique_ptr<CCommandLinkController> MakeCommandLinkController(CMainDlg& dlg)
{
    CCommandLinkController::Actions actions;
    actions.listsApplied = [&dlg] { return dlg.ContactLists().ListsApplied(); };
    actions.bringForward = [&dlg] { dlg.EdgeDock().Restore(); };
    actions.enterRoom = [&dlg](DWORD roomId, const char* address, int port) {
        dlg.Meetings().EnterByRequest(roomId, address, port);
    };
    actions.roomServers = [&dlg] { return dlg.Meetings().RoomServers(); };
    actions.startChat = [&dlg](std::uint32_t uid) { dlg.TreeMenus().StartChatWithUser(uid); };
    actions.openGroup = [&dlg](std::uint32_t majorId, std::uint32_t minorId) {
        dlg.GroupControl().OpenClusterFromCommand(majorId, minorId);
    };
    // The continuation arrives by value and is moved on, which spares a second copy of the
    // function and what it captured.
    actions.queueMessageBox = [&dlg](const QString& text, const QString& caption, UINT type,
                                     std::function<void(int)> then) {
        dlg.QueueMessageBox(text, caption, type, std::move(then));
    };
    return std::make_unique<CCommandLinkController>(dlg, dlg.Friends(), &dlg, std::move(actions));
}
