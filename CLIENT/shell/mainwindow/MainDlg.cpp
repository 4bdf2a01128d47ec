/*
 * Runs the client's main window from construction to teardown. The constructor wires the
 * controllers together, Create builds the window around a login panel, and OnLoginSuccess starts
 * the peer, group and media services and brings up the panels. Window messages and Qt events then
 * arrive here and mostly go on to a controller. The way out is ShutDown, reject, done and
 * OnDestroy, which runs once and ends by stopping the libraries. Side windows and chat windows
 * share the keyed list m_msgWindows, which both the exit question and the teardown walk through.
 */
#include "MainDlg.h"

#include "AppFolder.h"
#include "BriefcaseController.h"
#include "BriefcaseDlg.h"
#include "CallController.h"
#include "ChatFileTasks.h"
#include "ClusterListPanel.h"
#include "ChatDlg.h"
#include "ChatWindowController.h"
#include "ClientSettings.h"
#include "ClusterEvents.h"
#include "CommandLine.h"
#include "CommandLinkController.h"
#include "ContactViewerController.h"
#include "ConnectionKeeper.h"
#include "ContactsArea.h"
#include "DetailsController.h"
#include "DialPadController.h"
#include "DiscussController.h"
#include "EdgeDock.h"
#include "DisplayNameController.h"
#include "FriendController.h"
#include "GroupController.h"
#include "GroupFileController.h"
#include "MainTimers.h"
#include "MediaController.h"
#include "MeetingController.h"
#include "MessageBoxes.h"
#include "MeetRoomListDlg.h"
#include "NoticeController.h"
#include "NoticeRecordDlg.h"
#include "OptionsController.h"
#include "PeerEventController.h"
#include "SearchController.h"
#include "ServerConfigController.h"
#include "SmsController.h"
#include "TrayController.h"
#include "TreeMenuController.h"
#include "VideoMeetDlg.h"
#include "ContactListController.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "GlobalHotKeys.h"
#include "GroupFileSender.h"
#include "GroupRequests.h"
#include "IdleMonitor.h"
#include "InfoRequestWorker.h"
#include "LoginDlg.h"
#include "MainHeadPanel.h"
#include "MainRequests.h"
#include "MainTrayIcon.h"
#include "WaitingQueue.h"
#include "WebLinkController.h"
#include "WebLinkTable.h"
#include "MainDlgHosts.h"
#include "MainGroupPanelHost.h"
#include "ServerTraceRoute.h"
#include "PortraitController.h"
#include "PresenceController.h"
#include "RemarkBackupController.h"
#include "ScreenCaptureCtrl.h"
#include "Prompter.h"
#include "RoundTabButton.h"
#include "ServerConnection.h"
#include "SessionState.h"
#include "SmsRecordDlg.h"
#include "TimerSource.h"
#include "UserCardController.h"
#include "UserOptions.h"
#include "UserCardDlg.h"
#include "TutoringController.h"
#include "UserLinkController.h"
#include "UserSettings.h"
#include "VorparaBinding.h"
#include "WebPageController.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <set>
#include <utility>

namespace {

// Set by the last statement of the constructor, so it is still null while the controllers are
// being made.
CMainDlg* g_mainWindow = nullptr;

// The size of the window's template and the place of the contact tree in it.
constexpr int kTemplateWidth = 262;
constexpr int kTemplateHeight = 600;
constexpr int kTreeTop = 70;
constexpr int kTreeLeft = 39;
constexpr int kTreeRightInset = 4;
constexpr int kTreeBottomInset = 102;
constexpr int kLoginPanelInset = 2;
constexpr int kTreeId = 1082;

// Closes a window once, whatever list it sits in: a window may be listed under two keys.
void CloseOnce(QWidget* window, std::set<QWidget*>& closed)
{
    // The insertion is test and mark in one: it reports false for a window that is already in the
    // set.
    if (!window || !closed.insert(window).second)
        return;
    window->close();
}

// Closes the windows of a list; closing may take entries out of the list, so the windows are
// collected first and each is checked for life before it is closed.
void CloseListed(const KeyedPtrList<QWidget>& list, std::set<QWidget*>& closed)
{
    std::vector<QPointer<QWidget>> windows;
    for (const auto& entry : list)
        windows.emplace_back(entry.window);
    // If an earlier close has deleted a window, its QPointer gives null here and CloseOnce skips
    // it.
    for (const auto& window : windows)
        CloseOnce(window.data(), closed);
}

// One set shared by the closing steps of OnDestroy, so a window met in several lists is closed
// once. It holds bare addresses, which may be reused after a delete; that is why OnDestroy clears
// it before and after use.
std::set<QWidget*>& ClosedDuringShutdown()
{
    static std::set<QWidget*> closed;
    return closed;
}

} // namespace

// Gives null before the constructor has finished and again once the registered window is gone, so
// callers have to test it.
CMainDlg* MainWindow()
{
    return g_mainWindow;
}

