#pragma once

#include "ChatFontStyle.h"
#include "ConferenceMember.h"
#include "MeetLocalSettings.h"
#include "MeetingHost.h"
#include "PeerConnList.h"
#include "VorparaApi.h"
#include "WindowTable.h"

#include <QDialog>
#include <QPointer>
#include <QTextCharFormat>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBitmapSliderCtrl;
class CBulletinPage;
class CChatRichEd;
class CCpuMeterWnd;
class CCustomTabCtrl;
class CMeetFullScreenDlg;
class CMeetVideoZoomDlg;
class CMenuEx;
class COwnerDrawMenu;
class CPeerConnList;
class CScrnSharePage;
class CTreeCtrlEx;
class CVideoSubPage;
class CVmtSidePage;
class CWhiteBoardPage;
class IVideoZoomOwner;
class ChatViewFrame;
class QBoxLayout;
class QCheckBox;
class QSplitter;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTreeWidgetItem;
struct MeetingApplyRecord;
struct MeetingBulletinRecord;
struct MeetingControlRecord;
struct MeetingDataRecord;
struct MeetingJoinRecord;
struct MeetingLeaveRecord;
struct MeetingMemberRecord;
struct MeetingRecordHead;
struct TabNotifyRecord;

// What the media switches start or stop with a member (or, with uid 0, the room).
enum MediaKind : std::int32_t {
    MEDIA_SEND_AV = 0,
    MEDIA_RECV_AV = 1,
    MEDIA_SEND_VIDEO = 2,
    MEDIA_SEND_AUDIO = 3,
    MEDIA_RECV_VIDEO = 4,
    MEDIA_RECV_AUDIO = 5,
    MEDIA_ROOM_AV = 9,
    MEDIA_ROOM_VIDEO = 10,
    MEDIA_ROOM_AUDIO = 11,
};

// "视频会议": the window of one conference room, from entering it until leaving. It owns itself: the
// teardown destroys it, and it is deleted after its last message. User-interface thread only.
class CVideoMeetDlg : public QDialog, public IWindowReceiver {
public:
    // Menu commands and the window's timers.
    static constexpr unsigned ID_SETTINGS = 32891;
    static constexpr unsigned ID_LEAVE = 32842;
    static constexpr unsigned ID_INVITE = 32843;
    static constexpr unsigned ID_ABOUT = 32845;
    static constexpr unsigned ID_AV_SETUP = 32914;
    static constexpr unsigned ID_OPEN_LOCAL_VIDEO = 32858;
    static constexpr unsigned ID_CLOSE_LOCAL_VIDEO = 32859;
    static constexpr unsigned ID_AV_WIZARD = 32861;
    static constexpr unsigned ID_AUDIO_SETTINGS = 32933;
    static constexpr unsigned ID_PUBLISH_BULLETIN = 32897;
    static constexpr unsigned ID_CLEAR_BULLETIN = 32898;
    // The member menu (on a member of the tree): requests to one member and the host's commands.
    static constexpr unsigned ID_SEND_AV = 32851;
    static constexpr unsigned ID_RECV_AV = 32852;
    static constexpr unsigned ID_VIEW_PROFILE = 32853;
    static constexpr unsigned ID_KICK = 32854;
    static constexpr unsigned ID_GRANT_SPEAK = 32855;
    static constexpr unsigned ID_APPLY_SPEAK_TO = 32856;
    static constexpr unsigned ID_REVOKE_SPEAK = 32873;
    static constexpr unsigned ID_SHARE_WHITEBOARD = 32875;
    static constexpr unsigned ID_SEND_SCREEN = 32876;
    static constexpr unsigned ID_RECV_SCREEN = 32877;
    static constexpr unsigned ID_APPLY_SPEAK = 32890;
    static constexpr unsigned ID_SEND_VIDEO = 32901;
    static constexpr unsigned ID_SEND_AUDIO = 32902;
    static constexpr unsigned ID_RECV_VIDEO = 32903;
    static constexpr unsigned ID_RECV_AUDIO = 32904;
    // The invite button's command (an attendee's applies for the speaking right).
    static constexpr unsigned ID_INVITE_BUTTON = 1284;
    // Window modes: the normal controls, or the video tiles over the whole window in a grid.
    static constexpr unsigned ID_MODE_VIDEO = 32884;
    static constexpr unsigned ID_MODE_NORMAL = 32885;
    static constexpr unsigned ID_MODE_FOUR = 32887;
    static constexpr unsigned ID_MODE_ONE_AND_FIVE = 32888;
    static constexpr unsigned ID_MODE_NINE = 32889;
    static constexpr unsigned ID_MODE_THIRTY_SIX = 32927;
    // Streams the window opens at most: received from members, sent to members.
    static constexpr int MAX_RECV_STREAMS = 36;
    static constexpr int MAX_SEND_STREAMS = 10;
    static constexpr UINT SPEAK_APPLY_MS = 30123;
    // Input limits: the input box takes 512 characters, a line (and its markup) must stay under 620 bytes.
    static constexpr int INPUT_LIMIT = 512;
    static constexpr std::size_t MAX_LINE = 620;
    static constexpr UINT_PTR TIMER_SPEAK_APPLY = 3;
    static constexpr UINT_PTR TIMER_UDP_LOGIN = 4;
    static constexpr UINT_PTR TIMER_LINK_REOPEN = 5;
    static constexpr UINT_PTR TIMER_ECHO = 8;
    static constexpr UINT UDP_LOGIN_RETRY_MS = 3000;
    // A link that could not connect is opened anew after this pause, not at once: a refusing server
    // would otherwise be asked again and again.
    static constexpr UINT LINK_REOPEN_MS = 3000;
    static constexpr UINT ECHO_MS = 11000;
    static constexpr int UDP_LOGIN_TRIES = 3;

