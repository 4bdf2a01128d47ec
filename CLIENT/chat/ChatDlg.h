#pragma once

#include "ChatDlgIds.h"
#include "ChatEarlierTexts.h"
#include "ChatFontStyle.h"
#include "ChatHistoryWriter.h"
#include "ChatHost.h"
#include "ChatNotify.h"
#include "ChatPeerEvents.h"
#include "ChatQuickPhrases.h"
#include "ChatRecordRows.h"
#include "ChatSending.h"
#include "SkinDialog.h"
#include "VideoWndList.h"
#include "VorparaApi.h"
#include "WindowTable.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTextCharFormat>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAddChannel;
class CBitmapRgnButton;
class CChatBroadcast;
class CChatBroadcastLink;
class CChatCharge;
class CChatExchange;
class CChatExchangeLink;
class CChatFileTasks;
class CChatFileTasksLink;
class CChatOutbox;
class CChatOutboxLink;
class CChatTalk;
class CChatTalkLink;
class CChatChargeLink;
class CChatRichEd;
class CChatSideLink;
class CChatSubPage;
class CFileRequestList;
class CHoverLabel;
class IChargeWindow;
class CMyButton;
class CPortraitCtrl;
class CChatRecordsPanel;
class CSplitterStatic;
class ChatViewFrame;
class CPictureStatic;
class QMenu;
struct ChatRecordText;
struct MeetingDataRecord;
struct ReceivedPictureList;
struct UserRecord;

// The window in which the signed-in user talks with one peer: the history view above, the input box
// below, the header with the peer's name and presence, and the queue of sent texts that wait for the
// server's answer. The main window makes one per peer on demand, keeps it in its list of message
// windows under the peer's uid and raises it when it is asked for again.
//
// One class over the ChatDlg*.cpp files, one concern each: ChatDlg.cpp (construction, layout, keys,
// closing, timers, messages), ChatDlgSend.cpp (the send command, quick phrases, the input font),
// ChatDlgReceive.cpp (showing texts, typing notices, the header), ChatDlgPictures.cpp (emoticons and
// pictures in the input box), and the files, talks, tutoring, broadcast and tools after which the others
// are named. Work that needs no window lives in classes the window holds (CChatOutbox, CChatSending,
// CChatQuickPhrases, CChatRecordRows, CChatEarlierTexts, CChatBroadcast, CChatCharge, CChatTalk, CChatFileTasks,
// CChatExchange, CChatHistoryWriter).
class CChatWebSearchBar;

class CChatDlg : public CSkinDialog, public IWindowReceiver, public IChatPeerEvents, public CChatDlgIds {
    Q_OBJECT
    friend class CChatBroadcastLink;
    friend class CChatTalkLink;
    friend class CChatFileTasksLink;
    friend class CChatExchangeLink;
    friend class CChatOutboxLink;

public:
    explicit CChatDlg(QWidget* parent = nullptr);
    ~CChatDlg() override;

    // Before Create: the main window (may stay null) and the connection the window sends on.
    void SetMainWnd(IChatHost* host) { m_pMainDlg = host; }
    IChatHost* MainWnd() const { return m_pMainDlg; }
    void SetTransport(IChatTransport* transport);
    // Builds the window's contents and shows it; false when it could not be made.
    bool Create();
    // Brings the window up again soon: restored, in front, the input box focused.
    void RestartShowTimer();
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    // Commands of the buttons and menus by id; unknown ids do nothing.
    void OnCommand(int id);

    // Sending: the texts, the server's answers for them and the typing states are CChatOutbox's; the window
    // reads and empties the input box.
    void OnSend();
    CChatOutbox& Outbox() const;
    // The quick phrase menu as it would open (the built-in phrases, then the user's replies).
    std::unique_ptr<QMenu> BuildQuickPhraseMenu();
    void OnQuickPhraseCommand(int id);
    void InitInputFont();
    void OnChooseFont();
    // The input box's font and the style of what is sent, from a font and a colour.
    void ApplyInputFont(const QFont& font, COLORREF colour);
    void SetSendKey(int mode);

