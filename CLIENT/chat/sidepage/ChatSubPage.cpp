/*
 * Switches the side of a chat window between the two video pages, the file page and, in card mode,
 * a web card. Tab clicks come back as window messages and end in OnTabSelected, while UpdateLayout
 * picks pages or card by asking the owner whether the conversation is busy. File calls go on to
 * the file page and bring it to the front when something is added. Create builds the children, and
 * m_bReady guards the layout code until the pages exist. A timer holds the card back until the
 * peer's nick is known.
 */
#include "ChatSubPage.h"

#include "BitmapTabBar.h"
#include "ChatSideOwner.h"
#include "ChatVideoPage.h"
#include "FilePage.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "MyVideoPage.h"
#include "SidePageMode.h"
#include "WebPopupWnd.h"
#include "WebSites.h"

#include <QLoggingCategory>
#include <QPainter>

#include <memory>

Q_LOGGING_CATEGORY(lcChatCard, "vorlan.chat.card")

namespace {

constexpr int kPageTop = 22;
constexpr int kOwnPageBottomGap = 3;
constexpr int kVideoPageLeft = 2;

} // namespace

CChatSubPage::CChatSubPage(IChatSideOwner* owner, QWidget* parent) : QWidget(parent), m_pOwner(owner)
{
    setObjectName(QStringLiteral("chatSidePage"));
}

CChatSubPage::~CChatSubPage()
{
    // The timer may still be waiting for a nick when the page goes away.
    KillTimer(GetSafeHwnd(), kChatCardTimer);
}

void CChatSubPage::SetPeerNick(const char* nick)
{
    m_strPeerNick = GbkToQString(nick ? nick : "");
}

void CChatSubPage::SetPageRect(int left, int top, int right, int bottom)
{
    // Right and bottom come in exclusive, while a QRect built from two points includes both. (0,
    // 0, 200, 300) ends at (199, 299) and is 200 wide and 300 high.
    m_rcPage = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool CChatSubPage::Create()
{
    // The mode is read once, so a later change of the setting does not reach this page. The page
    // rectangle, the peer's uid and the nick are also used during Create and should be set before
    // it.
    m_bCardMode = SidePageMode == kSidePageChatCard;
    setGeometry(m_rcPage);
    m_pVideoPage = new CChatVideoPage(this, this);
    m_pVideoPage->move(0, 0);
    m_pVideoPage->SetPeerUid(m_nPeerUid);
    m_pVideoPage->setVisible(!m_bCardMode);

    m_pFilePage = new CFilePage(m_pOwner, this);
    m_pFilePage->setGeometry(0, kTabHeight, width(), height() - kTabHeight);
    m_pFilePage->SetPeerUid(m_nPeerUid);
    // Runs when the file page reports itself empty. The video tab is chosen first; UpdateLayout
    // may then cover the pages with the card if nothing else is going on.
    m_pFilePage->SetEmptiedHandler([this] {
        SelectTab(0);
        UpdateLayout();
    });
    m_pFilePage->hide();

    m_pMyVideoPage = new CMyVideoPage(this, this);
    m_pMyVideoPage->move(0, height() - m_pMyVideoPage->height() - kOwnPageBottomGap);
    m_pMyVideoPage->SetPeerUid(m_nPeerUid);
    m_pMyVideoPage->setVisible(!m_bCardMode);
    // Set only now because OnTabSelected and resizeEvent use the three pages without checking
    // them. The tab bar does not exist yet, which is why resizeEvent tests for it.
    m_bReady = 1;
    if (m_bCardMode)
        CreateChatCard();

    m_tabBar = new CBitmapTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("sidePageTabs"));
    // The bar reports to this window with WM_SUBPAGE_TAB, which OnWindowMessage turns into
    // OnTabSelected.
    m_tabBar->Create(this, QRect(0, 0, width() - 15, kTabHeight), GetSafeHwnd(), WM_SUBPAGE_TAB);
    m_tabBar->AddItem(Utf8ToGbk("视频").c_str());
    m_tabBar->AddItem(Utf8ToGbk("文件发送").c_str());
    // Adding the second tab selects it; the talk's pages come first.
    m_tabBar->SetCurSel(0);
    m_tabBar->raise();
    m_tabBar->setVisible(!m_bCardMode);
    // The resize caused by setGeometry above could not place pages that did not exist, so the
    // layout is run by hand. The handler does not use its event, so null will do.
    resizeEvent(nullptr);
    UpdateLayout();
    show();
    return true;
}

LRESULT CChatSubPage::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    // wParam carries the index of the chosen tab.
    if (msg == WM_SUBPAGE_TAB)
        OnTabSelected(static_cast<int>(wParam));
    return 0;
}

