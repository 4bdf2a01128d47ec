/*
 * Builds the chat window, lays it out and passes its events on. Create runs OnInitDialog once,
 * which makes the controls and starts the timers; Layout does nothing until m_bInitDone is set
 * there. Button and menu commands meet in OnCommand, timer ticks in OnTimer and other messages in
 * OnWindowMessage, and from there they go to the talk, file, exchange, outbox and charge objects
 * made in the constructor. closeEvent asks whether the window may close, saves its place and calls
 * OnDestroy, which takes the parts down in a fixed order.
 */
#include "ChatDlg.h"

#include "DirectTransferSession.h"

#include "AddChannel.h"
#include "ChatBroadcast.h"
#include "ChatBroadcastLink.h"
#include "ChatCharge.h"
#include "ChatChargeLink.h"
#include "ChatExchange.h"
#include "ChatExchangeLink.h"
#include "ChatFileTasks.h"
#include "ChatFileTasksLink.h"

#include "ChatLink.h"
#include "ChatOutbox.h"
#include "ChatOutboxLink.h"
#include "ChatPictureFolders.h"
#include "ChatPictureQueue.h"
#include "ChatPresence.h"
#include "ChatRecordsPanel.h"
#include "ChatRichEd.h"
#include "ChatSideLink.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatTalkLink.h"
#include "ChatViewFrame.h"
#include "ChatWebSearchBar.h"
#include "ClientSettings.h"
#include "DialogKeys.h"
#include "FileRequestList.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "MyButton.h"
#include "PictureStatic.h"
#include "PortraitCtrl.h"
#include "SessionState.h"
#include "Prompter.h"
#include "SendKeyMenu.h"
#include "SplitterStatic.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "WhiteBoardPage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Sizes of the template and its controls, in pixels of the client area.
constexpr int kInitialWidth = 520;
constexpr int kInitialHeight = 470;
constexpr int kToolRowHeight = 58;
constexpr int kHeaderTop = 66;
constexpr int kPeerPortraitSize = 44;
constexpr UINT kPeerPortraitId = 1262;
constexpr unsigned kHintStripBitmap = 808;
constexpr int kHistoryTop = 86;
// The advertisement page in the top right corner of the tool row.
constexpr int kAdPageTop = 2;
constexpr int kAdPageHeight = 53;
constexpr int kAdPageWidth = 140;
constexpr int kAdPageRightGap = 5;
constexpr int kInputLowestTop = 101;
constexpr int kInputFallbackTop = 143;
constexpr int kMinInputHeight = 24;
constexpr int kButtonHeight = 22;
constexpr int kSplitterHeight = 4;
constexpr int kSplitterUp = 100;
constexpr int kSplitterDown = 20;
constexpr int kContentMargin = 4;
// The side page at the right: the content ends this far left of the client's right edge, and the page
// starts there, kSidePageTop down, kSidePageWidth wide, down to kSidePageBottomGap above the bottom.
constexpr int kSidePageMargin = 147;
constexpr int kSidePageTop = 64;
constexpr int kSidePageWidth = 143;
constexpr int kSidePageBottomGap = 9;

// The shop-link value of the deployment that, with the first card switch off, asks for the card.
constexpr int kShopLinkOffered = 2;

// Where the user left the last chat window, in the user's settings: "x y width height".
constexpr char kWindowPlaceKey[] = "chat_window_place";

const QColor kBackground(240, 243, 250);
const QColor kViewBorder(160, 182, 216);

} // namespace

CChatDlg::CChatDlg(QWidget* parent)
    : CSkinDialog(parent, kCaption | kSysMenu | kMinimizeBox | kMaximizeBox | kThickFrame),
      m_registration(*this, *this), m_pTransport(&ServerChatTransport()),
      m_sending([this](const std::string& text) { m_history.AppendNoticeText(text.c_str()); })
{
    m_fontUi.setFamily(QStringLiteral("宋体"));
    m_fontUi.setPixelSize(12);
    m_fontUi.setWeight(QFont::Normal);
    m_fontUi.setStyleHint(QFont::SansSerif);
    // Each link is made before the object that takes a reference to it, and the window holds both.
    m_broadcastLink = std::make_unique<CChatBroadcastLink>(*this);
    m_broadcast = std::make_unique<CChatBroadcast>(*m_broadcastLink);
    m_chargeLink = std::make_unique<CChatChargeLink>(*this);
    m_charge = std::make_unique<CChatCharge>(*m_chargeLink);
    m_talkLink = std::make_unique<CChatTalkLink>(*this);
    m_talk = std::make_unique<CChatTalk>(*m_talkLink);
    m_filesLink = std::make_unique<CChatFileTasksLink>(*this);
    m_files = std::make_unique<CChatFileTasks>(*m_filesLink);
    m_exchangeLink = std::make_unique<CChatExchangeLink>(*this);
    m_exchange = std::make_unique<CChatExchange>(*m_exchangeLink);
    m_outboxLink = std::make_unique<CChatOutboxLink>(*this);
    m_outbox = std::make_unique<CChatOutbox>(*m_outboxLink, m_sending);
    // Qt deletes the window after an accepted close, so it must be created with new, and pointers
    // kept elsewhere go stale then.
    setAttribute(Qt::WA_DeleteOnClose);
}