    CVideoMeetDlg(IMeetingHost& host, QWidget* parent = nullptr);
    ~CVideoMeetDlg() override;
    CVideoMeetDlg(const CVideoMeetDlg&) = delete;
    CVideoMeetDlg& operator=(const CVideoMeetDlg&) = delete;

    // Makes the window (its OnInitDialog): widgets, settings, welcome lines, the links and timer 8.
    bool Create();
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    // Identity, set before Create (texts GBK).
    std::uint32_t roomId = 0;
    std::string roomName;
    std::string roomSubject;
    char mcuAddress[31] = {};
    std::uint32_t mcuPort = 0;
    std::uint32_t mcuVport = MCU_SHORT_ID;
    std::uint32_t mcuIp = 0;
    std::string localName;

    // Members.
    ConferenceMemberList hostList;
    ConferenceMemberList attendeeList;
    int memberCount = 0;
    int hostCount = 0;
    int attendeeCount = 0;
    int localIsHost = 0;
    int hasSpeakRight = 0;
    int speakApplyPending = 0;
    int speakApplyRecent = 0;
    // Streams actually open with members (a room broadcast counts as received too).
    int recvStreamCount = 0;
    int sendStreamCount = 0;
    int screenSendCount = 0;
    int roomScreenBusy = 0;
    std::uint32_t roomScreenOwner = 0;
    int privateTalk = 0;
    std::uint32_t pageMemberUid = 0;

    // Room broadcasts of the local user.
    int videoBroadcasting = 0;
    int audioBroadcasting = 0;

    // Window state.
    int initDone = 0;
    int closing = 0;
    int netFailed = 0;
    int stopping = 0;
    int localAvOpen = 0;
    int udpLoggedIn = 0;
    std::uint16_t udpLoginTries = 0;
    std::uint32_t startTick = 0;
    const RECT hiddenRect{0, 0, 1, 1};
    MeetLocalSettings settings;

    ConferenceMember* FindMember(std::uint32_t uid) const;
    // Takes the first record of the uid out of list; with freeIt it is freed, else handed back.
    std::unique_ptr<ConferenceMember> RemoveMember(ConferenceMemberList& list, std::uint32_t uid, bool freeIt);
    void FreeMemberList(ConferenceMemberList& list);

