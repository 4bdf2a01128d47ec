#pragma once

#include "ClusterInviteEntry.h"
#include "ContactTreeHost.h"
#include "IdleAway.h"
#include "KeyedPtrList.h"
#include "MainChatHost.h"
#include "MainPortraitHost.h"
#include "MainSkinPainter.h"
#include "MainWindowEffects.h"
#include "NamedEvent.h"
#include "NeighbourServices.h"
#include "OptionsHost.h"
#include "ServerEvents.h"
#include "SkinDialog.h"
#include "StoredLists.h"
#include "TrayHost.h"
#include "WaitingItem.h"
#include "WindowTable.h"

#include <QPointer>

class QEventLoop;
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CBitmapRgnButton;
class CCopyDataReceiver;
struct CommandLineRecord;
class CDialPadController;
class CBriefcaseController;
class CBriefcaseDlg;
class CCallController;
class CViewBeforePage;
class CChatDlg;
class CChatWindowController;
class CDetailsController;
class CDiscussController;
class CGroupController;
class CGroupFileController;
struct ClusterRecord;
class CClusterListPanel;
class CInfoRequestWorker;
class CLoginDlg;
class CMenuXP;
class CMainHeadPanel;
class CAssistDlg;
class CWebLinkController;
class WebLinkTable;
class CMeetingController;
class CVideoMeetDlg;
class COptionsController;
class CSmsController;
class CSmsRecvDlg;
class CNoticeController;
class CSystemNoticeDlg;
class CPortraitManager;
class CTrayController;
class CTutoringController;
class CUserLinkController;
class CMediaController;
class CPeerEventController;
class CRecentContactsPanel;
class CRoundTabButton;
class CSearchController;
class CServerConfigController;
class CWebPageController;
class CUserCardDlg;
class CUserInfoDlg;
class IIdleMonitor;
struct ChatTextNotice;
struct ClusterPacketBlock;
struct FileExchangeRecord;

// A command of a button or menu of another window; the low word of wParam is the command id.
constexpr UINT WM_MAIN_COMMAND = 0x0111;

// Posted by the updater library once an update is unpacked: the program closes and starts again.
constexpr UINT WM_UPDATE_RESTART = 0xC34;

// The main window's timers (ids and periods in milliseconds).
// Commands of the invite submenu: 3234 + the entry's index; the move-to-group range lies elsewhere.
constexpr unsigned ID_INVITE_TO_CLUSTER_FIRST = 3234;
constexpr unsigned ID_INVITE_TO_CLUSTER_LAST = 3334;

constexpr UINT_PTR TIMER_WAITING_BLINK = 1004;
constexpr UINT_PTR TIMER_RECONNECT = 1007;
constexpr UINT_PTR TIMER_PEER_KEEPALIVE = 1009;
constexpr UINT_PTR TIMER_KEEPALIVE = 1011;
constexpr UINT_PTR TIMER_STRANGER_QUERY = 1012;
constexpr UINT_PTR TIMER_RELEASE_HELD = 1014;
constexpr UINT_PTR TIMER_IDLE_CHECK = 1016;
constexpr UINT_PTR TIMER_PEER_CHANNEL = 1017;
constexpr UINT_PTR TIMER_HOT_KEYS = 1019;
constexpr UINT_PTR TIMER_LOGIN_SETTLED = 1021;
constexpr UINT_PTR TIMER_PEER_LINKS = 1023;
constexpr UINT_PTR TIMER_EDGE_CHECK = 1024;
// The check, shortly after the connection was lost, whether another copy here signed the user in.
constexpr UINT_PTR TIMER_LOCAL_RELOGIN_CHECK = 1027;

constexpr UINT TIMER_KEEPALIVE_PERIOD = 10000;
// Often enough that routers keep the confirmed direct paths open.
constexpr UINT TIMER_PEER_KEEPALIVE_PERIOD = 20000;
constexpr UINT TIMER_STRANGER_QUERY_PERIOD = 180111;
constexpr UINT TIMER_PEER_CHANNEL_DELAY = 301;
constexpr UINT TIMER_HOT_KEYS_DELAY = 100;
constexpr UINT TIMER_LOGIN_SETTLED_DELAY = 15000;
constexpr UINT TIMER_PEER_LINKS_PERIOD = 1000;
constexpr UINT TIMER_EDGE_CHECK_PERIOD = 150;
constexpr UINT TIMER_WAITING_BLINK_PERIOD = 400;
constexpr UINT TIMER_IDLE_CHECK_PERIOD = 1000;
// Timer 1014 after the lists were built: longer when every user's details are asked for anew.
constexpr UINT TIMER_RELEASE_HELD_DELAY = 1011;
constexpr UINT TIMER_RELEASE_HELD_DELAY_ALL_INFO = 6011;
constexpr UINT LOCAL_RELOGIN_CHECK_DELAY = 1200;
constexpr DWORD RECONNECT_PERIOD = 20111;
// Longer than this without a sign of life from the server counts as a lost connection.
constexpr DWORD SERVER_SILENCE_LIMIT = 50000;