    // Receiving and showing.
    LRESULT OnChatNotify(WPARAM code, LPARAM record);
    void OnPeerText(const ChatTextNotice& notice) override;
    void OnPeerFileMessage(const NtFileMessage& message) override;
    // What the window writes into its history view: texts, name lines, notices and action links.
    CChatHistoryWriter& History() { return m_history; }
    void OnPeerTyping(const char* state);
    void OnPeerStatusChanged();
    void RefreshPeerInfo();
    void RequestPeerSignature();

    // Emoticons: the personal settings library's picker beside the emoticon button; a built-in emoticon goes
    // into the input box as its code, a custom one as a picture.
    void OnEmoticon();
    void InsertEmoticon(int index);
    void InsertCustomEmoticon(const char* path);
    // A picture file into the input box below its picture limit (the picture button, screen captures).
    void InsertPictureFile(const char* path);
    void OnSendPictureFile();
    // The picker to use instead of the library's (tests).
    void SetFacePicker(PFN_PickFace pick) { m_pfnPickFace = pick; }

    // Chat records: the panel of the newest records under the window, quoting, the store's history window,
    // deleting the peer's records, and local records of the window's own events.
    int AddLocalRecord(const char* content, int direction);
    void OnRecords();
    void QuoteRecord(quintptr key);
    void OnHistoryViewer();
    void OnDeleteRecords();
    CChatRecordsPanel* RecordsPanel() const;
    // The newest records with the peer at the top of the history of a window that opens.
    void ShowEarlierConversation();

    // Broadcast mode: one text to every recipient, one a step apart under the sending box.
    CChatBroadcast& Broadcast() const;
    // The line over the history that names the recipients, in place of a peer's name and presence.
    void SetBroadcastHeader(const QString& header);

    // A clicked action link of the history.
    LRESULT OnChatLink(WPARAM wParam, LPARAM lParam);

    // The peer.
    void OnAddContact();
    void OnPeerDetails();
    QWidget* PeerCard() const { return m_pUserCard; }
    // The advertisement page in the tool row; null when there is none.
    CAddChannel* AdPage() const;
    // The peer's portrait at the right of the header, played when animated.
    void SetPeerPortrait(const QString& path);
    CPortraitCtrl* PeerPortrait() const;
    CChatWebSearchBar* SearchBar() const;

    void Layout(bool maximised);

    // The side page at the right (video pages, file pages) and the file request records
    // (ChatDlgSidePage.cpp).
    CChatSubPage* SidePage() const;
    CFileRequestList* FileRequests() const { return m_pFileRequests.get(); }
    // A file waits or moves, or a talk or talk request is under way.
    int IsConversationBusy();
    CFileRequestList* CreateFileRequestList();
    void FreeFileRequestList();

    // Voice and video talks with the peer.
    CChatTalk& Talk() const;
    // Whiteboard data of a one-to-one exchange: this window has no whiteboard page, so it is taken and dropped.
    int OnWhiteboardData(const MeetingDataRecord& record);

    // Files with the peer: the offers, answers and action links are CChatFileTasks; the window chooses and
    // takes the files (ChatDlgFiles.cpp).
    CChatFileTasks& Files() const;
    void OnFileButton();
    // Tells an online peer's transfer engine which transfer version this one speaks, once.
    void AnnounceTransferVersion();
    void OnSendFile();
    // A file dropped at a point of the window (window coordinates); outside the history view's band it is ignored.
    void SendDroppedFile(const char* path, const QPoint& at);
    // 0 keeps the window open.
    int CanCloseDuringTransfers();
    // Asks before an unsent text or picture in the input box is dropped; 0 keeps the window open.
    int CanCloseWithDraft();
    // Asks before a running voice or video talk ends with the window; 0 keeps the window and the talk.
    int CanCloseDuringTalk();
    // Text or pictures wait in the input box.
    bool HasDraft() const;

