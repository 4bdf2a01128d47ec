/*
 * Carries the main window's server connection through loss, reconnection and a new login.
 * GoOffline shows everyone offline and starts a short wait, after which OnLocalReloginCheck either
 * starts the reconnect timer or ends the program. Each Reconnect opens a connection;
 * OnTransportReady sends the login on it, and OnReloginAck restores the timers and lists.
 * m_handshake holds the state between these calls, and the window itself is reached through the
 * hooks.
 */
#include "ConnectionKeeper.h"

#include "ClientSettings.h"
#include "HeldSecret.h"
#include "LoginRequests.h"
#include "MainRequests.h"
#include "MainWindowEffects.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEvents.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "TimerSource.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcConnection, "vorlan.main.connection")

namespace {

// Serves both as the status written to each user and as the one passed to wentOffline.
const char* const kLogoutStatus = "logout";

void MarkOffline(UserRecord& user)
{
    user.udpDirect = 0;
    user.presenceClass = kPresenceLoggedOut;
    SetRecordText(user.status, kLogoutStatus);
}

} // namespace

CConnectionKeeper::CConnectionKeeper(HWND window, INotifyPopup& popup, ConnectionKeeperHooks hooks)
    : m_window(window), m_popup(popup), m_hooks(std::move(hooks))
{
}

// Whether the connection was lost is worked out first, because ConnectionLost and wentOffline
// change the state it is read from. The notice itself waits until the window shows everyone
// offline.
void CConnectionKeeper::GoOffline()
{
    // Lost rather than left: the user hears of it at once, in the words of the failed reconnects.
    const bool lost = m_hooks.online() && !m_handshake.ManualOffline() && !g_bQuitting;
    m_hooks.killTimer(TIMER_RECONNECT);
    m_handshake.ConnectionLost();
    m_hooks.wentOffline(kLogoutStatus);
    for (UINT_PTR id : {TIMER_PEER_KEEPALIVE, TIMER_KEEPALIVE, TIMER_STRANGER_QUERY})
        m_hooks.killTimer(id);
    m_hooks.stopTransfers();
    m_hooks.markUsers(MarkOffline);
    m_hooks.showGroupsOffline();
    CheckLocalRelogin();
    m_hooks.closeSessions();
    if (lost)
        ShowNetworkNotice();
}

void CConnectionKeeper::ShowNetworkNotice()
{
    m_popup.Hide();
    m_popup.Show({POPUP_KIND_NETWORK, QStringLiteral("系统提示"), QStringLiteral("\n网络故障, 稍后将重新连接。\n"), {}},
                 true);
}

void CConnectionKeeper::CheckLocalRelogin()
{
    // Another copy on this machine gets time to write its login time; the window keeps working meanwhile.
    m_hooks.setTimer(TIMER_LOCAL_RELOGIN_CHECK, LOCAL_RELOGIN_CHECK_DELAY);
}

// Another copy that logs in on this machine with the same account writes a new login_time. A
// stored time equal to g_szServerTime therefore means no such login, and reconnecting may start
// unless the user chose to be offline. A different time ends this program.
int CConnectionKeeper::OnLocalReloginCheck()
{
    // The timer would fire again otherwise; this check runs once for each loss.
    m_hooks.killTimer(TIMER_LOCAL_RELOGIN_CHECK);
    char stored[SERVER_TIME_TEXT_SIZE + 16] = {};
    GetTextParam(g_dwLoginUid, "login_time", stored, sizeof stored);
    if (std::strcmp(stored, g_szServerTime) == 0) {
        if (!m_handshake.ManualOffline()) {
            m_hooks.killTimer(TIMER_RECONNECT);
            m_hooks.setTimer(TIMER_RECONNECT, m_nReconnectPeriod);
        }
        return 0;
    }
    m_handshake.SetManualOffline(true);
    // Set before the message box, so a connection loss reported while it is open does not bring up
    // the network notice.
    g_bQuitting = 1;
    m_hooks.killTimer(TIMER_RECONNECT);
    m_hooks.tellAndShutDown(QStringLiteral("该用户在本机已经登录。"));
    return 1;
}

int CConnectionKeeper::Reconnect()
{
    // Handed over at each attempt, so a proxy changed in the settings is used by the next one.
    SetServerProxy(g_Settings.nProxyType, g_Settings.szProxyHost, g_Settings.nProxyPort, g_Settings.szProxyUser,
                   g_Settings.szProxyPassword);
    ConnectServer(g_strSrvIp, g_wSrvPort, m_window, kBuiltInServerHost);
    m_hooks.loginUnsettled();
    return 1;
}

// The timer keeps running and makes one attempt per period until the window is online.
void CConnectionKeeper::OnReconnectTimer()
{
    Reconnect();
    m_handshake.NoteReconnectAttempt();
    if (m_hooks.online())
        m_hooks.killTimer(TIMER_RECONNECT);
}