CMainDlg::CMainDlg(QWidget* parent, const MainDlgServices& services)
    : CSkinDialog(parent, kCaption | kSysMenu | kMinimizeBox | kThickFrame),
      m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this)), m_pTray(services.tray),
      m_pPopup(services.popup), m_pPeers(services.peers ? services.peers : &AbsentPeerServices()),
      m_pGroups(services.groups ? services.groups : &AbsentGroupLibrary()),
      m_pUpdater(services.updater ? services.updater : &AbsentUpdater()), m_storedLists(*this)
{
    // m_ownTray holds the lifetime and m_pTray is what the code uses, so a tray passed in by the
    // caller is not deleted here. Popup and peers work the same way.
    if (!m_pTray) {
        m_ownTray = MakeDesktopTray(this, GetSafeHwnd());
        m_pTray = m_ownTray.get();
    }
    if (!m_pPopup) {
        // The tray controller is looked up at the click, because it is made only further down.
        m_ownPopup = MakeNotifyPopup([this](const PopupContent& content) { m_ctl.trayControl->OnPopupClick(content); });
        m_pPopup = m_ownPopup.get();
    }
    if (!services.peers) {
        m_ownPeers = MakePeerServices(*this);
        m_pPeers = m_ownPeers.get();
    }
    // From here the order matters wherever a controller is dereferenced as an argument: the
    // waiting queue has to exist before friends, and friends before groupControl. Controllers
    // named inside a lambda may come later, as contactsArea does, but such a lambda must not be
    // called before the constructor is through.
    m_ctl.trayControl = std::make_unique<CTrayController>(*this, *this, *m_pTray, *this);
    m_ctl.options = std::make_unique<COptionsController>(*this, *this, *m_pTray);
    m_ctl.discussions = std::make_unique<CDiscussController>(*this, *this, MakeDiscussLinks(*this));
    m_ctl.meetings = std::make_unique<CMeetingController>(*this, GetSafeHwnd(), *this, *m_pPeers, *m_pPopup,
                                                          MakeMeetingHost(*this), MakeMeetingLinks(*this));
    m_ctl.media = MakeMediaController(*this);
    m_ctl.details = std::make_unique<CDetailsController>(*this);
    m_ctl.waiting = std::make_unique<CWaitingQueue>(MakeWaitingQueueHooks());
    m_ctl.friends =
        std::make_unique<CFriendController>(*this, m_storedLists, *m_ctl.waiting, *m_pPopup, this, MakeFriendHooks());
    m_ctl.groupControl = std::make_unique<CGroupController>(
        *this, *m_ctl.friends, *m_ctl.waiting, *m_pGroups, this,
        [this] { return m_ctl.contactsArea->GroupListPanel(); }, [this] { return m_dwMenuContactUid; });
    m_ctl.briefcase = std::make_unique<CBriefcaseController>(*this, [this] { return IsOnline() && IsLoginDone(); });
    m_ctl.sms = std::make_unique<CSmsController>(*this);
    m_ctl.calls = std::make_unique<CCallController>(
        *this, *this, *this,
        CCallController::Hooks{[this] { return m_rcTree.top(); },
                               [this](bool show) { m_ctl.contactsArea->ShowBesideCallPage(show); },
                               [this] { return m_ctl.chats->CheckGroupSendRight(); }});
    m_ctl.notices = std::make_unique<CNoticeController>(
        *this, *this, *m_ctl.waiting, *m_pPopup, [this] { return IsDestroyed(); }, MakeFriendNoticeHooks(*this));
    m_ctl.groupFiles = std::make_unique<CGroupFileController>(*this, ChatHost(), *this);
    m_ctl.webLinks = std::make_unique<CWebLinkController>(
        *this, *m_pGroups, *m_ctl.waiting, *m_pPopup, *this, GetSafeHwnd(),
        CWebLinkController::Hooks{[this] { return IsOnline(); },
                                  [this](UINT period) {
                                      // Login starts this timer with its standard delay; the web
                                      // links restart it here with a period they choose.
                                      KillTimer(TIMER_LOGIN_SETTLED);
                                      SetTimer(TIMER_LOGIN_SETTLED, period);
                                  },
                                  [this](const std::string& text) {
                                      if (CMainHeadPanel* head = m_ctl.contactsArea->HeadPanel())
                                          head->SetInfoText(text);
                                  }});
    m_ctl.search = std::make_unique<CSearchController>(*this, *m_ctl.friends, *m_ctl.details);
    m_ctl.webPages = std::make_unique<CWebPageController>(*this, *m_ctl.search);
    m_ctl.remarkBackups = std::make_unique<CRemarkBackupController>(
        *this, [this](std::uint32_t uid, const char* remark) { m_ctl.meetings->UpdateRemark(uid, remark); });
    // An idle monitor passed in by the caller takes precedence over the library's own.
    m_ctl.presence = std::make_unique<CPresenceController>(*this, m_ownUser, *m_pPeers, *m_pTray, *m_pPopup,
                                                           services.idle ? *services.idle : LibraryIdleMonitor(), this,
                                                           MakePresenceHooks());
    m_ctl.treeMenus =
        std::make_unique<CTreeMenuController>(*this, *m_ctl.friends, *m_ctl.waiting, this, MakeTreeMenuHooks());
    m_ctl.contactLists = std::make_unique<CContactListController>(*this, m_storedLists, *m_ctl.presence, *m_pPeers,
                                                                  *m_pGroups, *m_pTray, *this, MakeContactListHooks());
    m_ctl.userCards = std::make_unique<CUserCardController>(*this, *this, MakeUserCardHooks());
    // displayNames, portraits and dialPad below take a reference to the chat controller, so it has
    // to be made before them.
    m_ctl.chats = MakeChatWindowController(*this);
    m_ctl.peerEvents = MakePeerEventController(*this);
    m_ctl.displayNames = std::make_unique<CDisplayNameController>(
        *this, *m_ctl.chats, *m_pGroups, [this] { return Tree(); },
        [this](const UserRecord* user) { m_ctl.contactsArea->RecentUpdateUser(user); }, [this] { ApplySignature(); },
        [this] { return m_ctl.meetings->CurrentRoom(); });
    // Portraits may ask whether the window is ready; the answer is no before the login is done and
    // again once teardown has begun.
    m_ctl.portraits = std::make_unique<CPortraitController>(
        *this, *m_ctl.chats, *m_ctl.userCards, [this] { return !IsDestroyed() && IsLoginDone(); },
        [this](const QString& path) {
            if (CMainHeadPanel* head = m_ctl.contactsArea->HeadPanel())
                head->PortraitWindow().SetPicture(path);
        });
    m_ctl.contactViewer =
        std::make_unique<CContactViewerController>(*this, GetSafeHwnd(), [this](const ContactRemarkRecord* remark) {
            return m_ctl.remarkBackups->SendRemarkBackup(remark);
        });
    m_ctl.commandLinks = MakeCommandLinkController(*this);
    m_ctl.edgeDock = std::make_unique<CEdgeDock>(*this, MakeEdgeDockHooks());
    m_ctl.connection = std::make_unique<CConnectionKeeper>(GetSafeHwnd(), *m_pPopup, MakeConnectionKeeperHooks());
    // The contacts area is given a reference to this host in the next statement.
    m_ctl.groupPanelHost = std::make_unique<CMainGroupPanelHost>(*this);
    m_ctl.contactsArea =
        std::make_unique<CContactsArea>(*this, GetSafeHwnd(), *m_ctl.groupPanelHost, MakeContactsAreaHooks());
    m_ctl.dialPad = std::make_unique<CDialPadController>(*this, *m_ctl.media, *m_ctl.chats, *this);
    m_ctl.userLinks = std::make_unique<CUserLinkController>(*this, *this);
    m_ctl.tutoring = std::make_unique<CTutoringController>(
        *this, [this](std::uint32_t uid) { return m_ctl.chats->OpenPeerChatWindow(uid); });
    m_ctl.serverConfig = std::make_unique<CServerConfigController>(*m_pGroups, *m_pPeers);
    // This window owns the main connection from the login on.
    RouteServerTraceToViewer();
    setWindowTitle(QStringLiteral("主界面"));
    resize(kTemplateWidth, kTemplateHeight);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    setFont(font);
    // The stored lists were constructed before any controller, so their hooks are set only now
    // that contactLists exists.
    CStoredLists::Hooks hooks;
    hooks.requestInfo = [](std::uint32_t uid, int kind) { MainRequests().SendInfoRequest(uid, kind); };
    hooks.requestAllInfo = [this] { m_ctl.contactLists->StartRequestAllInfo(); };
    hooks.userChanged = [this](UserRecord& record) { RedrawTreeUser(record); };
    m_storedLists.SetHooks(std::move(hooks));
    SetInfoRequester([](std::uint32_t uid, int kind) { MainRequests().SendInfoRequest(uid, kind); });
    SetUsersChangedHook([this] { m_ctl.media->RequestMediaRoutes(); });
    SetSkinFolder(QString::fromStdString(GetAppFolder()) + QStringLiteral("skins/"));
    m_dwCreateTick = GetTickCount();
    g_mainWindow = this;
}