// The named event that tells a second copy of the program that a login has happened here.
inline constexpr char kAutoLoginEventName[] = "vorlan_auto_login_event_name_200905311026";

// The first keys of the windows that belong to no single user; the first three bound the closing sweep.
constexpr std::uint32_t kSyntheticKeyBase[4] = {90000001, 90010001, 90020001, 90030001};

// The neighbours the main window talks to; a null entry takes the program's own implementation
// (the desktop tray, the popup window) or the stand-in of a subsystem that is not there.
struct MainDlgServices {
    IMainTray* tray = nullptr;
    INotifyPopup* popup = nullptr;
    IPeerServices* peers = nullptr;
    IGroupLibrary* groups = nullptr;
    IUpdaterEntry* updater = nullptr;
    IIdleMonitor* idle = nullptr;
};

// The program's main window. Until a login succeeds it shows only the login panel; afterwards the
// contact panels. Every server event after the login reaches it as WM_SERVER_MESSAGE; all periodic
// work runs on its window timers.
//
// The window keeps creation, layout, the login hand-over and shutdown, the contacts and their tree and the
// connection (the MainDlg*.cpp files of mainwindow/). Each feature is a
// controller in its own folder that the window constructs and that owns its slice; docs/ARCHITECTURE.md lists
// them. A server event joins the table in MainDlgServerEvents.cpp, whose row may point at a controller's
// handler; its tids join the rows of OnAck/OnNak, and its timers the switch in MainDlgTimers.cpp.
class CMainDlg : public CSkinDialog,
                 public CContactTreeHost,
                 public IWindowReceiver,
                 public IMainSkinOwner,
                 public ITrayHost,
                 public IOptionsHost {
    Q_OBJECT

public:
    explicit CMainDlg(QWidget* parent = nullptr, const MainDlgServices& services = {});
    ~CMainDlg() override;

    // Creates the window (OnCreate, then OnInitDialog, which shows it); false when creation failed.
    bool Create();
    // Creates the window and runs it modally: the program's message loop.
    int DoModal();
    // DoModal's loop runs: the program is on.
    bool IsRunning() const;
    // The menu's and the tray's quit: asks first when chat windows have work that quitting would drop.
    void OnExit();
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // The main window's own timers.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT uElapse) override;
    BOOL KillTimer(UINT_PTR nIDEvent) override;

    // A message box shown once the current handler has returned (never inside a socket handler);
    // then gets the answer.
    void QueueMessageBox(const QString& text, const QString& caption, UINT type,
                         std::function<void(int)> then = {});

    // Creation, layout and lifecycle.
    int OnCreate();
    BOOL OnInitDialog();
    // The after-login set-up; the login panel calls it once per run.
    void OnLoginSuccess();
    // The sound and video devices are opened once: after the window's first paint, or at the login of a
    // window that was never painted.
    void StartMediaHub();
    void OpenLoginPanel();
    // The window where the signed-in user left it last time (the options of the last user are loaded by
    // the login panel), when that still fits the screen.
    void RestoreWindowPlacement();
    void CloseLoginPanel();
    void ShowMainPanels(bool show);
    void LayoutPanels() override;
    // The waiting page over the contact tree, shown from the login until the lists fill the tree.
    void ShowWaitingPage(bool show);
    CViewBeforePage* WaitingPage() const { return m_pViewBeforePage; }
    // Display names (MainDlgDisplayNames.cpp): asked of the server only while the user's display-name mode is
    // on; a received one goes to the user's record, tree item, chat window, the store, the groups and the
    // conference window (the own one under "private_sign" and to the header).
    bool DisplayNameMode() const;
    void RequestDisplayName(std::uint32_t uid);
    void ApplyDisplayName(std::uint32_t uid, const char* text);
    // Server event 87: the "MRD" message's packet, routed.
    int OnMrdMessage(const char* text);
    // The user's display name shown in the tree, the recent contacts and an open chat window.
    void ShowUserSignName(UserRecord& user);
    // The orderly end of the program: the window's destruction does the rest.
    void ShutDown() override;
    // The shutdown in its fixed order; runs once, when the modal loop ends.
    void OnDestroy();

    // The closing sweeps of the shutdown.
    void CloseMessageWindows();
    void CloseSyntheticWindows(std::uint32_t first, std::uint32_t last);
    void CloseNoticeWindows();
    void CloseUserInfoWindows();

    // Backdrop painter's owner.
    QRect SkinClientRect() const override;
    int SkinPanelTop() const override;
    void AddSpotTip(const QString& text, const QRect& rect) override;
    // The spot tooltip at a client point; empty over no spot.
    QString SpotTipAt(const QPoint& pos) const;

    // Waiting items.
    void QueueTimerItem(std::unique_ptr<WaitingItem> item);
    void FreeWaitingItems();
    // Takes the first item that matches: a user's text by uid (any mode), system notices for mode 1
    // and above, group notices for mode 2, group messages for mode 3. The result stays valid until
    // the next take; null when nothing matches.
    const WaitingItem* TakeWaitingItem(std::uint32_t uid, int mode);
    // The tray's double click and the show hot keys: opens what waits first, or brings the main window
    // up.
    void OpenNextWaitingItem() override;
    bool HasWaitingItems() const override { return !m_waitingItems.empty(); }
    // The first system notice, opened and taken out of the queue; the notice records when none waits.
    void OpenNextNotice() override;
    // One blink of the tree items of the contacts and strangers whose texts wait: the first picture in
    // phase 1, none in phase 0. Opening a user's chat window gives the item its presence picture back.
    void BlinkWaitingContacts(int phase);

    // The chat windows, through the chat window controller.
    CChatDlg* OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call = false) override;
    CChatDlg* FindChatWindow(std::uint32_t uid) const;
    CChatDlg* OpenCallWindow(UserRecord* user);
    CChatDlg* OpenBroadcastWindow(std::uint32_t groupId);
    IChatHost& ChatHost() { return m_chatHost; }

    // The server-event dispatch.
    LRESULT OnServerMessage(UINT code, LPARAM record);
    // Whether the table has a handler for the code.
    static bool HasServerEventHandler(UINT code);
    // Acknowledgements and refusals, dispatched by the tid of the answered request.
    int OnAck(const LoginAckRecord& record);
    int OnNak(const LoginNakRecord& record);

    // Command links (MainDlgCommandLinks.cpp). The program's main window takes links that another copy hands
    // over under its title; a link runs at once when the lists are in, else it waits in g_PendingCommands
    // until they come. "add" and a "meet" naming a server run only after the user said yes.
    bool ListenForCommands();
    LRESULT OnCopyData(DWORD code, const QByteArray& data);
    void RunCommandRecord(const CommandLineRecord& record);
    void RunPendingCommands();
    // The configured conference server or one of the listed rooms' servers.
    bool IsKnownConferenceServer(const char* address) const;

    // Connection loss, reconnection and relogin.
    void GoOffline();
    // Signing out: every chat window stops the files with a peer who is gone.
    void StopAllTransfers();
    void MarkAllUsersOffline();
    void CheckLocalRelogin();
    int Reconnect();
    void OnTransportReady();
    // 1 when the acknowledged relogin must not be applied.
    int CheckRelogin(const LoginAckRecord& record);
    void OnServerRedirect(const ServerRedirectRecord& record);
    void ApplySignedInStatus();
    // The tray icon by the own presence.
    void ShowTrayStatus();

    // The web links, the advertisement option, through the web link controller.
    WebLinkTable& WebLinks() override;
    void SetWebAdsOn(int on) override;
    int WebAdsOn() const override;

    // Relayed control messages of peers (MainDlgPeerControl.cpp): the state of a peer's chat window.
    int OnPeerControl(const PeerControlRecord& record);
    // Signing out: the discussions quit and the conference windows hear that their server link closed.
    void CloseAllDiscussions();
    void OnPeerWindowState(std::uint32_t uid, const char* state);
    // "chkalive": a peer's media check through the server.
    int OnRelayedCheckAlive(const PeerControlRecord& record);
    // "pvtsign": a peer asks for the own signature ("go") or sends its own ("back"); 0 when storing failed.
    int OnPrivateSign(const PeerControlRecord& record);
    int StorePeerSignature(const PeerControlRecord& record);

    // The server's echo and notices; the updater's restart.
    int OnEchoAnswer();
    int OnServerNotice(const char* cmd);
    void OnUpdateRestart();

    // The first kind-21 item of the group, taken out of the queue into m_takenItem; null when none.
    const WaitingItem* TakeClusterMessageItem(std::uint32_t majorId, std::uint32_t minorId);
    // Stops the blinking and shows the presence in the tray once the queue is empty.
    void EndBlinkingWhenNothingWaits();
    // The submenus "移动到组" (the contact's own group checked) and "邀请加入服装群" (with a separator after it;
    // false without the library object) appended to a menu of the user.
    void AppendMoveToGroupMenu(CMenuXP& menu, std::uint32_t uid);
    bool AppendInviteToClusterMenu(CMenuXP& menu, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries);

    // The user links, through their controller.
    int QueryFirstStrangerStatus();
    void ForgetUserLink(std::uint32_t uid);
    // Commands 3024 and 3025: the quick-search choice, kept for the user.
    void OnShowQuickSearch();
    void OnHideQuickSearch();

    // The lists, groups, user details and queries from the server (MainDlgContacts.cpp).
    int OnContactListEntry(const ContactListRecord& record);
    int OnGroupListEntry(const ContactListRecord& record);
    void OnUserListMessage();
    int OnUserInfo(const UserInfoRecord& record);
    // 0 for a row of an older search.
    int OnQueryResult(const UserQueryRecord& record);
    // Asks for the details of every contact and blacklisted user on a worker; StopRequestAllInfo ends it.
    void StartRequestAllInfo();
    void StopRequestAllInfo();
    CInfoRequestWorker* InfoRequestWorker() const { return m_infoWorker.get(); }
    // Redraws the user's tree item, when it has one.
    void RedrawTreeUser(UserRecord& record);

    // The user's record, made an unknown user (in the tree and the store) when it is in no list.
    UserRecord* FindOrAddStranger(std::uint32_t uid);
    // The names the history windows show their senders under: the user's own and those of the known users.
    std::function<std::string(std::uint32_t)> HistoryNames() const;

    // The tree's double click and keys (MainDlgTreeEvents.cpp).
    // A double click on a contact or a stranger opens the chat with it; one on a group or root opens or
    // closes it.
    void OnContactTreeDblClick(HTREEITEM item);
    // Opens the chat window with the user: 1 when a window opened. A blacklisted user is refused with a
    // message; the server is asked about a user in no list, whose answer opens the window later.
    int StartChatWithUser(std::uint32_t uid);

    // Friends, blacklist and strangers (MainDlgFriends.cpp). Each asks where a question is due, closes the
    // user's chat window, sends its request and changes the lists, the tree and the stored lists only once
    // the request was written. The On... commands act on the user under the last tree menu.
    void OnDeleteContact();
    void DeleteContact(std::uint32_t uid);
    void OnContactToBlacklist();
    void ContactToBlacklist(std::uint32_t uid);
    void OnStrangerToBlacklist();
    void StrangerToBlacklist(std::uint32_t uid);
    void OnRemoveFromBlacklist();
    void OnDeleteStranger();
    void DeleteStranger(std::uint32_t uid);
    // The tree's drag: toBlack 1 puts a contact (sourceKind 0) or a stranger on the blacklist, toBlack 0 asks
    // the server to take a stranger or a blacklisted user into the contacts.
    void ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid) override;
    // "加为好友": asks the server to add the stranger or blacklisted user as a contact.
    void OnAddAsContact();
    void OnAddAsContactUid(std::uint32_t uid);
    // The server accepted a new contact: the add-to-group window and the notice record.
    int ShowFriendAddedDialog(const UserRecord* record);

    // The tree's menus and the commands on its items (MainDlgTreeMenus.cpp).
    void OnContactTreeRightClick(const QPoint& viewportPoint);
    // A click on a user's icon shows the user's card beside the main window.
    void OnContactTreeClick(const QPoint& viewportPoint);
    // The menu built for the item: null for an item that gets none.
    CMenuXP* BuildContactTreeMenu(HTREEITEM item);
    // The tree menu while it is shown, else null.
    CMenuXP* ContactTreeMenu() const;
    void OnSendMessage();
    void OnShowHistory();
    void OnShowUserDetails();
    // The personal settings library's viewer of a contact, and what it asks of the main window
    // (MainDlgUserInfoViewer.cpp).
    void OnShowSelectedContactInfo();
    void ShowContactInfo(std::uint32_t uid);
    void ShowUserInfo(UserRecord* record, int mode);
    LRESULT OnParaRequest(WPARAM kind, LPARAM value);
    // Fresh details of a user go to the user's open viewer.
    void PassDetailsToUserInfoViewer(const UserRecord& record);
    // Remark backups on the server ("BUP", MainDlgRemarkBackups.cpp): a contact's remark sent, one or all asked
    // for; 0 when the request could not be built, else what sending gave.
    int SendRemarkBackup(const ContactRemarkRecord* remark);
    int QueryRemarkBackup(std::uint32_t uid);
    int QueryAllRemarkBackups();
    // A contact's remark as the server keeps it (event 83): into the contact's record and, each answer opening
    // and closing the store, under "backup_info_<uid>"; 0 when malformed or not about a contact.
    int OnBackupAnswer(const char* msg);
    // The answers to the "BUP_..." tids: a remark change stored or refused goes to the contact's viewer.
    int OnBackupAck(const char* tid);
    int OnBackupNak(const char* tid, int error);
    void OnShowUserCard();
    void OnSendToGroup();
    // The rename and delete commands of the user group under the last tree menu, found again by its id.
    void OnRenameMenuGroup();
    void OnDeleteMenuGroup();
    // A user's changed details, shown everywhere the user shows; 0 for a null record.
    int ApplyUserInfoUpdate(UserRecord* record);
    // The same, except in the conference windows.
    void ShowUserDetailsOutsideConferences(UserRecord& record);
    // The user's copies among the group members take the record, and the group panel shows them anew.
    void GroupPanelUpdateMember(const UserRecord& record);
    // The about window, modal.
    void ShowAbout();

    // Contact requests and authorization.
    // 0 when the uid is a contact already (nothing is sent), else what sending the request gave.
    int AddContact(std::uint32_t uid, int kind);
    int SendAuthAnswer(std::uint32_t uid, const char* item, const char* result);
    int OnAddedBy(const AddedByRecord& record);
    int OnAuth(const AuthRecord& record);
    // Whether a request to add the uid was sent in this run and not answered yet.
    bool IsContactAddPending(std::uint32_t uid) const { return m_pendingContactAdds.count(uid) != 0; }

    // Presence: the contacts' changes from the server, the own presence and its commands
    // (MainDlgPresence.cpp).
    int OnPresenceChange(const PresenceRecord& record);
    // Applies the presence changes that arrived in this round of events at once.
    void FlushPresenceBurst();
    void ApplyOwnStatus();
    void UpdateUserStatus(const char* nick, const char* keyword);
    void ShowOwnStatus(const char* nick, const char* keyword);
    void ShowStatusMenu();
    // The status command of a keyword ("online" ... "logout").
    void OnStatusCommand(const char* keyword);
    // A command of the status menu; false for an id that is not a status command.
    bool OnStatusMenuCommand(unsigned commandId);
    bool HasOpenDiscussion() const;
    void InstallIdleMonitor();
    void CheckIdle();
    void RemoveIdleMonitor();
    const IdleAwayState& IdleState() const { return m_idle; }

    IMainTray& Tray() { return *m_pTray; }
    CTrayController& TrayControl() { return *m_trayControl; }
    COptionsController& Options() { return *m_options; }
    CDiscussController& Discussions() { return *m_discussions; }
    CMeetingController& Meetings() { return *m_meetings; }
    CMediaController& Media() { return *m_media; }
    CPeerEventController& PeerEvents() { return *m_peerEvents; }
    CDetailsController& Details() { return *m_details; }
    CGroupController& GroupControl() { return *m_groupControl; }
    CBriefcaseController& Briefcase() { return *m_briefcase; }
    CSmsController& Sms() { return *m_sms; }
    CDialPadController& DialPad() { return *m_dialPad; }
    CCallController& Calls() { return *m_calls; }
    CNoticeController& Notices() { return *m_notices; }
    CGroupFileController& GroupFiles() { return *m_groupFiles; }
    CWebLinkController& WebLinkControl() { return *m_webLinks; }
    CSearchController& Search() { return *m_search; }
    CWebPageController& WebPages() { return *m_webPages; }
    CChatWindowController& Chats() { return *m_chats; }
    CUserLinkController& UserLinks() { return *m_userLinks; }
    CTutoringController& Tutoring() { return *m_tutoring; }
    CServerConfigController& ServerConfig() { return *m_serverConfig; }
    INotifyPopup& Popup() { return *m_pPopup; }
    IPeerServices& Peers() { return *m_pPeers; }

    // The capture hot key, through the media controller.
    void StartScreenCapture() override;
    IGroupLibrary& Groups() { return *m_pGroups; }
    IUpdaterEntry& Updater() { return *m_pUpdater; }
    CStoredLists& StoredLists() { return m_storedLists; }
    CLoginDlg* LoginPanel() const { return m_pLoginPanel; }
    CContactTreeCtrl* Tree() const override { return m_tree; }
    CMainHeadPanel* HeadPanel() const { return m_pHeadPanel; }
    bool IsDestroyed() const { return m_bDestroyed; }
    bool AutoLoginEventOpen() const { return m_autoLoginEvent.IsOpen(); }

    // The contacts area's sections and pages, the header panel, the layout pass and the bottom buttons
    // (MainDlgSections.cpp, MainDlgLayout.cpp, MainDlgPanels.cpp); the sections are 0 "我的圈子", 1 "服装行业群"
    // and 2 "最近联系人".
    void CreateSectionTabs();
    void DestroySectionTabs();
    // A section header's click: wParam the header (or a section number), lParam its state.
    LRESULT OnSectionTabClick(WPARAM header, LPARAM state);
    void SelectSection(int section);
    void ShowSections(bool show);
    void CreateGroupListPanel();
    void DestroyGroupListPanel();
    void CreateRecentContactsPanel();
    void DestroyRecentContactsPanel();
    void CreateMainPages();
    // The assistant panel, made with the pages; this layout keeps it hidden.
    CAssistDlg* AssistPanel() const { return m_pAssistDlg; }
    // Mode 1 when the assistant's first tab is current, 2 otherwise.
    void ShowContactsArea(int mode);
    void CreateHeadPanel();
    void DestroyHeadPanel();
    void CreatePortraitManager();
    // Shows the signed-in user's sign name and signature in the header panel and the own record.
    void ApplySignature();
    // Lets the user choose a new own portrait over parent, through the header panel's portrait window.
    void SetHeaderPortrait(QWidget* parent);
    void SetupBottomButtons();
    void RepaintBottomButtons();
    // The main window's commands (buttons and menus); a command without a window here is logged.
    void OnCommand(unsigned id);
    // The main menu above the menu button; its commands come back through OnCommand.
    void OnMainMenu();
    // Shows a menu of main-window commands with its bottom left at the point; the chosen command comes back
    // through OnCommand once the menu has closed.
    void PopupCommandMenu(CMenuXP& menu, const QPoint& bottomLeft) override;

    // The viewer of a call record, through the call controller.
    QWidget* OpenCallMsgViewer(const char* record, int view) override;

    // A side window (a notice viewer, a received short message) leaves the message windows as it closes.
    void ForgetSideWindow(std::uint32_t key);
    // The main window's rectangle pulled inside the screen's work area; the stored placement of the user.
    void ClampRectToScreen(QRect& rect) const;
    int SaveWindowRect(int left, int top, int right, int bottom);

    // The briefcase window, through its controller.
    CBriefcaseDlg* OpenBriefcase() override;
    CRoundTabButton* SectionTab(int section) const;
    int OpenSection() const { return m_nOpenSection; }
    CClusterListPanel* GroupListPanel() const { return m_pGroupListPanel; }
    CRecentContactsPanel* RecentContactsPanel() const { return m_pRecentPanel; }
    // The recent contacts list as users come and go; nothing while its panel does not exist.
    void RecentAddUser(std::uint32_t uid);
    void RecentUpdateUser(const UserRecord* user);
    void RecentRemoveUser(std::uint32_t uid);
    CPortraitManager* PortraitManager() const { return m_pPortraitManager.get(); }
    void DeletePortraitManager();
    // The relayed portrait messages ("GET" and "PUT"), handed to the portrait manager.
    int OnPortraitMessage(const char* msg);
    // The user card and the chat window of uid show the picture at path.
    void RefreshUserPortrait(std::uint32_t uid, const QString& path);
    // The own portrait changed: the user card shows it.
    void RefreshOwnPortrait();
    // A new chat window shows the peer's portrait held here and asks the peer for a newer one.
    void ShowPeerPortrait(CChatDlg& chat, std::uint32_t uid);
    bool IsLoginDone() const { return m_bLoginDone != 0; }
    bool IsOnline() const { return m_bOnline != 0; }

    CBitmapRgnButton* BottomButton(int id) const;
    // Whether the layout shows the quick-search strip; the user's choice stays in bShowQuickSearch.
    int QuickSearchShown() const { return m_bQuickSearchShown; }

    // Edge docking (MainDlgEdgeDock.cpp): timer 1024's check, the check after a move, and the way back from
    // the tray.
    void CheckEdgeDock();
    void OnMoveEdgeDock();
    void RestoreMainWindow();
    bool IsEdgeHidden() const { return m_bEdgeHidden != 0; }
    bool IsEdgeArmed() const { return m_bEdgeArmed != 0; }
    // Whether the window stays above others when it is not slid out at an edge.
    bool KeptOnTop() const;
    bool IsTopMost() const;
    void SetTopMost(bool on) override;

    // The user card (MainDlgUserCard.cpp): one card, made on demand and reused. ShowUserCard places it at the
    // main window's top + 60; ShowUserCardAt at a screen height, for a user clicked in a tree.
    void ShowUserCard(int mode, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId);
    void ShowUserCardAt(QWidget* anchor, int screenY, const UserRecord* user, std::uint32_t majorId,
                        std::uint32_t minorId);
    void ShowOwnCard();
    void DestroyUserCard();
    // The card tells that its window is closing.
    void OnUserCardGone(CUserCardDlg* card);
    CUserCardDlg* UserCard() const;
    // The record a card shows, looked up anew: the own record, a listed user or a group member.
    UserRecord* FindCardUser(std::uint32_t uid, std::uint32_t majorId, std::uint32_t minorId);

    // Keyed window lists: message windows (chat windows kind 2, others kind 1), user-detail windows,
    // notice dialogs and conference windows.
    KeyedPtrList<QWidget> m_msgWindows;
    UserList m_listSearchResults;
    WaitingItemList m_waitingItems;
    std::uint32_t m_nNextEntryId = 250;
    // List entries received in this run; the contact and black lists are complete; they were applied.
    int m_nListEntries = 0;
    int m_bContactListDone = 0;
    int m_bBlackListDone = 0;
    int m_bListsApplied = 0;
    std::array<std::uint32_t, 4> m_nextKey{kSyntheticKeyBase[0], kSyntheticKeyBase[1], kSyntheticKeyBase[2],
                                           kSyntheticKeyBase[3]};

    int m_bManualOffline = 0;
    int m_bOnline = 1;
    int m_bLayoutReady = 0;
    bool m_bMediaHubAsked = false;
    bool m_bMediaHubStarted = false;
    int m_bHiddenToTray = 0;
    QEventLoop* m_pMainLoop = nullptr;
    int m_bLoginDone = 0;
    int m_bLoginSettled = 0;
    int m_nReconnectAttempts = 0;
    // 1 from the relogin request until its answer: only then does an acknowledgement sign the user in.
    int m_bReloginSent = 0;
    DWORD m_nReconnectPeriod = RECONNECT_PERIOD;
    DWORD m_dwLoginTick = 0;
    DWORD m_dwCreateTick = 0;
    DWORD m_dwLastServerReply = 0;
    int m_cxMargin = 0;
    int m_cyMargin = 0;
    QRect m_rcInitial;
    QRect m_rcTree;
    QRect m_rcSaved;
    QRect m_rcSaved2;

