/*
 * Small handlers that turn server and session events into calls on the controllers: the own status
 * and its tray icon, the closing of discussions, echo replies and the server's relogin notice.
 */
#include "ConnectionKeeper.h"
#include "DiscussController.h"
#include "MainDlg.h"
#include "MeetingController.h"
#include "PresenceController.h"
#include "Prompter.h"
#include "ServerConnection.h"
#include "TrayStatusIcon.h"

#include <cstring>

void CMainDlg::ShowTrayStatus()
{
    m_pTray->SetIcon(m_bOnline ? TrayIconForStatus(m_ownUser.status) : TrayIconKind::Offline);
}

void CMainDlg::ApplySignedInStatus()
{
    m_bOnline = 1;
    m_ctl.presence->ApplyOwnStatus();
}

void CMainDlg::CloseAllDiscussions()
{
    m_ctl.discussions->QuitAll();
    m_ctl.meetings->TellServerClosed();
    CloseMcuServer();
}

int CMainDlg::OnEchoAnswer()
{
    m_ctl.connection->NoteServerReply();
    return 1;
}

int CMainDlg::OnServerNotice(const char* cmd)
{
    // A null command or other text returns 0 with nothing changed.
    if (!cmd || std::strcmp(cmd, "relogerr") != 0)
        return 0;
    m_ctl.connection->StayOffline();
    // The callback ignores the button value, so ShutDown runs however the box is answered.
    QueueMessageBox(QStringLiteral("服务器通知, 帐户信息已被系统管理员更新或相同的帐户在其它地方登录,\r\n"
                                   "需要退出目前登录以便获得最新帐户信息!"),
                    QStringLiteral("重复登录"), MB_OK | MB_ICONINFORMATION, [this](int) { ShutDown(); });
    return 1;
}
