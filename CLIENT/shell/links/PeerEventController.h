#pragma once

#include <cstdint>

class CMainDlg;
class IPeerServices;
struct DirectTransferRecord;
struct FileExchangeRecord;
struct FileRequestRecord;
struct NtFileRecord;
struct PeerAddressRecord;
struct PeerNoticeRecord;
struct PeerStatusRecord;
struct PeerVersionRecord;

// Peer links of the main window: the server's and the peers' word on direct paths, the keep-alives of
// confirmed paths, media checks, file offers, relayed transfer controls and the link states that chat and
// conference windows are told.
class CPeerEventController {
public:
    CPeerEventController(CMainDlg& main, IPeerServices& peers);

    int OnPeerAddress(const PeerAddressRecord& record);
    int OnPeerVersion(const PeerVersionRecord& record);
    int OnFileRequest(const FileRequestRecord& record);
    void KeepAliveDirectPeers();
    int OnPeerMediaNotice(const PeerNoticeRecord& record);
    // "chkalive": a peer's media check through the server.
    int OnCheckAlive(const char* text);
    int OnFolderCommand(const NtFileRecord& record);
    int OnFileOfferMessage(const NtFileRecord& record);
    void OnPeerLinkState(std::uint32_t uid, int state);
    void OnNewPtp(const PeerStatusRecord& record);
    // A relayed virtual-connection notice: the direct UDP link to that peer timed out.
    void OnVirConnMessage(const PeerStatusRecord& record);
    int OnDirectTransfer(const DirectTransferRecord& record);
    int OnFileExchange(const FileExchangeRecord& record);

private:
    CMainDlg& m_main;
    IPeerServices& m_peers;
};
