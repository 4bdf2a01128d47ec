#pragma once

#include "ChatHost.h"
#include "ClusterInviteEntry.h"
#include "ContactTreeHost.h"
#include "IdleAway.h"
#include "KeyedPtrList.h"
#include "MainDlgHosts.h"
#include "MainControllers.h"
#include "MainSkinPainter.h"
#include "MainWindowEffects.h"
#include "MessageWindows.h"
#include "NamedEvent.h"
#include "NeighbourServices.h"
#include "OptionsHost.h"
#include "ServerEvents.h"
#include "SkinDialog.h"
#include "StoredLists.h"
#include "TrayHost.h"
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

class CBriefcaseDlg;
class CViewBeforePage;
class CChatDlg;
class CLoginDlg;
class CMenuXP;
class WebLinkTable;
class IIdleMonitor;
struct AddToGroupHooks;
struct ChatTextNotice;
struct ConnectionKeeperHooks;
struct ContactListHooks;
struct ContactsAreaHooks;
struct EdgeDockHooks;
struct FriendHooks;
struct PresenceHooks;
struct TreeMenuHooks;
struct UserCardHooks;
struct WaitingQueueHooks;

// A command of a button or menu of another window; the low word of wParam is the command id.
constexpr UINT WM_MAIN_COMMAND = 0x0111;

