/*
 * Connects the contact list, the friend and presence logic, the tree menus and the user cards to
 * the main window through structs of callbacks. Each builder fills one struct with lambdas that
 * capture the window and returns it by value. A lambda asks an accessor such as UserLinks() or
 * Meetings() for its controller when it is called, not when the struct is built, so building the
 * hooks does not touch the controllers. The captured pointer is a plain one, so the hooks may be
 * called only while the main window exists.
 */
#include "AddFriendNoticeDlg.h"
#include "AddToGroupDlg.h"
#include "CallController.h"
#include "CallDialDlg.h"
#include "CallPage.h"
#include "ChatWindowController.h"
#include "CommandLinkController.h"
#include "ConnectionKeeper.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "ContactViewerController.h"
#include "DetailsController.h"
#include "DialPadController.h"
#include "DiscussController.h"
#include "DisplayNameController.h"
#include "FriendController.h"
#include "GroupController.h"
#include "MainDlg.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MeetingController.h"
#include "NoticeController.h"
#include "PortraitController.h"
#include "PresenceController.h"
#include "RemarkBackupController.h"
#include "SearchAddDlg.h"
#include "SearchController.h"
#include "SearchSheet.h"
#include "ServerConnection.h"
#include "TrayController.h"
#include "TreeMenuController.h"
#include "UserCardController.h"
#include "UserCardDlg.h"
#include "UserInfoDlg.h"
#include "UserLinkController.h"
#include "UserSettings.h"
#include "WebLinkController.h"

#include <optional>
#include <string>
#include <vector>

ContactListHooks CMainDlg::MakeContactListHooks()
{
    // Most of these callbacks forward one call, while those that look for a page, window or card
    // first do nothing when it is not there.
    ContactListHooks hooks;
    hooks.runWaitingLinks = [this] { CommandLinks().RunPending(); };
    hooks.hideWaitingPage = [this] { ShowWaitingPage(false); };
    // Without a call page there is nothing to refill, and the request is dropped rather than
    // remembered.
    hooks.refillCallPage = [this] {
        if (CCallPage* page = Calls().Page())
            page->Reload();
    };
    hooks.queryFirstStrangerStatus = [this] { UserLinks().QueryFirstStrangerStatus(); };
    hooks.releaseHeldAfter = [this](unsigned delay) { SetTimer(TIMER_RELEASE_HELD, delay); };
    hooks.queryAllRemarkBackups = [this] { RemarkBackups().QueryAllRemarkBackups(); };
    hooks.forgetUserLink = [this](std::uint32_t uid) { UserLinks().ForgetUserLink(uid); };
    hooks.requestDisplayName = [this](std::uint32_t uid) { DisplayNames().RequestDisplayName(uid); };
    hooks.updateConferenceMember = [this](const UserRecord& details) { Meetings().UpdateMember(details); };
    // This updates a detail window that is already open for the uid and does not create one;
    // openDetailWindow below is the hook that opens one.
    hooks.showInDetailWindow = [this](const UserRecord& details) {
        if (CUserInfoDlg* window = Details().UserWindow(details.uid))
            window->ShowRecord(details);
    };
    hooks.passToContactViewer = [this](const UserRecord& details) { ContactViewer().PassDetails(details); };
    hooks.passToSearch = [this](const UserRecord& details) { Search().OnSearchDetails(details); };
    // The return value tells the caller whether an add-friend notice for this uid was found and
    // took the details; false means that they went nowhere.
    hooks.passToRequestNotice = [this](const UserRecord& details) {
        CAddFriendNoticeDlg* notice = Notices().FindAddFriendNotice(details.uid);
        if (notice)
            notice->SetUserInfo(details);
        return notice != nullptr;
    };
    // The address of the caller's record is passed on, so the record has to stay valid at least
    // while OpenUserWindow runs.
    hooks.openDetailWindow = [this](const UserRecord& details) { Details().OpenUserWindow(&details, 0); };
    hooks.refreshChatPeer = [this](std::uint32_t uid) { RefreshChatPeer(uid); };
    hooks.refreshCard = [this](std::uint32_t uid) {
        if (CUserCardDlg* card = UserCards().CardOf(uid))
            card->UpdateStatus();
    };
    hooks.trayTip = [this] { return TrayControl().TipText(); };
    hooks.queryWebMessageCount = [this] { WebLinkControl().QueryWebMessageCountOnce(); };
    hooks.webMessageCount = [this](int count) { WebLinkControl().OnWebMessageCount(count); };
    // The null notice means that there is no new text to show. A newly made window still takes in
    // the texts waiting for this user, because OpenChatWindow drains the queue itself.
    hooks.openChat = [this](UserRecord* user) { OpenChatWindow(user, nullptr); };
    // An open dial pad is closed before the call window is opened, so the two are not left side by
    // side.
    hooks.openCallWindow = [this](UserRecord* user) {
        if (CCallDialDlg* pad = DialPad().DialPad())
            pad->Close();
        Chats().OpenCallWindow(user);
    };
    hooks.takesSearchRow = [this](std::int32_t serial) { return Search().TakesSearchRow(serial); };
    return hooks;
}