CMainDlg::~CMainDlg()
{
    // Covers a window that was created but is deleted without passing through done(). One that was
    // never created skips the teardown.
    if (m_bCreated && !m_bDestroyed)
        OnDestroy();
    // The side windows have no parent; they end with the main window.
    m_ctl.sms.reset();
    m_ctl.briefcase.reset();
    m_ctl.notices->CloseNoticeList();
    // Only the registered window clears the pointer and ends the trace routing that the
    // constructor set up.
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
        EndServerTraceRoute();
    }
}

// Builds the window once; a repeated call just reports success. If OnCreate fails, m_bCreated
// stays false and a later call tries again.
bool CMainDlg::Create()
{
    if (m_bCreated)
        return true;
    if (OnCreate() != 0)
        return false;
    // Set before OnInitDialog, so a nested Create does not build the window twice.
    m_bCreated = true;
    OnInitDialog();
    return true;
}

// Shows the window and blocks until done() ends the loop. It returns -1 if the window could not be
// created and otherwise the dialog result; the loop's own exit code is not used.
int CMainDlg::DoModal()
{
    if (!Create())
        return -1;
    // The program runs until the window ends, not while it is shown: a dialog's own loop would end when the
    // window is minimised away or hidden to the tray. Other windows may close with this one hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    show();
    // The window may already have ended during Create or show. Entering the loop then would wait
    // for an exit that has already been asked for.
    if (m_bDestroyed)
        return result();
    QEventLoop loop;
    // done() ends the loop through this pointer, and IsRunning() tells from it whether the loop is
    // active. It is reset before DoModal returns because the loop is a local object.
    m_pMainLoop = &loop;
    loop.exec();
    m_pMainLoop = nullptr;
    return result();
}

bool CMainDlg::IsRunning() const
{
    return m_pMainLoop != nullptr;
}

UINT_PTR CMainDlg::SetTimer(UINT_PTR nIDEvent, UINT uElapse)
{
    return ::SetTimer(GetSafeHwnd(), nIDEvent, uElapse);
}

BOOL CMainDlg::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(GetSafeHwnd(), nIDEvent);
}

// Posts the box to the event loop and returns at once, so the caller finishes its own work before
// the user sees anything. The answer arrives later through then, which may be empty.
void CMainDlg::QueueMessageBox(const QString& text, const QString& caption, UINT type, std::function<void(int)> then)
{
    // Tied to the window's life: the program may end while the box is up.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window = QPointer<CMainDlg>(this), text, caption, type, then = std::move(then)] {
            if (!window)
                return;
            const int answer = Prompter().MessageBox(window, text, caption, type);
            // MessageBox returns only with the answer, and the window may have gone in the
            // meantime, so the pointer is tested a second time.
            if (window && then)
                then(answer);
        },
        Qt::QueuedConnection);
}