CChatDlg::~CChatDlg()
{
    // Covers a window destroyed without a close; after a normal close the flag in OnDestroy makes
    // this call do nothing.
    OnDestroy();
}

void CChatDlg::OnDestroy()
{
    // Runs once, when the window closes: afterwards the peer's record and the main window may be gone
    // before the object is.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    KillTimer(TIMER_PURGE);
    KillTimer(TIMER_TYPING);
    m_sending.StoreUnconfirmed(m_nAddr);
    // The lesson must end while m_pMainDlg is still set: the charge link finds the tutoring record
    // through it, and without the record End could neither report the end nor free the partner.
    m_charge->End();
    CloseSharePages();
    m_videoWindows.RemoveAll();
    m_talk->StopAll();
    DestroySidePage();
    m_exchange->CloseDirect();
    m_files->FreeFileTasks();
    if (IChatPictureQueue* queue = ChatPictureQueue(); queue && m_nBroadcast == 0)
        queue->SetRecvWindow(m_nAddr, 0);
    if (m_pMainDlg)
        m_pMainDlg->RemoveChatWindow(m_nAddr);
    // The peer is told "close" only if the window was really opened; a dialog destroyed before
    // Create stays silent.
    if (m_bCreated)
        m_outbox->SendTypingState("close");
    m_history.CloseReceivedStyle();
    // Cleared last, because the steps above still reach the main window through this pointer.
    m_pMainDlg = nullptr;
    m_pPeer = nullptr;
}

void CChatDlg::SetTransport(IChatTransport* transport)
{
    // Null selects the server's transport, so code such as OnAddContact can use m_pTransport
    // without a test.
    m_pTransport = transport ? transport : &ServerChatTransport();
}

bool CChatDlg::Create()
{
    if (m_bCreated)
        return false;
    // Set before the set-up runs, so a second Create returns false and the controls are made only
    // once.
    m_bCreated = true;
    OnInitDialog();
    show();
    return true;
}

void CChatDlg::SetTimer(UINT_PTR id, UINT ms)
{
    ::SetTimer(GetSafeHwnd(), id, ms);
}

void CChatDlg::KillTimer(UINT_PTR id)
{
    ::KillTimer(GetSafeHwnd(), id);
}

void CChatDlg::OnInitDialog()
{
    LoadCaptionBitmaps();
    SetCaptionIcon(PresenceIcon(kPresenceIconBroadcast));
    // The 5 ms timer brings the window forward from the event loop, after Create has shown it.
    SetTimer(TIMER_SHOW, 5);
    SetTimer(TIMER_PURGE, TIMER_PURGE_PERIOD);
    m_history.OpenReceivedStyle();

    // The starting width is 520 + 147 - 4 = 663, room for the content and the side page. This size
    // becomes the minimum before RestoreWindowPlace runs, which raises smaller stored sizes to it.
    resize(kInitialWidth + kSidePageMargin - kContentMargin, kInitialHeight + CaptionHeight());
    setMinimumSize(size());
    RestoreWindowPlace();

    CreateControls();
    SetupToolButtons();
    RefreshPeerInfo();
    CreateFileRequestList();
    CreateSidePage();
    InitInputFont();
    // From here on Layout and resizeEvent take effect. The resizes above came before the controls
    // existed and had to be ignored.
    m_bInitDone = 1;

    // A broadcast window has no single peer, so it neither reports typing nor asks for a signature
    // or portrait.
    if (m_nBroadcast == 0) {
        SetTimer(TIMER_TYPING, TIMER_TYPING_PERIOD);
        SetTimer(TIMER_FIRST_REQUESTS, 500);
    }
    SetupAdPage();
    Layout(false);
    // After the first layout, so the picture is drawn at the history view's size.
    LoadChatBackground();
    ShowEarlierConversation();
    SetTimer(TIMER_FIND_CONTACT, 500);
    ShowHint(SendKeyHint());

    if (m_nBroadcast == 0 && m_pMainDlg && m_pPeer)
        m_pMainDlg->GroupPanelUpdateMember(m_pPeer);
}

void CChatDlg::SetupAdPage()
{
    // One page at most is made. Without a main window or an address there is none, and Layout then
    // lets the portrait use that corner.
    if (m_pAdPage || !m_pMainDlg)
        return;
    const std::string address = m_pMainDlg->ChatAdAddress();
    if (address.empty())
        return;
    m_pAdPage = new CAddChannel(this);
    m_pAdPage->show();
    m_pAdPage->SetUrl(QString::fromStdString(address));
    // The address is only stored now; the page is opened by Navigate when this timer fires.
    SetTimer(TIMER_AD_PAGE, kAdPageDelay);
}

CAddChannel* CChatDlg::AdPage() const
{
    return m_pAdPage;
}