AddToGroupHooks CMainDlg::MakeAddToGroupHooks()
{
    AddToGroupHooks hooks;
    // The vector is new on each call, but its pointers lead to the records m_listGroups holds, not
    // to copies. The &* turns the list's own element type into a plain pointer.
    hooks.groups = [this] {
        std::vector<const UserRecord*> groups;
        for (const auto& group : m_listGroups)
            groups.push_back(&*group);
        return groups;
    };
    hooks.findContact = [this](std::uint32_t contact) { return FindContact(contact); };
    hooks.findGroup = [this](std::uint32_t group) { return FindGroupRecord(group); };
    hooks.moveContact = [this](const char* groupName, std::uint32_t contact) {
        return MoveContactToGroup(groupName, contact);
    };
    hooks.openDetails = [this](UserRecord* contact) { ChatHost().OpenUserWindow(contact); };
    return hooks;
}

FriendHooks CMainDlg::MakeFriendHooks()
{
    FriendHooks hooks;
    // Closes whatever window is registered under the uid, whatever its kind. The chatWindow hook
    // below is narrower, as FindChatWindow returns null for a window that is not a chat.
    hooks.closeUserWindow = [this](std::uint32_t uid) {
        if (QWidget* window = KeyedListFind(&m_msgWindows, uid))
            window->close();
    };
    hooks.recentRemoveUser = [this](std::uint32_t uid) { ContactsArea().RecentRemoveUser(uid); };
    hooks.chatWindow = [this](std::uint32_t uid) { return FindChatWindow(uid); };
    // Modeless and parentless, one per addition; it deletes itself when closed.
    hooks.showAddToGroup = [this](std::uint32_t uid) {
        (new CAddToGroupDlg(this, uid, MakeAddToGroupHooks()))->show();
    };
    // Shows the result only in a notice that is already open. False tells the caller that there
    // was none, which leaves it free to use openRequestNotice instead.
    hooks.showRequestResult = [this](std::uint32_t uid, int result) {
        CAddFriendNoticeDlg* notice = Notices().FindAddFriendNotice(uid);
        if (notice)
            notice->ShowRequest(result);
        return notice != nullptr;
    };
    // The test is on the optional, not on the number in it: a result of 0 is still shown, and only
    // an absent result leaves the notice as it was opened.
    hooks.openRequestNotice = [this](std::uint32_t uid, std::optional<int> result) {
        CAddFriendNoticeDlg* notice = Notices().OpenAddFriendNotice(NOTICE_KIND_AUTH_WANTED, uid, "");
        if (result)
            notice->ShowRequest(*result);
    };
    // As with showRequestResult, false means that no search sheet was open to take the result.
    hooks.searchAddResult = [this](int result) {
        CSearchSheet* sheet = Search().SearchSheet();
        if (sheet)
            sheet->AddPage()->OnAddResult(result);
        return sheet != nullptr;
    };
    hooks.searchAddAnswer = [this](const char* tid, int result) { Search().OnSearchAddAnswer(tid, result); };
    return hooks;
}