// Sorts the messages sent to the window's handle by kind and hands them to the controller in
// charge. Where that handler returns a result it is passed back to the sender; the other cases,
// unknown messages included, answer 0.
LRESULT CMainDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SERVER_MESSAGE:
        return OnServerMessage(static_cast<UINT>(wParam), lParam);
    case WM_UPDATE_RESTART:
        OnUpdateRestart();
        return 0;
    case WM_CLUSTER_EVENT:
        return m_ctl.groupControl->OnClusterEvent(wParam, lParam);
    case WM_ROUND_TAB_CLICK:
        return m_ctl.contactsArea->OnSectionTabClick(wParam, lParam);
    case WM_TRAY_NOTIFY:
        return m_ctl.trayControl->OnNotify(wParam, lParam);
    case WM_HOTKEY:
        m_ctl.trayControl->OnHotKey(wParam);
        return 0;
    case WM_PARA_NOTIFY:
        return m_ctl.contactViewer->OnParaRequest(wParam, lParam);
    case WM_INSERT_PICTURE:
        m_ctl.media->ForwardInsertPicture(wParam, lParam);
        return 0;
    // Only the low 16 bits of wParam are the command: 0x00018005 is handled as 0x8005.
    case WM_MAIN_COMMAND:
        // Other windows send the main window's commands, as the conference window its about command.
        OnCommand(static_cast<unsigned>(wParam & 0xFFFF));
        return 0;
    default:
        return 0;
    }
}

// Makes the contact tree, which the rest of the setup measures and places. Create takes any result
// but 0 as a failure.
int CMainDlg::OnCreate()
{
    // The connection of a login that is already under way reports here from now on.
    SetServerSocketOwner(GetSafeHwnd());
    // Owned by this window through Qt's parent link, so there is no delete for it in the teardown.
    m_tree = new CContactTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("tree%1").arg(kTreeId));
    AttachContactTree(m_tree, &m_storedLists, &ProtocolGroupRequests(), this);
    // The view reports a model index; it is turned into the tree's node before the menu controller
    // sees it.
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_ctl.treeMenus->OnContactTreeDblClick(m_tree->Model().NodeOf(index));
    });
    // Without this policy the view would not emit customContextMenuRequested and the right click
    // would have no effect here.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_ctl.treeMenus->OnContactTreeRightClick(pos); });
    connect(m_tree, &CContactTreeCtrl::ClickedAt, this,
            [this](const QPoint& pos) { m_ctl.treeMenus->OnContactTreeClick(pos); });
    // The corner points are inclusive, hence the -1. At the template's 262 by 600 the tree runs
    // from x 39 to 257, which is 219 wide, and ends at y 497.
    m_tree->setGeometry(QRect(QPoint(kTreeLeft, contentsRect().top() + kTreeTop),
                              QPoint(width() - kTreeRightInset - 1, height() - kTreeBottomInset - 1)));
    // Stays hidden until OnInitDialog has restored the window's place and made the pages.
    m_tree->hide();
    return 0;
}

// Builds what is visible before the login, in a fixed order: the login panel and buttons first,
// then the stored placement, and only after that the rectangles that record where things are.
// Measuring earlier would record the template's place instead of the restored one.
BOOL CMainDlg::OnInitDialog()
{
    StartBaseLibrary();
    m_rcInitial = geometry();
    // The frame can never be dragged smaller than the window opened.
    setMinimumSize(size());
    m_pUpdater->CreateNewUserForm(GetSafeHwnd());
    m_pUpdater->CreateDataModule();
    // Replaces the skin folder set by the constructor, ahead of loading the caption bitmaps.
    SetSkinFolder(QString::fromStdString(GetAppFolder()) + QStringLiteral("Skins//caption//"));
    LoadCaptionBitmaps();

    m_ctl.contactsArea->CreateSectionTabs();
    ShowMainPanels(false);
    OpenLoginPanel();
    m_ctl.contactsArea->SetupBottomButtons();
    RestoreWindowPlacement();

    m_rcSaved = geometry();
    m_rcTree = m_tree->geometry();
    CreateMainPages();
    CWebPageController::SetupSideWebPage();
    m_tree->show();
    // The margins are what the contents area has beyond the tree: with contents 262 wide and a
    // tree of 219 the horizontal margin is 43.
    m_cxMargin = contentsRect().width() - m_rcTree.width();
    m_cyMargin = contentsRect().height() - m_rcTree.height();

    m_ctl.trayControl->AddIcon();
    setWindowTitle(MainWindowTitle());

    // Set while the window is still hidden, because changing a flag on a visible widget hides it.
    // SetTopMost takes another way for that reason.
    setWindowFlag(Qt::WindowStaysOnTopHint, KeptOnTop());
    show();
    raise();
    activateWindow();

    // Until now resizeEvent stopped after reporting the size state, so the resizing done during
    // the setup did not lay out panels that were not ready.
    m_bLayoutReady = 1;
    SetTimer(TIMER_EDGE_CHECK, TIMER_EDGE_CHECK_PERIOD);
    m_ctl.presence->InstallIdleMonitor();
    ShowMainPanels(false);
    return TRUE;
}

// Takes the placement from the settings and lets RestoredWindowRect weigh it against the present
// geometry and the size of the free screen area. Without a screen the window stays where it is.
void CMainDlg::RestoreWindowPlacement()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect stored(g_Settings.nWindowX, g_Settings.nWindowY, g_Settings.nWindowWidth, g_Settings.nWindowHeight);
    setGeometry(RestoredWindowRect(stored, geometry(), screen->availableGeometry().size()));
}