    // Text view (texts GBK); colour is a COLORREF.
    void AppendText(std::string_view text, COLORREF colour, bool chatStyle);
    void AppendAlert(std::string_view first, std::string_view second);
    // The tip picture at the end of the text view, then the text in the system style.
    void AppendNotice(std::string_view text);
    void ShowTipPicture();
    void EnableMenuCommand(unsigned id, bool on);

    int OpenLocalVideo();
    void CloseLocalVideo();
    // OnClose: asks, then leaves; Leave: the text record, then the teardown.
    void OnClose();
    void Leave();
    void CloseMeetingWindow();

    // A conference record the main window hands on (its room id is this window's).
    void OnMeetingRecord(const MeetingRecordHead& record);
    void OnMemberList(const MeetingMemberRecord& record);
    void OnMemberJoinQuit(const MeetingJoinRecord& record);
    void OnRoomClosed(const MeetingLeaveRecord& record);
    void OnJoinApply(const MeetingApplyRecord& record);
    void OnTextMsg(const MeetingDataRecord& record);
    void OnBulletin(const MeetingBulletinRecord& record);
    // A control record: with an object a member's request, else a host decision or an application.
    void OnControlRecord(const MeetingControlRecord& record);
    // A user's details came (GBK names): the member's record, its tree text and its recipient entry.
    void UpdateMemberInfo(std::uint32_t uid, std::int8_t gender, const char* nick, const char* displayName);
    // A contact's remark changed: the member keeps it and shows under it in the tree and recipient box.
    void UpdateMemberRemark(std::uint32_t uid, const char* remark);

    // Text: the input line to all or one member; the input tools.
    void OnSendText();
    void OnInvite(bool fromMenu);
    void OnChooseFont();
    void OnEmoticon();
    // The chat background chooser: its picture goes behind the room text, its number is kept for later.
    void OnChooseBackground();
    void OnSendKeyMenu();
    void OnPrivateTalk();
    void OnRecipientChanged();
    // A click in the members tree: a node opens or closes, a member becomes the recipient.
    void OnTreeClick(QTreeWidgetItem* item);
    void OnTreeDoubleClick(QTreeWidgetItem* item);
    // An "app:" link of the text view (the text after "app:").
    void OnChatLink(const char* tag);
    void FlashCaption();
    // A line in the system format at the end of the text view; a link in that format.
    void AppendSystemText(std::string_view text);
    void AppendLink(std::string_view label, const char* target);

    // Member-to-member requests: the member menu's commands act on the selected member of the tree.
    void OnRequestReceiveAv();
    void OnRequestSendAv();
    void OnRequestReceiveAudio();
    void OnRequestReceiveVideo();
    void OnRequestSendAudio();
    void OnRequestSendVideo();
    void OnRequestSendScreen();
    void OnRequestShareWhiteboard();
    void OnRequestReceiveScreen();
    // A control record carrying an object (a request, an answer, a stop notice or a cancellation).
    int OnAvRequest(std::uint32_t uid, const char* subcmd, const char* object, int request, int result);
    int OnPeerCancelled(std::uint32_t uid, const char* subcmd, const char* object);
    // The notice "请等待回应或者 取消 该请求。" of an own request (kind 0 send, 1 receive, 2 broadcast, 3 speak).
    void ShowPendingNotice(int kind, std::uint32_t uid, const char* object);
    void CancelOwnRequest(const char* link);
    void DisableLinksByCode(const char* code, std::uint32_t uid);
    void DisableLinksOfPrompt(const char* link);
    int CanStartScreenSend();
    void ReleaseScreenSend();
    int CanRequestScreenFrom(std::uint32_t uid);
    // 1 while an own request of that cancel code to the member waits for its answer.
    bool IsRequestPending(const char* cancelCode, std::uint32_t uid) const;

    // Window modes (0 normal, 3 four tiles, 4 one large and five small, 5 nine, 6 thirty-six).
    int windowMode = 0;
    int tilesWide = 0;
    void OnWindowMode(unsigned id);
    void ApplyWindowMode(int oldMode, int newMode);
    void CheckWindowModeMenu(int mode);

