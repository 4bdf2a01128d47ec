/*
 * Connects the screen views of the meeting window with m_host, which is told which screen streams
 * to add, move and remove. A page's ready, resized and closing notices arrive in
 * OnScreenPageNotice and become calls with direction 0, the receiving side. Direction 1 is the
 * sending side: its start also raises screenSendCount and writes a tip into the text view, and its
 * stop releases the send first.
 */
#include "VideoMeetDlg.h"

#include "ChatRichEd.h"
#include "GbkText.h"
#include "ScrnSharePage.h"

#include <QLoggingCategory>
#include <QTextCharFormat>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// The tip every started send appends: 11 point bold blue.
void AppendSendTip(CChatRichEd* view)
{
    if (!view)
        return;
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(11);
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(0, 0, 255));
    // What this system sends is the whole screen: there is no frame to mark a part of it.
    view->AppendText(Utf8ToGbk("\r\n系统提示：您正在共享整个屏幕，屏幕上显示的内容对方都能看到，"
                               "您可以从任务栏中选择一个窗口放到最上方来展示。\r\n\r\n"),
                     format);
}

} // namespace

void CVideoMeetDlg::OpenScreenView(std::uint32_t uid, const std::string& name, int direction)
{
    OpenMediaView(VIEW_SCREEN, uid, name, direction);
}

void CVideoMeetDlg::StartScreenStream(CScrnSharePage* page, std::uint32_t uid, const RECT& rect, int direction)
{
    // A stream may start without a page; window handle 0 is passed then.
    m_host.AddScreenReceiver(roomId, uid, page ? page->GetSafeHwnd() : 0, rect, static_cast<DWORD>(direction));
    if (direction != 1)
        return;
    ++screenSendCount;
    AppendSendTip(TextView());
}

void CVideoMeetDlg::StopScreenStream(std::uint32_t uid, int direction)
{
    if (direction == 1)
        ReleaseScreenSend();
    m_host.RemoveScreenReceiver(roomId, uid, static_cast<DWORD>(direction));
}

void CVideoMeetDlg::UpdateScreenRect(std::uint32_t uid, const RECT& rect, int direction)
{
    m_host.SetScreenSource(roomId, uid, rect, static_cast<DWORD>(direction));
}

CScrnSharePage* CVideoMeetDlg::ScreenPage(std::uint32_t uid) const
{
    // Looks up direction 0, so a view opened for sending is not returned here.
    const MeetView* view = FindView(VIEW_SCREEN, uid, 0);
    return view && view->page ? static_cast<CScrnSharePage*>(view->page.data()) : nullptr;
}

int CVideoMeetDlg::OnScreenPageNotice(WPARAM code, LPARAM notice)
{
    if (notice == 0)
        return 0;
    // The closing notice is exempt from the page check below: its view may already be gone from
    // the list, and the receiver still has to be removed.
    const auto& record = *reinterpret_cast<const ScreenPageNotice*>(notice);
    // A page of a member who left, or one the window no longer lists, registers nothing.
    if (code != kScreenPageClosing && ScreenPage(record.uid) != record.page) {
        qCInfo(lcMeeting) << "screen page notice" << code << "for" << record.uid << "of no view here; ignored";
        return 0;
    }
    switch (code) {
    case kScreenPageReady:
        StartScreenStream(record.page, record.uid, record.rect, 0);
        break;
    case kScreenPageClosing:
        StopScreenStream(record.uid, 0);
        break;
    case kScreenPageResized:
        UpdateScreenRect(record.uid, record.rect, 0);
        break;
    default:
        break;
    }
    return 0;
}