// Does nothing if the panel is already open. The panel reports back through the two hooks: one
// looks the updater up when it is needed, the other continues in OnLoginSuccess.
void CMainDlg::OpenLoginPanel()
{
    if (m_pLoginPanel)
        return;
    m_pLoginPanel =
        new CLoginDlg(this, LoginHooks{[this]() -> IUpdaterEntry& { return Updater(); }, [this] { OnLoginSuccess(); }});
    m_pLoginPanel->Create();
    m_pLoginPanel->show();
    PlaceLoginPanel();
}

void CMainDlg::CloseLoginPanel()
{
    delete m_pLoginPanel;
    // The null pointer is what PlaceLoginPanel and OpenLoginPanel go by, so it must be reset
    // together with the delete. Closing twice is harmless, since deleting null does nothing.
    m_pLoginPanel = nullptr;
}

void CMainDlg::PlaceLoginPanel()
{
    const QRect client = contentsRect();
    // QRect's bottom() is the last row inside, hence the + 1. A contents area of 262 by 600 at 0,0
    // gives a panel at 2,0 of 258 by 598: inset at the left, right and bottom but flush with the
    // top.
    const QRect place(kLoginPanelInset, client.top(), client.width() - 2 * kLoginPanelInset,
                      client.bottom() + 1 - kLoginPanelInset - client.top());
    if (m_pLoginPanel)
        m_pLoginPanel->setGeometry(place);
}

void CMainDlg::CopySignTexts()
{
    SetRecordText(m_ownUser.signName, g_Settings.szSignName);
    SetRecordText(m_ownUser.signContent, g_Settings.szSignText);
}

// Turns the login window into the working client. Services are started first, then the panels that
// use them are filled, the lists are requested and the timers set; the layout is made and shown
// once the parts exist.
void CMainDlg::OnLoginSuccess()
{
    m_autoLoginEvent.Create(kAutoLoginEventName);
    SetLoginUid(g_dwLoginUid);
    InitContactTreeRoots();
    // The first paint may have started the hub already; the call then returns at once.
    StartMediaHub();
    m_pPeers->Start(g_dwLoginUid, GetSafeHwnd());
    m_ctl.tutoring->Start();
    CopySignTexts();
    m_ctl.contactsArea->CreateGroupListPanel();
    m_ctl.contactsArea->CreateRecentContactsPanel();
    m_pGroups->Start({g_dwLoginUid, &m_ownUser, static_cast<std::uint32_t>(g_first_open_list_store),
                      static_cast<std::uint32_t>(g_Settings.nSendKey), GetSafeHwnd(), g_ClientSettings.szEndpointBHost,
                      g_ClientSettings.nEndpointBPort});
    // The panel was made before the group library started, and it gets the manager and entries
    // only now, after Start. The panel pointer is tested because it can be null.
    if (m_ctl.contactsArea->GroupListPanel())
        m_ctl.contactsArea->GroupListPanel()->SetClusterManager(m_pGroups->Manager(), m_pGroups->Entries());
    m_ctl.media->CreateScreenCapture();

    SetServerSocketOwner(GetSafeHwnd());
    MainRequests().SendInfoRequest(g_dwLoginUid, 0);
    m_dwLoginTick = GetTickCount();
    m_ctl.portraits->Create();
    m_ctl.contactsArea->CreateHeadPanel();

    m_tree->show();
    m_cxMargin = contentsRect().width() - m_rcTree.width();
    m_cyMargin = contentsRect().height() - m_rcTree.height();
    m_ctl.trayControl->AddIcon();
    SetTimer(TIMER_KEEPALIVE, TIMER_KEEPALIVE_PERIOD);
    SetTimer(TIMER_STRANGER_QUERY, TIMER_STRANGER_QUERY_PERIOD);
    m_pPeers->SetEchoCancel(g_ClientSettings.bEchoCancel != 0);

    // The stored strangers are read in before the contact and group lists are requested from the
    // server.
    m_storedLists.LoadStrangerList();
    MainRequests().SendListRequest();
    MainRequests().SendGroupListRequest(g_dwLoginUid);
    m_pPeers->FexInit(g_dwLoginUid);

    SetTimer(TIMER_PEER_CHANNEL, TIMER_PEER_CHANNEL_DELAY);
    SetTimer(TIMER_HOT_KEYS, TIMER_HOT_KEYS_DELAY);
    CopySignTexts();
    SetTimer(TIMER_LOGIN_SETTLED, TIMER_LOGIN_SETTLED_DELAY);
    SetTimer(TIMER_PEER_LINKS, TIMER_PEER_LINKS_PERIOD);
    SetTimer(TIMER_PEER_KEEPALIVE, TIMER_PEER_KEEPALIVE_PERIOD);

    m_bLoginDone = 1;
    m_ctl.media->PublishMediaRoutes();
    // The tabs and the optional search bar are made ahead of LayoutPanels, so one layout pass
    // comes after them.
    m_ctl.webLinks->CreateWebTabs();
    if (g_ClientSettings.bExtraWindow)
        m_ctl.webLinks->CreateSearchBar();
    LayoutPanels();
    ShowMainPanels(true);
    CopySignTexts();
    m_ctl.displayNames->RequestDisplayName(g_dwLoginUid);
    m_ctl.webLinks->LoadWebLinks();
    m_ctl.connection->NoteServerReply();
}