CMyButton* CChatDlg::MakeButton(int id, const QString& text)
{
    auto* button = new CMyButton(text, this);
    button->setFont(m_fontUi);
    // The id is captured by value, so every button made here ends in the same OnCommand that
    // serves the menus. The window is the button's parent and deletes it.
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    return button;
}

void CChatDlg::CreateControls()
{
    m_viewHistory = new ChatViewFrame(this);
    m_viewHistory->SetTransparentEdit(2);
    m_viewHistory->SetBorder(0);
    m_viewHistory->Create(this, QRect(8, kHistoryTop, 100, 100));
    m_viewHistory->show();
    CChatRichEd* history = m_viewHistory->GetRichEdit();
    history->SetOwnerUid(g_dwLoginUid);
    history->setReadOnly(true);
    history->SetDisplayOnly(1);
    history->ShowClearCommand(1);
    history->OfferAddCustomFace(1);
    history->setLineWrapMode(QTextEdit::WidgetWidth);
    // Notices and messages are written through m_history, so it gets its view here, before
    // OnInitDialog shows the earlier conversation.
    m_history.SetView(history);

    m_editInput = new CChatRichEd(this);
    m_editInput->SetOwnerUid(g_dwLoginUid);
    m_editInput->setLineWrapMode(QTextEdit::WidgetWidth);
    m_editInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A broadcast carries no pictures: pasting them is switched off and the limit is 0.
    m_editInput->AllowPicturePaste(m_nBroadcast == 0);
    m_editInput->SetMaxPictures(m_nBroadcast == 0 ? CChatRichEd::kDefaultMaxPictures : 0);
    m_editInput->SetTextLimit(kInputTextLimit);
    connect(m_editInput, &CChatRichEd::TextRefused, this, [this](int characters) {
        ShowHint(QStringLiteral("输入框已满，有 %1 个字没有放入，请先发送。").arg(characters));
    });
    m_editInput->SetPictureFolder(UserImageFolder(g_dwLoginUid));
    m_editInput->setFrameShape(QFrame::NoFrame);
    // Lets eventFilter see key presses before the input box does, which is how Enter can send
    // instead of breaking the line.
    m_editInput->installEventFilter(this);
    m_editInput->show();

    m_splitter = new CSplitterStatic(this);
    m_splitter->Create(QRect(8, 0, 100, kSplitterHeight), this, 1129);
    connect(m_splitter, &CSplitterStatic::Moved, this, &CChatDlg::OnSplitterMoved);

    m_lblPeerName = new CHoverLabel(this);
    m_lblPeerName->setFont(m_fontUi);
    m_lblPeerName->SetTextColor(RGB(0, 0, 0));
    m_lblPeerName->SetUnderlineOnHover(true);
    connect(m_lblPeerName, &CHoverLabel::clicked, this, [this] { OnCommand(IDC_PEER_NAME); });
    m_stcHint = new CPictureStatic(this);
    m_stcHint->setObjectName(QStringLiteral("static1480"));
    m_stcHint->SetBitmap(kHintStripBitmap);

    m_btnAddContact = MakeButton(IDC_ADD_CONTACT, QStringLiteral("加为好友"));
    m_btnFont = MakeButton(IDC_FONT, QStringLiteral("字体"));
    m_btnEmoticon = MakeButton(IDC_EMOTICON, QStringLiteral("表情"));
    m_btnEmoticon->setToolTip(QStringLiteral("选择表情"));
    m_btnQuickPhrase = MakeButton(IDC_QUICK_PHRASE, QStringLiteral("快捷短语"));
    m_btnPicture = MakeButton(IDC_PICTURE_FILE, QStringLiteral("图片"));
    m_btnPicture->setToolTip(QStringLiteral("发送图片"));
    m_btnRecords = MakeButton(IDC_RECORDS, QStringLiteral("聊天记录"));
    m_btnHistoryViewer = MakeButton(IDC_HISTORY_VIEWER, QStringLiteral("消息管理器"));
    m_btnDeleteRecords = MakeButton(IDC_DELETE_RECORDS, QStringLiteral("删除记录"));
    m_btnClose = MakeButton(IDC_CLOSE, QStringLiteral("关闭(C)"));
    m_btnSend = MakeButton(IDC_SEND, QStringLiteral("发送(S)"));
    m_btnSendMode = MakeButton(IDC_SEND_MODE, QStringLiteral("↓"));
    m_btnVideo = MakeButton(IDC_VIDEO, QStringLiteral("视频"));
    m_btnVideo->setToolTip(QStringLiteral("视频交谈"));
    m_btnAudio = MakeButton(IDC_AUDIO, QStringLiteral("语音"));
    m_btnAudio->setToolTip(QStringLiteral("音频对话"));
    m_btnCharge = MakeButton(IDC_CHARGE, QString());
    m_btnFile = MakeButton(IDC_FILE, QStringLiteral("文件"));
    m_btnFile->setToolTip(QStringLiteral("文件传输"));
    m_btnFile->setVisible(m_nBroadcast == 0);
    // Files dropped on the window are offered to the peer; a broadcast window says it cannot send them.
    setAcceptDrops(true);
    m_searchBar = new CChatWebSearchBar(this);
    m_searchBar->show();
    // The file button is missing from this list on purpose of its visibility set above: showing it
    // here would bring it back in a broadcast window.
    for (CMyButton* button :
         {m_btnAddContact.data(), m_btnFont.data(), m_btnEmoticon.data(), m_btnQuickPhrase.data(), m_btnPicture.data(),
          m_btnRecords.data(), m_btnHistoryViewer.data(), m_btnDeleteRecords.data(), m_btnClose.data(),
          m_btnSend.data(), m_btnSendMode.data(), m_btnVideo.data(), m_btnAudio.data(), m_btnCharge.data()})
        button->show();
    // Must follow the loop, which shows this button unconditionally. It stays visible only for a
    // single peer who is not yet a contact; without a main window the peer counts as not being
    // one.
    m_btnAddContact->setVisible(m_nBroadcast == 0 && !(m_pMainDlg && m_pMainDlg->IsContact(m_nAddr)));
    m_editInput->setFocus();
}

