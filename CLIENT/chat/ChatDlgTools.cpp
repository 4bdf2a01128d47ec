/*
 * Builds the chat window's buttons, lays them out in rows and carries out several of their
 * commands. SetupToolButtons makes the picture buttons from a table and keeps them by id; the
 * placement functions find them again through ToolButton, so setup has to run first. A click goes
 * to OnCommand with the button's id. Visibility is settled during setup, and PlaceTopRow reads it
 * later to close the gaps. Notifications about screen sharing and whiteboard pieces are checked
 * here and passed to the main dialog, and nothing happens when there is none.
 */
#include "ChatDlg.h"

#include "BitmapRgnButton.h"
#include "ChargeCenter.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatViewFrame.h"
#include "ChatWebSearchBar.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "ScreenCaptureCtrl.h"
#include "SkinBitmap.h"
#include "WhiteBoardPage.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcChatTools, "vorlan.chat.tools")

namespace {

// The picture buttons this file sets up: control, pictures (normal, pressed, hover) and tooltip.
struct ToolButtonRow {
    // Serves both as the key for ToolButton and as the command a click hands to OnCommand.
    int id;
    UINT normal;
    UINT pressed;
    UINT hover;
    const char* tip;
};

// The resource numbers run normal, hover, pressed, while the columns are normal, pressed, hover,
// hence 818, 820, 819. The side-page toggle has one picture for its three states.
constexpr ToolButtonRow kToolButtons[] = {
    {CChatDlg::IDC_MEETING, 818, 820, 819, "视频%1"},          {CChatDlg::IDC_SMS, 821, 823, 822, "给对方发送短信"},
    {CChatDlg::IDC_IP_PHONE, 824, 826, 825, "IP电话"},         {CChatDlg::IDC_DISCUSSION, 830, 832, 831, "创建讨论组"},
    {CChatDlg::IDC_BACKGROUND, 848, 850, 849, "选择背景图片"}, {CChatDlg::IDC_SCREENSHOT, 851, 853, 852, "截屏"},
    {CChatDlg::IDC_SIDE_PAGE, 857, 857, 857, "缩放形象窗口"},
};

constexpr int kToolGap = 2;
// PlaceTopRow centres the buttons in this height: a text button of 54 starts (58 - 54) / 2 = 2
// pixels down.
constexpr int kToolRowHeight = 58;
constexpr int kTopRowLeft = 2;
constexpr int kSideToggleHeight = 58;
// The picture row above the input box: text buttons of these widths and the picture buttons' own, then the
// web search bar a little apart and lower.
constexpr int kPictureRowLeft = 9;
constexpr int kPictureButtonHeight = 22;
constexpr int kPictureTextWidth = 48;
constexpr int kQuickPhraseWidth = 72;
constexpr int kSearchBarGap = 5;
constexpr int kSearchBarDrop = 2;
constexpr int kSearchBarWidth = 200;
constexpr int kSearchBarHeight = 20;
// The top row's text buttons carry the picture of their command above the word, at least this wide.
constexpr int kTopTextButtonHeight = 54;
constexpr int kTopTextButtonMinWidth = 44;

// The first picture (normal, then hover) of each top-row text button.
struct TopRowPicture {
    int id;
    UINT normal;
};
constexpr TopRowPicture kTopRowPictures[] = {
    {CChatDlg::IDC_VIDEO, 809},  {CChatDlg::IDC_AUDIO, 812},       {CChatDlg::IDC_FILE, 815},
    {CChatDlg::IDC_CHARGE, 827}, {CChatDlg::IDC_ADD_CONTACT, 833}, {CChatDlg::IDC_HISTORY_VIEWER, 836},
};

} // namespace

