#include "MainDlg.h"
#include "PeerChannelServices.h"
#include "PeerTrace.h"

#include "ChatDlg.h"

namespace {

// The main window as the peer services see it.
class CMainDlgPeerHost final : public IPeerServicesHost {
public:
    explicit CMainDlgPeerHost(CMainDlg& dlg) : m_dlg(dlg) {}

    bool IsKnownPeer(std::uint32_t uid) override { return m_dlg.FindUser(uid) != nullptr; }

    bool IsDirectlyReachable(std::uint32_t uid) override
    {
        const UserRecord* user = m_dlg.FindUserAnyList(uid);
        return user && user->udpDirect == 1;
    }

    void OnPeerLinkState(std::uint32_t uid, int state) override
    {
        if (CChatDlg* chat = m_dlg.FindChatWindow(uid))
            SendMessage(chat->GetSafeHwnd(), WM_PEER_LINK_STATE, static_cast<WPARAM>(state), 0);
    }

    void OnPeerLinkData(std::uint32_t, const PeerLinkDatagram& datagram) override
    {
        // The media hub and the transfer engine take these once they exist.
        PeerTrace(PEER_TRACE_PROGRESS, "link datagram type %d of %u: nothing takes it", datagram.type,
                  datagram.uid);
    }

private:
    CMainDlg& m_dlg;
};

// The host first (a base), so that it lives as long as the services that report to it.
struct MainDlgPeerHostHolder {
    explicit MainDlgPeerHostHolder(CMainDlg& dlg) : host(dlg) {}
    CMainDlgPeerHost host;
};

class CMainDlgPeerServices final : private MainDlgPeerHostHolder, public CPeerChannelServices {
public:
    explicit CMainDlgPeerServices(CMainDlg& dlg) : MainDlgPeerHostHolder(dlg), CPeerChannelServices(host) {}
};

} // namespace

std::unique_ptr<IPeerServices> MakePeerServices(CMainDlg& mainWindow)
{
    return std::make_unique<CMainDlgPeerServices>(mainWindow);
}
