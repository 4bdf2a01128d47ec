/*
 * Drives a login as a chain of server events, from the first connection to the hand-over to the
 * main window. StartLogin lists the ports to try and connects; once connected, the sequence runs
 * through version check, protocol request and login request, each sent when the one before it is
 * settled. m_awaited ties the steps together: a request that went out sets it, and the handler of
 * its answer checks and clears it, so late or repeated answers are dropped. A failure leads to the
 * next port, a repeat on the same server, a message on the status panel or the return to the login
 * panel.
 */
#include "ClientSettings.h"
#include "ClusterPacket.h"
#include "EarlyGroupPackets.h"
#include "HeldPassword.h"
#include "HeldSecret.h"
#include "HostLookup.h"
#include "LoginDlg.h"
#include "LoginRequests.h"
#include "LoginStatusDlg.h"
#include "MainRequests.h"
#include "Prompter.h"
#include "ServerConnection.h"
#include "ServerFields.h"
#include "ServerParameters.h"
#include "StreamCipher.h"
#include "SessionState.h"
#include "UserOptions.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

Q_LOGGING_CATEGORY(lcLogin, "vorlan.login")

namespace {

// The dotted IPv4 text of an address or host name into out (at least 16 bytes); false when a name
// does not resolve.
bool ResolveLoginHost(const char* host, char* out, int outSize)
{
    // Text that already parses as IPv4 is copied as it stands, without a lookup; only a name goes
    // to the resolver.
    std::uint32_t address = 0;
    if (ParseIpv4(host, address)) {
        std::snprintf(out, static_cast<std::size_t>(outSize), "%s", host);
        return true;
    }
    return ResolveHostName(host, out, outSize) != 0;
}

// The address in network byte order, or 0 when the text is not dotted IPv4. Callers pass text that
// ResolveLoginHost has produced.
std::uint32_t AddressNumber(const char* dotted)
{
    std::uint32_t address = 0;
    return ParseIpv4(dotted, address) ? qToBigEndian(address) : 0;
}

// Stores the server the globals name at this moment. It is called only once a server has answered,
// so a port that never replied does not replace the remembered one.
void SaveServerFields()
{
    char port[16];
    char udpPort[16];
    std::snprintf(port, sizeof port, "%d", g_wSrvPort);
    std::snprintf(udpPort, sizeof udpPort, "%d", g_wSrvUdpPort);
    SaveServerParameters(g_strSrvIp, port, udpPort, nullptr);
}

// Compares only as many characters as the prefix has: "log17" starts with "log", while "lo" does
// not, because its terminator differs from the "g".
bool TidStarts(const char* tid, const char* prefix)
{
    return std::strncmp(tid, prefix, std::strlen(prefix)) == 0;
}

// The refusal reasons of a wrong password.
constexpr int kWrongPasswordError = 24;
constexpr int kWrongPasswordErrorB = 32907;

// Built from the resolved address, not the name, so two names of one machine give the same key.
// Another port on that machine is a different server.
std::string ServerKey(const char* dotted, std::uint32_t port)
{
    return std::string(dotted) + ':' + std::to_string(port);
}

} // namespace

// Every entry has the same host and differs only in its port, in the order of preference. The host
// is copied, so later changes of the current server leave the list alone. A second alternative
// port of 0 leaves two entries instead of three.
void CLoginDlg::BuildAttemptList()
{
    m_attempts.clear();
    auto add = [this](int port) {
        auto attempt = std::make_unique<LoginServerAttempt>();
        std::snprintf(attempt->host, sizeof attempt->host, "%s", g_strSrvIp);
        attempt->port = static_cast<std::uint32_t>(port);
        m_attempts.push_back(std::move(attempt));
    };
    add(g_Settings.nTcpPort);
    add(g_Settings.nAltServerPort1);
    if (g_Settings.nAltServerPort2 > 0)
        add(g_Settings.nAltServerPort2);
}