// Creates the picture buttons and decides which are offered, then finishes the charge and text
// buttons. It appends to m_toolButtons without clearing it, so it is meant to run once per window.
void CChatDlg::SetupToolButtons()
{
    const QString service = m_pMainDlg ? GbkToQString(m_pMainDlg->MeetingServiceName()) : QString();
    for (const ToolButtonRow& row : kToolButtons) {
        auto* button = new CBitmapRgnButton(this);
        button->setObjectName(QStringLiteral("button%1").arg(row.id));
        // The table has three pictures per button, so the normal one also fills the fourth place.
        button->LoadBitmaps(row.normal, row.pressed, row.hover, row.normal, 0, CBitmapRgnButton::kImageNatural);
        QString tip = QString::fromUtf8(row.tip);
        // The meeting tip is the one text in the table with a %1 to fill.
        if (row.id == IDC_MEETING)
            tip = tip.arg(service);
        button->SetTooltipText(tip);
        // A button whose picture reports no size still gets 8 by 8 pixels.
        button->resize(std::max(button->GetBitmapWidth(), 8), std::max(button->GetBitmapHeight(), 8));
        const int id = row.id;
        // The id is captured by value, and with this as the receiver the connection ends when the
        // window is destroyed.
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        m_toolButtons.emplace_back(row.id, button);
    }
    // Short messages and the IP phone are not offered; the meeting list only with the conference feature,
    // and in the first order the discussion button with it.
    const bool meetings = m_pMainDlg && m_pMainDlg->MeetingEnabled();
    // The results of ToolButton are used unchecked from here on: the ids named below have rows in
    // kToolButtons. Taking such a row out means taking out its line here as well.
    ToolButton(IDC_MEETING)->setVisible(meetings);
    ToolButton(IDC_DISCUSSION)->setVisible(meetings || !g_ClientSettings.bChatOptionA);
    ToolButton(IDC_SMS)->hide();
    ToolButton(IDC_IP_PHONE)->hide();
    for (int id : {IDC_BACKGROUND, IDC_SCREENSHOT, IDC_SIDE_PAGE})
        ToolButton(id)->show();
    // Has to come before SetupTopRowTextButtons, which measures the button's text to find its
    // width.
    SetupChargeButton();
    SetupTopRowTextButtons();
}

// The button charges a lesson with tutoring on, else gives the peer a present where presents are offered;
// with neither, and in a window to many, it is not there.
void CChatDlg::SetupChargeButton()
{
    const CChargeCenter* charge = m_pMainDlg ? m_pMainDlg->Tutoring() : nullptr;
    const bool tutoring = charge && charge->Enabled();
    const bool presents = m_pMainDlg && m_pMainDlg->OffersPresents();
    // Tutoring wins over presents when both are on. The third text goes with neither of them, when
    // the button is hidden anyway.
    const QString text = tutoring ? QStringLiteral("开始计费")
        : presents                ? QStringLiteral("赠送子弹")
                                  : QStringLiteral("我的公文包");
    m_btnCharge->setText(text);
    m_btnCharge->setToolTip(text);
    m_btnCharge->setVisible(m_nBroadcast == 0 && (tutoring || presents));
}

void CChatDlg::SetupTopRowTextButtons()
{
    for (const TopRowPicture& row : kTopRowPictures) {
        CMyButton* button = TextButton(row.id);
        if (!button)
            continue;
        const QImage normal = LoadSkinResource(row.normal);
        if (!normal.isNull()) {
            // SetIcon takes the hover picture first: for the video button that is 810, then 809.
            button->SetIcon(QPixmap::fromImage(LoadSkinResource(row.normal + 1)), QPixmap::fromImage(normal));
            button->SetAlign(CMyButton::kAlignVert);
        }
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + 12;
        // The widest of three wins: a text of 30 pixels gives 42 and a picture of 32 gives 40, so
        // the minimum of 44 applies. A picture that did not load has width 0 and leaves the choice
        // to the text and the minimum.
        button->resize(std::max({width, normal.width() + 8, kTopTextButtonMinWidth}), kTopTextButtonHeight);
    }
}

// Knows the ids listed in kTopRowPictures; another id gives null, which SetupTopRowTextButtons
// skips.
CMyButton* CChatDlg::TextButton(int id) const
{
    switch (id) {
    case IDC_VIDEO:
        return m_btnVideo;
    case IDC_AUDIO:
        return m_btnAudio;
    case IDC_FILE:
        return m_btnFile;
    case IDC_CHARGE:
        return m_btnCharge;
    case IDC_ADD_CONTACT:
        return m_btnAddContact;
    case IDC_HISTORY_VIEWER:
        return m_btnHistoryViewer;
    default:
        return nullptr;
    }
}

// Gives null for an id without a button, also before SetupToolButtons has run; the placement
// functions check for that.
CBitmapRgnButton* CChatDlg::ToolButton(int id) const
{
    for (const auto& [buttonId, button] : m_toolButtons) {
        if (buttonId == id)
            return button.data();
    }
    return nullptr;
}

