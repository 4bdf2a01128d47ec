#pragma once

#include "ChatFontStyle.h"
#include "ChatRichEd.h"
#include "ClusterInputBar.h"
#include "ClusterMemberPanel.h"
#include "ClusterSidePanels.h"
#include "SkinDialog.h"
#include "WindowTable.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTextCharFormat>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSplitterStatic;
class CThemedButton;
class IClusterService;
class QPushButton;
struct ClusterMessageRecord;
struct ClusterRecord;
struct UserRecord;

// The window in which the user chats in one group: a history view of what was said while it is open, an
// input box, the toolbars, the bulletin board and member list, and a history list docked below it. It does
// no protocol work: requests go through the group service, host actions through its notifications.
//
// One class over four files: ClusterChatDlg.cpp (window, layout, keys, timers, commands, members),
// ClusterChatSend.cpp (sending), ClusterChatShow.cpp (showing messages and their pictures),
// ClusterChatHistory.cpp (stored history and the history list).
class ClusterChatDlg : public CSkinDialog, public IWindowReceiver {
    Q_OBJECT

public:
    enum ControlId : int {
        kSendId = 1,
        kCloseId = 2,
        kHistoryViewId = 1025,
        kInputId = 1027,
        kHistoryButtonId = 5017,
        kDeleteRecordsId = 5018,
        kSendKeyButtonId = 5044,
        kSplitterId = 5074,
        // How far the splitter moves from where the layout put it.
        kSplitterUp = 100,
        kSplitterDown = 20,
        kSidePanelButtonId = 5079,
    };
    enum Command : int {
        kCmdEnterSends = 1324,
        kCmdCtrlEnterSends = 1325,
        kCmdLinkChat = 1402,
        kCmdLinkView = 1403,
    };
    // Posted to itself after a user link was clicked.
    static constexpr UINT WM_SHOW_LINK_MENU = 1401;
    static constexpr UINT WM_INSERT_PICTURE = 0x559;
    static constexpr int kInputLimit = 620;
    static constexpr int kAppendLimit = 512;
    static constexpr int kBigPicture = 307200;
    static constexpr DWORD kSendTimeoutMs = 20000;
    static constexpr DWORD kFloodWindowMs = 1500;

    ClusterChatDlg(IClusterService& manager, ClusterRecord& group);
    ~ClusterChatDlg() override;

    // Builds the contents, starts the timers and lists the members; the window is not shown yet.
    void Initialize();
    HWND hwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    IClusterService* Manager() const { return m_manager; }
    ClusterRecord* Group() const { return m_group; }
    CChatRichEd* HistoryView() const;
    CChatRichEd* InputBox() const { return m_input; }
    CClusterMemberPanel* MemberPanel() const { return m_memberPanel; }
    CClusterInputBar* InputBar() const { return m_inputBar; }
    CClusterBulletinPanel* BulletinPanel() const { return m_bulletin; }
    CClusterToolBar* ToolBar() const { return m_toolBar; }
    CClusterHistoryDlg* HistoryWindow() const { return m_historyWindow; }
    QPushButton* Button(int id) const;
    QRect HeaderRect() const { return m_headerRect; }
    bool SidePanelsHidden() const { return m_sidePanelsHidden; }

    // Window.
    void BringToFront();
    void UpdateTitle();
    void FillMemberList();
    void AddMemberAndRefresh(UserRecord* member);
    void AddMemberRow(UserRecord& member);
    void SetInputFormat(const QTextCharFormat& format, const ChatFontStyle* font);
    void RecalcLayout();
    void ToggleSidePanels();
    void RefreshMembers(int mode);
    void OnCommand(int id);
    void ShowSendKeyMenu();

    // Commands of the panels.
    void SendFileToGroup();
    void RefreshGroupInfo();
    void ShowGroupHistory();
    void InviteFriends();
    void ShowInfoSheet();
    void ShowFindDlg();
    void ChatWithMember(std::uint32_t uid);
    void AddMemberAsFriend(std::uint32_t uid);
    void ViewMember(std::uint32_t uid);
    void RemoveMember(std::uint32_t uid);
    void RefreshMemberStates();