// Ends the program without asking. reject() leads to done(), which tears the window down and lets
// DoModal return, so the quitting flag and the channel stop have to come before it.
void CMainDlg::ShutDown()
{
    g_bQuitting = 1;
    m_pPeers->StopChannel();
    reject();
}

void CMainDlg::done(int result)
{
    // The base class stores the result first, and DoModal reads it after the loop has ended.
    CSkinDialog::done(result);
    if (!m_bDestroyed)
        OnDestroy();
    // Comes after the teardown, so the caller of DoModal goes on only when OnDestroy has finished.
    // The pointer is null if the window ends before the loop was entered.
    if (m_pMainLoop)
        m_pMainLoop->exit(result);
}

// Quits at once if no chat is busy and otherwise asks first. With three chats open, one of them
// holding a draft, the question names 3 windows and 1 busy; with no draft, transfer or talk there
// is no question.
void CMainDlg::OnExit()
{
    // Quitting closes every chat window: one that holds a draft, a file or a talk is not dropped unasked.
    int chats = 0;
    int busy = 0;
    for (const auto& entry : m_msgWindows) {
        // The list also holds windows of other kinds; they give null here and are not counted.
        auto* chat = entry.kind == kKeyedKindChat ? qobject_cast<CChatDlg*>(entry.window) : nullptr;
        if (!chat)
            continue;
        ++chats;
        // A chat counts once, however many of the three reasons apply to it.
        if (chat->IsConversationBusy() || chat->Files().CountFileTransfers() > 0 || chat->HasDraft())
            ++busy;
    }
    // The second button, Cancel, is the default, and any answer but OK keeps the program running.
    if (busy > 0
        && MainMessageBox(QStringLiteral("还有 %1 个聊天窗口开着，其中 %2 个正在传送文件、通话或有没有发送的内容。\r\n"
                                         "退出将关闭它们。您确实要退出吗？")
                              .arg(chats)
                              .arg(busy),
                          MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDOK)
        return;
    ShutDown();
}

// Takes the window apart in stages: outside callers and drawing stop first, then stores and peer
// links close, then windows, then panels. The user records are freed only after the windows that
// may show them have been closed, and the media, peer and group libraries stop last. Moving a step
// up can leave a later one using something that is gone.
void CMainDlg::OnDestroy()
{
    // Set before anything else: closing windows can run other code, and done(), the destructor and
    // the hooks that ask IsDestroyed() must already see it.
    m_bDestroyed = true;
    // The media senders stop finding anybody before the lists and windows go.
    m_ctl.media->PublishMediaRoutes();
    // Parts of the window go one by one below while libraries that are stopped may still run the event loop:
    // nothing is drawn from here on.
    setUpdatesEnabled(false);
    // The own card stores an edited signature while everything it touches is still there.
    m_ctl.userCards->Destroy();
    // The details worker reads nothing of the lists, but its sends go through this window.
    m_ctl.contactLists->StopRequestAllInfo();
    m_ctl.presence->RemoveIdleMonitor();
    m_pTray->UnregisterHotKeys();
    m_pPopup->Hide();
    g_ClientSettings.bMainWindowGone = 1;

    m_storedLists.CloseListStore(0);
    m_pPeers->CloseAllPeerLinks();

    if (g_bContactsLoaded) {
        m_skinPainter.FreeEntries();
        m_pTray->Delete();
        m_pPeers->FexShutdown();
    }
    m_pTray->Delete();

    for (UINT_PTR id : {TIMER_PEER_LINKS, TIMER_WAITING_BLINK, TIMER_KEEPALIVE, TIMER_STRANGER_QUERY, TIMER_RECONNECT,
                        TIMER_RELEASE_HELD, TIMER_PEER_CHANNEL})
        KillTimer(id);
    // The placement is stored under the login uid, so without a login there is nothing to store it
    // for. The + 1 turns QRect's inclusive edges into exclusive ones: left 100 and width 262 give
    // right() 361 and a stored 362.
    if (g_dwLoginUid != 0)
        SaveWindowRect(m_rcSaved.left(), m_rcSaved.top(), m_rcSaved.right() + 1, m_rcSaved.bottom() + 1);

    CloseParaLibraryWindows();
    m_ctl.webPages->CloseWebFind();
    m_ctl.webPages->DestroyBroadcastInfoWindow();
    m_ctl.chats->CloseQuickReplies();
    // Starts the shared set empty; the closing steps down to the next clear use it to avoid
    // closing a window twice.
    ClosedDuringShutdown().clear();
    CloseMessageWindows();
    m_ctl.tutoring->Stop();
    CloseNoticeWindows();
    CloseUserInfoWindows();
    // Goes over the three ranges of made-up keys, from the range's base up to the next key not yet
    // handed out.
    for (int i = 0; i < 3; ++i)
        CloseSyntheticWindows(kSyntheticKeyBase[i], m_nextKey[static_cast<std::size_t>(i)]);
    m_ctl.meetings->LeaveAll();
    m_ctl.discussions->CloseWindows();
    m_ctl.groupFiles->CloseGroupFileSender();
    ClosedDuringShutdown().clear();

    m_ctl.contactsArea->DestroySectionTabs();
    m_ctl.contactsArea->DestroyGroupListPanel();
    m_ctl.contactsArea->DestroyRecentContactsPanel();
    CloseLoginPanel();

    // The entries point at windows that were closed above; the list does not own them.
    m_msgWindows.clear();
    m_ctl.meetings->Rooms().clear();
    // The chat windows were opened on these records, so the lists are freed after those windows
    // have been closed.
    for (UserList* list : {&m_listContacts, &m_listBlack, &m_listStrangers, &m_listSearchResults, &m_listGroups,
                           &m_listOtherUsers})
        FreeUserList(list);
    m_ctl.waiting->Free();
    m_ctl.contactsArea->DestroyHeadPanel();
    m_ctl.portraits->Delete();

    m_ctl.media->DestroyScreenCapture();
    m_pPeers->DeleteMediaHub();
    m_pPeers->Stop();
    m_autoLoginEvent.Close();
    // The group list panel was given this library's manager, so it is destroyed well before the
    // library stops.
    m_pGroups->Stop();
}

void CMainDlg::OpenNextWaitingItem()
{
    m_ctl.waiting->OpenNext();
}

bool CMainDlg::HasWaitingItems() const
{
    return m_ctl.waiting->HasItems();
}

void CMainDlg::OpenNextNotice()
{
    m_ctl.waiting->OpenNextNotice();
}

void CMainDlg::CloseMessageWindows()
{
    CloseListed(m_msgWindows, ClosedDuringShutdown());
}

// Only takes the entry out of the list; the window itself is neither closed nor deleted.
void CMainDlg::ForgetSideWindow(std::uint32_t key)
{
    KeyedListRemove(&m_msgWindows, key);
}

// Hands out the range's next key and moves on, so a key is not given out twice. The counter is at
// the same time the exclusive end that OnDestroy passes to CloseSyntheticWindows.
std::uint32_t CMainDlg::TakeMessageKey(MessageKeyRange range)
{
    return m_nextKey[static_cast<std::size_t>(range)]++;
}

void CMainDlg::ListMessageWindow(std::uint32_t key, QWidget& window)
{
    // Listed as another kind than a chat, so OnExit leaves the window out of its count while the
    // teardown still closes it.
    KeyedListAdd(&m_msgWindows, key, &window, kKeyedKindOther);
}

CChatDlg* CMainDlg::OpenChatWindow(UserRecord* user, const ChatTextNotice* notice, bool call)
{
    return m_ctl.chats->OpenChatWindow(user, notice, call);
}

CChatDlg* CMainDlg::FindChatWindow(std::uint32_t uid) const
{
    return m_ctl.chats->FindChatWindow(uid);
}

void CMainDlg::OnUpdateRestart()
{
    // Raised first, because ShutDown ends the main loop and with it DoModal.
    g_bRestartAfterExit = 1;
    ShutDown();
}

void CMainDlg::CloseNoticeWindows()
{
    // Windows already closed in an earlier step are skipped through the shared set. The list is
    // emptied afterwards, so no entry stays behind for a window that did not remove itself.
    CloseListed(m_ctl.notices->Windows(), ClosedDuringShutdown());
    m_ctl.notices->Windows().clear();
}

void CMainDlg::CloseUserInfoWindows()
{
    CloseListed(m_ctl.details->Windows(), ClosedDuringShutdown());
    m_ctl.details->Windows().clear();
}

// Closes the listed windows whose key lies in the half-open range: with first 10 and last 12 these
// are keys 10 and 11. The matches are copied, because closing a window may change m_msgWindows.
void CMainDlg::CloseSyntheticWindows(std::uint32_t first, std::uint32_t last)
{
    KeyedPtrList<QWidget> range;
    for (const auto& entry : m_msgWindows) {
        if (entry.key >= first && entry.key < last)
            range.push_back(entry);
    }
    CloseListed(range, ClosedDuringShutdown());
}

WebLinkTable& CMainDlg::WebLinks()
{
    return m_ctl.webLinks->WebLinks();
}

void CMainDlg::SetWebAdsOn(int on)
{
    m_ctl.webLinks->SetWebAdsOn(on);
}

int CMainDlg::WebAdsOn() const
{
    return m_ctl.webLinks->WebAdsOn();
}

QWidget* CMainDlg::OpenCallMsgViewer(const char* record, int view)
{
    return m_ctl.calls->OpenMsgViewer(record, view);
}

CBriefcaseDlg* CMainDlg::OpenBriefcase()
{
    return m_ctl.briefcase->Open();
}

void CMainDlg::StartScreenCapture()
{
    m_ctl.media->StartScreenCapture();
}

QRect CMainDlg::SkinClientRect() const
{
    return contentsRect();
}

int CMainDlg::SkinPanelTop() const
{
    // Before the tree's place has been recorded m_rcTree is an invalid rectangle, and the top of
    // the contents area is used instead.
    return m_rcTree.isValid() ? m_rcTree.top() : contentsRect().top();
}

void CMainDlg::AddSpotTip(const QString& text, const QRect& rect)
{
    m_spotTips.emplace_back(rect, text);
}

// The first matching spot wins, so where spots overlap the one added earlier is shown. An empty
// string means there is no tip here.
QString CMainDlg::SpotTipAt(const QPoint& pos) const
{
    for (const auto& [rect, text] : m_spotTips) {
        if (rect.contains(pos))
            return text;
    }
    return {};
}

// Stores the window's place, moved back into the free screen area if it sticks out, as the one to
// save and return to. Without a screen the geometry is stored as it is.
void CMainDlg::RememberRects()
{
    QRect rect = geometry();
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // On an area from 0 to 1919 a window 262 wide gets 1657 as its largest left edge, so one
        // at 1800 is stored at 1657. The inner max keeps the bounds in order when the window is
        // wider than the area, as std::clamp requires.
        rect.moveLeft(std::clamp(rect.left(), area.left(), std::max(area.left(), area.right() - rect.width())));
        rect.moveTop(std::clamp(rect.top(), area.top(), std::max(area.top(), area.bottom() - rect.height())));
    }
    m_rcSaved = rect;
    m_rcSaved2 = rect;
}