// Posted by the updater library once an update is unpacked: the program closes and starts again.
constexpr UINT WM_UPDATE_RESTART = 0xC34;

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
// The window keeps creation, layout, the login hand-over and shutdown and the contact tree's host (the
// MainDlg*.cpp files of mainwindow/). Each feature is a controller in its own folder that the window constructs and
// that owns its slice; docs/ARCHITECTURE.md lists them. A server event joins the table in MainDlgServerEvents.cpp,
// whose row may point at a controller's handler; its tids join the rows of OnAck/OnNak, and its timers the switch in
// MainDlgTimers.cpp.
class CMainDlg : public CSkinDialog,
                 public CContactTreeHost,
                 public IWindowReceiver,
                 public IMainSkinOwner,
                 public ITrayHost,
                 public IOptionsHost,
                 public IMessageWindows {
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

    // The tray's reach into the waiting items.
    void OpenNextWaitingItem() override;
    bool HasWaitingItems() const override;
    void OpenNextNotice() override;

    // The chat windows, through the chat window controller.
    CChatDlg* OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call = false) override;
    CChatDlg* FindChatWindow(std::uint32_t uid) const;
    IChatHost& ChatHost() { return *m_chatHost; }
    // What a window adding a contact to a group reaches of this window.
    AddToGroupHooks MakeAddToGroupHooks();

    // The server-event dispatch.
    LRESULT OnServerMessage(UINT code, LPARAM record);
    // Whether the table has a handler for the code.
    static bool HasServerEventHandler(UINT code);
    // Acknowledgements and refusals, dispatched by the tid of the answered request.
    int OnAck(const LoginAckRecord& record);
    int OnNak(const LoginNakRecord& record);

    // The signed-in presence, which the connection keeper applies after a relogin.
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

    // Commands 3024 and 3025: the quick-search choice, kept for the user.
    void OnShowQuickSearch();
    void OnHideQuickSearch();

    // The tree's drag, through the friend controller.
    void ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid) override;

    // The about window, modal.
    void ShowAbout();

    IMainTray& Tray() { return *m_pTray; }
    CTrayController& TrayControl() { return *m_ctl.trayControl; }
    COptionsController& Options() { return *m_ctl.options; }
    CDiscussController& Discussions() { return *m_ctl.discussions; }
    CMeetingController& Meetings() { return *m_ctl.meetings; }
    CMediaController& Media() { return *m_ctl.media; }
    CPeerEventController& PeerEvents() { return *m_ctl.peerEvents; }
    CDetailsController& Details() { return *m_ctl.details; }
    CGroupController& GroupControl() { return *m_ctl.groupControl; }
    CBriefcaseController& Briefcase() { return *m_ctl.briefcase; }
    CSmsController& Sms() { return *m_ctl.sms; }
    CDialPadController& DialPad() { return *m_ctl.dialPad; }
    CCallController& Calls() { return *m_ctl.calls; }
    CNoticeController& Notices() { return *m_ctl.notices; }
    CGroupFileController& GroupFiles() { return *m_ctl.groupFiles; }
    CWebLinkController& WebLinkControl() { return *m_ctl.webLinks; }
    CSearchController& Search() { return *m_ctl.search; }
    CWebPageController& WebPages() { return *m_ctl.webPages; }
    CChatWindowController& Chats() { return *m_ctl.chats; }
    CUserLinkController& UserLinks() { return *m_ctl.userLinks; }
    CTutoringController& Tutoring() { return *m_ctl.tutoring; }
    CServerConfigController& ServerConfig() { return *m_ctl.serverConfig; }
    CUserCardController& UserCards() { return *m_ctl.userCards; }
    CContactViewerController& ContactViewer() { return *m_ctl.contactViewer; }
    CPortraitController& Portraits() { return *m_ctl.portraits; }
    CCommandLinkController& CommandLinks() { return *m_ctl.commandLinks; }
    CEdgeDock& EdgeDock() { return *m_ctl.edgeDock; }
    CWaitingQueue& Waiting() { return *m_ctl.waiting; }
    CRemarkBackupController& RemarkBackups() { return *m_ctl.remarkBackups; }
    CDisplayNameController& DisplayNames() { return *m_ctl.displayNames; }
    CPresenceController& Presence() { return *m_ctl.presence; }
    CFriendController& Friends() { return *m_ctl.friends; }
    CTreeMenuController& TreeMenus() { return *m_ctl.treeMenus; }
    CContactListController& ContactLists() { return *m_ctl.contactLists; }
    CConnectionKeeper& Connection() { return *m_ctl.connection; }
    INotifyPopup& Popup() { return *m_pPopup; }
    IPeerServices& Peers() { return *m_pPeers; }

    // The capture hot key, through the media controller.
    void StartScreenCapture() override;
    IGroupLibrary& Groups() { return *m_pGroups; }
    IUpdaterEntry& Updater() { return *m_pUpdater; }
    CStoredLists& StoredLists() { return m_storedLists; }
    CLoginDlg* LoginPanel() const { return m_pLoginPanel; }
    CContactTreeCtrl* Tree() const { return m_tree; }
    bool TreeItemSelected() const override;
    bool IsDestroyed() const { return m_bDestroyed; }
    bool AutoLoginEventOpen() const { return m_autoLoginEvent.IsOpen(); }

    // The pages and the layout pass (MainDlgLayout.cpp); the contacts area's windows are its own object's.
    void CreateMainPages();
    CContactsArea& ContactsArea() const { return *m_ctl.contactsArea; }
    // Shows the signed-in user's sign name and signature in the header panel and the own record.
    void ApplySignature();
    // Lets the user choose a new own portrait over parent, through the header panel's portrait window.
    void SetHeaderPortrait(QWidget* parent);
    // The main window's commands (buttons and menus); a command without a window here is logged.
    void OnCommand(unsigned id);
    // The main menu above the menu button; its commands come back through OnCommand.
    void OnMainMenu();
    // Shows a menu of main-window commands with its bottom left at the point; the chosen command comes back
    // through OnCommand once the menu has closed.
    void PopupCommandMenu(CMenuXP& menu, const QPoint& bottomLeft) override;

    // The viewer of a call record, through the call controller.
    QWidget* OpenCallMsgViewer(const char* record, int view) override;

    // A side window (a notice viewer, a received short message, a call window) leaves the message windows as it
    // closes; the windows of no single user join them under the keys of m_nextKey.
    void ForgetSideWindow(std::uint32_t key) override;
    std::uint32_t TakeMessageKey(MessageKeyRange range) override;
    void ListMessageWindow(std::uint32_t key, QWidget& window) override;
    QObject* MessageListHolder() override { return this; }
    // The main window's rectangle pulled inside the screen's work area; the stored placement of the user.
    void ClampRectToScreen(QRect& rect) const;
    int SaveWindowRect(int left, int top, int right, int bottom);

    // The briefcase window, through its controller.
    CBriefcaseDlg* OpenBriefcase() override;
    bool IsLoginDone() const { return m_bLoginDone != 0; }
    bool IsOnline() const { return m_bOnline != 0; }

    // Whether the layout shows the quick-search strip; the user's choice stays in bShowQuickSearch.
    int QuickSearchShown() const { return m_bQuickSearchShown; }

    // Whether the window stays above others when it is not slid out at an edge.
    bool KeptOnTop() const;
    bool IsTopMost() const;
    void SetTopMost(bool on) override;

    // Keyed window lists: message windows (chat windows kind 2, others kind 1), user-detail windows,
    // notice dialogs and conference windows.
    KeyedPtrList<QWidget> m_msgWindows;
    std::array<std::uint32_t, 4> m_nextKey{kSyntheticKeyBase[0], kSyntheticKeyBase[1], kSyntheticKeyBase[2],
                                           kSyntheticKeyBase[3]};

    int m_bOnline = 1;
    int m_bLayoutReady = 0;
    bool m_bMediaHubAsked = false;
    bool m_bMediaHubStarted = false;
    int m_bHiddenToTray = 0;
    QEventLoop* m_pMainLoop = nullptr;
    int m_bLoginDone = 0;
    int m_bLoginSettled = 0;
    DWORD m_dwLoginTick = 0;
    DWORD m_dwCreateTick = 0;
    int m_cxMargin = 0;
    int m_cyMargin = 0;
    QRect m_rcInitial;
    QRect m_rcTree;
    QRect m_rcSaved;
    QRect m_rcSaved2;

    // An open chat window and the recent contacts show the user's presence.
    void RefreshChatPeer(std::uint32_t uid) override;

