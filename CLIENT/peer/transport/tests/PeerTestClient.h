#pragma once

// One client of the peer loopback tests: signs in to the scripted main server, runs the peer channel on
// 127.0.0.1 with its listener on short id 6, and does with the hole punching events what the main
// window does (notes the announced addresses, punches, answers "back" with two "ok"). Everything it
// learns goes to its report as one line: SIGNEDIN, ADDRESS <uid>, VERSION <uid> <result>,
// LINK <uid> <state>, DATA <uid> <type> <payload>.

#include "PeerLinks.h"
#include "WindowTable.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace peertest {

class CPeerTestClient : public IWindowReceiver, public IPeerLinkOwner {
public:
    using Report = std::function<void(const std::string&)>;

    CPeerTestClient(std::uint32_t uid, std::set<std::uint32_t> knownPeers, Report report);
    ~CPeerTestClient() override;
    CPeerTestClient(const CPeerTestClient&) = delete;
    CPeerTestClient& operator=(const CPeerTestClient&) = delete;

    void SignIn(int serverPort);
    bool SignedIn() const { return m_signedIn; }
    // Starts the channel (the UDP server on 127.0.0.1 at udpServerPort); the bound port, or 0.
    int StartChannel(int udpServerPort);
    void StopChannel();
    // Asks the UDP server to have the peer punch.
    void Go(std::uint32_t peer);
    // Opens the link to the address the peer's "PTP" came from; its id, or 0.
    std::uint32_t ConnectTo(std::uint32_t peer);
    // A transfer datagram on the peer's greeted link; what VirConnSendTransfer gave, -2 without a link.
    int Send(std::uint32_t peer, const std::string& text);
    CPeerLinks& Links() { return m_links; }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    bool IsKnownPeer(std::uint32_t uid) override;
    void OnPeerLinkState(std::uint32_t uid, int state) override;
    void OnPeerLinkData(std::uint32_t connId, const PeerLinkDatagram& datagram) override;

private:
    void OnServerEvent(UINT code, LPARAM record);

    std::uint32_t m_uid;
    std::set<std::uint32_t> m_knownPeers;
    Report m_report;
    bool m_signedIn = false;
    std::map<std::uint32_t, std::pair<std::uint32_t, int>> m_confirmed;
    CPeerLinks m_links{*this};
    QObject m_object;
    CWindowRegistration m_registration{*this, m_object};
};

} // namespace peertest