bool CMainDlg::IsTopMost() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void CMainDlg::SetTopMost(bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Nothing to tell the window system when the flag already has the wanted value.
    if (flags == windowFlags())
        return;
    // Told to the window system directly: changing the widget's flags would hide the window.
    overrideWindowFlags(flags);
    // overrideWindowFlags changes only what the widget remembers; the native window has to be told
    // separately, and it does not exist until the widget has been created.
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

bool CMainDlg::KeptOnTop() const
{
    // Only by the user's option: a window over everything hides the dialogs and chat windows it opens.
    return g_Settings.bAlwaysOnTop != 0;
}

// Weighs the rectangle against the last remembered place and the free screen area; without a
// screen it is left unchanged.
void CMainDlg::ClampRectToScreen(QRect& rect) const
{
    if (const QScreen* screen = this->screen())
        rect = ClampedToArea(m_rcSaved2, rect, screen->availableGeometry());
}

int CMainDlg::SaveWindowRect(int left, int top, int right, int bottom)
{
    return SaveWindowPlacement(g_dwLoginUid, left, top, right, bottom) ? 1 : 0;
}

// Reached from the first paint as well as from the login, whichever comes first. The flag is set
// before the call, so a second entry during the start returns at once.
void CMainDlg::StartMediaHub()
{
    if (m_bMediaHubStarted)
        return;
    m_bMediaHubStarted = true;
    m_pPeers->InitMediaHub(GetSafeHwnd());
}

void CMainDlg::paintEvent(QPaintEvent* event)
{
    // Probing the sound and video devices takes a moment the first paint need not wait for.
    if (!m_bMediaHubAsked) {
        m_bMediaHubAsked = true;
        // Runs once control is back in the event loop. With this window as context, Qt drops the
        // call if the window is deleted first.
        QTimer::singleShot(0, this, &CMainDlg::StartMediaHub);
    }
    if (!isMinimized()) {
        QPainter p(this);
        m_skinPainter.Paint(p);
    }
    CSkinDialog::paintEvent(event);
}

// Keeps the edge dock, the panels and the saved rectangles in step with the size.
void CMainDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    // The dock is told 1 for minimised, 2 for maximised and 0 for a normal window.
    m_ctl.edgeDock->SetSizeType(isMinimized() ? 1 : isMaximized() ? 2 : 0);
    if (!m_bLayoutReady)
        return;
    PlaceLoginPanel();
    // The head panel is made at login; before that only the login panel needs placing.
    if (m_ctl.contactsArea->HeadPanel())
        LayoutPanels();
    // A minimised window's geometry is not a place to come back to, so the last one stays stored.
    if (!isMinimized()) {
        m_rcSaved = geometry();
        m_rcSaved2 = geometry();
    }
}