protected:
    // The login status follows the own record when the own uid is among the lists.
    void UserStatusApplying(const UserRecord& record) override;
    // A chat window follows a record that goes away.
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
    void OnServerClosedEarly();
    void OnProtocolAnswer(const ProtocolAnswerRecord& record);

    // The rows of OnAck/OnNak by tid family (MainDlgServerEvents.cpp).
    struct AnswerRow;
    static const AnswerRow* FindAnswerRow(const char* tid);
    static int ListChangeAnswered(const char* tid, int error);
    static int FileExchangeAnswered(CMainDlg& dlg, const char* tid, int accepted);
    void OnReleaseHeldTimer();

    void CopySignTexts();
    void PlaceLoginPanel();
    void RememberRects();
    void SetupStatusImages();

    void SetQuickSearch(int show);

    // What the controllers ask of this window (MainDlgHooks.cpp).
    ContactListHooks MakeContactListHooks();
    FriendHooks MakeFriendHooks();
    PresenceHooks MakePresenceHooks();
    TreeMenuHooks MakeTreeMenuHooks();
    UserCardHooks MakeUserCardHooks();
    // What this window's own parts ask of it (MainDlgParts.cpp).
    WaitingQueueHooks MakeWaitingQueueHooks();
    EdgeDockHooks MakeEdgeDockHooks();
    ConnectionKeeperHooks MakeConnectionKeeperHooks();
    ContactsAreaHooks MakeContactsAreaHooks();

    CWindowRegistration m_registration;
    std::unique_ptr<IChatHost> m_chatHost = MakeChatHost(*this);
    std::unique_ptr<IMainTray> m_ownTray;
    std::unique_ptr<INotifyPopup> m_ownPopup;
    std::unique_ptr<IPeerServices> m_ownPeers;
    IMainTray* m_pTray;
    MainControllers m_ctl;
    INotifyPopup* m_pPopup;
    IPeerServices* m_pPeers;
    IGroupLibrary* m_pGroups;
    IUpdaterEntry* m_pUpdater;
    CStoredLists m_storedLists;
    CMainSkinPainter m_skinPainter;
    CNamedEvent m_autoLoginEvent;
    // The quick-search strip and the pages.
    int m_bQuickSearchShown = 0;
    CViewBeforePage* m_pViewBeforePage = nullptr;
    CLoginDlg* m_pLoginPanel = nullptr;
    CContactTreeCtrl* m_tree = nullptr;
    std::vector<std::pair<QRect, QString>> m_spotTips;
    bool m_bCreated = false;
    bool m_bDestroyed = false;
};

// The main window while one exists (the program has one at a time).
CMainDlg* MainWindow();