// Hands out each entry once per login by marking it before it is returned. The list keeps
// ownership, and the pointer is good until BuildAttemptList clears the list. Null means that all
// ports are used up.
LoginServerAttempt* CLoginDlg::NextAttempt()
{
    for (const auto& attempt : m_attempts) {
        if (!attempt->tried) {
            attempt->tried = 1;
            return attempt.get();
        }
    }
    return nullptr;
}

void CLoginDlg::StartLogin()
{
    // The configured servers are the ones a server may move the client to.
    AddKnownServerHost(g_strSrvIp);
    AddKnownServerHost(g_Settings.szServerHost);
    AddKnownServerHost(kBuiltInServerHost);
    BuildAttemptList();
    LoginServerAttempt* attempt = NextAttempt();
    char dotted[SERVER_IP_TEXT_SIZE] = {};
    // A host that does not resolve ends the login at once: the other entries name the same host,
    // so trying them would not help.
    if (!attempt || !ResolveLoginHost(attempt->host, dotted, sizeof dotted)) {
        LoginFailed();
        return;
    }
    AddKnownServerHost(dotted);
    // Servers of an earlier login must not block moves in this one. The first server goes in right
    // away, so that no move can lead back to it.
    m_triedServers.clear();
    m_triedServers.insert(ServerKey(dotted, attempt->port));
    m_bMoved = false;
    g_dwSrvAddr = AddressNumber(dotted);
    SetServerIpText(dotted);
    g_wSrvPort = static_cast<std::uint16_t>(attempt->port);
    m_bRefused = 0;
    m_bNegotiated = 0;
    // Reset here and not in ConnectTo, which also serves the retries: the limit counts drops over
    // the whole login, not for one connection.
    m_dropRetries = 0;
    m_awaited = Awaited::Nothing;
    ConnectServer(g_strSrvIp, g_wSrvPort, GetSafeHwnd(), kBuiltInServerHost);
    StartTimeout();
    if (m_pStatusDlg) {
        m_pStatusDlg->show();
        m_pStatusDlg->raise();
        m_pStatusDlg->ShowWaiting();
    }
    hide();
    m_bFailureShown = 0;
}

// Shared by port fallback, server moves and retries after a drop. It resets the state of a single
// connection but leaves m_bMoved and m_dropRetries to its callers, whose limits would otherwise
// never be reached. On false, LoginFailed has already run and the panel is back.
bool CLoginDlg::ConnectTo(const char* address, std::uint32_t port)
{
    char dotted[SERVER_IP_TEXT_SIZE] = {};
    if (!ResolveLoginHost(address, dotted, sizeof dotted)) {
        LoginFailed();
        return false;
    }
    // Entered before the connection is made, so a server that fails to answer counts as tried too.
    m_triedServers.insert(ServerKey(dotted, port));
    g_dwSrvAddr = AddressNumber(dotted);
    SetServerIpText(dotted);
    g_wSrvPort = static_cast<std::uint16_t>(port);
    m_bFailureShown = 0;
    m_bRefused = 0;
    m_bNegotiated = 0;
    m_awaited = Awaited::Nothing;
    ConnectServer(g_strSrvIp, g_wSrvPort, GetSafeHwnd(), kBuiltInServerHost);
    StartTimeout();
    return true;
}

void CLoginDlg::TryNextAttempt()
{
    LoginServerAttempt* attempt = NextAttempt();
    if (!attempt) {
        LoginFailed();
        return;
    }
    // The next port is a new attempt and may be moved once again.
    m_bMoved = false;
    ConnectTo(attempt->host, attempt->port);
}