    // Sending and showing (GBK texts).
    void OnOK();
    void SendPlainMessage(std::string_view text);
    void ShowMessage(const UserRecord* sender, ClusterMessageRecord& message);
    void ShowUnreadMessages();
    void AppendText(std::string_view text, bool markup);
    void InsertTipIcon();
    void ShowTip(std::string_view text);
    void AppendUserLink(std::string_view shown, std::uint32_t uid);
    void InsertCapturedPicture(std::string_view path);
    // A fetched (or failed) picture of the message with that key, on the user-interface thread.
    void OnPictureDownloaded(std::uint32_t sender, const std::string& tid, const std::string& timenow, int index);
    void CheckSendTimeouts();

    // Stored history.
    void LoadStoredHistory();
    void ToggleHistoryWindow();
    void CreateHistoryWindow();
    void FillHistoryWindow();
    void AddHistoryRow(const ClusterMessageRecord& message);
    void QuoteStoredMessage();
    int InsertIntoInput(std::string_view text, const std::string* paths, const int* positions, int count);
    void DeleteAllRecords();

    // The header line of a message and the text of a member as the history list shows them.
    std::string HistoryRowText(const ClusterMessageRecord& message, const UserRecord& sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct PictureList {
        std::vector<std::string> names; // GBK
        std::vector<std::string> paths; // GBK
        std::vector<int> positions;
    };

    void CreateViews();
    void CreateButtons();
    void CreatePanels();
    void LoadBackground();
    // The header bitmap's ends at the band's ends, its middle stretched between.
    void PaintHeaderBand(QPainter& painter, const QRect& band) const;
    void OnSplitterMoved(int delta);
    void SetSendKeyMode(int mode);
    void ShowLinkMenu();
    void DockHistoryWindow();
    void OnDestroy();
    bool HasManagerAndGroup() const { return m_manager && m_group; }
    // Tells the host with a notice of the group's ids and the group.
    void NotifyWithGroup(UINT code);
    bool FloodGuardRefuses();
    // False, with the input kept, when the pictures cannot go now.
    bool SendWithPictures(const std::string& chatText, const std::string& markup, const std::string& header,
                          PictureList& pictures);
    int CollectInputPictures(PictureList& pictures);
    int PreparePictureFiles(PictureList& pictures);
    void ShowOwnMessage(const std::string& markup, const PictureList& pictures);
    void ShowMessageText(const char* markup, ClusterMessageRecord& message);
    void FetchPictures(ClusterMessageRecord& message);
    void PlaceKnownPictures(ClusterMessageRecord& message);
    void ReplacePlaceholder(int value, const std::string& path);
    QTextCharFormat MarkupFormat(const char* markup, std::string* plain);
    void AppendSystemText(std::string_view text);
    void ShowBigPictureTip();
    std::string OwnHeader() const;

    IClusterService* m_manager;
    ClusterRecord* m_group;
    CWindowRegistration m_registration;
    QPointer<ChatViewFrame> m_historyFrame;
    QPointer<CChatRichEd> m_input;
    std::vector<std::pair<int, QPointer<QPushButton>>> m_buttons;
    QPointer<CSplitterStatic> m_splitter;
    QPointer<CClusterToolBar> m_toolBar;
    QPointer<CClusterInputBar> m_inputBar;
    QPointer<CClusterBulletinPanel> m_bulletin;
    QPointer<CClusterMemberPanel> m_memberPanel;
    QPointer<CClusterHistoryDlg> m_historyWindow;
    QTextCharFormat m_systemFormat;
    QTextCharFormat m_ownHeaderFormat;
    QTextCharFormat m_senderHeaderFormat;
    ChatFontHolder m_outgoingFont;
    ChatFontHolder m_parseFont;
    DWORD m_floodStart = 0;
    int m_floodCount = 0;
    bool m_floodLocked = false;
    bool m_initialised = false;
    bool m_sidePanelsHidden = false;
    int m_rightMargin = 162;
    int m_headerHeight = 22;
    QRect m_headerRect;
    QPixmap m_headerBitmap;
    bool m_memberListFilled = false;
    bool m_refreshSwitched = false;
    bool m_historyShown = false;
    std::uint32_t m_linkUid = 0;
    std::string m_lastSendTime;
    std::string m_lastMarkup;
    QFont m_titleFont;
    bool m_destroyed = false;
};

// Where a picture named in a group message is on disk (GBK path), looked for in the user's picture folders.
int FindPictureFile(const IClusterService& manager, const char* name, std::string* path);

// The text with "[图片]" at each picture place: a blank at a picture position stands for the picture, other
// blanks are dropped, an emoticon code or a two-byte character counts as one place (GBK texts).
std::string MarkPicturePlaces(std::string_view text, const int* positions, int count);
int IsEmoticonCode(std::string_view four);
