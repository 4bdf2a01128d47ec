#pragma once

#include "CTcpSwhAv.h"
#include "CTransferManage.h"
#include "MediaHubLink.h"
#include "PeerChannelServices.h"
#include "PeerPictureQueue.h"
#include "TransferLinkSink.h"
#include "TransferLinks.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The peer services of the signed-in user: the channel's links and reachability check (the base), the
// file transfer manager with its send callback over the peers' direct links and the transfer datagrams
// of those links, which reach it straight from them (not through the host), the chat picture queue
// over that manager, and the serials of transfers and received texts. Started after login, stopped
// when the main window goes.
class CPeerServices : public CPeerChannelServices, public TransferManageHost {
public:
    explicit CPeerServices(IPeerServicesHost& host);
    ~CPeerServices() override;

    void InitMediaHub(HWND owner) override;
    void SetEchoCancel(bool on) override;
    void DeleteMediaHub() override;
    CMediaHubLink* Media() override { return &m_media; }
    void Start(std::uint32_t loginUid, HWND owner) override;
    void Stop() override;
    void SetRelayServer(const char* address, int port) override;
    void FexInit(std::uint32_t loginUid) override;
    void FexShutdown() override;
    void ClearPeerLink(std::uint32_t uid) override;
    // Closes at most one direct link a second whose peer has no chat window and nothing on its way.
    void CloseIdlePeerLinks() override;
    std::uint32_t NextSerial() override;
    int OnNtFile(const NtFileRecord& record) override;
    int OnDirectTransfer(const DirectTransferRecord& record) override;
    int OnFileExchange(const char* packet, int length, std::uint32_t address, int port) override;
    int OnRelayedFileExchange(std::uint32_t src, const char* packet, int length) override;
    void OnFileExchangeAnswer(std::uint32_t peerUid, int passedOn) override;
    void OnPeerLinkChanged(std::uint32_t uid, int state) override;
    void OnPeerConfirmed(std::uint32_t uid, std::uint32_t address, int port) override;
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Opens the TCP relay session that carries the media of a one-to-one call when the peer has no
    // direct link; the peer joins when the server passes it the "avtcp" message. 0 started or present.
    int OpenMediaRelay(std::uint32_t peerUid);
    CTcpSwhAv& MediaRelay() { return m_avRelay; }
    void CloseMediaRelay(std::uint32_t peerUid) override { m_avRelay.CloseSession(peerUid); }
    int UseMediaRelay(std::uint32_t peerUid, bool open, std::function<void(std::uint32_t)> onClosed) override;

    // TransferManageHost.
    int SendNftText(const char* text) override;
    void RequestPeerLink(std::uint32_t peerUid) override;
    int IsPeerReached(std::uint32_t peerUid) override;
    void PingPeer(std::uint32_t peerUid) override;

    // The connected direct link to the peer, or 0. Any thread.
    std::uint32_t ConnectedLinkOf(std::uint32_t peerUid) { return m_transferLinks.ConnectedLinkOf(peerUid); }

    // Null before the login and after the stop.
    CTransferManage* Transfers() const { return m_transfers.get(); }
    CChatPictureQueue* Pictures() const { return m_pictures.get(); }

private:
    // Runs send at once on the window thread; from another thread queues it there (1: queued).
    int SendOnWindowThread(std::function<int()> send);

    IPeerServicesHost& m_host;
    std::unique_ptr<CTransferManage> m_transfers;
    // After the manager: the links stop handing it datagrams before it goes.
    std::unique_ptr<CTransferLinkSink> m_transferSink;
    std::unique_ptr<CTransferManagePictures> m_pictureTransfers;
    std::unique_ptr<CChatPictureQueue> m_pictures;
    std::string m_relayHost;
    int m_relayPort = 0;
    std::mutex m_serialLock;
    std::uint32_t m_serial = 0;
    // The links the transfer threads send on.
    CTransferLinks m_transferLinks;
    QObject m_sendContext;
    CMediaHubLink m_media;
    // After the hub link: its sessions end, and stop calling the link, before the link goes.
    CTcpSwhAv m_avRelay;
};