// Runs the checks that need no lookup first and resolves the name last. The result is the resolved
// address itself, so FollowMove connects to exactly what was checked here.
std::string CLoginDlg::MoveTarget(const char* address, int port) const
{
    // The port must fit the 16 bits it is later stored in: 65536 would become 0 there.
    if (!address || !*address || port <= 0 || port > 0xFFFF) {
        qCWarning(lcLogin) << "move to" << (address ? address : "") << "port" << port << "refused: no address";
        return {};
    }
    if (m_bMoved) {
        qCWarning(lcLogin) << "second move in one attempt, to" << address << "refused";
        return {};
    }
    char dotted[SERVER_IP_TEXT_SIZE] = {};
    if (!ResolveLoginHost(address, dotted, sizeof dotted)) {
        qCWarning(lcLogin) << "move to" << address << "refused: the name does not resolve";
        return {};
    }
    if (m_triedServers.count(ServerKey(dotted, static_cast<std::uint32_t>(port))) != 0) {
        qCWarning(lcLogin) << "move back to" << dotted << "port" << port << "refused: tried in this login";
        return {};
    }
    return dotted;
}

// A refused move gives up the current connection and goes on with the next port. False can also
// mean that the accepted address could not be used and ConnectTo ended the login.
bool CLoginDlg::FollowMove(const char* address, int port)
{
    const std::string dotted = MoveTarget(address, port);
    if (dotted.empty()) {
        CloseServerSocket();
        KillTimer(GetSafeHwnd(), kTimeoutTimer);
        TryNextAttempt();
        return false;
    }
    // Set before ConnectTo, which leaves it alone, so a further move by the new server is refused
    // in MoveTarget.
    m_bMoved = true;
    // The main window's reconnects may be moved there again.
    AddKnownServerHost(dotted.c_str());
    return ConnectTo(dotted.c_str(), static_cast<std::uint32_t>(port));
}

// The code alone decides which type the record is cast to, so the sender and this switch must
// agree on the pairs. The connection events do not read the record.
LRESULT CLoginDlg::OnServerEvent(UINT code, LPARAM record)
{
    switch (code) {
    case SRVMSG_LOGIN_ACK:
        OnLoginAck(reinterpret_cast<const LoginAckRecord*>(record));
        break;
    case SRVMSG_LOGIN_NAK:
        OnNak(reinterpret_cast<const LoginNakRecord*>(record));
        break;
    case SRVMSG_LOGIN_REDIRECT:
        OnRedirect(reinterpret_cast<const ServerRedirectRecord*>(record));
        break;
    case SRVMSG_CONNECTED:
        OnConnected();
        break;
    case SRVMSG_CONNECT_FAILED:
        OnConnectFailed();
        break;
    case SRVMSG_UPDATE_NOTICE:
        OnUpdateAnswer(reinterpret_cast<const UpdateNoticeRecord*>(record));
        break;
    case SRVMSG_CLOSED_EARLY:
        OnClosedEarly();
        break;
    case SRVMSG_PROTOCOL:
        OnProtocolAnswer(reinterpret_cast<const ProtocolAnswerRecord*>(record));
        break;
    case SRVMSG_CLUSTER:
        // The group library starts only after the login; its packets wait for it.
        if (record)
            QueueEarlyGroupPacket(*reinterpret_cast<const ClusterPacketBlock*>(record));
        break;
    default:
        break;
    }
    return 0;
}

// The version check is skipped once a server has answered or declined it, so a reconnect after a
// drop goes straight to the protocol request. OnRedirect and BackToPanel turn it on again.
void CLoginDlg::OnConnected()
{
    if (m_bCheckUpdateFirst)
        SendUpdateCheck();
    else
        RequestProtocol();
}

// The answer is awaited only if the request really went out. Otherwise nothing is awaited and the
// running time-out ends the attempt.
void CLoginDlg::SendUpdateCheck()
{
    if (MainRequests().SendUpdateRequest(g_ClientSettings.szProtocolProduct) == 1)
        m_awaited = Awaited::Version;
}

// Sends both the account text and the uid, with a flag of 1 or 0 that tells whether the login is
// by id. The uid that counts from then on comes back in the answer.
void CLoginDlg::RequestProtocol()
{
    const bool byId = m_nLoginType == static_cast<int>(kLoginById);
    if (SendProtocolRequest(CIPHER_MODE_TEA, m_szAccount, 1, static_cast<long>(m_dwSelUid), byId ? 1 : 0,
                            g_strSrvIp) == 1)
        m_awaited = Awaited::Protocol;
}

