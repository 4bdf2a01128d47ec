/*
 * Runs the room's link to the conference server by reacting to its events. A connected link sends
 * a hello and starts a retry timer, which ends with a login answer for this room, a failure or a
 * close. A failure sets a timer for reopening and a close reopens at once, both only while
 * MayReopenLink agrees.
 */
#include "VideoMeetDlg.h"

#include "GbkText.h"
#include "HostLookup.h"
#include "ServerConnection.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// The first IPv4 address of a host name written dotted; the text unchanged when it is dotted already or
// the look-up fails.
std::string ResolvedAddress(const std::string& text)
{
    std::uint32_t parsed = 0;
    // Only the success of the parse matters here; the parsed number is not used. Empty text
    // returns at once without a look-up.
    if (text.empty() || ParseIpv4(text.c_str(), parsed))
        return text;
    const std::vector<std::uint32_t> addresses = ResolveIpv4(text.c_str());
    if (!addresses.empty())
        return FormatIpv4(addresses.front());
    qCWarning(lcMeeting) << "conference server" << text.c_str() << "could not be resolved; kept as it is";
    return text;
}

} // namespace

void CVideoMeetDlg::ResolveMcuAddress()
{
    char address[64] = {};
    int port = 0;
    if (!GetMcuServerAddress(address, sizeof address, &port)) {
        qCInfo(lcMeeting) << "no conference connection runs; the room keeps its conference-server address";
        return;
    }
    GbkSafeCopy(mcuAddress, sizeof mcuAddress, ResolvedAddress(address));
    mcuPort = static_cast<std::uint32_t>(port);
}

void CVideoMeetDlg::SendUdpHello()
{
    if (m_host.SendMcuHello(roomId) <= 0)
        qCInfo(lcMeeting) << "the UDP login of room" << roomId << "could not be sent";
}

void CVideoMeetDlg::ReopenLink(int peerShortId)
{
    m_host.OpenMcuConnection(mcuIp, static_cast<int>(mcuPort), peerShortId, roomId);
}

// A link closed while the room is stopping or closing, or after the network failed, must not be
// opened again by its own close event.
bool CVideoMeetDlg::MayReopenLink() const
{
    return !stopping && !closing && !netFailed && m_host.IsOnline();
}

void CVideoMeetDlg::OnMcuLoginResult(int event, int value)
{
    switch (event) {
    case MCU_LINK_CONNECTED:
        SendUdpHello();
        // UDP may lose the hello without notice, so the timer runs until the server answers.
        SetTimer(GetSafeHwnd(), TIMER_UDP_LOGIN, UDP_LOGIN_RETRY_MS);
        udpLoginTries = 0;
        break;
    case MCU_LINK_FAILED:
        AppendNotice(Utf8ToGbk("使用UDP登录服务器失败。\r\n"));
        KillTimer(GetSafeHwnd(), TIMER_UDP_LOGIN);
        // A server slow to answer the connect would otherwise leave the room without its link for good.
        if (MayReopenLink())
            SetTimer(GetSafeHwnd(), TIMER_LINK_REOPEN, LINK_REOPEN_MS);
        break;
    case MCU_LINK_CLOSED:
        KillTimer(GetSafeHwnd(), TIMER_UDP_LOGIN);
        AppendNotice(Utf8ToGbk("与服务器建立的连接已经关闭。\r\n"));
        udpLoggedIn = 0;
        if (MayReopenLink())
            ReopenLink(MCU_SHORT_ID);
        break;
    case MCU_LINK_LOGGED_IN:
        // The room number arrives as a signed int and is compared unsigned: -1 matches room
        // 4294967295. An answer for another room leaves the timer running and udpLoggedIn
        // unchanged.
        if (static_cast<std::uint32_t>(value) != roomId) {
            qCWarning(lcMeeting) << "login answer for room" << static_cast<std::uint32_t>(value) << "on the link of room"
                                 << roomId << "; dropped";
            break;
        }
        KillTimer(GetSafeHwnd(), TIMER_UDP_LOGIN);
        udpLoggedIn = 1;
        AppendNotice(Utf8ToGbk("使用UDP登录服务器成功。\r\n"));
        break;
    default:
        qCDebug(lcMeeting) << "conference link event" << event << "ignored";
        break;
    }
}