    // Whiteboard and screen views of the large area (kind, member, direction: screens 0 watching, 1 sending;
    // whiteboards always 1). Their pages belong to the whiteboard and screen features.
    static constexpr int VIEW_WHITEBOARD = 0;
    static constexpr int VIEW_SCREEN = 1;
    struct MeetView {
        int tabIndex = 0;
        int kind = VIEW_WHITEBOARD;
        std::uint32_t uid = 0;
        // The page's record: room, page kind, member, the member's name (at most 63 bytes) and direction.
        MeetMemberRecord member;
        int direction = 1;
        bool sending = false;
        QPointer<QWidget> page;
    };
    const MeetView* FindView(int kind, std::uint32_t uid, int direction) const;
    // Opens the member's view (a sending screen starts the send); nothing when it exists.
    void OpenMediaView(int kind, std::uint32_t uid, const std::string& name, int direction);
    void CloseView(int kind, std::uint32_t uid, int direction);
    const std::vector<std::unique_ptr<MeetView>>& Views() const { return m_views; }

    // Whiteboards: the room's (uid 0) and private ones; their pages send slices through the main window.
    static constexpr unsigned ID_BROADCAST_WHITEBOARD = 32892;
    static constexpr unsigned ID_BROADCAST_SCREEN = 32893;
    static constexpr unsigned ID_BROADCAST_AV = 32906;
    static constexpr unsigned ID_BROADCAST_VIDEO = 32907;
    static constexpr unsigned ID_BROADCAST_AUDIO = 32908;
    static constexpr unsigned ID_TOGGLE_WHITEBOARD_RIGHT = 32880;
    static constexpr unsigned ID_REVOKE_WHITEBOARD_RIGHT = 32882;
    static constexpr unsigned ID_REVOKE_SCREEN_RIGHT = 32883;
    static constexpr unsigned ID_TOGGLE_AV_RIGHT = 32909;
    static constexpr unsigned ID_RECORD_LOCAL = 32915;
    int wbBroadcasting = 0;
    int screenBroadcasting = 0;
    void OpenPrivateWhiteboard(std::uint32_t uid, const std::string& name, int unused);
    // "swh" "wbd" data of this room (the slice's bytes travel as base64 text).
    int OnWhiteBoardData(const MeetingDataRecord& record);
    int OnWhiteboardNotice(WPARAM code, LPARAM record);
    void SendWhiteboardPiece(std::uint32_t uid, std::uint32_t length, const std::uint8_t* bytes, std::uint32_t total,
                             std::uint32_t offset);
    // Room whiteboard pieces drawn without the broadcast right wait for it, up to this many bytes.
    static constexpr std::size_t kMaxHeldBoardBytes = std::size_t{4} * 1024 * 1024;
    std::size_t HeldBoardBytes() const { return m_heldBoardBytes; }
    CWhiteBoardPage* WhiteboardPage(std::uint32_t uid) const;

    // Screens: watched ones draw into a page, sent ones run at the screen share channel.
    void OpenScreenView(std::uint32_t uid, const std::string& name, int direction);
    void StartScreenStream(CScrnSharePage* page, std::uint32_t uid, const RECT& rect, int direction);
    void StopScreenStream(std::uint32_t uid, int direction);
    void UpdateScreenRect(std::uint32_t uid, const RECT& rect, int direction);
    int OnScreenPageNotice(WPARAM code, LPARAM notice);
    CScrnSharePage* ScreenPage(std::uint32_t uid) const;