void CChatSubPage::OnTabSelected(int index)
{
    if (!m_bReady)
        return;
    // Index 0 stands for both video pages together; any other index shows the files.
    const bool files = index != 0;
    m_pFilePage->setVisible(files);
    m_pVideoPage->setVisible(!files);
    m_pMyVideoPage->setVisible(!files);
}

CChatVideoPage* CChatSubPage::PeerVideoPage() const
{
    return m_pVideoPage.data();
}

CMyVideoPage* CChatSubPage::OwnVideoPage() const
{
    return m_pMyVideoPage.data();
}

CFilePage* CChatSubPage::FilePage() const
{
    return m_pFilePage.data();
}

int CChatSubPage::CurrentTab() const
{
    return m_tabBar ? m_tabBar->GetCurSel() : 0;
}

void CChatSubPage::resizeEvent(QResizeEvent*)
{
    if (!m_bReady)
        return;
    const int w = width();
    const int h = height();
    if (m_tabBar)
        m_tabBar->setGeometry(0, 0, w, kTabHeight);
    m_pVideoPage->move(kVideoPageLeft, kPageTop);
    m_pFilePage->setGeometry(0, kPageTop, w, h - kPageTop);
    // The own picture hangs from the bottom edge: in a page 400 high, a video page of 150 starts
    // at 400 - 150 - 3 = 247.
    m_pMyVideoPage->move(kVideoPageLeft, h - m_pMyVideoPage->height() - kOwnPageBottomGap);
    if (m_pChatCard)
        m_pChatCard->setGeometry(rect());
}

void CChatSubPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, InterfaceColors::Color(InterfaceColors::kChatSidePage));
    p.setPen(InterfaceColors::Color(InterfaceColors::kFrame));
    // A frame open at the top, under the tab bar.
    p.drawLine(r.left(), kTabHeight, r.left(), r.bottom());
    p.drawLine(r.right(), kTabHeight, r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

int CChatSubPage::ShowVideo(std::uint32_t a, std::uint32_t b, int kind, int remove)
{
    int result = 0;
    // Kind 1 goes to the user's own picture, any other kind to the peer's page.
    if (kind == 1)
        result = m_pMyVideoPage ? m_pMyVideoPage->ShowVideo(a, b, kind, remove) : 0;
    else
        result = m_pVideoPage ? m_pVideoPage->ShowVideo(a, b, kind, remove) : 0;
    // Starting or removing a picture can change whether the owner counts as busy, so pages or card
    // are chosen again.
    UpdateLayout();
    return result;
}

int CChatSubPage::SetAudio(std::uint32_t a, std::uint32_t b, int kind, int remove)
{
    return m_pVideoPage ? m_pVideoPage->SetAudio(a, b, kind, remove) : 0;
}

void CChatSubPage::SetAvState(int code)
{
    if (m_pVideoPage)
        m_pVideoPage->SetAvState(code);
    // The own page is not given the state code, so its frame is repainted from here when the video
    // ends.
    if (code == CChatVideoPage::kVideoEnded && m_pMyVideoPage)
        m_pMyVideoPage->RepaintVideoFrame();
    UpdateLayout();
}

void CChatSubPage::SelectTab(int index)
{
    if (m_tabBar)
        m_tabBar->SetCurSel(index);
}

void CChatSubPage::SelectVideoTab(int index)
{
    if (m_tabBar)
        SelectTab(index);
}

void CChatSubPage::ShowFilesTab()
{
    // The tab has to be chosen first, since ShowPages shows whatever the current tab stands for.
    // ShowPages also hides the card, without asking whether the owner is busy.
    SelectTab(1);
    ShowPages();
}

void CChatSubPage::AddFileItem(const FexItemSpec& spec)
{
    if (!m_pFilePage)
        return;
    m_pFilePage->AddFexItem(spec);
    ShowFilesTab();
}

void CChatSubPage::AddSendFile(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial)
{
    if (!m_pFilePage)
        return;
    m_pFilePage->AddSendItem(path, length, peerUid, serial);
    ShowFilesTab();
}

void CChatSubPage::AddRecvFile(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial)
{
    if (!m_pFilePage)
        return;
    m_pFilePage->AddRecvItem(path, length, peerUid, serial);
    ShowFilesTab();
}

// The peer's uid is ignored: the file page finds the item by its serial alone. The same goes for
// RemoveRecvFile.
void CChatSubPage::RemoveSendFile(std::uint32_t, std::int32_t serial)
{
    if (m_pFilePage)
        m_pFilePage->RemoveSendItem(serial);
}

void CChatSubPage::RemoveRecvFile(std::uint32_t, std::int32_t serial)
{
    if (m_pFilePage)
        m_pFilePage->RemoveRecvItem(serial);
}

void CChatSubPage::RemoveFileItem(std::uint32_t serial)
{
    if (m_pFilePage)
        m_pFilePage->RemoveItem(serial);
}

void CChatSubPage::AddTransferItem(DirectTransferSession* session, std::uint32_t serial)
{
    if (!m_pFilePage)
        return;
    m_pFilePage->AddSessionItem(session, serial);
    ShowFilesTab();
}

int CChatSubPage::GetFileCount() const
{
    return m_pFilePage ? m_pFilePage->GetCount() : 0;
}

void CChatSubPage::CancelAllFiles()
{
    if (m_pFilePage)
        m_pFilePage->CancelAll();
}

void CChatSubPage::SetOwnPortrait(const char* path)
{
    if (m_pMyVideoPage)
        m_pMyVideoPage->SetPortrait(path);
}

void CChatSubPage::SetPeerPortrait(const char* path)
{
    if (m_pVideoPage)
        m_pVideoPage->SetPortrait(path);
}

void CChatSubPage::ShowPages()
{
    if (!m_bReady)
        return;
    if (m_pChatCard)
        m_pChatCard->hide();
    m_tabBar->show();
    OnTabSelected(CurrentTab());
}

void CChatSubPage::UpdateLayout()
{
    // A running talk or file takes precedence over the card, whose mode is looked at only when the
    // conversation is idle.
    if (m_pOwner != nullptr && m_pOwner->IsConversationBusy()) {
        ShowPages();
        return;
    }
    // Without the chat card the pages stay as they are when nothing runs.
    if (m_bCardMode)
        ShowChatCard();
}

CWebPopupWnd* CChatSubPage::ChatCard() const
{
    return m_pChatCard.data();
}

void CChatSubPage::CreateChatCard()
{
    if (m_pChatCard)
        return;
    m_bCardLoaded = 0;
    // Held by the unique_ptr until Create has returned, so an exception on the way would not leak
    // it.
    auto card = std::make_unique<CWebPopupWnd>();
    card->SetTipDelay(kChatCardTipDelayMs);
    card->Create(this, 0, 0, width(), height(), kChatCardId);
    m_pChatCard = card.release(); // the side page owns it from here on
    m_pChatCard->show();
    NavigateChatCard();
}

void CChatSubPage::ShowChatCard()
{
    if (!m_bReady || !m_pChatCard)
        return;
    m_pChatCard->show();
    // The card covers the whole side page, so it must lie above its siblings.
    m_pChatCard->raise();
    m_tabBar->hide();
    m_pVideoPage->hide();
    m_pFilePage->hide();
    m_pMyVideoPage->hide();
}

bool CChatSubPage::ChatCardWanted() const
{
    // m_bCardLoaded makes the card load once; a broadcast window gets none.
    return m_pOwner && m_pChatCard && !m_bCardLoaded && !m_pOwner->IsBroadcastWindow();
}

void CChatSubPage::NavigateChatCard()
{
    if (!ChatCardWanted())
        return;
    // A nick that is still the uid means the profile has not come yet.
    if (m_strPeerNick == QString::number(m_nPeerUid)) {
        // SetPeerNick only stores the name, so this timer is what notices a nick that arrives
        // later.
        SetTimer(GetSafeHwnd(), kChatCardTimer, kChatCardPeriodMs);
        return;
    }
    LoadChatCard();
}

void CChatSubPage::LoadChatCard()
{
    QString address;
    if (BuildChatPageUrl(&address, m_nPeerUid, m_strPeerNick))
        m_pChatCard->Navigate(address, true);
    else
        qCInfo(lcChatCard) << "no chat card page is configured";
    // Set even when no address could be built, so that a missing setting is not tried again on
    // later ticks.
    m_bCardLoaded = 1;
    KillTimer(GetSafeHwnd(), kChatCardTimer);
}

void CChatSubPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kChatCardTimer)
        return;
    // Bounds the wait for the nick. Counting from 0 with a limit of 3, ticks one to three look
    // again and the fourth loads the card with the uid still in place of the nick.
    if (m_nCardTries < kChatCardWaitTicks) {
        ++m_nCardTries;
        NavigateChatCard();
        return;
    }
    // Stopped before the check, so the timer ends even when the card is no longer wanted.
    KillTimer(GetSafeHwnd(), kChatCardTimer);
    ++m_nCardTries;
    if (ChatCardWanted())
        LoadChatCard();
}