    // The older file exchange with a peer whose client takes files only that way.
    CChatExchange& Exchange() const;
    // Tool buttons, the side page's place and the other extras (ChatDlgTools.cpp).
    void SetupToolButtons();
    // A picture button of the tool rows by control id; null when there is none.
    CBitmapRgnButton* ToolButton(int id) const;
    // Shows or hides the side page; hiding waits while a talk or a file runs.
    void ToggleSidePage();
    bool IsSidePageShown() const { return m_bSidePageShown != 0; }
    void SetOwnPortrait(const QString& path);
    void OnMeetingButton();
    void OnDiscussionButton();
    void OnSmsButton();
    void OnIpPhoneButton();
    void OnScreenshot();
    LRESULT OnAvWndNotify(WPARAM code, LPARAM record);
    LRESULT OnWhiteboardNotify(WPARAM code, LPARAM record);
    void CloseSharePages();
    // A zero-terminated text to the server, without its terminator; what the connection answered.
    int SendTextToServer(const char* text);
    // The chosen chat background behind the history (ChatDlgBackground.cpp).
    void LoadChatBackground();
    void OnChooseBackground();

    // Paid tutoring over a running talk; the lesson itself is the program's tutoring record, which drives the
    // window through ChargeWindow().
    CChatCharge& PaidTutoring() const;
    IChargeWindow& ChargeWindow() const;

    // What the opener sets between the constructor and Create.
    std::uint32_t m_nAddr = 0;
    UserRecord* m_pPeer = nullptr;
    int m_bAddAsked = 0;
    int m_nBroadcast = 0;

    // For the tests and the main window.
    CChatRichEd* HistoryEdit() const;
    CChatRichEd* InputEdit() const;
    QString HintText() const;
    CPictureStatic* HintStrip() const;
    QString HeaderText() const;
    int QueuedCount() const { return m_sending.Waiting(); }
    int UnconfirmedCount() const { return m_sending.Unconfirmed(); }
    const QTextCharFormat& InputFormat() const { return m_cfInput; }
    QRect HistoryRect() const;
    QRect InputRect() const;
    QRect HeaderRect() const;
    // The presence picture of the title bar.
    int TitleIcon() const { return m_nTitleIcon; }