// Null until CreateControls has made the view.
CChatRichEd* CChatDlg::HistoryEdit() const
{
    return m_viewHistory ? m_viewHistory->GetRichEdit() : nullptr;
}

CChatRichEd* CChatDlg::InputEdit() const
{
    return m_editInput;
}

QString CChatDlg::HintText() const
{
    return m_stcHint ? m_stcHint->Text() : QString();
}

CPictureStatic* CChatDlg::HintStrip() const
{
    return m_stcHint;
}

QString CChatDlg::HeaderText() const
{
    return m_strHeader;
}

QRect CChatDlg::HistoryRect() const
{
    return m_viewHistory ? m_viewHistory->geometry() : QRect();
}

QRect CChatDlg::HeaderRect() const
{
    return m_lblPeerName ? m_lblPeerName->geometry() : QRect();
}

QRect CChatDlg::InputRect() const
{
    return m_editInput ? m_editInput->geometry() : QRect();
}

void CChatDlg::ShowHint(const QString& hint)
{
    if (m_stcHint)
        m_stcHint->SetText(hint);
}

QString CChatDlg::SendKeyHint() const
{
    if (g_Settings.nSendKey == 0)
        return QStringLiteral("按回车(Enter)键发送");
    if (g_Settings.nSendKey == 1)
        return QStringLiteral("按(Ctrl+Enter)键发送");
    // For any other setting there is no hint, and HandleInputKey then sends on neither
    // combination.
    return {};
}

CChatWebSearchBar* CChatDlg::SearchBar() const
{
    return m_searchBar;
}

CPortraitCtrl* CChatDlg::PeerPortrait() const
{
    return m_peerPortrait;
}

void CChatDlg::SetPeerPortrait(const QString& path)
{
    if (!m_peerPortrait) {
        m_peerPortrait = new CPortraitCtrl(this);
        m_peerPortrait->Create(kPeerPortraitId, this, QRect(0, 0, kPeerPortraitSize, kPeerPortraitSize), QString(), 0,
                               0);
        // Places the new control at once. The stored state is passed back in because Layout
        // overwrites m_bMaximized with its argument. Before set-up is done this call does nothing,
        // and the layout in OnInitDialog places the portrait.
        Layout(m_bMaximized != 0);
    }
    // The control is kept for later portraits, so the old picture is released before the next one
    // is loaded.
    m_peerPortrait->FreePicture();
    m_peerPortrait->LoadPicture(path);
    m_peerPortrait->Animate(true);
    if (m_pPeer)
        m_peerPortrait->SetContactStatus(RecordText(m_pPeer->status));
    if (m_pSidePage)
        m_pSidePage->SetPeerPortrait(QStringToGbk(path).c_str());
}