void CLoginDlg::OnUpdateAnswer(const UpdateNoticeRecord* record)
{
    if (m_awaited != Awaited::Version) {
        qCWarning(lcLogin) << "version answer that was not asked for ignored";
        return;
    }
    m_awaited = Awaited::Nothing;
    m_bCheckUpdateFirst = 0;
    if (!record)
        return;
    SaveServerFields();
    // The server has proved reachable: from here a time-out is reported to the user, and a drop no
    // longer leads to another port.
    m_bNegotiated = 1;
    // A client version equal to or above the server's in text order goes on, still within the same
    // time-out. Otherwise the sequence stops and the status panel takes over, with the timer off
    // so that it cannot interrupt.
    if (std::strncmp(g_szClientVersion, record->version, sizeof record->version) >= 0) {
        RequestProtocol();
        return;
    }
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    if (m_pStatusDlg)
        m_pStatusDlg->ShowNewVersion(*record);
}

void CLoginDlg::OnNak(const LoginNakRecord* record)
{
    // Only the refusal of the request in flight counts; a stray one neither ends nor steers the login.
    const bool version = record && m_awaited == Awaited::Version && TidStarts(record->tid, "udt");
    // The prefix of the tid must fit the step in flight: a "log" refusal that arrives while the
    // protocol answer is awaited is ignored.
    const bool refusal = record && ((m_awaited == Awaited::Login && TidStarts(record->tid, "log"))
                                    || (m_awaited == Awaited::Protocol && TidStarts(record->tid, "pro")));
    if (!version && !refusal) {
        qCWarning(lcLogin) << "refusal of a request that is not in flight ignored";
        return;
    }
    m_awaited = Awaited::Nothing;
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    if (version) {
        // The server does not check versions: negotiate at once, with a fresh time-out.
        m_bCheckUpdateFirst = 0;
        StartTimeout();
        RequestProtocol();
        return;
    }
    // Makes OnClosedEarly do nothing if the server closes the connection after refusing, so the
    // refusal is neither retried nor covered by a message about a lost connection.
    m_bRefused = 1;
    if (record->error == kWrongPasswordError || record->error == kWrongPasswordErrorB)
        HoldAfterWrongPassword();
    if (!m_bFailureShown && m_pStatusDlg) {
        m_pStatusDlg->ShowRefusal(record->error);
        m_bFailureShown = 1;
    }
}

// The uid in the answer replaces the selected one, which is how a login by name learns its uid.
// The command then decides: "trspt" logs in on this connection, "log" moves to the server named,
// and with anything else nothing is sent and the time-out ends the wait.
void CLoginDlg::OnProtocolAnswer(const ProtocolAnswerRecord* record)
{
    if (!record || m_awaited != Awaited::Protocol) {
        qCWarning(lcLogin) << "protocol answer that was not asked for ignored";
        return;
    }
    m_awaited = Awaited::Nothing;
    m_bNegotiated = 1;
    m_dwSelUid = record->src;
    g_dwLoginUid = record->src;
    if (record->src < kFirstUserUid) {
        // Stopped first, so that no time-out starts or reports anything while the fatal message is
        // open.
        KillTimer(GetSafeHwnd(), kTimeoutTimer);
        QueueBox(QStringLiteral("严重登录错误，程序退出，请联系网站管理员，错误原因：系统判断用户 ID 帐号小于1000! "), QString(),
                 MB_OK, [](int) { g_pfnLoginFatalExit(); });
        return;
    }
    if (std::strcmp(record->cmd, "trspt") == 0) {
        SendLogin();
        return;
    }
    if (std::strcmp(record->cmd, "log") == 0)
        FollowMove(record->serverip, record->port);
}