protected:
    // The login status follows the own record when the own uid is among the lists.
    void UserStatusApplying(const UserRecord& record) override;
    // An open chat window and the recent contacts show the user's presence; a chat window follows a record
    // that goes away.
    void RefreshChatPeer(std::uint32_t uid) override;
    void UserRecordLeaving(UserRecord& record, UserRecord* successor) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Enter ends a group rename, F2 starts one, Escape is swallowed: no key closes the main window.
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    struct ServerEventRow;
    template <auto Method>
    static LRESULT InvokeServerHandler(CMainDlg& dlg, LPARAM record);
    static const ServerEventRow* FindServerEventRow(UINT code);

    // Connection events of the main window's own connection.
    void OnServerConnected();
    void OnServerConnectFailed();
    void OnServerClosedEarly();
    void OnProtocolAnswer(const ProtocolAnswerRecord& record);

    int OnReloginAck(const LoginAckRecord& record);
    // The rows of OnAck/OnNak by tid family (MainDlgServerEvents.cpp).
    struct AnswerRow;
    static const AnswerRow* FindAnswerRow(const char* tid);
    static int ListChangeAnswered(const char* tid, int error);
    static int FileExchangeAnswered(CMainDlg& dlg, const char* tid, int accepted);
    // A contact request sent on ("snd_" tids): the window that asked shows it.
    int OnSendAddAck(const char* tid);
    // The acknowledgement and the refusal of a request to add a contact ("add_..." tids).
    void OnContactAddAck(const char* tid);
    void OnContactAddRefused(const char* tid, int error);
    // Takes the uid out of the requests of this run; false when it was never asked for.
    bool TakeRequestedContact(std::uint32_t uid);
    // The contact-adding steps of an accepted request.
    void AddAcceptedContact(std::uint32_t uid, bool fromAuth);
    UserRecord* FindListedUser(std::uint32_t uid, int& kind);
    void RefreshListedUser(UserRecord& record, const UserRecord& details, int kind);
    void OnOwnUserInfo(const UserInfoRecord& record);
    UserRecord* AddListEntry(UserList& list, const ContactListRecord& record);
    // The popup of a contact's presence change, when one is due.
    std::optional<PopupContent> PresencePopup(const UserRecord& contact, std::string_view keyword,
                                              std::string_view before) const;
    void OnLoggedInElsewhere();
    // 1 when it ended the program.
    int OnLocalReloginCheck();
    void OnBlinkTimer();
    // Whether a system or group notice waits; the notice button blinks while one does.
    bool NoticeWaits() const;
    void LightNoticeButton(bool lit);
    void OpenWaitingText(std::uint32_t uid);
    void OnKeepAliveTimer();
    void OnReleaseHeldTimer();

    void CopySignTexts();
    void PlaceUserCard();
    void HideAtEdge(const QRect& window, const QRect& area);
    void ShowFromEdge(const QRect& window, const QRect& area);
    void PlaceLoginPanel();
    void RememberRects();
    void SetupStatusImages();

    // The steps the friend and blacklist commands share.
    bool ConfirmUserChange(const QString& question, std::uint32_t uid);
    void CloseChatWith(std::uint32_t uid);
    void ForgetStoredUser(const char* listName, std::uint32_t uid);
    void PutOnBlacklist(UserList& from, std::uint32_t uid, const char* fromListName);
    // The user under the last tree menu, 0 when it was no user.
    std::uint32_t MenuUserUid() const;
    bool OnTreeMenuCommand(unsigned id);

    void RunMeetingLink(const char* rest);
    void RunMessageLink(const char* rest);
    void RunGroupLink(const char* rest);
    void RunAddLink(const char* rest);
    void SetQuickSearch(int show);

    CWindowRegistration m_registration;
    CMainChatHost m_chatHost{*this};
    CMainPortraitHost m_portraitHost{*this};
    WaitingItem m_takenItem;
    std::unique_ptr<IMainTray> m_ownTray;
    std::unique_ptr<INotifyPopup> m_ownPopup;
    std::unique_ptr<IPeerServices> m_ownPeers;
    IMainTray* m_pTray;
    std::unique_ptr<CTrayController> m_trayControl;
    std::unique_ptr<COptionsController> m_options;
    std::unique_ptr<CDiscussController> m_discussions;
    std::unique_ptr<CMeetingController> m_meetings;
    std::unique_ptr<CMediaController> m_media;
    std::unique_ptr<CPeerEventController> m_peerEvents;
    std::unique_ptr<CDetailsController> m_details;
    std::unique_ptr<CGroupController> m_groupControl;
    std::unique_ptr<CBriefcaseController> m_briefcase;
    std::unique_ptr<CSmsController> m_sms;
    std::unique_ptr<CDialPadController> m_dialPad;
    std::unique_ptr<CCallController> m_calls;
    std::unique_ptr<CNoticeController> m_notices;
    std::unique_ptr<CGroupFileController> m_groupFiles;
    std::unique_ptr<CWebLinkController> m_webLinks;
    std::unique_ptr<CSearchController> m_search;
    std::unique_ptr<CWebPageController> m_webPages;
    std::unique_ptr<CChatWindowController> m_chats;
    std::unique_ptr<CUserLinkController> m_userLinks;
    std::unique_ptr<CTutoringController> m_tutoring;
    std::unique_ptr<CServerConfigController> m_serverConfig;
    INotifyPopup* m_pPopup;
    IPeerServices* m_pPeers;
    IGroupLibrary* m_pGroups;
    IUpdaterEntry* m_pUpdater;
    CStoredLists m_storedLists;
    CMainSkinPainter m_skinPainter;
    CNamedEvent m_autoLoginEvent;
    // Sections, pages, header panel, card and bottom buttons.
    std::array<CRoundTabButton*, 3> m_sectionTabs{};
    int m_nOpenSection = 0;
    int m_bQuickSearchShown = 0;
    CClusterListPanel* m_pGroupListPanel = nullptr;
    CRecentContactsPanel* m_pRecentPanel = nullptr;
    std::unique_ptr<CPortraitManager> m_pPortraitManager;
    QPointer<CUserCardDlg> m_userCard;
    CViewBeforePage* m_pViewBeforePage = nullptr;
    QPointer<CMenuXP> m_treeMenu;
    CAssistDlg* m_pAssistDlg = nullptr;
    // The open card's height over the main window's top, which it keeps when the main window moves, and the
    // main window's left edge inset for a card opened from a tree.
    int m_nCardOffsetY = 0;
    int m_nCardLeftInset = 0;
    std::vector<std::pair<int, CBitmapRgnButton*>> m_bottomButtons;
    // Edge docking.
    int m_bEdgeHidden = 0;
    int m_nLastSizeType = 0;
    int m_bEdgeArmed = 0;
    int m_bRestoredFromTray = 0;
    CLoginDlg* m_pLoginPanel = nullptr;
    CContactTreeCtrl* m_tree = nullptr;
    CMainHeadPanel* m_pHeadPanel = nullptr;
    IIdleMonitor* m_pIdleMonitor;
    IdleAwayState m_idle;
    std::unique_ptr<CInfoRequestWorker> m_infoWorker;
    // uids this user asked to add in this run, until the answer.
    std::set<std::uint32_t> m_pendingContactAdds;
    // The contacts' presence changes of the current round of events.
    std::vector<PresenceRecord> m_presenceBurst;
    bool m_bListStoreOpen = false;
    std::vector<std::pair<QRect, QString>> m_spotTips;
    QPointer<CCopyDataReceiver> m_commandReceiver;
    bool m_bCreated = false;
    bool m_bDestroyed = false;
};

// The main window while one exists (the program has one at a time).
CMainDlg* MainWindow();