// Computes all positions from the client's size, with the button row fixed at the bottom and the
// other rows stacked upwards from it; the history view takes the height that is left. It may be
// called at any time and places whatever exists.
void CChatDlg::Layout(bool maximised)
{
    if (!m_bInitDone)
        return;
    m_bMaximized = maximised ? 1 : 0;
    const QRect client = contentsRect();
    const QPoint o = client.topLeft();
    const int cx = client.width();
    const int cy = client.height();
    // Right end of the content. A client 663 wide gives 516 with the side page shown and 659
    // without it.
    const int right = cx - (m_pSidePage && m_bSidePageShown ? kSidePageMargin : kContentMargin);
    // Coordinates are relative to the client area, and the offset below the caption is added here.
    // Parts that do not exist are skipped, and negative sizes in a tiny window become 0.
    const auto place = [&o](QWidget* w, int x, int y, int width, int height) {
        if (w)
            w->setGeometry(x + o.x(), y + o.y(), std::max(width, 0), std::max(height, 0));
    };

    place(m_lblPeerName, 25, kHeaderTop, right - 14 - 25, 20);
    // The advertisement page takes the top right corner; the peer's portrait stands left of it, at the
    // content's right end at most.
    const int adX = cx - kAdPageRightGap - kAdPageWidth;
    place(m_pAdPage, adX, kAdPageTop, kAdPageWidth, kAdPageHeight);
    // With a client 663 wide and an advertisement at x = 518, the portrait stands at 458 while the
    // side page is shown. With the side page hidden it would stand at 601, under the
    // advertisement, so it is moved to 466.
    int portraitX = right - 14 - kPeerPortraitSize;
    if (m_pAdPage)
        portraitX = std::min(portraitX, adX - 8 - kPeerPortraitSize);
    place(m_peerPortrait, portraitX, (kToolRowHeight - kPeerPortraitSize) / 2, kPeerPortraitSize, kPeerPortraitSize);

    const int rowY = cy - 6 - kButtonHeight;
    // The buttons are placed from right to left. With right at 516 the mode button starts at 482,
    // the send button at 408 and the close button at 334.
    const int modeX = right - 14 - 20;
    const int sendX = modeX - 2 - 72;
    const int closeX = sendX - 2 - 72;
    place(m_btnSendMode, modeX, rowY, 20, kButtonHeight);
    place(m_btnSend, sendX, rowY, 72, kButtonHeight);
    place(m_btnClose, closeX, rowY, 72, kButtonHeight);
    place(m_btnRecords, 10, rowY, 64, kButtonHeight);
    place(m_btnDeleteRecords, 10 + 64 + 5, rowY, 64, kButtonHeight);

    const int fullWidth = right - 14 - 8;
    place(m_stcHint, 8, rowY - 28, fullWidth, 20);

    const int inputBottom = rowY - 29;
    // In a client 470 high the input box ends at 413. A height of 90 puts its top at 323; a height
    // of 320 would put it at 93, above the limit of 101, so the top becomes 143 and the box is 270
    // high. m_nInputHeight itself is not changed.
    int inputTop = inputBottom - m_nInputHeight;
    if (inputTop < kInputLowestTop)
        inputTop = kInputFallbackTop;
    place(m_editInput, 8, inputTop, fullWidth, inputBottom - inputTop);
    // Kept without the client offset, because paintEvent shifts its painter by that offset before
    // drawing the frames.
    m_rcInput = QRect(8, inputTop, fullWidth, inputBottom - inputTop);

    const int pictureRowY = inputTop - 2 - kButtonHeight;
    PlacePictureRow(pictureRowY, right - 14);

    const int splitterY = pictureRowY - 2 - kSplitterHeight;
    place(m_splitter, 8, splitterY, fullWidth, kSplitterHeight);
    // The bar's range is counted from where it stands now.
    if (m_splitter)
        m_splitter->SetRange(kSplitterUp, kSplitterDown);
    place(m_viewHistory, 8, kHistoryTop, fullWidth, splitterY - kHistoryTop);
    m_rcHistory = QRect(8, kHistoryTop, fullWidth, splitterY - kHistoryTop);
    if (m_pSidePage) {
        const QRect side = SidePageRect(cx, cy);
        place(m_pSidePage.data(), side.x(), side.y(), side.width(), side.height());
    }
    PlaceTopRow();
    PlaceSideToggle();
    update();
}

QRect CChatDlg::SidePageRect(int cx, int cy)
{
    // The height stops at 0 when the window is too low to hold the page.
    return QRect(cx - kSidePageMargin, kSidePageTop, kSidePageWidth,
                 std::max(cy - kSidePageBottomGap - kSidePageTop, 0));
}

// A positive delta means down. From an input height of 90, a drag of 30 leaves 60, while a drag of
// 80 stops at the minimum of 24.
void CChatDlg::OnSplitterMoved(int delta)
{
    // Dragging down grows the history and shrinks the input box by the same amount.
    m_nInputHeight = std::max(m_nInputHeight - delta, kMinInputHeight);
    Layout(m_bMaximized != 0);
}

void CChatDlg::resizeEvent(QResizeEvent* event)
{
    CSkinDialog::resizeEvent(event);
    // Resizes during set-up or to almost nothing keep the last layout.
    if (!m_bInitDone || width() < 10 || height() < 10)
        return;
    Layout(isMaximized());
    if (m_pRecordsPanel)
        m_pRecordsPanel->FollowOwner();
}

void CChatDlg::moveEvent(QMoveEvent* event)
{
    CSkinDialog::moveEvent(event);
    if (m_pRecordsPanel)
        m_pRecordsPanel->FollowOwner();
}

