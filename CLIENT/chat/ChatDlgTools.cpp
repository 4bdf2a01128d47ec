#include "ChatDlg.h"

#include "BitmapRgnButton.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatViewFrame.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "ScreenCaptureCtrl.h"
#include "WhiteBoardPage.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcChatTools, "vorlan.chat.tools")

namespace {

// The picture buttons this file sets up: control, pictures (normal, pressed, hover) and tooltip.
struct ToolButtonRow {
    int id;
    UINT normal;
    UINT pressed;
    UINT hover;
    const char* tip;
};

constexpr ToolButtonRow kToolButtons[] = {
    {CChatDlg::IDC_MEETING, 818, 820, 819, "视频%1"},
    {CChatDlg::IDC_SMS, 821, 823, 822, "给对方发送短信"},
    {CChatDlg::IDC_IP_PHONE, 824, 826, 825, "IP电话"},
    {CChatDlg::IDC_DISCUSSION, 830, 832, 831, "创建讨论组"},
    {CChatDlg::IDC_BACKGROUND, 848, 850, 849, "选择背景图片"},
    {CChatDlg::IDC_SCREENSHOT, 851, 853, 852, "截屏"},
    {CChatDlg::IDC_SIDE_PAGE, 857, 857, 857, "缩放形象窗口"},
};

constexpr int kToolGap = 4;
constexpr int kToolRowHeight = 58;
constexpr int kSideToggleHeight = 58;

} // namespace

void CChatDlg::SetupToolButtons()
{
    const QString service = m_pMainDlg ? GbkToQString(m_pMainDlg->MeetingServiceName()) : QString();
    for (const ToolButtonRow& row : kToolButtons) {
        auto* button = new CBitmapRgnButton(this);
        button->setObjectName(QStringLiteral("button%1").arg(row.id));
        button->LoadBitmaps(row.normal, row.pressed, row.hover, row.normal, 0, CBitmapRgnButton::kImageNatural);
        QString tip = QString::fromUtf8(row.tip);
        if (row.id == IDC_MEETING)
            tip = tip.arg(service);
        button->SetTooltipText(tip);
        button->resize(std::max(button->GetBitmapWidth(), 8), std::max(button->GetBitmapHeight(), 8));
        const int id = row.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        m_toolButtons.emplace_back(row.id, button);
    }
    // Short messages and the IP phone are not offered; the meeting list only with the conference feature.
    ToolButton(IDC_MEETING)->setVisible(m_pMainDlg && m_pMainDlg->MeetingEnabled());
    ToolButton(IDC_SMS)->hide();
    ToolButton(IDC_IP_PHONE)->hide();
    for (int id : {IDC_DISCUSSION, IDC_BACKGROUND, IDC_SCREENSHOT, IDC_SIDE_PAGE})
        ToolButton(id)->show();
}

CBitmapRgnButton* CChatDlg::ToolButton(int id) const
{
    for (const auto& [buttonId, button] : m_toolButtons) {
        if (buttonId == id)
            return button.data();
    }
    return nullptr;
}

void CChatDlg::PlaceToolButtons()
{
    if (m_toolButtons.empty())
        return;
    // The top row goes on after the add-contact button; hidden buttons leave no gap.
    int x = m_btnAddContact ? m_btnAddContact->geometry().right() + 1 + kToolGap : contentsRect().left() + 2;
    for (int id : {IDC_MEETING, IDC_SMS, IDC_IP_PHONE, IDC_DISCUSSION}) {
        CBitmapRgnButton* button = ToolButton(id);
        if (!button || button->isHidden())
            continue;
        button->move(x, contentsRect().top() + (kToolRowHeight - button->height()) / 2);
        x += button->width() + kToolGap;
    }
    // The picture row goes on after its last shown button.
    QWidget* lastInRow = m_btnFile && !m_btnFile->isHidden() ? static_cast<QWidget*>(m_btnFile) : m_btnCharge;
    if (lastInRow) {
        const QRect last = lastInRow->geometry();
        int rowX = last.right() + 1 + 2;
        for (int id : {IDC_BACKGROUND, IDC_SCREENSHOT}) {
            CBitmapRgnButton* button = ToolButton(id);
            button->move(rowX, last.top() + (last.height() - button->height()) / 2);
            rowX += button->width() + 2;
        }
    }
    // The side-page toggle stands just right of the history, halfway down it.
    if (CBitmapRgnButton* toggle = ToolButton(IDC_SIDE_PAGE); toggle && m_viewHistory) {
        const QRect history = m_viewHistory->geometry();
        toggle->move(history.right() + 2, history.center().y() - kSideToggleHeight / 2);
        toggle->raise();
    }
}

void CChatDlg::ToggleSidePage()
{
    if (!m_pSidePage)
        return;
    const bool filesRun = m_pSidePage->GetFileCount() > 0;
    if (m_bSidePageShown && (IsTalking() || filesRun))
        return;
    m_bSidePageShown = m_bSidePageShown ? 0 : 1;
    m_pSidePage->setVisible(m_bSidePageShown != 0);
    Layout(m_bMaximized != 0);
}

void CChatDlg::SetOwnPortrait(const QString& path)
{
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
    if (m_nBroadcast != 0) {
        AppendNoticeText(Utf8ToGbk("组消息中不能包含截屏图片!\r\n").c_str());
        FocusInput();
        return;
    }
    CScreenCaptureCtrl* capture = m_pMainDlg ? m_pMainDlg->ScreenCapture() : nullptr;
    if (!capture) {
        qCWarning(lcChatTools) << "no screen capture before login";
        return;
    }
    capture->SetTargetWindow(GetSafeHwnd());
    capture->ShowCaptureDialog();
}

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
    const std::uint32_t length = std::min<std::uint32_t>(slice->length, kWhiteboardSliceSize);
    m_pMainDlg->SendMeetingDataToPeer(slice->uid, slice->bytes, length, slice->total, slice->offset);
    return 0;
}

void CChatDlg::CloseSharePages()
{
    if (m_nBroadcast == 0 && m_pMainDlg)
        m_pMainDlg->RemoveScreenReceiver(m_nAddr, 1);
}

int CChatDlg::SendTextToServer(const char* text)
{
    if (!text)
        return 0;
    return m_pTransport->SendToServer(text, static_cast<int>(std::strlen(text)));
}