void CLoginDlg::SendLogin()
{
    SetRecordText(g_szLoginStatus, m_bHideLogin ? "hide" : "online");
    SetServerSocketOwner(GetSafeHwnd());
    int sent = 0;
    // The password is used only inside the callback. If the callback does not run or the request
    // fails, sent is not 1 and no login is awaited.
    LoginPassword().Use([&](const char* password, std::size_t) {
        sent = SendLogRequest(m_dwSelUid, password, g_szLoginStatus, g_ClientSettings.szProtocolProduct);
    });
    if (sent == 1)
        m_awaited = Awaited::Login;
}

void CLoginDlg::OnRedirect(const ServerRedirectRecord* record)
{
    if (m_awaited != Awaited::Login) {
        qCWarning(lcLogin) << "move to another server without a login in flight ignored";
        return;
    }
    m_awaited = Awaited::Nothing;
    // The server moved to is asked for its version again, unlike one reached through the protocol
    // answer, where the check is already settled.
    m_bCheckUpdateFirst = 1;
    CloseServerSocket();
    // Set after the move because ConnectTo clears it. If the new server then stays silent,
    // OnTimeout tells the user instead of trying the next port.
    if (FollowMove(record ? record->address : nullptr, record ? record->port : 0))
        m_bNegotiated = 1;
}

void CLoginDlg::OnConnectFailed()
{
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    // Only looks: NextAttempt would mark the entry as tried, and TryNextAttempt below would then
    // skip it.
    const bool attemptLeft =
        std::any_of(m_attempts.begin(), m_attempts.end(), [](const auto& attempt) { return !attempt->tried; });
    if (!attemptLeft) {
        m_bFailureShown = 1;
        LoginFailed();
        return;
    }
    TryNextAttempt();
}

// The server closed the connection before the login was answered: that says nothing about the uid or the
// password. The same server is tried again a few times, as the main window does after a drop.
void CLoginDlg::OnClosedEarly()
{
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    m_awaited = Awaited::Nothing;
    if (m_bRefused)
        return;
    // With a limit of 3 and a delay of 3000 ms, the first three drops each lead to a new
    // connection after 3 seconds; the fourth falls through to the code below.
    if (m_dropRetries < kMaxDropRetries) {
        ++m_dropRetries;
        if (m_pStatusDlg)
            m_pStatusDlg->ShowConnectionLost(true);
        SetTimer(GetSafeHwnd(), kRetryTimer, kRetryDelay);
        return;
    }
    // Another port is worth a try only if this connection brought no answer. The drop counter
    // stays at its limit, so a port reached this way gets no retries of its own.
    LoginServerAttempt* attempt = m_bNegotiated ? nullptr : NextAttempt();
    if (attempt) {
        m_bMoved = false;
        ConnectTo(attempt->host, attempt->port);
        return;
    }
    if (!m_bFailureShown) {
        m_bFailureShown = 1;
        if (m_pStatusDlg)
            m_pStatusDlg->ShowConnectionLost(false);
    }
}

// Timers repeat until killed, so this one is stopped first. It reconnects to the current server,
// which after a move is the one moved to, and uses up no entry of the attempt list.
void CLoginDlg::RetryAfterDrop()
{
    KillTimer(GetSafeHwnd(), kRetryTimer);
    if (m_pStatusDlg)
        m_pStatusDlg->ShowWaiting();
    ConnectTo(g_strSrvIp, g_wSrvPort);
}

void CLoginDlg::OnTimeout()
{
    CloseServerSocket();
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    // Without any answer the port itself may be the trouble, so the next one is tried.
    if (!m_bNegotiated) {
        TryNextAttempt();
        return;
    }
    // A silent server checked neither the uid nor the password: the user is told of the time-out.
    m_bFailureShown = 1;
    if (m_pStatusDlg)
        m_pStatusDlg->ShowTimedOut();
}