void CChatDlg::changeEvent(QEvent* event)
{
    CSkinDialog::changeEvent(event);
    // The panel hangs under the window: it has no place under a maximised or minimised one.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        DestroyPeerCard();
    if (event->type() == QEvent::WindowStateChange && m_pRecordsPanel) {
        const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        // The panel is moved into place before it is shown again, so it does not appear at its old
        // position.
        if (normal)
            m_pRecordsPanel->FollowOwner();
        m_pRecordsPanel->setVisible(normal && m_bRecordsShown != 0);
    }
    // Typing can start at once whenever the window becomes active, whichever control had the focus
    // before.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::paintEvent(QPaintEvent* event)
{
    {
        // The braces end this painter before the base class paints, since Qt does not allow two
        // painters active on one widget at the same time.
        QPainter p(this);
        const QRect client = contentsRect();
        p.fillRect(client, kBackground);
        p.translate(client.topLeft());

        QLinearGradient band(0, 0, 0, kToolRowHeight);
        band.setColorAt(0, QColor(250, 252, 255));
        band.setColorAt(1, QColor(214, 226, 245));
        p.fillRect(QRect(0, 0, client.width(), kToolRowHeight), band);
        p.setPen(QColor(185, 200, 228));
        p.drawLine(0, kToolRowHeight, client.width(), kToolRowHeight);

        if (m_lblPeerName) {
            // The label's geometry counts from the window's corner, while the painter is already
            // shifted to the client's corner, so the offset is taken out again.
            const QRect header = m_lblPeerName->geometry().translated(-client.topLeft());
            const int gender = m_pPeer ? m_pPeer->gender : 0;
            const char* keyword = m_pPeer ? m_pPeer->status : "";
            p.drawPixmap(header.left() - 18, header.top() + 4,
                         PresenceIcon(PresenceIconId(gender, keyword, m_nBroadcast != 0)));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kViewBorder);
        p.setBrush(Qt::white);
        // The frames are drawn slightly larger than the views, because the child widgets cover
        // whatever is painted beneath them.
        if (m_rcHistory.isValid())
            p.drawRect(m_rcHistory.adjusted(-1, -1, 0, 0));
        if (m_rcInput.isValid())
            p.drawRoundedRect(QRectF(m_rcInput.adjusted(-2, -2, 1, 1)), 8, 8);
    }
    CSkinDialog::paintEvent(event);
}

bool CChatDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editInput && event->type() == QEvent::KeyPress)
        return HandleInputKey(static_cast<QKeyEvent*>(event));
    return CSkinDialog::eventFilter(watched, event);
}

// Returns true when the key is used up and false when the input box should handle it itself.
bool CChatDlg::HandleInputKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // With nSendKey 0 plain Enter sends and Ctrl+Enter breaks the line; with 1 it is the other way
    // round.
    const bool sends = (g_Settings.nSendKey == 0 && !ctrl) || (g_Settings.nSendKey == 1 && ctrl);
    if (!sends) {
        // The other combination breaks the line; the input box gets a plain Enter for it.
        if (ctrl) {
            m_editInput->textCursor().insertBlock();
            return true;
        }
        return false;
    }
    OnSend();
    // Puts the m_cfInput format back after sending, so the next text typed starts with it.
    if (m_editInput)
        m_editInput->setCurrentCharFormat(m_cfInput);
    return true;
}

void CChatDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter outside the input box and Escape anywhere are swallowed: neither closes the window.
    if (!SwallowEnterAndEscape(event))
        CSkinDialog::keyPressEvent(event);
}

// Each check returns non-zero to allow closing, and the chain stops at the first zero: whoever
// keeps a draft is not asked about the talk or the transfers. Once OnDestroy has run nothing is
// asked any more.
void CChatDlg::closeEvent(QCloseEvent* event)
{
    // The talk is asked about before the transfers, whose question already cancels them.
    if (!m_bDestroyed
        && (!CanCloseWithDraft() || !m_charge->CanClose() || !CanCloseDuringTalk() || !CanCloseDuringTransfers())) {
        event->ignore();
        return;
    }
    SaveWindowPlace();
    OnDestroy();
    event->accept();
}

void CChatDlg::SaveWindowPlace()
{
    if (!m_bCreated || g_dwLoginUid == 0)
        return;
    // For a maximised or minimised window the normal geometry is stored, so the next window opens
    // at an ordinary size.
    const QRect place = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (!place.isValid())
        return;
    const QString text =
        QStringLiteral("%1 %2 %3 %4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
    SetTextParam(g_dwLoginUid, kWindowPlaceKey, text.toLatin1().constData());
}

void CChatDlg::RestoreWindowPlace()
{
    char text[64] = {};
    if (g_dwLoginUid == 0 || !GetTextParam(g_dwLoginUid, kWindowPlaceKey, text, sizeof text))
        return;
    // The text must hold exactly four whole numbers, as in "100 80 663 500"; anything else leaves
    // the default place.
    const QStringList parts = QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return;
    }
    QRect place(values[0], values[1], std::max(values[2], minimumWidth()), std::max(values[3], minimumHeight()));
    // A place on a screen that is gone, or larger than the screen now, is pulled back onto it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // The screen limits the size, but the minimum size wins on a screen smaller than that.
        place.setWidth(std::min(place.width(), std::max(room.width(), minimumWidth())));
        place.setHeight(std::min(place.height(), std::max(room.height(), minimumHeight())));
        // On a screen from 0 to 1919, a window 663 wide stored at x = 1800 moves to 1920 - 663 =
        // 1257. The inner max keeps the upper bound from falling below the lower one, as
        // std::clamp requires, so a window wider than the screen starts at its left edge.
        place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
        place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - place.height())));
    }
    resize(place.size());
    move(place.topLeft());
}

bool CChatDlg::HasDraft() const
{
    // Pictures are counted separately, so a draft made of pictures alone is also noticed.
    return m_editInput && (!m_editInput->GetMessageText().empty() || m_editInput->CountPictures() > 0);
}

