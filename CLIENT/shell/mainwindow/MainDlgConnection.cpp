#include "ChatDlg.h"
#include "ClientSettings.h"
#include "ContactGroups.h"
#include "DiscussController.h"
#include "GroupFileController.h"
#include "HeldSecret.h"
#include "LoginRequests.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MediaController.h"
#include "MeetingController.h"
#include "MessageBoxes.h"
#include "Prompter.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "TimerSource.h"
#include "TrayController.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

Q_LOGGING_CATEGORY(lcConnection, "vorlan.main.connection")

namespace {

const char* const kLogoutStatus = "logout";

void MarkOffline(UserRecord& user)
{
    user.udpDirect = 0;
    user.presenceClass = kPresenceLoggedOut;
    SetRecordText(user.status, kLogoutStatus);
}

} // namespace

void CMainDlg::ShowTrayStatus()
{
    m_pTray->SetIcon(m_bOnline ? CTrayController::IconForStatus(m_ownUser.status) : TrayIconKind::Offline);
}

void CMainDlg::ApplySignedInStatus()
{
    m_bOnline = 1;
    ApplyOwnStatus();
}

void CMainDlg::CloseAllDiscussions()
{
    m_discussions->QuitAll();
    m_meetings->TellServerClosed();
    CloseMcuServer();
}

void CMainDlg::GoOffline()
{
    KillTimer(TIMER_RECONNECT);
    m_bReloginSent = 0;
    m_bOnline = 0;
    m_pTray->SetIcon(TrayIconKind::Offline);
    m_bLoginSettled = 0;
    SetRecordText(m_ownUser.status, kLogoutStatus);
    const std::string nick(RecordText(m_ownUser.nick));
    UpdateUserStatus(nick.c_str(), kLogoutStatus);
    for (UINT_PTR id : {TIMER_PEER_KEEPALIVE, TIMER_KEEPALIVE, TIMER_STRANGER_QUERY})
        KillTimer(id);
    StopAllTransfers();
    MarkAllUsersOffline();
    ShowGroupsOffline();
    CheckLocalRelogin();
    m_pPeers->CloseAllPeerLinks();
    CloseAllDiscussions();
    m_groupFiles->StopGroupFileSends();
}

void CMainDlg::MarkAllUsersOffline()
{
    for (UserList* list : {&m_listContacts, &m_listStrangers}) {
        for (auto& user : *list) {
            MarkOffline(*user);
            ApplyUserStatus(*user);
        }
    }
    m_media->PublishMediaRoutes();
}

void CMainDlg::CheckLocalRelogin()
{
    // Another copy on this machine gets time to write its login time; the window keeps working meanwhile.
    SetTimer(TIMER_LOCAL_RELOGIN_CHECK, LOCAL_RELOGIN_CHECK_DELAY);
}

int CMainDlg::OnLocalReloginCheck()
{
    KillTimer(TIMER_LOCAL_RELOGIN_CHECK);
    char stored[SERVER_TIME_TEXT_SIZE + 16] = {};
    GetTextParam(g_dwLoginUid, "login_time", stored, sizeof stored);
    if (std::strcmp(stored, g_szServerTime) == 0) {
        if (!m_bManualOffline) {
            KillTimer(TIMER_RECONNECT);
            SetTimer(TIMER_RECONNECT, m_nReconnectPeriod);
        }
        return 0;
    }
    m_bManualOffline = 1;
    g_bQuitting = 1;
    KillTimer(TIMER_RECONNECT);
    QueueMessageBox(QStringLiteral("该用户在本机已经登录。"), AppTitle(), MB_OK, [this](int) { ShutDown(); });
    return 1;
}

int CMainDlg::Reconnect()
{
    SetServerProxy(g_Settings.nProxyType, g_Settings.szProxyHost, g_Settings.nProxyPort, g_Settings.szProxyUser,
                   g_Settings.szProxyPassword);
    ConnectServer(g_strSrvIp, g_wSrvPort, GetSafeHwnd(), kBuiltInServerHost);
    m_bLoginSettled = 0;
    return 1;
}

void CMainDlg::OnTransportReady()
{
    SetServerReady(1);
    m_bReloginSent = 0;
    LoginPassword().Use([this](const char* password, std::size_t) {
        m_bReloginSent =
            SendLogRequest(g_dwLoginUid, password, g_szLoginStatus, g_ClientSettings.szProtocolProduct) == 1;
    });
}