void CLoginDlg::OnLoginAck(const LoginAckRecord* record)
{
    // Signed in only by the answer to the login that went out, never by an acknowledgement of anything else.
    if (!record || m_awaited != Awaited::Login || !TidStarts(record->tid, "log")) {
        qCWarning(lcLogin) << "acknowledgement without a login in flight ignored";
        return;
    }
    m_awaited = Awaited::Nothing;
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    m_wrongPasswords = 0;
    LoginPassword().Use([&](const char* password, std::size_t length) {
        // Only a password the connection can hold (1 to 19 characters) is remembered.
        const bool rememberable = length >= 1 && length <= HELD_PASSWORD_MAX_LEN;
        SavePasswordOptions(m_dwSelUid, m_bRememberPassword && rememberable ? password : "");
    });
    // Signed in: the panel's clear copies go; a later login reads the remembered password again.
    ForgetPanelPassword();
    g_dwLoginUid = m_dwSelUid;
    SetBoolParam(0, "enable_auto_login", g_Settings.bAutoLogin);
    SaveProxySettings();
    // Comes before the message store, the options and the settings kept under this uid are used
    // below. Settings under uid 0 are not tied to a user.
    InitUserStore(g_dwLoginUid);
    // Held for the session: a chat window's history read then finds the file open instead of opening it
    // (schema and settings) and checkpointing it again each time.
    if (m_recordsHeldUid != g_dwLoginUid) {
        // Another user signing in during the same run releases the store of the one before. A
        // failed open leaves 0, so the next login tries again.
        if (m_recordsHeldUid != 0)
            CloseMessageStore(m_recordsHeldUid);
        m_recordsHeldUid = OpenMessageStore(g_dwLoginUid) ? g_dwLoginUid : 0;
    }
    SetBoolParam(g_dwLoginUid, "enable_hide_login", m_bHideLogin);
    LoadUserOptions(g_dwLoginUid);
    SetRecordText(g_szExternalIp, record->exip);
    SetRecordText(g_szServerTime, record->timenow);
    if (std::strncmp(record->timelast, g_Settings.szLoginTime, sizeof record->timelast) != 0)
        g_first_open_list_store = 1;
    // At once: a drop before the lists are in must not look like another copy here that signed in since.
    SetTextParam(g_dwLoginUid, "login_time", record->timenow);
    char uid[16];
    std::snprintf(uid, sizeof uid, "%d", static_cast<int>(g_dwLoginUid));
    SetTextParam(0, "last_user", uid);
    SetRecordText(g_ClientSettings.szEndpointAHost, g_strSrvIp);
    SetRecordText(g_ClientSettings.szEndpointBHost, g_strSrvIp);
    SaveServerFields();
    // Called after the uid, options and endpoint hosts are in place, because the window works with
    // them once it takes over.
    if (m_hooks.signedIn)
        m_hooks.signedIn();
    if (m_pStatusDlg)
        m_pStatusDlg->hide();
}

// Can run inside a socket handler, so the panel returns at once while the message box is queued.
void CLoginDlg::LoginFailed()
{
    BackToPanel();
    QueueBox(QStringLiteral("连接服务器超时，请检查网络。"), QStringLiteral("网络连接失败"), MB_OK | MB_ICONERROR,
             [this](int) { setFocus(); });
}

// Stops both the time-out and a waiting retry, so neither can reconnect behind the visible panel.
// The hold timer is left running: its countdown belongs to the login button.
void CLoginDlg::BackToPanel()
{
    m_awaited = Awaited::Nothing;
    CloseServerSocket();
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    KillTimer(GetSafeHwnd(), kRetryTimer);
    show();
    m_bCheckUpdateFirst = 1;
    if (m_pStatusDlg)
        m_pStatusDlg->hide();
    setFocus();
}

// Each new connection gets the full 15 seconds, and its requests share them. Only a declined
// version check starts the time afresh on the same connection.
void CLoginDlg::StartTimeout()
{
    KillTimer(GetSafeHwnd(), kTimeoutTimer);
    SetTimer(GetSafeHwnd(), kTimeoutTimer, kTimeoutPeriod);
}
