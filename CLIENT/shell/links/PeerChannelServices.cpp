/*
 * Runs the UDP peer channel, the direct links over it and the reachability check behind the main
 * window's peer services. Start creates the check and StartChannel the channel with its listener;
 * each has its own stop, and the destructor does both. Check requests come in as window messages
 * and lead to a new check or a request to the peer. FillMediaLinks reports the state of the links
 * to the media routes.
 */
#include "PeerChannelServices.h"

#include "ComponentLine.h"
#include "HostLookup.h"
#include "MainRequests.h"
#include "MediaRoutes.h"
#include "PeerPing.h"
#include "UserRecord.h"
#include "ServerConnection.h"
#include "ServerFields.h"
#include "TextDatagrams.h"
#include "VirConnApi.h"

#include <QLoggingCategory>

#include <arpa/inet.h>

#include <cstring>

Q_LOGGING_CATEGORY(lcPeerServices, "vorlan.main.peers")

namespace {

// The address in network order, as the peer channel takes it.
bool ParseNetworkIpv4(const char* text, std::uint32_t& address)
{
    std::uint32_t host = 0;
    // On failure address keeps its old value, so StartChannel goes on with 0 when the configured
    // text is no IPv4 address.
    if (!ParseIpv4(text, host))
        return false;
    address = htonl(host);
    return true;
}

} // namespace

CPeerChannelServices::CPeerChannelServices(IPeerServicesHost& host) : m_host(host), m_links(host)
{
}

CPeerChannelServices::~CPeerChannelServices()
{
    // In a destructor these virtual calls run this class's versions, even when the object was of a
    // derived class.
    StopChannel();
    Stop();
}

void CPeerChannelServices::Start(std::uint32_t loginUid, HWND)
{
    // The check's requests come to this object's window, which answers them for the main window.
    m_ping = std::make_unique<CPeerPing>(loginUid, RequestWindow());
    // The server's answer names the UDP server's port, among others.
    MainRequests().SendUfcRecord();
}

void CPeerChannelServices::Stop()
{
    m_ping.reset();
}

void CPeerChannelServices::StartChannel(std::uint32_t loginUid, HWND owner)
{
    // A channel that already runs keeps its port, owner and uid.
    if (UdpChannelStarted())
        return;
    int port = UdpChannelFirstPort();
    if (!UdpChannelStart(PeerChannelHolder(), &port, owner, loginUid)) {
        qCWarning(lcPeerServices) << "the peer channel could not bind a UDP port; direct links are off";
        return;
    }
    // The configured UDP server until the server names its peer-to-peer port.
    if (!m_serverAddressKnown && ParseNetworkIpv4(g_strSrvIp, m_serverAddress))
        m_serverPort = g_wSrvUdpPort;
    ::SetUdpServerAddress(PeerChannelHolder(), m_serverAddress, m_serverPort);
    int status = PEER_LISTENER_OK;
    // A failed listener is only logged: the channel stays up.
    if (!m_links.Listen(PeerChannelHolder(), &status))
        qCWarning(lcPeerServices) << "no listener for peer links, status" << status;
}

void CPeerChannelServices::StopChannel()
{
    // Comes while the channel still runs, the reverse of the order in StartChannel.
    m_links.Forget();
    UdpChannelStop(PeerChannelHolder());
}

// May come before StartChannel: the address is stored and the flag stops the configured server
// from replacing it. A text that does not parse leaves the earlier address in force.
void CPeerChannelServices::SetUdpServerAddress(const char* address, std::uint16_t port)
{
    std::uint32_t parsed = 0;
    if (!ParseNetworkIpv4(address, parsed)) {
        qCWarning(lcPeerServices) << "UDP server address" << address << "is not an IPv4 address; ignored";
        return;
    }
    m_serverAddressKnown = true;
    m_serverAddress = parsed;
    m_serverPort = port;
    ::SetUdpServerAddress(PeerChannelHolder(), m_serverAddress, m_serverPort);
}

void CPeerChannelServices::StopReachabilityCheck(std::uint32_t uid)
{
    if (m_ping)
        m_ping->Remove(uid);
}

void CPeerChannelServices::CloseAllPeerLinks()
{
    m_links.CloseAll();
    if (m_ping)
        m_ping->RemoveAll();
}

bool CPeerChannelServices::OnNewPtp(const PeerStatusRecord& record)
{
    // False tells the caller that no check is running to take the record.
    if (!m_ping)
        return false;
    m_ping->OnNewPtpStatus(record);
    return true;
}

void CPeerChannelServices::OnPeerConfirmed(std::uint32_t uid, std::uint32_t, int)
{
    // Uids below 1000 are no users: nobody to check.
    if (m_ping && uid >= kFirstUserUid)
        m_ping->Start(uid, 1);
}

LRESULT CPeerChannelServices::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PEER_PING_REQUEST)
        OnPeerPingRequest(wParam, lParam);
    return 0;
}

void CPeerChannelServices::OnPeerPingRequest(WPARAM kind, LPARAM data)
{
    // data depends on the request: here it points to the text of the notice, for
    // PEER_PING_TRY_DIRECT it is the uid itself.
    if (kind == PEER_PING_SEND_NOTICE) {
        SendComponentLine(reinterpret_cast<const char*>(data));
        return;
    }
    if (kind != PEER_PING_TRY_DIRECT || !m_ping)
        return;
    const auto uid = static_cast<std::uint32_t>(data);
    // A link of whatever kind to the user is enough to start the check at once, without asking the
    // host.
    if (m_links.List().FindByUid(uid, PEER_CONN_KIND_ANY)) {
        m_ping->Start(uid, 1);
        return;
    }
    if (!m_host.IsKnownPeer(uid))
        return;
    // With no link, a path known to work is checked; otherwise the peer is first sent a request
    // through SendPtpGoEx.
    if (m_host.IsDirectlyReachable(uid))
        m_ping->Start(uid, 1);
    else
        SendPtpGoEx(0, uid);
}

std::uint32_t CPeerChannelServices::EnsurePeerLink(std::uint32_t uid, std::uint32_t address, int port)
{
    return m_links.ConnectPeerLink(uid, address, port, PEER_LISTEN_SHORT_ID);
}

std::uint32_t CPeerChannelServices::OpenConferenceLink(std::uint32_t address, int port, int shortId)
{
    return m_links.OpenConferenceLink(address, port, shortId);
}

void CPeerChannelServices::CloseConferenceLink(std::uint32_t connId)
{
    if (connId != 0)
        VirConnClose(connId, 0);
}

// The caller must have set conferenceLink and users before, as entries are only matched against
// them.
void CPeerChannelServices::FillMediaLinks(MediaRouteSnapshot& snapshot)
{
    for (const auto& entry : m_links.List().Entries()) {
        // Tested ahead of the filter below, which skips conference links.
        if (entry->connId == snapshot.conferenceLink && snapshot.conferenceLink != 0)
            snapshot.conferenceConnected = entry->connected != 0;
        const auto user = snapshot.users.find(entry->uid);
        // The first fitting entry wins: if a user has links 7 and 9 in that order, connId becomes
        // 7 and the later one is passed over.
        if (entry->uid == 0 || entry->conferenceLink || user == snapshot.users.end() || user->second.connId != 0)
            continue;
        user->second.connId = entry->connId;
        user->second.connected = entry->connected != 0;
    }
}