    // A video window opened for the talk with id (the peer's uid); closed with the window.
    void KeepVideoWindow(std::uint32_t id, QWidget* window);
    const CVideoWndList& VideoWindows() const { return m_videoWindows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnInitDialog();
    void CreateSidePage();
    void DestroySidePage();
    // Where the side page stands in a client area of that size.
    static QRect SidePageRect(int cx, int cy);
    void OnDestroy();
    // The size and place of the window are the user's, kept from one chat window to the next.
    void SaveWindowPlace();
    void RestoreWindowPlace();
    void CreateControls();
    CMyButton* MakeButton(int id, const QString& text);
    void ShowHint(const QString& hint);
    QString SendKeyHint() const;
    void OnSplitterMoved(int delta);
    bool HandleInputKey(QKeyEvent* event);
    void OnSendKeyMenu();

    void SetTimer(UINT_PTR id, UINT ms);
    void KillTimer(UINT_PTR id);

    void ShowReceivedPictures(const char* markup, const ReceivedPictureList& pictures);

    // A stored record's text in the earlier conversation, with the pictures whose files are kept.
    void AppendEarlierText(const ChatRecordText& record, const QTextCharFormat& format);
    CChatEarlierTexts m_earlierTexts;

    void TouchAskingPeer();
    void FocusInput();

    // File helpers.
    // The chosen or dropped file's path as the offer keeps it (GBK); false, with a notice, when GBK cannot
    // carry its name or its folder's.
    bool GbkPathOfChosenFile(const QString& local, std::string& gbk);
    // 1 with the path and the offset, 0 when the user gave up.
    int ChooseSavePath(const char* name, std::int64_t offered, std::string* path, std::int64_t* offset);

    QPointer<CMyButton> m_btnFile;
    // Tool helpers.
    std::vector<QWidget*> TopRowButtons() const;
    void PlaceTopRow();
    // The picture row at y, its search bar ending at end at most.
    void PlacePictureRow(int y, int end);
    void PlaceSideToggle();
    void SetupTopRowTextButtons();
    void SetupChargeButton();
    CMyButton* TextButton(int id) const;
    void ApplyHistoryBackground(const std::string& path);
    std::vector<std::pair<int, QPointer<CBitmapRgnButton>>> m_toolButtons;

    // Showing helpers.
    QString PeerDisplayName() const;

    CWindowRegistration m_registration;
    IChatHost* m_pMainDlg = nullptr;
    IChatTransport* m_pTransport;

    QPointer<ChatViewFrame> m_viewHistory;
    QPointer<CChatRichEd> m_editInput;
    QPointer<CHoverLabel> m_lblPeerName;
    QPointer<CPortraitCtrl> m_peerPortrait;
    QPointer<CChatWebSearchBar> m_searchBar;
    QPointer<CPictureStatic> m_stcHint;
    QPointer<CSplitterStatic> m_splitter;
    QPointer<CMyButton> m_btnSend;
    QPointer<CMyButton> m_btnClose;
    QPointer<CMyButton> m_btnSendMode;
    QPointer<CMyButton> m_btnAddContact;
    QPointer<CMyButton> m_btnFont;
    QPointer<CMyButton> m_btnEmoticon;
    QPointer<CMyButton> m_btnQuickPhrase;
    QPointer<CMyButton> m_btnPicture;
    QPointer<CMyButton> m_btnRecords;
    QPointer<CMyButton> m_btnHistoryViewer;
    QPointer<CMyButton> m_btnDeleteRecords;
    QPointer<CMyButton> m_btnVideo;
    QPointer<CMyButton> m_btnAudio;
    QPointer<CMyButton> m_btnCharge;

    QRect m_rcHistory;
    QRect m_rcInput;
    int m_nInputHeight = 86;
    int m_bInitDone = 0;
    int m_bMaximized = 0;
    int m_nTitleIcon = 0;
    bool m_bCreated = false;
    bool m_bDestroyed = false;

    QFont m_fontUi;
    QTextCharFormat m_cfInput;
    CChatHistoryWriter m_history{m_cfInput};

    PFN_PickFace m_pfnPickFace = nullptr;

    CChatSending m_sending;
    std::unique_ptr<CChatOutboxLink> m_outboxLink;
    std::unique_ptr<CChatOutbox> m_outbox;
    std::unique_ptr<CChatBroadcastLink> m_broadcastLink;
    std::unique_ptr<CChatBroadcast> m_broadcast;
    std::unique_ptr<CChatChargeLink> m_chargeLink;
    std::unique_ptr<CChatCharge> m_charge;
    std::unique_ptr<CChatTalkLink> m_talkLink;
    std::unique_ptr<CChatTalk> m_talk;
    std::unique_ptr<CChatFileTasksLink> m_filesLink;
    std::unique_ptr<CChatFileTasks> m_files;
    std::unique_ptr<CChatExchangeLink> m_exchangeLink;
    std::unique_ptr<CChatExchange> m_exchange;

    QPointer<CChatRecordsPanel> m_pRecordsPanel;
    int m_bRecordsShown = 0;
    CChatRecordRows m_recordRows;

    QString m_strHeader;
    QString m_strLastRecvTime;

    CChatQuickPhrases m_quickPhrases;

    QPointer<QWidget> m_pUserCard;
    QPointer<CAddChannel> m_pAdPage;
    void SetupAdPage();
    void DestroyPeerCard();

    QPointer<CChatSubPage> m_pSidePage;
    int m_bSidePageShown = 1;
    std::unique_ptr<CChatSideLink> m_pSideLink;
    // The video windows the window opened (the zoom window), closed with it.
    CVideoWndList m_videoWindows;
    std::unique_ptr<CFileRequestList> m_pFileRequests;
};
