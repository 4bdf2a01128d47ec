#pragma once

#include "FileTransSubPage.h"
#include "WindowTable.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

class CBitmapTabBar;
class CChatVideoPage;
class CFilePage;
class CMyVideoPage;
class CWebPopupWnd;
class IChatSideOwner;
struct DirectTransferSession;

// The tab bar tells the side page of a choice (wParam the tab: 0 "视频", 1 "文件发送").
constexpr UINT WM_SUBPAGE_TAB = 0x52C;

// The panel at the right edge of every chat window: a two-tab bar over the video pages of a talk (the
// peer's above, the user's below) or over the file page with the files moving between the two. The chat
// window hands it every change of call state and every file item; the side page decides what shows. In chat
// card mode (SidePageMode) a web page about the peer takes the place of all these while nothing runs.
class CChatSubPage : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kTabHeight = 20;
    static constexpr int kChatCardId = 11058;
    static constexpr UINT kChatCardTipDelayMs = 10;
    static constexpr UINT_PTR kChatCardTimer = 1;
    static constexpr UINT kChatCardPeriodMs = 100;
    // Ticks waited for the peer's profile before the card loads with the nick as it is.
    static constexpr int kChatCardWaitTicks = 15;

    explicit CChatSubPage(IChatSideOwner* owner, QWidget* parent = nullptr);
    ~CChatSubPage() override;

    // Before Create.
    void SetPeerUid(std::uint32_t uid) { m_nPeerUid = uid; }
    void SetPageRect(int left, int top, int right, int bottom);
    // The peer's nick (GBK), before Create and whenever the peer's profile changes.
    void SetPeerNick(const char* nick);
    // Makes the pages and the tab bar inside the rectangle given (parent coordinates) and shows them.
    bool Create();

    int ShowVideo(std::uint32_t a, std::uint32_t b, int kind, int remove);
    int SetAudio(std::uint32_t a, std::uint32_t b, int kind, int remove);
    void SetAvState(int code);
    void SelectTab(int index);
    void SelectVideoTab(int index);
    void AddFileItem(const FexItemSpec& spec);
    void AddSendFile(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial);
    void AddRecvFile(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial);
    void RemoveSendFile(std::uint32_t peerUid, std::int32_t serial);
    void RemoveRecvFile(std::uint32_t peerUid, std::int32_t serial);
    void RemoveFileItem(std::uint32_t serial);
    void AddTransferItem(DirectTransferSession* session, std::uint32_t serial);
    int GetFileCount() const;
    void CancelAllFiles();
    void SetOwnPortrait(const char* path);
    void SetPeerPortrait(const char* path);
    void UpdateLayout();
    // Loads the peer's chat card once, when the peer's profile is there or has been waited for long enough.
    void NavigateChatCard();

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    IChatSideOwner* Owner() const { return m_pOwner; }
    std::uint32_t PeerUid() const { return m_nPeerUid; }
    CChatVideoPage* PeerVideoPage() const;
    CMyVideoPage* OwnVideoPage() const;
    CFilePage* FilePage() const;
    CBitmapTabBar* TabBar() const { return m_tabBar; }
    CWebPopupWnd* ChatCard() const;
    bool IsChatCardLoaded() const { return m_bCardLoaded != 0; }
    int CurrentTab() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTabSelected(int index);
    void ShowPages();
    void ShowFilesTab();
    void CreateChatCard();
    void ShowChatCard();
    bool ChatCardWanted() const;
    void LoadChatCard();

    IChatSideOwner* m_pOwner;
    int m_bReady = 0;
    QRect m_rcPage;
    QPointer<CChatVideoPage> m_pVideoPage;
    QPointer<CMyVideoPage> m_pMyVideoPage;
    QPointer<CFilePage> m_pFilePage;
    std::uint32_t m_nPeerUid = 0;
    CBitmapTabBar* m_tabBar = nullptr;
    bool m_bCardMode = false;
    QString m_strPeerNick;
    QPointer<CWebPopupWnd> m_pChatCard;
    int m_bCardLoaded = 0;
    int m_nCardTries = 0;
    CWindowRegistration m_registration{*this, *this};
};