// Both orders hold the same eight buttons, hidden ones included, and an entry can be null.
// PlaceTopRow leaves out what is null or hidden.
std::vector<QWidget*> CChatDlg::TopRowButtons() const
{
    // The deployment's tool-row option picks one of two orders; tutoring (or, without it, the present
    // page) always closes the row.
    const auto tool = [this](int id) -> QWidget* { return ToolButton(id); };
    if (g_ClientSettings.bChatOptionA)
        return {m_btnVideo,           m_btnAudio,      m_btnFile,          tool(IDC_MEETING),
                tool(IDC_DISCUSSION), m_btnAddContact, m_btnHistoryViewer, m_btnCharge};
    return {m_btnFile,         tool(IDC_DISCUSSION), m_btnAudio,         m_btnVideo,
            tool(IDC_MEETING), m_btnAddContact,      m_btnHistoryViewer, m_btnCharge};
}

void CChatDlg::PlaceTopRow()
{
    // Side by side from the left; hidden buttons leave no gap.
    const QPoint o = contentsRect().topLeft();
    int x = kTopRowLeft;
    for (QWidget* button : TopRowButtons()) {
        // isHidden is asked and not isVisible, because isVisible is false for a child as long as
        // the window itself is not shown, and a layout made before that would place nothing.
        if (!button || button->isHidden())
            continue;
        button->move(o.x() + x, o.y() + (kToolRowHeight - button->height()) / 2);
        // A button of 44 pixels at x = 2 puts the next one at 2 + 44 + 2 = 48.
        x += button->width() + kToolGap;
    }
}

// y and end are measured from the corner of the contents rectangle, as x is. Unlike the top row, a
// hidden button keeps its room here.
void CChatDlg::PlacePictureRow(int y, int end)
{
    const QPoint o = contentsRect().topLeft();
    int x = kPictureRowLeft;
    // Advances the shared x, so the order of the calls below is the order on the screen. A button
    // lower than the row is centred in it: one of 18 pixels starts 2 further down.
    const auto place = [&](QWidget* button, int width, int height) {
        button->setGeometry(o.x() + x, o.y() + y + (kPictureButtonHeight - height) / 2, width, height);
        x += width + kToolGap;
    };
    const auto next = [&](QWidget* button, int width) {
        if (button)
            place(button, width, kPictureButtonHeight);
    };
    const auto picture = [&](int id) {
        if (CBitmapRgnButton* button = ToolButton(id))
            place(button, button->width(), button->height());
    };
    next(m_btnFont, kPictureTextWidth);
    next(m_btnEmoticon, kPictureTextWidth);
    picture(IDC_BACKGROUND);
    picture(IDC_SCREENSHOT);
    next(m_btnPicture, kPictureTextWidth);
    next(m_btnQuickPhrase, kQuickPhraseWidth);
    // The search bar follows, narrower where the row has less room.
    if (m_searchBar) {
        // x already includes the gap after the last button, which is taken back so that exactly
        // kSearchBarGap remains: a button ending at 300 leaves x at 302 and puts the bar at 305.
        const int left = x - kToolGap + kSearchBarGap;
        // With left at 305, an end of 400 gives a width of 95 and an end of 600 the full 200. An
        // end before left gives 0 and not a negative width.
        m_searchBar->setGeometry(o.x() + left, o.y() + y + kSearchBarDrop, std::clamp(end - left, 0, kSearchBarWidth),
                                 kSearchBarHeight);
    }
}

// Reads the history's geometry, so the history must have been placed first.
void CChatDlg::PlaceSideToggle()
{
    // The side-page toggle stands just right of the history, halfway down it.
    if (CBitmapRgnButton* toggle = ToolButton(IDC_SIDE_PAGE); toggle && m_viewHistory) {
        const QRect history = m_viewHistory->geometry();
        // QRect::right() is the last column inside the history, so adding 2 leaves one free column
        // between them.
        toggle->move(history.right() + 2, history.center().y() - kSideToggleHeight / 2);
        // Keeps the toggle above sibling widgets that overlap it.
        toggle->raise();
    }
}

