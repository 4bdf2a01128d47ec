/*
 * Supplies the callbacks through which the waiting queue, the edge docking, the connection keeper
 * and the contacts area act on the main window. The hooks look up their targets when called, so
 * those parts may be made later than the hooks. The connection hooks share the online and
 * login-settled flags with the rest of the window, and they change the user lists and the open
 * chats when the connection drops or returns.
 */
#include "AssistDlg.h"
#include "BitmapRgnButton.h"
#include "CallController.h"
#include "ChatDlg.h"
#include "ChatFileTasks.h"
#include "ConnectionKeeper.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "EdgeDock.h"
#include "GroupController.h"
#include "GroupFileController.h"
#include "MainDlg.h"
#include "MainDlgHosts.h"
#include "MainHeadPanel.h"
#include "MainTimers.h"
#include "MediaController.h"
#include "MessageBoxes.h"
#include "NoticeController.h"
#include "PresenceController.h"
#include "Prompter.h"
#include "UserRecord.h"
#include "WaitingQueue.h"
#include "WebLinkBuilders.h"

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

WaitingQueueHooks CMainDlg::MakeWaitingQueueHooks()
{
    WaitingQueueHooks hooks;
    hooks.blinkTimer = [this](bool on) {
        if (on)
            SetTimer(TIMER_WAITING_BLINK, TIMER_WAITING_BLINK_PERIOD);
        else
            KillTimer(TIMER_WAITING_BLINK);
    };
    hooks.showTrayStatus = [this] { ShowTrayStatus(); };
    hooks.trayIcon = [this](TrayIconKind icon) { Tray().SetIcon(icon); };
    // The tray is not the only place a notice shows: a desktop without one has the button.
    hooks.lightNoticeButton = [this](bool lit) {
        // The button may be absent, in which case the light is simply skipped.
        if (CBitmapRgnButton* button = ContactsArea().BottomButton(1231))
            button->SetLit(lit);
    };
    hooks.findUser = [this](std::uint32_t uid) { return FindContactOrStranger(uid); };
    hooks.treeImage = [this](const UserRecord& user, int image) {
        // A user can be in the lists without an item in the tree, and then there is no image to
        // change.
        CContactTreeCtrl* tree = ContactTree();
        if (!tree || !user.treeItem)
            return;
        const auto treeItem = static_cast<HTREEITEM>(user.treeItem);
        tree->SetItemImage(treeItem, image, image);
        // The uid is written back as the item's data along with each image change, so the item
        // keeps pointing to its user.
        tree->SetItemData(treeItem, user.uid);
    };
    hooks.groupExists = [this](std::uint32_t majorId, std::uint32_t minorId) {
        // The order matters: the cluster is looked up only after Exists() has confirmed that there
        // are groups to search.
        return Groups().Exists() && Groups().FindCluster(majorId, minorId);
    };
    hooks.bringUp = [this] { EdgeDock().Restore(); };
    hooks.openChat = [this](UserRecord* user, const ChatTextNotice& notice) { OpenChatWindow(user, &notice); };
    hooks.openGroupNotice = [this] { GroupControl().OpenClusterNotice(); };
    hooks.openGroupMessages = [this](std::uint32_t majorId, std::uint32_t minorId) {
        GroupControl().OpenClusterMessages(majorId, minorId);
    };
    hooks.openNoticeList = [this] { Notices().OpenNoticeList(); };
    hooks.openBroadcast = [this](const char* text) { Notices().OpenNoticeRecord(text); };
    hooks.openRequestNotice = [this](int kind, std::uint32_t uid, const char* text) {
        Notices().OpenAddFriendNotice(kind, uid, text);
    };
    hooks.openShortMessage = [this](const WaitingItem* item) { Notices().OpenSmsRecvWindow(item); };
    // The popup is taken down before the page opens, so it does not stay in front of what it
    // announced.
    hooks.openWebMessages = [this] {
        Popup().Hide();
        OpenCustomerServicePage();
    };
    return hooks;
}

EdgeDockHooks CMainDlg::MakeEdgeDockHooks()
{
    EdgeDockHooks hooks;
    hooks.openingSize = [this] { return m_rcInitial.size(); };
    hooks.loginDone = [this] { return IsLoginDone(); };
    hooks.setTopMost = [this](bool on) { SetTopMost(on); };
    hooks.keptOnTop = [this] { return KeptOnTop(); };
    // Empty unless the window is hidden in the tray. The clamping is done on a copy, so the stored
    // rectangle stays as it was even when the screen has changed since.
    hooks.trayPlacement = [this]() -> std::optional<QRect> {
        if (!m_bHiddenToTray)
            return std::nullopt;
        QRect saved = m_rcSaved;
        ClampRectToScreen(saved);
        return saved;
    };
    hooks.leftTray = [this] { m_bHiddenToTray = 0; };
    return hooks;
}