    // Room broadcasts: own commands, the host's right commands and the others' notices (1: a member's).
    void OnBroadcastWhiteboard();
    void OnBroadcastScreen();
    void OnBroadcastAudio();
    void OnBroadcastVideo();
    void OnBroadcastAv();
    struct RoomMediumText;
    void OnRoomMediumCommand(const RoomMediumText& medium);
    // A room broadcast the host gave: started at once when the user applied for it, else as the room's
    // setting for audio and video requests says, or when the user answers the question it puts.
    struct GrantText;
    static const GrantText& GrantOf(bool audioOnly, bool videoOnly);
    void StartGrantedBroadcast(const GrantText& grant);
    void OfferGrantedBroadcast(const GrantText& grant, std::uint32_t hostUid);
    void WithdrawGrantOffers(const GrantText& revoked, std::uint32_t hostUid);
    // A click on the question's links; false for a code of no grant.
    bool AnswerGrantOffer(const char* code, std::uint32_t hostUid, bool accept);
    void OnToggleWhiteboardRight();
    void OnRevokeWhiteboardRight();
    void OnRevokeScreenRight();
    void OnToggleAvRight();
    int OnBroadcastControl(const MeetingControlRecord& record);
    int OnScreenBroadcast(std::uint32_t uid, int on);
    int OnWhiteBoardBroadcast(std::uint32_t uid, int on);
    int OnAvBroadcast(std::uint32_t uid, int on, int kind);
    void ResetRoomScreenEntry();
    void ForwardScreenState(int on);
    void CheckMenuCommand(unsigned id, bool on);

    // Recordings: nothing is written, the media hub only hears of starts and stops.
    int localRecording = 0;
    std::uint32_t localVideoStream = 0;
    std::uint32_t localAudioStream = 0;
    std::string localRecordPath;
    int RecordMember(std::uint32_t uid, int on);
    void OnRecordLocal();
    void StopLocalRecording();
    void StopMemberRecording(ConferenceMember& member);
    void StopAllMemberRecordings();
    // -1 the user stays, 1 confirmed, 0 nothing records.
    int CheckRecordingsBeforeLeave();

    // The view tabs under the large area: tab 0 is the text, then the room whiteboard and the room screen,
    // then every private whiteboard and watched screen (a sending screen has no tab).
    static constexpr int TAB_STRIP_ID = 1311;
    int tabCount = 0;
    int currentView = 0;
    int textMode = 0;
    int viewFullScreen = 0;
    int fullView = 0;
    void InitViewTabs();
    int AddViewTab(const QString& title, const QString& tip);
    const MeetView* FindViewByIndex(int index) const;
    void SelectView(int index);
    void ShowCurrentViewPage();
    void RemoveViewTab(int index, bool closeIt);
    // At window close: the peers hear that the views end, the pages close.
    void CloseAllViews();
    void SwitchToTextMode();
    void ToggleTextMode();
    // Button 1306: the shown media view fills the screen, or comes back.
    void ToggleFullScreenView();
    LRESULT OnTabNotify(UINT code, const TabNotifyRecord& record);
    // A view's page goes into the large area, shown while its tab is the current one.
    void AttachViewPage(int kind, std::uint32_t uid, int direction, QWidget* page);
    void HideNormalControls();
    void ShowNormalControls();
    void SetLocalPreviewFull();
    void SetLocalPreviewNormal();
    // The tiles page over the whole screen with the selected member's video, and back.
    void EnterFullScreenVideo();
    void LeaveFullScreenVideo();
    void OnWindowModeButton();
    void OnViewMemberProfile();
    QWidget* MediaArea() const { return m_mediaArea; }
    CCustomTabCtrl* ViewTabs() const { return m_viewTabs; }
    QPushButton* FullScreenButton() const { return m_fullButton; }
    QPushButton* WindowModeButton() const { return m_modeButton; }
    CBitmapSliderCtrl* MicSlider() const { return m_micSlider; }
    CBitmapSliderCtrl* SpeakerSlider() const { return m_speakerSlider; }

    // Commands of the tiles page's menu and hover bar, for its selected member.
    static constexpr unsigned ID_TILE_STOP_AV = 32872;
    static constexpr unsigned ID_TILE_STOP_VIDEO = 32905;
    static constexpr unsigned ID_TILE_ZOOM = 32928;
    static constexpr unsigned ID_TILE_FULL_SCREEN = 32931;
    static constexpr unsigned ID_TILE_FULL_VIEW = 32874;
    void OnTileCommand(unsigned id);
    // The enlarged video window and the full-screen video window of one member.
    void OpenZoom(std::uint32_t uid);
    void ResetZoom();
    void OpenFullScreen(std::uint32_t uid);
    void RestoreFromFullScreen();
    CMeetVideoZoomDlg* ZoomWindow() const;
    CMeetFullScreenDlg* FullScreenWindow() const;

