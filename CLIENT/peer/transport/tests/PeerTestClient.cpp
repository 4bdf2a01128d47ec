/*
 * Signs one client in, runs its peer channel and turns what it hears into report lines. Server
 * events arrive through the window: the first three carry the sign-in forward step by step, and
 * the later two drive the hole punching. An announced address starts the punching, a version
 * message from the peer confirms the address it really came from, and ConnectTo uses that
 * confirmed address. Link states and data come in through the owner callbacks and go to the same
 * report.
 */
#include "PeerTestClient.h"

#include "BinaryDatagram.h"
#include "LoginRequests.h"
#include "PeerAddressBook.h"
#include "PeerAddressChoice.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "StreamCipher.h"
#include "TextDatagrams.h"
#include "VirConnApi.h"

#include <arpa/inet.h>

#include <cstring>

namespace peertest {

CPeerTestClient::CPeerTestClient(std::uint32_t uid, std::set<std::uint32_t> knownPeers, Report report)
    : m_uid(uid), m_knownPeers(std::move(knownPeers)), m_report(std::move(report))
{
}

CPeerTestClient::~CPeerTestClient()
{
    // The channel goes first, while the links and the window it reports to still exist. The calls
    // after it clear settings kept outside this object, so the next client does not inherit them.
    StopChannel();
    CloseServerSocket();
    SetServerOwnerWindow(0);
    SetProtocolLoginUid(0);
}

void CPeerTestClient::SignIn(int serverPort)
{
    // Set before connecting, so that the events of the connection have a window to go to.
    SetServerOwnerWindow(m_registration.hwnd());
    SetServerAddressText("127.0.0.1");
    SetOwnOuterAddress("127.0.0.1");
    ConnectServer("127.0.0.1", serverPort, m_registration.hwnd(), nullptr);
}

int CPeerTestClient::StartChannel(int udpServerPort)
{
    SetUdpChannelBinding(htonl(INADDR_LOOPBACK), 0);
    int port = 0;
    if (!UdpChannelStart(PeerChannelHolder(), &port, m_registration.hwnd(), m_uid))
        return 0;
    SetUdpServerAddress(PeerChannelHolder(), htonl(INADDR_LOOPBACK), static_cast<std::uint16_t>(udpServerPort));
    int status = 0;
    m_links.Listen(PeerChannelHolder(), &status);
    // A port is returned only when the listener came up as well; zero covers both kinds of
    // failure.
    return status == PEER_LISTENER_OK ? port : 0;
}

void CPeerTestClient::StopChannel()
{
    // The links are forgotten while the channel they run on is still there.
    m_links.Forget();
    UdpChannelStop(PeerChannelHolder());
}

void CPeerTestClient::Go(std::uint32_t peer)
{
    SendPtpGoEx(0, peer);
}

std::uint32_t CPeerTestClient::ConnectTo(std::uint32_t peer)
{
    const auto it = m_confirmed.find(peer);
    // Filled by the peer's version message, so a connect before the peer has been heard gives 0.
    if (it == m_confirmed.end())
        return 0;
    return m_links.ConnectPeerLink(peer, it->second.first, it->second.second, PEER_LISTEN_SHORT_ID);
}

int CPeerTestClient::Send(std::uint32_t peer, const std::string& text)
{
    const PeerConnEntry* entry = m_links.List().FindByUid(peer, PEER_CONN_KIND_ANY);
    if (!entry || !entry->connected)
        return -2;
    return VirConnSendTransfer(entry->connId, peer, text.data(), static_cast<int>(text.size()));
}

LRESULT CPeerTestClient::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SERVER_MESSAGE)
        OnServerEvent(static_cast<UINT>(wParam), lParam);
    return 0;
}

void CPeerTestClient::OnServerEvent(UINT code, LPARAM record)
{
    // Sign-in is a chain: each of the first three events is answered by the step that leads to the
    // next.
    switch (code) {
    case SRVMSG_CONNECTED:
        SendProtocolRequest(CIPHER_MODE_TEA, nullptr, 0, static_cast<long>(m_uid), 1, "127.0.0.1");
        break;
    case SRVMSG_PROTOCOL:
        SendLogRequest(m_uid, "secret", "online", "Vorlan");
        break;
    case SRVMSG_LOGIN_ACK:
        // Readiness and the flag are set before the report, because the report may start the
        // channel at once, as the probe does on "SIGNEDIN".
        SetServerReady(1);
        m_signedIn = true;
        m_report("SIGNEDIN");
        break;
    case SRVMSG_PEER_ADDRESS: {
        const auto& r = *reinterpret_cast<const PeerAddressRecord*>(record);
        // Whether the address is new has to be learned while recording it; asked afterwards, it
        // would already be known. The answer goes on to the punching.
        const bool fresh = AnnouncePeerAddresses(r);
        m_report("ADDRESS " + std::to_string(r.src));
        SendHolePunch(ChannelPunchSender(), 0, r.src, r.inip, r.inport, r.exip, r.exPort, r.result, fresh);
        break;
    }
    case SRVMSG_PEER_VERSION: {
        const auto& r = *reinterpret_cast<const PeerVersionRecord*>(record);
        m_report("VERSION " + std::to_string(r.src) + " " + r.result);
        // A later message from the same peer replaces the address, so a connect uses the latest
        // one.
        m_confirmed[r.src] = {r.peerAddress, r.peerPort};
        // Only "back" is answered. Answering "ok" too would keep two clients replying to each
        // other without end.
        if (std::strcmp(r.result, "back") == 0) {
            for (int i = 0; i < 2; ++i)
                SendPtpRequestEx(0, r.src, r.peerAddress, r.peerPort, "ok");
        }
        break;
    }
    default:
        break;
    }
}

bool CPeerTestClient::IsKnownPeer(std::uint32_t uid)
{
    return m_knownPeers.count(uid) != 0;
}

void CPeerTestClient::OnPeerLinkState(std::uint32_t uid, int state)
{
    m_report("LINK " + std::to_string(uid) + " " + std::to_string(state));
}

void CPeerTestClient::OnPeerLinkData(std::uint32_t, const PeerLinkDatagram& datagram)
{
    m_report("DATA " + std::to_string(datagram.uid) + " " + std::to_string(datagram.type) + " "
             + std::string(datagram.payload, static_cast<std::size_t>(datagram.length)));
}

} // namespace peertest