// Flips the side page and lays the window out again, as the page's room is gained or lost.
void CChatDlg::ToggleSidePage()
{
    if (!m_pSidePage)
        return;
    const bool filesRun = m_pSidePage->GetFileCount() > 0;
    // Closing is refused during a talk or while the page holds files; opening is not held back by
    // either.
    if (m_bSidePageShown && (m_talk->IsTalking() || filesRun))
        return;
    m_bSidePageShown = m_bSidePageShown ? 0 : 1;
    m_pSidePage->setVisible(m_bSidePageShown != 0);
    Layout(m_bMaximized != 0);
}

void CChatDlg::SetOwnPortrait(const QString& path)
{
    // The side page takes the path in GBK.
    if (m_pSidePage)
        m_pSidePage->SetOwnPortrait(QStringToGbk(path).c_str());
}

void CChatDlg::OnMeetingButton()
{
    if (m_pMainDlg)
        m_pMainDlg->OpenMeetingList();
}

void CChatDlg::OnDiscussionButton()
{
    if (m_pMainDlg)
        m_pMainDlg->OpenDiscussion();
}

// SetupToolButtons hides this button; should the command arrive all the same, the user is told
// that the permission is missing.
void CChatDlg::OnSmsButton()
{
    Prompter().MessageBox(this, QStringLiteral("    您没有权限发送短信 。"), QStringLiteral("警告"),
                          MB_OK | MB_ICONINFORMATION);
}

void CChatDlg::OnIpPhoneButton()
{
    Prompter().MessageBox(this, QStringLiteral("    您没有权限使用此功能。"), QStringLiteral("警告"),
                          MB_OK | MB_ICONINFORMATION);
}

void CChatDlg::OnScreenshot()
{
    // A message to many cannot carry a screenshot, so the history says so and the input box gets
    // the focus back.
    if (m_nBroadcast != 0) {
        m_history.AppendNoticeText(Utf8ToGbk("组消息中不能包含截屏图片!\r\n").c_str());
        FocusInput();
        return;
    }
    CScreenCaptureCtrl* capture = m_pMainDlg ? m_pMainDlg->ScreenCapture() : nullptr;
    if (!capture) {
        qCWarning(lcChatTools) << "no screen capture before login";
        return;
    }
    // The capture control comes from the main dialog and not from this window, so it is pointed
    // here before the dialog opens.
    capture->SetTargetWindow(GetSafeHwnd());
    capture->ShowCaptureDialog();
}

// The record is a ChatScreenPageNotice passed as a pointer in LPARAM. Code 11 adds a receiver, 12
// removes one and 13 sets the source; other codes are ignored. The result is 0 in each case, so
// the sender cannot tell whether anything was done.
LRESULT CChatDlg::OnAvWndNotify(WPARAM code, LPARAM record)
{
    const auto* page = reinterpret_cast<const ChatScreenPageNotice*>(record);
    if (!page || !m_pMainDlg)
        return 0;
    switch (code) {
    case 11:
        m_pMainDlg->AddScreenReceiver(page->uid, page->window, page->rect, page->direction);
        break;
    case 12:
        m_pMainDlg->RemoveScreenReceiver(page->uid, 0);
        break;
    case 13:
        m_pMainDlg->SetScreenSource(page->uid, page->rect, page->direction);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CChatDlg::OnWhiteboardNotify(WPARAM code, LPARAM record)
{
    const auto* slice = reinterpret_cast<const WhiteboardPieceRecord*>(record);
    if (code != kWhiteboardPieceCode || !slice || slice->uid == 0 || !m_pMainDlg)
        return 0;
    // A stated length above kWhiteboardSliceSize is cut to it; total and offset are passed on
    // unchanged.
    const std::uint32_t length = std::min<std::uint32_t>(slice->length, kWhiteboardSliceSize);
    m_pMainDlg->SendMeetingDataToPeer(slice->uid, slice->bytes, length, slice->total, slice->offset);
    return 0;
}

// Applies to a window with a single peer, as m_nAddr names the one whose receiver is removed.
void CChatDlg::CloseSharePages()
{
    if (m_nBroadcast == 0 && m_pMainDlg)
        m_pMainDlg->RemoveScreenReceiver(m_nAddr, 1);
}

int CChatDlg::SendTextToServer(const char* text)
{
    if (!text)
        return 0;
    // The closing zero is not counted in the length sent.
    return m_pTransport->SendToServer(text, static_cast<int>(std::strlen(text)));
}