void CConnectionKeeper::OnConnectFailed()
{
    if (m_handshake.ConnectFailed())
        ShowNetworkNotice();
    CloseServerSocket();
    // Stopped and started again, so a full period passes after the failure before the next
    // attempt.
    m_hooks.killTimer(TIMER_RECONNECT);
    if (!m_handshake.ManualOffline())
        m_hooks.setTimer(TIMER_RECONNECT, m_nReconnectPeriod);
}

void CConnectionKeeper::OnTransportReady()
{
    SetServerReady(1);
    // Stays false unless the callback runs and SendLogRequest returns 1, so a login that was not
    // sent leaves none recorded as in flight.
    m_handshake.NoteReloginSent(false);
    LoginPassword().Use([this](const char* password, std::size_t) {
        m_handshake.NoteReloginSent(
            SendLogRequest(g_dwLoginUid, password, g_szLoginStatus, g_ClientSettings.szProtocolProduct) == 1);
    });
}

void CConnectionKeeper::StayOffline()
{
    m_handshake.SetManualOffline(true);
    m_hooks.killTimer(TIMER_RECONNECT);
}

// Of the three outcomes, two keep the keeper offline, and Restart also shuts the program down to
// start it again. In the remaining case the new server time is taken over and 0 lets OnReloginAck
// go on.
int CConnectionKeeper::CheckRelogin(const LoginAckRecord& record)
{
    const ReloginVerdict verdict = JudgeReloginAck(record, g_szServerTime);
    if (verdict == ReloginVerdict::StayOffline) {
        StayOffline();
        return 1;
    }
    if (verdict == ReloginVerdict::Restart) {
        // The account signed in elsewhere meanwhile: start again to take its current data.
        g_bRestartAfterExit = 1;
        StayOffline();
        m_hooks.tellAndShutDown(QStringLiteral("为获取最新的用户信息，请重新登录沃澜!"));
        return 1;
    }
    SetRecordText(g_szServerTime, record.timenow);
    return 0;
}

int CConnectionKeeper::OnReloginAck(const LoginAckRecord& record)
{
    // Accepts one answer per login sent; an acknowledgement nobody waits for changes nothing.
    if (!m_handshake.TakeAnswer()) {
        qCWarning(lcConnection) << "login acknowledgement without a relogin in flight ignored";
        return 0;
    }
    if (CheckRelogin(record))
        return 0;
    m_handshake.SignedIn(GetTickCount());
    m_hooks.signedIn();
    // Has to match the g_szServerTime that CheckRelogin has just set from the same record. If the
    // two differed, the next OnLocalReloginCheck would see another copy's login and end the
    // program.
    SetTextParam(g_dwLoginUid, "login_time", record.timenow);
    // All four are stopped, but the reconnect timer is the one not started again below.
    for (UINT_PTR id : {TIMER_RECONNECT, TIMER_PEER_KEEPALIVE, TIMER_KEEPALIVE, TIMER_STRANGER_QUERY})
        m_hooks.killTimer(id);
    m_hooks.setTimer(TIMER_LOGIN_SETTLED, TIMER_LOGIN_SETTLED_DELAY);
    m_hooks.setTimer(TIMER_KEEPALIVE, TIMER_KEEPALIVE_PERIOD);
    m_hooks.setTimer(TIMER_STRANGER_QUERY, TIMER_STRANGER_QUERY_PERIOD);
    // Paths confirmed after the reconnect need their keep-alives as well.
    m_hooks.setTimer(TIMER_PEER_KEEPALIVE, TIMER_PEER_KEEPALIVE_PERIOD);
    MainRequests().SendUfcRecord();
    m_hooks.resumeLists();
    return 1;
}

void CConnectionKeeper::OnReloginRefused()
{
    if (!m_handshake.TakeAnswer())
        return;
    m_hooks.killTimer(TIMER_RECONNECT);
}

void CConnectionKeeper::OnLoggedInElsewhere()
{
    StayOffline();
    g_bQuitting = 1;
    m_hooks.tellAndShutDown(QStringLiteral("该用户已经在其他地方登录，网络被断开。\r\n\r\n稍后请重新登陆服务器。"));
}

void CConnectionKeeper::OnServerRedirect(const ServerRedirectRecord& record)
{
    // Only where the next reconnect goes changes; a move to a server the configuration does not name is
    // refused.
    if (IsKnownServerHost(record.address)) {
        SetServerIpText(record.address);
        g_wSrvPort = static_cast<std::uint16_t>(record.port);
    }
    m_hooks.setTimer(TIMER_LOGIN_SETTLED, TIMER_LOGIN_SETTLED_DELAY);
}

void CConnectionKeeper::NoteServerReply()
{
    m_handshake.NoteServerReply(GetTickCount());
}

void CConnectionKeeper::OnKeepAliveTimer()
{
    if (!m_hooks.online()) {
        m_hooks.killTimer(TIMER_KEEPALIVE);
        return;
    }
    const bool silent = m_handshake.ServerSilent(GetTickCount());
    // A server already silent for too long gets no further echo. The socket is closed before
    // GoOffline, so the old connection is gone when reconnecting begins.
    if (silent || !SendEcho()) {
        CloseServerSocket();
        GoOffline();
    }
}