int CMainDlg::CheckRelogin(const LoginAckRecord& record)
{
    if (!record.hasTimes) {
        m_bManualOffline = 1;
        KillTimer(TIMER_RECONNECT);
        return 1;
    }
    if (std::strncmp(record.timelast, g_szServerTime, sizeof record.timelast) != 0) {
        // The account signed in elsewhere meanwhile: start again to take its current data.
        g_bRestartAfterExit = 1;
        m_bManualOffline = 1;
        KillTimer(TIMER_RECONNECT);
        QueueMessageBox(QStringLiteral("为获取最新的用户信息，请重新登录沃澜!"), AppTitle(), MB_OK,
                        [this](int) { ShutDown(); });
        return 1;
    }
    SetRecordText(g_szServerTime, record.timenow);
    return 0;
}

int CMainDlg::OnReloginAck(const LoginAckRecord& record)
{
    if (!m_bReloginSent) {
        qCWarning(lcConnection) << "login acknowledgement without a relogin in flight ignored";
        return 0;
    }
    m_bReloginSent = 0;
    if (CheckRelogin(record))
        return 0;
    m_bManualOffline = 0;
    ApplySignedInStatus();
    SetTextParam(g_dwLoginUid, "login_time", record.timenow);
    m_dwLastServerReply = GetTickCount();
    m_nReconnectAttempts = 0;
    for (UINT_PTR id : {TIMER_RECONNECT, TIMER_PEER_KEEPALIVE, TIMER_KEEPALIVE, TIMER_STRANGER_QUERY})
        KillTimer(id);
    SetTimer(TIMER_LOGIN_SETTLED, TIMER_LOGIN_SETTLED_DELAY);
    SetTimer(TIMER_KEEPALIVE, TIMER_KEEPALIVE_PERIOD);
    SetTimer(TIMER_STRANGER_QUERY, TIMER_STRANGER_QUERY_PERIOD);
    // Paths confirmed after the reconnect need their keep-alives as well.
    SetTimer(TIMER_PEER_KEEPALIVE, TIMER_PEER_KEEPALIVE_PERIOD);
    MainRequests().SendUfcRecord();
    return 1;
}

void CMainDlg::OnLoggedInElsewhere()
{
    m_bManualOffline = 1;
    KillTimer(TIMER_RECONNECT);
    g_bQuitting = 1;
    QueueMessageBox(QStringLiteral("该用户已经在其他地方登录，网络被断开。\r\n\r\n稍后请重新登陆服务器。"), AppTitle(),
                    MB_OK, [this](int) { ShutDown(); });
}

void CMainDlg::OnServerRedirect(const ServerRedirectRecord& record)
{
    // Only where the next reconnect goes changes; a move to a server the configuration does not name is
    // refused.
    if (IsKnownServerHost(record.address)) {
        SetServerIpText(record.address);
        g_wSrvPort = static_cast<std::uint16_t>(record.port);
    }
    SetTimer(TIMER_LOGIN_SETTLED, TIMER_LOGIN_SETTLED_DELAY);
}

void CMainDlg::StopAllTransfers()
{
    // A window may close while it stops its files: the windows are collected first.
    std::vector<QPointer<CChatDlg>> chats;
    for (const auto& entry : m_msgWindows) {
        auto* chat = entry.kind == kKeyedKindChat ? qobject_cast<CChatDlg*>(entry.window) : nullptr;
        if (chat)
            chats.emplace_back(chat);
    }
    for (const auto& chat : chats) {
        if (chat)
            chat->OnLogoutStopTransfer();
    }
}

int CMainDlg::OnEchoAnswer()
{
    m_dwLastServerReply = GetTickCount();
    return 1;
}

int CMainDlg::OnServerNotice(const char* cmd)
{
    if (!cmd || std::strcmp(cmd, "relogerr") != 0)
        return 0;
    m_bManualOffline = 1;
    KillTimer(TIMER_RECONNECT);
    QueueMessageBox(QStringLiteral("服务器通知, 帐户信息已被系统管理员更新或相同的帐户在其它地方登录,\r\n"
                                   "需要退出目前登录以便获得最新帐户信息!"),
                    QStringLiteral("重复登录"), MB_OK | MB_ICONINFORMATION, [this](int) { ShutDown(); });
    return 1;
}