int CChatDlg::CanCloseWithDraft()
{
    // The program or the main window ends: the user agreed to that already, nothing is asked.
    const bool ending = g_bQuitting != 0 || g_ClientSettings.bMainWindowGone != 0;
    if (ending || !HasDraft())
        return 1;
    // Cancel is the default button, so a hasty Enter keeps the window and its draft.
    const int answer =
        Prompter().MessageBox(this, QStringLiteral("您还有没有发送的内容，关闭窗口后它将丢失。是否要关掉窗口？"),
                              QStringLiteral("警告"), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDOK)
        return 1;
    m_editInput->setFocus();
    return 0;
}

int CChatDlg::CanCloseDuringTalk()
{
    const bool ending = g_bQuitting != 0 || g_ClientSettings.bMainWindowGone != 0;
    // Asks only while a talk runs and the program is not ending; a refusal returns the focus to
    // the input and keeps the window.
    if (ending || !m_talk->IsTalking())
        return 1;
    const int answer = Prompter().MessageBox(
        this, QStringLiteral("    您正在与对方进行音频或者视频交流，关闭窗口将中止这些操作，您确定要退出吗？ "),
        QStringLiteral("警告"), MB_OKCANCEL);
    if (answer == IDOK)
        return 1;
    FocusInput();
    return 0;
}

void CChatDlg::RestartShowTimer()
{
    // Starts the short wait afresh; the tick then restores, raises and activates the window.
    KillTimer(TIMER_SHOW);
    SetTimer(TIMER_SHOW, 5);
}

// A timer repeats until it is killed, so the cases meant to run once kill theirs before doing the
// work. Purging, typing and file offers keep ticking here.
void CChatDlg::OnTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_SHOW:
        KillTimer(TIMER_SHOW);
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
        if (m_editInput)
            m_editInput->setFocus();
        break;
    case TIMER_PURGE:
        m_sending.MarkOverdue();
        break;
    case TIMER_TYPING:
        if (m_editInput)
            m_outbox->CheckTyping();
        break;
    case TIMER_FIRST_REQUESTS:
        KillTimer(TIMER_FIRST_REQUESTS);
        RequestPeerSignature();
        // A hidden or signed-out peer cannot answer a portrait request.
        if (m_pMainDlg && m_pPeer && m_pPeer->presenceClass != kPresenceHidden
            && m_pPeer->presenceClass != kPresenceLoggedOut)
            m_pMainDlg->CheckPeerPortrait(m_nAddr);
        break;
    case TIMER_AD_PAGE:
        KillTimer(TIMER_AD_PAGE);
        if (m_pAdPage)
            m_pAdPage->Navigate();
        break;
    case TIMER_VIDEO_LINK:
    case TIMER_AUDIO_LINK:
    case TIMER_AUDIO_DEVICES:
        m_talk->OnTimer(nIDEvent);
        break;
    case TIMER_FILE_OFFERS:
        m_files->ExpireFileOffers();
        break;
    case TIMER_EXCHANGE_RETRY:
    case TIMER_DIRECT_CLOSE:
        m_exchange->OnExchangeTimer(nIDEvent);
        break;
    case TIMER_FIND_CONTACT:
        KillTimer(TIMER_FIND_CONTACT);
        if (m_nBroadcast == 0 && m_pMainDlg)
            m_pMainDlg->FindOrRequestContact(m_nAddr);
        break;
    default:
        break;
    }
}

LRESULT CChatDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CHAT_NOTIFY:
        return OnChatNotify(wParam, lParam);
    case WM_INSERT_PICTURE:
        // wParam is taken as a pointer to the path in this process, so the sender must keep the
        // text alive until the message has been handled.
        InsertPictureFile(reinterpret_cast<const char*>(wParam));
        return 0;
    case WM_CHAT_LINK:
        return OnChatLink(wParam, lParam);
    case WM_PEER_LINK_STATE:
        m_talk->OnPeerLinkState(static_cast<int>(wParam));
        return 0;
    case WM_AVWND_NOTIFY:
        return OnAvWndNotify(wParam, lParam);
    case WM_CHAT_WHITEBOARD:
        return OnWhiteboardNotify(wParam, lParam);
    default:
        return 0;
    }
}

void CChatDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_SEND:
        OnSend();
        break;
    case IDC_CLOSE:
        // Goes through closeEvent, so the button asks the same questions as the caption's close
        // box.
        close();
        break;
    case IDC_ADD_CONTACT:
        OnAddContact();
        break;
    case IDC_PEER_DETAILS:
    case IDC_PEER_NAME:
    case ID_PEER_DETAILS:
        OnPeerDetails();
        break;
    case IDC_FONT:
    case ID_FONT:
        OnChooseFont();
        break;
    case IDC_EMOTICON:
        OnEmoticon();
        break;
    case IDC_PICTURE_FILE:
        OnSendPictureFile();
        break;
    case IDC_VIDEO:
        m_talk->OnRequestVideo();
        break;
    case ID_QUICK_REPLY_SETTINGS:
        if (m_pMainDlg)
            m_pMainDlg->OpenQuickReplies();
        break;
    case IDC_AUDIO:
        m_talk->OnRequestAudio();
        break;
    case IDC_CHARGE:
        m_charge->Request();
        break;
    case IDC_FILE:
        OnFileButton();
        break;
    case IDC_SEND_FILE:
        OnSendFile();
        break;
    case IDC_RECORDS:
        OnRecords();
        break;
    case IDC_HISTORY_VIEWER:
        OnHistoryViewer();
        break;
    case IDC_DELETE_RECORDS:
        OnDeleteRecords();
        break;
    case IDC_QUICK_PHRASE:
    case ID_QUICK_PHRASE_MENU:
        // The chosen entry carries a command id, which goes through OnCommand once more; closing
        // the menu without a choice does nothing.
        if (auto menu = BuildQuickPhraseMenu()) {
            const QPoint at = m_btnQuickPhrase ? m_btnQuickPhrase->mapToGlobal(m_btnQuickPhrase->rect().bottomLeft())
                                               : QCursor::pos();
            if (QAction* chosen = menu->exec(at))
                OnCommand(chosen->data().toInt());
        }
        break;
    case ID_PHRASE_1:
    case ID_PHRASE_2:
    case ID_PHRASE_3:
    case ID_PHRASE_4:
    case ID_PHRASE_5: {
        // Relies on ID_PHRASE_1 to ID_PHRASE_4 being consecutive; the fifth id is mapped by hand
        // and need not follow them.
        const int index = id == ID_PHRASE_5 ? 4 : id - ID_PHRASE_1;
        const std::string& phrase = m_quickPhrases.Builtin(index);
        m_outbox->SendQuick(phrase.c_str(), static_cast<int>(phrase.size()));
        break;
    }
    case IDC_SEND_MODE:
        OnSendKeyMenu();
        break;
    case IDC_MEETING:
        OnMeetingButton();
        break;
    case IDC_SMS:
        OnSmsButton();
        break;
    case IDC_IP_PHONE:
        OnIpPhoneButton();
        break;
    case IDC_DISCUSSION:
        OnDiscussionButton();
        break;
    case IDC_BACKGROUND:
        OnChooseBackground();
        break;
    case IDC_SCREENSHOT:
        OnScreenshot();
        break;
    case IDC_SIDE_PAGE:
        ToggleSidePage();
        break;
    case ID_SEND_ENTER:
        SetSendKey(0);
        break;
    case ID_SEND_CTRL_ENTER:
        SetSendKey(1);
        break;
    default:
        // The user's own phrases take a whole range of ids, which cannot be listed as cases; ids
        // outside it are ignored.
        if (id >= ID_FIRST_QUICK_PHRASE && id <= ID_LAST_QUICK_PHRASE)
            OnQuickPhraseCommand(id);
        break;
    }
}

void CChatDlg::OnSendKeyMenu()
{
    // A result of 0 means no choice, and then no command is issued.
    if (const int chosen = TrackSendKeyMenu(this))
        OnCommand(chosen);
}

void CChatDlg::OnAddContact()
{
    if (m_nBroadcast != 0)
        return;
    if (m_pMainDlg && m_pMainDlg->IsContact(m_nAddr)) {
        Prompter().MessageBox(this, QStringLiteral("您已经添加了这个用户"), QStringLiteral("警告"), MB_OK);
        return;
    }
    // One request is enough for a window: while the flag is set, further clicks send nothing.
    if (m_bAddAsked)
        return;
    m_bAddAsked = 1;
    // The kind is 1 for a blacklisted peer and 0 otherwise, also when there is no main window to
    // ask.
    const int kind = m_pMainDlg && m_pMainDlg->IsBlacklisted(m_nAddr) ? 1 : 0;
    if (m_pMainDlg)
        m_pMainDlg->AddContact(m_nAddr, kind, *m_pTransport);
    else
        m_pTransport->SendAddContact(m_nAddr, kind);
}

void CChatDlg::OnPeerDetails()
{
    if (m_nBroadcast != 0 || !m_pMainDlg)
        return;
    // The deployment's card switches pick the small card at the cursor over the detail window.
    const bool card = g_ClientSettings.bMenuOptionB == 0 && g_ClientSettings.nShopLinkMode == kShopLinkOffered;
    // The small card needs both switches and a peer record; in all other cases the detail window
    // is opened.
    if (!card || !m_pPeer) {
        m_pMainDlg->OpenUserWindow(m_pPeer);
        return;
    }
    // An existing card is used again and only moved to the cursor.
    if (!m_pUserCard)
        m_pUserCard = m_pMainDlg->MakePeerCard(this, m_pPeer);
    if (!m_pUserCard)
        return;
    m_pUserCard->move(QCursor::pos());
    m_pUserCard->show();
    m_pUserCard->raise();
}

void CChatDlg::DestroyPeerCard()
{
    // Does nothing without a card, so changeEvent can call it on each minimising.
    if (m_pUserCard)
        m_pUserCard->close();
}