namespace {

void StopAllTransfers(const KeyedPtrList<QWidget>& windows)
{
    // A window may close while it stops its files: the windows are collected first.
    std::vector<QPointer<CChatDlg>> chats;
    for (const auto& entry : windows) {
        // Entries of other kinds are passed over, as only chat windows have file transfers to
        // stop.
        auto* chat = entry.kind == kKeyedKindChat ? qobject_cast<CChatDlg*>(entry.window) : nullptr;
        if (chat)
            chats.emplace_back(chat);
    }
    for (const auto& chat : chats) {
        // The QPointer has turned null if this window was destroyed while an earlier one stopped
        // its files.
        if (chat)
            chat->Files().OnLogoutStopTransfer();
    }
}

} // namespace

ConnectionKeeperHooks CMainDlg::MakeConnectionKeeperHooks()
{
    ConnectionKeeperHooks hooks;
    hooks.setTimer = [this](UINT_PTR id, UINT period) { SetTimer(id, period); };
    hooks.killTimer = [this](UINT_PTR id) { KillTimer(id); };
    hooks.online = [this] { return m_bOnline == 1; };
    // Both flags are cleared before the new status is announced, so code that runs in response no
    // longer takes the window for online or its login for settled.
    hooks.wentOffline = [this](const char* status) {
        m_bOnline = 0;
        Tray().SetIcon(TrayIconKind::Offline);
        m_bLoginSettled = 0;
        SetRecordText(m_ownUser.status, status);
        // UpdateUserStatus takes a C string, and the std::string provides the terminator as well
        // as a copy that does not depend on the record during the call.
        const std::string nick(RecordText(m_ownUser.nick));
        Presence().UpdateUserStatus(nick.c_str(), status);
    };
    hooks.loginUnsettled = [this] { m_bLoginSettled = 0; };
    hooks.stopTransfers = [this] { StopAllTransfers(m_msgWindows); };
    // Each record is marked first and its status applied afterwards, so that the tree shows the
    // new state. The media routes are published once, after both lists are done, and not once per
    // user.
    hooks.markUsers = [this](const std::function<void(UserRecord&)>& mark) {
        for (UserList* list : {&m_listContacts, &m_listStrangers}) {
            for (auto& user : *list) {
                mark(*user);
                ApplyUserStatus(*user);
            }
        }
        Media().PublishMediaRoutes();
    };
    hooks.showGroupsOffline = [this] { ShowGroupsOffline(); };
    hooks.closeSessions = [this] {
        Peers().CloseAllPeerLinks();
        CloseAllDiscussions();
        GroupFiles().StopGroupFileSends();
    };
    hooks.signedIn = [this] { ApplySignedInStatus(); };
    hooks.resumeLists = [this] { ContactLists().ResumeLists(); };
    hooks.tellAndShutDown = [this](const QString& text) {
        // Shutting down is left to the answer of the message box, so the user can read the text
        // before the window goes.
        QueueMessageBox(text, AppTitle(), MB_OK, [this](int) { ShutDown(); });
    };
    return hooks;
}

ContactsAreaHooks CMainDlg::MakeContactsAreaHooks()
{
    ContactsAreaHooks hooks;
    hooks.tree = [this]() -> QWidget* { return Tree(); };
    hooks.callPageShown = [this] { return Calls().PageShown(); };
    hooks.command = [this](unsigned id) { OnCommand(id); };
    hooks.makeHeadPanel = [this] {
        auto* panel = new CMainHeadPanel;
        // The host and, in the next hook, the listener are set before Create, so each panel
        // already has its link to the main window while it is being created.
        panel->SetHost(MakeHeadPanelHost(*this));
        panel->Create(this);
        return panel;
    };
    hooks.makeAssistPanel = [this] {
        auto* panel = new CAssistDlg;
        // The contacts area is looked up through m_ctl when the mode changes, not captured here.
        panel->SetAreaListener([this](int mode) { m_ctl.contactsArea->ShowContactsArea(mode); });
        panel->Create(this);
        return panel;
    };
    return hooks;
}
