#pragma once

#include "NeighbourServices.h"
#include "PeerLinks.h"
#include "WindowTable.h"

#include <QObject>

#include <cstdint>
#include <memory>

class CPeerPing;

// What the peer services ask of the main window besides the link events.
class IPeerServicesHost : public IPeerLinkOwner {
public:
    // Whether the user's direct path is known to work already.
    virtual bool IsDirectlyReachable(std::uint32_t uid) = 0;
    // The user's direct address as the server announced it; false when none is known.
    virtual bool PeerAddress(std::uint32_t, std::uint32_t&, int&) { return false; }
    // Whether a chat window with the user is open, and whether a conference runs: their links stay.
    virtual bool HasChatWindow(std::uint32_t) { return false; }
    virtual bool ConferenceRunning() { return false; }
    // A talk's relay session with the peer failed (2, 4), was announced (3) or is complete (5).
    virtual void OnMediaRelayEvent(std::uint32_t, int) {}
};

// The main window's peer services as far as the UDP channel goes: the channel itself (started after
// login, stopped at shutdown), the direct links to peers over it with their listener on short id 6, and
// the reachability check with its requests. The media hub and the file exchange are not here; their calls
// do nothing. CPeerServices adds the file transfers.
class CPeerChannelServices : public IPeerServices, public IWindowReceiver {
public:
    explicit CPeerChannelServices(IPeerServicesHost& host);
    ~CPeerChannelServices() override;
    CPeerChannelServices(const CPeerChannelServices&) = delete;
    CPeerChannelServices& operator=(const CPeerChannelServices&) = delete;

    void InitMediaHub(HWND) override {}
    void SetEchoCancel(bool) override {}
    void DeleteMediaHub() override {}
    void Start(std::uint32_t loginUid, HWND owner) override;
    void Stop() override;
    void FexInit(std::uint32_t) override {}
    void FexShutdown() override {}
    void StartChannel(std::uint32_t loginUid, HWND owner) override;
    void StopChannel() override;
    void SetUdpServerAddress(const char* address, std::uint16_t port) override;
    void SetRelayServer(const char*, int) override {}
    void ClearPeerLink(std::uint32_t) override {}
    void StopReachabilityCheck(std::uint32_t uid) override;
    void RemoveUserLink(std::uint32_t) override {}
    void CloseAllPeerLinks() override;
    void CloseIdlePeerLinks() override {}
    bool OnNewPtp(const PeerStatusRecord& record) override;
    void OnPeerConfirmed(std::uint32_t uid, std::uint32_t address, int port) override;
    std::uint32_t EnsurePeerLink(std::uint32_t uid, std::uint32_t address, int port) override;
    std::uint32_t OpenConferenceLink(std::uint32_t address, int port, int shortId) override;
    void CloseConferenceLink(std::uint32_t connId) override;
    void FillMediaLinks(MediaRouteSnapshot& snapshot) override;

    // The reachability check's requests (WM_PEER_PING_REQUEST).
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPeerPingRequest(WPARAM kind, LPARAM data);

    CPeerLinks& Links() { return m_links; }
    // Null before the login and after the stop.
    CPeerPing* Ping() const { return m_ping.get(); }
    HWND RequestWindow() const { return m_registration.hwnd(); }

private:
    IPeerServicesHost& m_host;
    CPeerLinks m_links;
    std::unique_ptr<CPeerPing> m_ping;
    bool m_serverAddressKnown = false;
    std::uint32_t m_serverAddress = 0;
    std::uint16_t m_serverPort = 0;
    QObject m_object;
    CWindowRegistration m_registration{*this, m_object};
};