    // The side page beside the members tree and the marks of its buttons.
    CVmtSidePage* SidePage() const { return m_sidePage; }
    void ShowMemberCommands(bool memberIsHost, std::uint32_t uid);
    void SetMemberPageMark(std::uint32_t uid, int control, bool on);
    void SetOwnButtonMark(int control, bool on);
    // The side pages' broadcast buttons follow the menu's marks.
    void MarkBroadcastButtons(unsigned id, bool on);
    // The member page's media marks follow the member's streams while the page shows the member.
    void RefreshMediaMarks(std::uint32_t uid);

    // Speaking rights and host control.
    int OnControl(const MeetingControlRecord& record);
    void OnApplySpeak();
    void OnApplySpeakTo();
    void OnGrantSpeak();
    void OnRevokeSpeak();
    void OnKickMember();
    // The member menu at a point of the tree (the item there becomes the selected one).
    void ShowMemberMenu(const QPoint& at);
    QMenu* MemberMenu() const { return m_memberMenu; }
    // The sub-menus of menu 465: the member menu by (local user host?, member host?), the local video menu.
    static constexpr int kMenuHostMember = 0;
    static constexpr int kMenuMemberHost = 1;
    static constexpr int kMenuHostHost = 2;
    static constexpr int kMenuMemberMember = 3;
    static constexpr int kMenuLocalVideo = 4;
    COwnerDrawMenu* LoadMemberMenu(int subMenu);
    // The local video menu (button 1283, label 1338) at a point of the screen.
    void ShowLocalVideoMenu(const QPoint& globalPos);
    QPushButton* LocalVideoButton() const { return m_localVideoButton; }
    QLabel* LocalVideoLabel() const { return m_localVideoLabel; }
    // The emoticon picker (the personal settings library's, unless a test sets one).
    void SetFacePicker(PFN_PickFace pick) { m_pickFace = pick; }

    // The room's bulletin: hosts publish and clear it.
    void OnPublishBulletin();
    void OnClearBulletin();

    // The conference-server link.
    void ResolveMcuAddress();
    void OnMcuLoginResult(int event, int value);

    // Media switches: 1 when they acted.
    int IsMediaActive(std::uint32_t uid, int kind) const;
    int StartSendMedia(std::uint32_t uid, std::string_view name, int kind);
    int StopSendMedia(std::uint32_t uid, int kind);
    int StartReceiveMedia(std::uint32_t uid, std::string_view name, int kind);
    int StopReceiveMedia(std::uint32_t uid, int kind);
    void StopMediaWithMember(std::uint32_t uid);
    // Makes sure a direct peer link to the member exists when its direct address is known, so the
    // stream of that type (11 audio, 12 video, 14 screen) leaves the conference server out.
    static constexpr int kMemberLinkMode = 6;
    void EnsureMemberLink(std::uint32_t uid, int type, int mode);
    void StopOwnBroadcastStreams();

    // Local settings and the text record.
    void OnSettings();
    void SaveTextRecord();

