/*
 * Runs the modal wait for a conference server connection and passes the connection's reports on.
 * RunNetworkWaitDialog gives its dialog's handle to SetMcuConnectWindow for the length of the run,
 * and the report handlers post to that window if there is one. Messages are posted, not sent, so
 * the receivers act after the reporting handler has returned.
 */
#include "MainDlg.h"

#include "McuConnectDlg.h"
#include "MeetRoomListDlg.h"
#include "MessageBoxes.h"
#include "ServerConnection.h"
#include "VideoMeetDlg.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMainMeeting)

namespace {

QString McuFailureText()
{
    return QStringLiteral("MCU网络连接失败,请检查MCU端口配置是否正确。");
}

} // namespace

int CMainDlg::RunNetworkWaitDialog(QWidget* parent, const char* address, int port, DWORD roomId)
{
    // One wait at a time: a second request gets a box and -1, which the callers treat as a failed
    // wait because they go on with results above 0.
    if (m_hMcuConnectWnd) {
        AppMessageBox(QStringLiteral(" 正在进行网络连接，请等待该连接结束。"), parent ? parent : this, MB_OK);
        return -1;
    }
    qCInfo(lcMainMeeting) << "connecting to the conference server of room" << roomId;
    CMcuConnectDlg dialog(parent);
    dialog.SetTarget(address, port);
    SetMcuConnectWindow(dialog.GetSafeHwnd());
    const int result = dialog.Run();
    // Withdrawn before the dialog object goes, so that no later report is posted to a destroyed
    // window.
    SetMcuConnectWindow(0);
    return result;
}

// A dead link is closed at once, so that nobody takes its address for a live one; the connection object
// survives being closed from inside its own report.
int CMainDlg::OnMcuClosed()
{
    CloseMcuServer();
    if (!m_meetWindows.empty()) {
        if (auto* room = dynamic_cast<CVideoMeetDlg*>(m_meetWindows.front().window))
            PostMessage(room->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    }
    if (m_hMcuConnectWnd)
        PostMessage(m_hMcuConnectWnd, WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    if (m_pMeetRoomList)
        PostMessage(m_pMeetRoomList->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    return 1;
}

int CMainDlg::OnMcuConnectResult(int connected)
{
    if (connected) {
        if (m_hMcuConnectWnd)
            PostMessage(m_hMcuConnectWnd, WM_SERVER_MESSAGE, SRVMSG_MCU_CONNECTED, 0);
        return 1;
    }
    CloseMcuServer();
    // Remembers the box of a running join, so that the path without a waiting dialog does not show
    // the same text twice.
    bool shown = false;
    if (m_bMeetingJoining) {
        QueueMessageBox(McuFailureText(), AppTitle(), MB_OK);
        shown = true;
    }
    if (m_hMcuConnectWnd) {
        PostMessage(m_hMcuConnectWnd, WM_SERVER_MESSAGE, SRVMSG_MCU_CONNECT_FAILED, 0);
        return 1;
    }
    qCInfo(lcMainMeeting) << "the conference server connection failed with no dialog waiting for it";
    if (!shown)
        QueueMessageBox(McuFailureText(), AppTitle(), MB_OK);
    return 1;
}