PresenceHooks CMainDlg::MakePresenceHooks()
{
    PresenceHooks hooks;
    hooks.loginSettled = [this] { return m_bLoginSettled != 0; };
    hooks.online = [this] { return m_bOnline != 0; };
    // One open conference room or one discussion window is enough; both lists must be empty for
    // the answer to be false.
    hooks.discussionOpen = [this] { return !Meetings().Rooms().empty() || !Discussions().Windows().empty(); };
    hooks.contactSignedOut = [this](std::uint32_t uid) { Discussions().RemoveMember(uid); };
    hooks.forgetUserLink = [this](std::uint32_t uid) { UserLinks().ForgetUserLink(uid); };
    // The return type is spelled out so that the panel's own pointer type is converted to the
    // interface the hook expects.
    hooks.header = [this]() -> IOwnStatusLine* { return ContactsArea().HeadPanel(); };
    hooks.reconnect = [this] { Connection().Reconnect(); };
    hooks.leaveByChoice = [this] { Connection().SetManualOffline(true); };
    // The online flag is cleared first, so code that asks for it while the socket closes or the
    // connection keeper goes offline already gets the answer no.
    hooks.goOffline = [this] {
        m_bOnline = 0;
        CloseServerSocket();
        Connection().GoOffline();
    };
    hooks.otherCommand = [this](unsigned id) { OnCommand(id); };
    hooks.idleTimer = [this](bool on) {
        if (on)
            SetTimer(TIMER_IDLE_CHECK, TIMER_IDLE_CHECK_PERIOD);
        else
            KillTimer(TIMER_IDLE_CHECK);
    };
    return hooks;
}

TreeMenuHooks CMainDlg::MakeTreeMenuHooks()
{
    TreeMenuHooks hooks;
    // The entries go through by reference, so the menu builder works on the caller's vector and
    // not on a copy.
    hooks.inviteMenu = [this](QWidget* parent, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries) {
        return GroupControl().BuildInviteToClusterMenu(parent, uid, entries);
    };
    // The explicit reference return type matters: a lambda without it would deduce a plain vector,
    // and the caller would receive a copy instead of the group controller's own entries.
    hooks.inviteEntries = [this]() -> std::vector<ClusterInviteEntry>& { return GroupControl().InviteEntries(); };
    hooks.invite = [this](unsigned id) { GroupControl().OnInviteToClusterCommand(id); };
    // The window pointer is reduced to a yes or no. False covers both a null user and a window
    // that could not be created.
    hooks.openChat = [this](UserRecord* user, const ChatTextNotice* notice) {
        return OpenChatWindow(user, notice) != nullptr;
    };
    hooks.openBroadcast = [this](std::uint32_t groupId) { Chats().OpenBroadcastWindow(groupId); };
    hooks.openDetails = [this](UserRecord* user) { ChatHost().OpenUserWindow(user); };
    hooks.showContactInfo = [this](std::uint32_t uid) { ContactViewer().ShowContact(uid); };
    hooks.showCard = [this](const UserRecord* user) { UserCards().Show(CUserCardDlg::kOtherCard, user, 0, 0); };
    hooks.showCardAt = [this](QWidget* anchor, int screenY, const UserRecord* user) {
        UserCards().ShowAt(anchor, screenY, user, 0, 0);
    };
    hooks.command = [this](unsigned id) { OnCommand(id); };
    return hooks;
}

UserCardHooks CMainDlg::MakeUserCardHooks()
{
    UserCardHooks hooks;
    hooks.portraits = [this] { return Portraits().Manager(); };
    // The main window itself is passed as the parent for the portrait chooser; without a header
    // panel SetHeaderPortrait does nothing.
    hooks.chooseOwnPortrait = [this] { SetHeaderPortrait(this); };
    hooks.signatureStored = [this] { ApplySignature(); };
    hooks.openDetails = [this](UserRecord* user) { ChatHost().OpenUserWindow(user); };
    // The server query takes text, so the uid is written in decimal, without padding: 10001
    // becomes "10001".
    hooks.queryShop = [this](std::uint32_t uid) { return Updater().QueryServer(std::to_string(uid)); };
    // The card supplies only the name; the uid is fixed to the signed-in user, so this hook cannot
    // rename a contact.
    hooks.applyOwnDisplayName = [this](const char* name) { DisplayNames().ApplyDisplayName(g_dwLoginUid, name); };
    return hooks;
}