    void OnCommand(unsigned id);
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // The widgets, as a user finds them.
    QMenuBar* MenuBar() const { return m_menuBar; }
    CTreeCtrlEx* MembersTree() const { return m_tree; }
    QTreeWidgetItem* HostNode() const { return m_hostNode; }
    QTreeWidgetItem* AttendeeNode() const { return m_attendeeNode; }
    CChatRichEd* TextView() const;
    CChatRichEd* InputBox() const { return m_input; }
    QComboBox* RecipientBox() const { return m_recipients; }
    QPushButton* SettingsButton() const { return m_settingsButton; }
    QPushButton* SendButton() const { return m_sendButton; }
    QPushButton* InviteButton() const { return m_inviteButton; }
    QPushButton* FaceButton() const { return m_faceButton; }
    QPushButton* BackgroundButton() const { return m_backgroundButton; }
    QPushButton* PublishButton() const { return m_publishButton; }
    QPushButton* ClearButton() const { return m_clearButton; }
    QCheckBox* PrivateBox() const { return m_privateBox; }
    CBulletinPage* BulletinPage() const { return m_bulletin; }
    CVideoSubPage* TilesPage() const { return m_tiles; }
    CCpuMeterWnd* CpuMeter() const { return m_cpuMeter; }
    CPeerConnList& PeerConns() { return *m_peerConns; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Everything of the teardown but destroying the window; once only.
    void TearDown();
    void BuildWidgets();
    void BuildMenu();
    QWidget* BuildInputArea(QWidget* parent);
    QWidget* BuildLocalVideoBar(QWidget* parent);
    // The records of a member that an update of its details or remark changes.
    std::vector<ConferenceMember*> MemberRecords(std::uint32_t uid) const;
    void ShowMemberName(std::uint32_t uid, const std::string& name);
    void SetInputFont(const QFont& font, COLORREF colour);
    // Host controls: the bulletin commands for a host; an attendee's look hides them.
    void ApplyOwnRole(bool isHost);
    std::string MemberName(std::uint32_t uid);
    // Appends a header line and a member's markup in its style.
    void AppendMarkup(const char* markup);
    void AddMember(std::uint32_t uid, bool isHost, const char* exip, const char* inip, std::uint32_t disport);
    void RemoveMemberByUid(std::uint32_t uid);
    void UpdateNodeCaptions();
    QTreeWidgetItem* MemberItem(std::uint32_t uid) const;
    void SendUdpHello();
    void ReopenLink(int peerShortId);
    // Not while the window stops, closes or has failed, nor while the user is signed out.
    bool MayReopenLink() const;
    void ShowNetFailureAndLeave();
    int EnsureLocalCamera();
    RECT LocalVideoRect() const;
    void CloseVideoOf(std::uint32_t uid);
    void CloseAudioOf(std::uint32_t uid);
    bool OpenVideoOf(std::uint32_t uid);
    void OpenAudioOf(std::uint32_t uid);
    // The selected member of the tree (0: none) and its item text (GBK).
    std::uint32_t SelectedMemberUid() const;
    std::string SelectedMemberText() const;
    bool SelectedIsHostChild() const;
    struct MediumRequest;
    // One member-menu request: stop it when active, else ask for it.
    void RequestMedium(const MediumRequest& request);
    int HandleMediumMessage(int medium, std::uint32_t uid, const char* subcmd, int request, int result);
    void PromptForRequest(int medium, std::uint32_t uid, const std::string& name, bool askedToSend);
    void AutoAnswer(int medium, std::uint32_t uid, const std::string& name, bool askedToSend, int mode);
    void OnRequestAnswer(int medium, std::uint32_t uid, const std::string& name, bool toOwnSend, int result);
    void OnStopNotice(int medium, std::uint32_t uid, const std::string& name, const char* subcmd);
    void StartMediumWith(int medium, std::uint32_t uid, const std::string& name, bool sending);
    void StopMediumWith(int medium, std::uint32_t uid, bool sending);
    bool AnswerLinkRequest(const char* code, std::uint32_t uid, bool accept);
    bool AnswerHostPrompt(const char* code, std::uint32_t uid, bool accept);
    // A host prompt with the links "接收" and "谢绝"; false when a target could not be made.
    bool AppendAnswerPrompt(const std::string& text, const char* code, std::uint32_t uid);
    bool FromHost(std::uint32_t uid, const char* what) const;
    void EndSpeakApplication(std::uint32_t hostUid);
    void SendSpeakApplication(std::uint32_t hostUid);
    // The page of a new view (a sending screen view starts the send); the room's views at start-up.
    void MakeViewPage(MeetView& view);
    void OpenRoomViews();
    void StartRoomScreenSend();
    void StopRoomScreenSend();
    void SendSwitch(const char* subcmd, int on, std::uint32_t addressee = 0);
    void RoomMedium(int kind, bool on);
    void MarkAvCommands();
    void BroadcastNotice(std::uint32_t uid, const char* text);
    // A newcomer hears of the own running broadcasts; a leaver's views and room screen go.
    void AnnounceBroadcastsTo(std::uint32_t uid);
    // Whiteboard pieces as meeting data (addressee 0: the room); false, after telling the user, when one did
    // not go out.
    bool SendBoardChunks(std::uint32_t addressee, int isPrivate, std::uint32_t length, const std::uint8_t* bytes,
                         std::uint32_t total, std::uint32_t offset);
    void HoldBoardPiece(std::uint32_t length, const std::uint8_t* bytes, std::uint32_t total, std::uint32_t offset);
    void SendHeldBoard();
    void SendOwnBoardTo(std::uint32_t uid);
    void ForgetMemberViews(std::uint32_t uid);

    IMeetingHost& m_host;
    std::unique_ptr<CPeerConnList> m_peerConns;
    QMenuBar* m_menuBar = nullptr;
    CMenuEx* m_menu = nullptr;
    CTreeCtrlEx* m_tree = nullptr;
    QTreeWidgetItem* m_hostNode = nullptr;
    QTreeWidgetItem* m_attendeeNode = nullptr;
    ChatViewFrame* m_view = nullptr;
    CChatRichEd* m_input = nullptr;
    QComboBox* m_recipients = nullptr;
    QLabel* m_roomLabel = nullptr;
    QLabel* m_userLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QWidget* m_localVideo = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_inviteButton = nullptr;
    QPushButton* m_fontButton = nullptr;
    QPushButton* m_faceButton = nullptr;
    QPushButton* m_backgroundButton = nullptr;
    QPushButton* m_sendKeyButton = nullptr;
    QPushButton* m_publishButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QCheckBox* m_privateBox = nullptr;
    CBulletinPage* m_bulletin = nullptr;
    CMenuEx* m_memberMenuRoot = nullptr;
    QMenu* m_memberMenu = nullptr;
    QPushButton* m_localVideoButton = nullptr;
    QLabel* m_localVideoLabel = nullptr;
    CVideoSubPage* m_tiles = nullptr;
    CCpuMeterWnd* m_cpuMeter = nullptr;
    QWidget* m_leftPane = nullptr;
    QWidget* m_centrePane = nullptr;
    // Own requests waiting for their answer: cancel code and member.
    std::set<std::pair<std::string, std::uint32_t>> m_pendingRequests;
    std::vector<std::unique_ptr<MeetView>> m_views;
    struct HeldBoardPiece {
        std::vector<std::uint8_t> bytes;
        std::uint32_t total = 0;
        std::uint32_t offset = 0;
    };
    std::vector<HeldBoardPiece> m_heldBoard;
    std::size_t m_heldBoardBytes = 0;
    // The view tabs, the large area and the full-screen views.
    void BuildViewArea(QWidget* centre, QBoxLayout* layout);
    QWidget* BuildVolumeSliders();
    void BuildSidePage(QSplitter* treeRow);
    void WireTilesPage();
    void SetFullScreenWindow(bool on);
    void SetViewPageShown(const MeetView& view, bool shown);
    QWidget* m_mediaArea = nullptr;
    CCustomTabCtrl* m_viewTabs = nullptr;
    QPushButton* m_fullButton = nullptr;
    QPushButton* m_modeButton = nullptr;
    QWidget* m_statusRow = nullptr;
    QWidget* m_inputArea = nullptr;
    QWidget* m_rightPane = nullptr;
    CBitmapSliderCtrl* m_micSlider = nullptr;
    CBitmapSliderCtrl* m_speakerSlider = nullptr;
    CVmtSidePage* m_sidePage = nullptr;
    QRect m_savedGeometry;
    std::unique_ptr<IVideoZoomOwner> m_zoomOwner;
    QPointer<CMeetVideoZoomDlg> m_zoom;
    QPointer<CMeetFullScreenDlg> m_fullScreen;
    QTextCharFormat m_inputFormat;
    ChatFontHolder m_ownStyle;
    ChatFontHolder m_incomingStyle;
    PFN_PickFace m_pickFace = nullptr;
    bool m_tornDown = false;
    CWindowRegistration m_registration{*this, *this};
};