void CMainDlg::moveEvent(QMoveEvent* event)
{
    CSkinDialog::moveEvent(event);
    // A window lying wholly left of x 0 is not remembered. At x -300 with width 262 the right edge
    // is -39 and the old place stays; at x -200 it is 61 and is stored.
    if (geometry().right() >= 0) {
        m_rcSaved = geometry();
        m_rcSaved2 = geometry();
    }
    // The own card and the edge dock are told of moves off the screen too, since this stands
    // outside the test.
    m_ctl.userCards->Place();
    m_ctl.edgeDock->OnMove();
}

void CMainDlg::changeEvent(QEvent* event)
{
    CSkinDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Any change that does not leave the window minimised counts as its return, so the mark for
    // hiding in the tray is dropped.
    if (!(windowState() & Qt::WindowMinimized)) {
        m_ctl.edgeDock->SetSizeType(isMaximized() ? 2 : 0);
        m_bHiddenToTray = 0;
        return;
    }
    m_ctl.edgeDock->SetSizeType(1);
    // The card is placed along with the window on each move, so it does not stay up once the
    // window is minimised.
    m_ctl.userCards->Destroy();
    RememberRects();
    m_bHiddenToTray = 1;
    // Minimised means gone from the desktop when the tray can bring the window back; without a tray it
    // stays minimised, where the desktop's task list finds it.
    if (Tray().IsShown())
        QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // Refused in every case, so Qt does not close the window itself; what happens instead is
    // decided below.
    event->ignore();
    // Until the contacts are loaded the close box ends the program instead of hiding the window.
    if (!g_bContactsLoaded) {
        ShutDown();
        return;
    }
    RememberRects();
    m_bHiddenToTray = 1;
    // The close box never quits (the menu and the tray do): the window goes to the tray, or without one
    // it is minimised.
    if (Tray().IsShown())
        hide();
    else
        showMinimized();
}

void CMainDlg::mouseMoveEvent(QMouseEvent* event)
{
    CSkinDialog::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    // A negative result means the pointer is over none of the painter's spots; the cursor then
    // stays as the base class left it.
    if (m_skinPainter.HitTest(pos.x(), pos.y()) >= 0)
        setCursor(Qt::PointingHandCursor);
}

void CMainDlg::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The skin painter sees a left press first, and the base class gets the event afterwards
    // whether or not a spot was hit.
    if (event->button() == Qt::LeftButton)
        m_skinPainter.HitTestOther(pos.x(), pos.y());
    CSkinDialog::mousePressEvent(event);
}

bool CMainDlg::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = SpotTipAt(help->pos());
        // Returning true ends the event with the spot's tip. Without a spot under the pointer it
        // goes on to the base class, so ordinary tool tips still work.
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
    }
    return CSkinDialog::event(event);
}
