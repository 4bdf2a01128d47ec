/*
 * Handles what the server tells about itself and the session: its configuration, echo answers,
 * system notices and the news that the account was changed or used elsewhere. OnServerConfig first
 * fills the global settings, then hands the addresses on to the group and peer services. A system
 * notice is queued as a waiting item, shown as a popup and saved for the login user.
 */
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ConnectionKeeper.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "MainTimers.h"
#include "MessageRecords.h"
#include "Prompter.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "TimerSource.h"
#include "UserSettings.h"
#include "WaitingQueue.h"

#include <QDateTime>

#include <cstdio>
#include <cstring>

ServerConfigValues g_ServerConfig;

namespace {

// A server that names itself by a loopback address means the server the client logged in to.
const char* ReachableAddress(const char* address)
{
    // The result points either to the argument or to g_strSrvIp; nothing is copied here.
    for (const char* loopback : {"127.0.0.1", "127.0.0.0", "localhost"}) {
        if (std::strcmp(address, loopback) == 0)
            return g_strSrvIp;
    }
    return address;
}

} // namespace

QString SystemNoticeText(const char* content)
{
    constexpr std::size_t kWhole = 20;
    constexpr std::size_t kCut = 19;
    const std::size_t length = std::strlen(content);
    // Lengths count bytes, so ten two-byte characters still pass uncut.
    if (length <= kWhole)
        return GbkToQString(content);
    // A two-byte character that starts at the last kept byte is kept whole.
    std::size_t kept = GbkSafeLength(content, length, kCut);
    // In a text of twelve two-byte characters a cut at 19 splits the tenth: the first call gives
    // 18, this one 20. Single-byte text gives 19 at once and skips this step.
    if (kept < kCut)
        kept = GbkSafeLength(content, length, kCut + 1);
    return GbkToQString(std::string_view(content, kept)) + QStringLiteral("...");
}

int CMainDlg::OnServerConfig(const ServerConfigRecord& record)
{
    SetRecordText(g_ServerConfig.szServerVersion, record.svrver);
    g_ServerConfig.nP2pPort = record.p2pPort;
    g_ServerConfig.wP2pPort = static_cast<std::uint16_t>(record.p2pPort);

    SetRecordText(g_ClientSettings.szEndpointAName, record.svrver);
    SetRecordText(g_ClientSettings.szEndpointAHost, ReachableAddress(record.tranIp));
    g_ClientSettings.nEndpointAPort = record.tranPort;
    SetRecordText(g_ClientSettings.szEndpointBHost, ReachableAddress(record.gimgIp));
    g_ClientSettings.nEndpointBPort = record.gimgPort;

    // Without a group service the picture server is only kept in the settings.
    if (m_pGroups->Exists())
        m_pGroups->SetPictureServer(g_ClientSettings.szEndpointBHost, g_ClientSettings.nEndpointBPort);
    // The UDP server is always the host of the login, with just the port taken from the record;
    // the relay host comes from the record itself.
    m_pPeers->SetUdpServerAddress(g_strSrvIp, g_ServerConfig.wP2pPort);
    m_pPeers->SetRelayServer(g_ClientSettings.szEndpointAHost, g_ClientSettings.nEndpointAPort);
    return 1;
}

int CMainDlg::OnEchoAnswer()
{
    m_connection->NoteServerReply();
    return 1;
}

int CMainDlg::OnServerNotice(const char* cmd)
{
    if (!cmd || std::strcmp(cmd, "relogerr") != 0)
        return 0;
    // Comes before the box is queued, so that the client stays offline while the user has not
    // answered. The shutdown waits for that answer.
    m_connection->StayOffline();
    QueueMessageBox(QStringLiteral("服务器通知, 帐户信息已被系统管理员更新或相同的帐户在其它地方登录,\r\n"
                                   "需要退出目前登录以便获得最新帐户信息!"),
                    QStringLiteral("重复登录"), MB_OK | MB_ICONINFORMATION, [this](int) { ShutDown(); });
    return 1;
}

void CMainDlg::OnSystemMessage(const ChatMessageRecord& record)
{
    QueueSystemNotice(record.message, record.content);
}

// The message is the whole command text that is queued and saved; the content is the part shown in
// the popup.
void CMainDlg::QueueSystemNotice(const char* message, const char* content)
{
    char text[CMD_MSG_BUFFER_SIZE] = {};
    // Copied because the time field is added in place. A message too long for the buffer is cut,
    // and "%s" keeps percent signs in it from being read as formats.
    std::snprintf(text, sizeof text, "%s", message);
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    CommandMessageAddField(text, sizeof text, "timenow", now.constData());

    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_BROADCAST;
    // A broadcast has no sending user, so the uid carries a running number that tells the notices
    // apart.
    item->uid = m_nNoticeCounter++;
    SetRecordText(item->text, text);
    m_waiting->Queue(std::move(item));

    m_pPopup->Hide();
    m_pPopup->Show({POPUP_KIND_SYSTEM_NOTICE, QStringLiteral("系统通知"), SystemNoticeText(content), {}}, false);
    SaveNoticeRecord(g_dwLoginUid, text);
}

void CMainDlg::OnUpdateRestart()
{
    // Set before the shutdown begins, so that the exit already finds it.
    g_bRestartAfterExit = 1;
    ShutDown();
}
