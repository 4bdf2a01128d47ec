/*
 * Connects the peer services to the main window. The services ask the host about users, chat
 * windows and the running conference, and report link states, relay events and media datagrams to
 * it, which it passes on to the window's controllers. The host keeps nothing but a reference to
 * the window, so the window must outlive the object that MakePeerServices returns.
 */
#include "MainDlgHosts.h"

#include "BinaryDatagram.h"
#include "ChatDlg.h"
#include "MainDlg.h"
#include "MediaController.h"
#include "MediaHubLink.h"
#include "MeetingController.h"
#include "PeerEventController.h"
#include "PeerServices.h"
#include "PeerTrace.h"
#include "UserDirectAddress.h"

namespace {

bool IsConferenceMedia(int type)
{
    return type == PEER_DGRAM_FORWARD_AUDIO || type == PEER_DGRAM_FORWARD_VIDEO || type == PEER_DGRAM_FORWARD_SCREEN;
}

// The main window as the peer services see it.
class CMainDlgPeerHost final : public IPeerServicesHost {
public:
    explicit CMainDlgPeerHost(CMainDlg& dlg) : m_dlg(dlg) {}

    bool IsKnownPeer(std::uint32_t uid) override { return m_dlg.FindUser(uid) != nullptr; }

    bool IsDirectlyReachable(std::uint32_t uid) override
    {
        // A user found in no list counts as not reachable.
        const UserRecord* user = m_dlg.FindUserAnyList(uid);
        return user && user->udpDirect == 1;
    }

    bool PeerAddress(std::uint32_t uid, std::uint32_t& address, int& port) override
    {
        return UserDirectAddress(m_dlg.FindUserAnyList(uid), address, port);
    }

    bool HasChatWindow(std::uint32_t uid) override { return m_dlg.FindChatWindow(uid) != nullptr; }

    bool ConferenceRunning() override { return m_dlg.Meetings().CurrentRoom() != nullptr; }

    void OnPeerLinkState(std::uint32_t uid, int state) override
    {
        // The peer services take the new state first; the media routes are published and the peer
        // events run after whatever it changed there.
        m_dlg.Peers().OnPeerLinkChanged(uid, state);
        m_dlg.Media().PublishMediaRoutes();
        m_dlg.PeerEvents().OnPeerLinkState(uid, state);
    }

    // The controller takes the code before the uid; both are integers, so swapped arguments would
    // still compile.
    void OnMediaRelayEvent(std::uint32_t uid, int code) override { m_dlg.Media().OnRelayAvEvent(code, uid); }

    void OnPeerLinkData(std::uint32_t connId, const PeerLinkDatagram& datagram) override
    {
        if (CMediaHubLink* media = m_dlg.Peers().Media(); media && media->OnLinkDatagram(datagram)) {
            // Conference media is passed on with its binary header. The payload pointer stands
            // just behind the header, so stepping back BINARY_HEADER_LEN bytes and adding the same
            // to the length covers both; the header must still lie in front of the payload in the
            // same buffer.
            if (IsConferenceMedia(datagram.type))
                m_dlg.Meetings().PassMedia(connId, datagram.payload - BINARY_HEADER_LEN,
                                           datagram.length + BINARY_HEADER_LEN);
            return;
        }
        PeerTrace(PEER_TRACE_PROGRESS, "link datagram type %d of %u: nothing takes it", datagram.type,
                  datagram.uid);
    }

    void OnConferenceLinkEvent(std::uint32_t connId, int event, std::uint32_t value) override
    {
        m_dlg.Meetings().OnLinkEvent(connId, event, value);
    }

private:
    CMainDlg& m_dlg;
};

// The host first (a base), so that it lives as long as the services that report to it.
struct MainDlgPeerHostHolder {
    explicit MainDlgPeerHostHolder(CMainDlg& dlg) : host(dlg) {}
    CMainDlgPeerHost host;
};

// Bases are built in the order listed here, whatever the initializer list says, and destroyed in
// reverse. Swapping them would give CPeerServices a host that does not exist yet.
class CMainDlgPeerServices final : private MainDlgPeerHostHolder, public CPeerServices {
public:
    explicit CMainDlgPeerServices(CMainDlg& dlg) : MainDlgPeerHostHolder(dlg), CPeerServices(host) {}
};

} // namespace

std::unique_ptr<IPeerServices> MakePeerServices(CMainDlg& mainWindow)
{
    return std::make_unique<CMainDlgPeerServices>(mainWindow);
}
