/*
 * Carries one connection attempt to a conference server through to a result code. Run starts the
 * connect and, unless the outcome is known at once, enters a modal loop that OnWindowMessage or
 * OnTimer ends through Finish. They share m_result: a negative value means still waiting, and from
 * 0 upwards later messages and timer ticks are ignored. SetTarget has to be called before Run.
 */
#include "McuConnectDlg.h"

#include "LoginRequests.h"
#include "MessageBoxes.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMcuConnect, "vorlan.meeting.connect")

namespace {

constexpr UINT_PTR kTimeoutTimer = 1;
constexpr int kCipherModeTea = 2;

} // namespace

CMcuConnectDlg::CMcuConnectDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mcuConnectDlg"));
    setWindowTitle(AppTitle());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("正在连接服务器，请等待......"), this));
}

void CMcuConnectDlg::SetTarget(const char* address, int port)
{
    m_serverAddress = address ? address : "";
    m_serverPort = port;
}

int CMcuConnectDlg::Run()
{
    // Reset before the connect, not after it, because events may arrive inside that call and their
    // result must survive.
    m_result = kResultRunning;
    const int started = ConnectMcuServer(m_serverAddress.c_str(), m_serverPort);
    // 1: the connection runs already, with its cipher settled.
    if (started == 1) {
        m_result = kResultConnected;
        return m_result;
    }
    if (started < 0) {
        qCWarning(lcMcuConnect) << "no connection to" << m_serverAddress.c_str() << m_serverPort << "could be started";
        AppMessageBox(QStringLiteral("MCU网络连接失败。"), this, MB_OK);
        m_result = kResultFailed;
        return m_result;
    }
    // The connection may have answered already, from inside the connect.
    if (m_result >= 0)
        return m_result;
    SetTimer(GetSafeHwnd(), kTimeoutTimer, kTimeoutMs);
    exec();
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    return m_result;
}

LRESULT CMcuConnectDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg != WM_SERVER_MESSAGE || m_result >= 0)
        return 0;
    switch (wParam) {
    case SRVMSG_MCU_CLOSED:
        m_result = kResultClosed;
        break;
    case SRVMSG_MCU_CONNECTED:
        m_result = kResultRunning;
        // The TCP connection alone does not end the wait: the cipher proposal goes out now, and
        // SRVMSG_MCU_PROTOCOL brings the success.
        SendMeetingProtocol(GetProtocolLoginUid(), kCipherModeTea);
        break;
    case SRVMSG_MCU_CONNECT_FAILED:
        // Set before the message box, so that events arriving while it is open are dropped by the
        // check at the top.
        m_result = kResultFailed;
        AppMessageBox(QStringLiteral("MCU网络连接失败。"), this, MB_OK);
        break;
    case SRVMSG_MCU_PROTOCOL:
        m_result = kResultConnected;
        break;
    default:
        return 0;
    }
    if (m_result >= 0)
        Finish();
    return 0;
}

void CMcuConnectDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimeoutTimer || m_result >= 0)
        return;
    // The timer repeats until it is killed; left running, it could fire again behind the open
    // message box.
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    AppMessageBox(QStringLiteral("MCU网络连接超时。"), this, MB_OK);
    m_result = kResultFailed;
    Finish();
}

void CMcuConnectDlg::Finish()
{
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    // Accepted stands for every outcome, failures included; callers must look at the result code
    // instead.
    done(QDialog::Accepted);
}
