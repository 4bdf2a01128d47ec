#include "MainDlg.h"

#include "AvWizardCommand.h"
#include "CAvRelay.h"
#include "CTcpSwhAv.h"
#include "ChatDlg.h"
#include "MediaHubLink.h"
#include "MixerLine.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMediaLink)

namespace {

constexpr int kStreamWidth = 320;
constexpr int kStreamHeight = 240;

CAvRelay* HubOf(IPeerServices& peers)
{
    CMediaHubLink* media = peers.Media();
    return media != nullptr ? media->Hub() : nullptr;
}

CScreenShareChannel* ScreensOf(IPeerServices& peers)
{
    CMediaHubLink* media = peers.Media();
    return media != nullptr ? media->Screens() : nullptr;
}

} // namespace

int AddHubVideoStream(CAvRelay* hub, DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                      const RECT& remoteRect, DWORD local, DWORD send, DWORD preview)
{
    if (hub == nullptr)
        return 0;
    auto entry = std::make_unique<AvVideoEntry>();
    entry->roomId = roomId;
    entry->peerUid = peerUid;
    entry->window = window;
    entry->localRect = localRect;
    entry->remoteRect = remoteRect;
    entry->local = local;
    entry->send = send;
    entry->preview = preview;
    // A pure sending stream draws nothing and collects nothing.
    if (!local || preview) {
        entry->display = hub->OpenRemoteVideo(kStreamWidth, kStreamHeight, window);
        entry->frame = std::make_unique<AvFrameAssembler>(AV_VIDEO_FRAME_MAX);
    }
    return hub->AddVideoReceiver(std::move(entry));
}

int CMainDlg::AddAvRelayVideo(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                               const RECT& remoteRect, DWORD local, DWORD send, DWORD preview)
{
    return AddHubVideoStream(HubOf(Peers()), roomId, peerUid, window, localRect, remoteRect, local, send, preview);
}

int CMainDlg::RemoveAvRelayVideo(DWORD roomId, DWORD peerUid, DWORD local)
{
    if (CAvRelay* hub = HubOf(Peers()))
        hub->RemoveVideoReceiver(roomId, peerUid, local);
    return 1;
}

int CMainDlg::UpdateAvRelayStream(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect,
                                  DWORD local)
{
    if (CAvRelay* hub = HubOf(Peers()))
        hub->SetVideoRect(roomId, peerUid, localRect, remoteRect, local, 0);
    return 1;
}

DWORD CMainDlg::TakeAvRelayVideoBytes(DWORD roomId, DWORD peerUid, DWORD send)
{
    CAvRelay* hub = HubOf(Peers());
    return hub != nullptr ? hub->TakeVideoBytes(roomId, peerUid, send) : 0;
}

int CMainDlg::AddAvRelayAudio(DWORD roomId, DWORD peerUid, DWORD send)
{
    CAvRelay* hub = HubOf(Peers());
    if (hub == nullptr)
        return 0;
    auto entry = std::make_unique<AvAudioEntry>();
    entry->roomId = roomId;
    entry->peerUid = peerUid;
    entry->send = send;
    entry->receive = send ? 0 : 1;
    return hub->AddAudioReceiver(std::move(entry));
}

int CMainDlg::RemoveAvRelayAudio(DWORD roomId, DWORD peerUid, DWORD send)
{
    if (CAvRelay* hub = HubOf(Peers()))
        hub->RemoveAudioReceiver(roomId, peerUid, send);
    return 1;
}

int CMainDlg::SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                              int index)
{
    CMediaHubLink* media = Peers().Media();
    return media != nullptr ? media->SendMediaToPeer(roomId, peerUid, bytes, length, frameId, count, index) : 0;
}

int CMainDlg::SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)
{
    CMediaHubLink* media = Peers().Media();
    return media != nullptr ? media->SendVoiceToPeer(roomId, peerUid, bytes, length) : 0;
}

DWORD CMainDlg::SendMcuData(DWORD uid, int type, DWORD address, int port, int mode)
{
    if (m_bLoginDone != 1 || uid == 0 || address == 0 || port <= 0)
        return 0;
    const DWORD link = Peers().EnsurePeerLink(uid, address, port);
    if (link == 0)
        qCInfo(lcMediaLink) << "no direct link to member" << uid << "for stream type" << type << "mode" << mode;
    RequestMediaRoutes();
    return link;
}

int CMainDlg::SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                             int index)
{
    CMediaHubLink* media = Peers().Media();
    return media != nullptr ? media->SendDataToPeer(roomId, peerUid, bytes, length, frameId, count, index) : 0;
}

DWORD CMainDlg::GetSpeakerVolume(DWORD& minimum, DWORD& maximum)
{
    DWORD position = 0;
    MixerGetVolume(MIXER_LINE_SPEAKER, position, minimum, maximum);
    return position;
}

int CMainDlg::SetSpeakerVolume(DWORD position)
{
    MixerSetVolume(MIXER_LINE_SPEAKER, position);
    return 1;
}

DWORD CMainDlg::GetMicVolume(DWORD& minimum, DWORD& maximum)
{
    DWORD position = 0;
    MixerGetVolume(MIXER_LINE_MIC, position, minimum, maximum);
    return position;
}

int CMainDlg::SetMicVolume(DWORD position)
{
    MixerSetVolume(MIXER_LINE_MIC, position);
    return 1;
}

int CMainDlg::AddScreenReceiver(DWORD roomId, DWORD peerUid, HWND window, const RECT& rect, DWORD direction)
{
    CScreenShareChannel* screens = ScreensOf(Peers());
    if (screens == nullptr)
        return 0;
    screens->AddPageReceiver(roomId, peerUid, window, rect, direction);
    return 0;
}

int CMainDlg::RemoveScreenReceiver(DWORD roomId, DWORD peerUid, DWORD direction)
{
    if (CScreenShareChannel* screens = ScreensOf(Peers()))
        screens->RemoveReceiver(roomId, peerUid, direction);
    return 1;
}

int CMainDlg::UpdateScreenReceiver(DWORD roomId, DWORD peerUid, const RECT& rect, DWORD direction)
{
    if (CScreenShareChannel* screens = ScreensOf(Peers()))
        screens->UpdateReceiver(roomId, peerUid, rect, direction);
    return 1;
}

void CMainDlg::SetScreenReceiverValue(DWORD roomId, DWORD peerUid, DWORD send, DWORD value)
{
    if (CScreenShareChannel* screens = ScreensOf(Peers()))
        screens->SetReceiverFrameId(roomId, peerUid, send, value);
}

int CMainDlg::CallScreenReceiverSink(DWORD roomId, DWORD peerUid, int value)
{
    CScreenShareChannel* screens = ScreensOf(Peers());
    return screens != nullptr ? screens->ForwardToSink(roomId, peerUid, value) : 0;
}

int CMainDlg::ForwardRecordData(DWORD roomId, DWORD peerUid, int on, const char* path, const char* name)
{
    CAvRelay* hub = HubOf(Peers());
    return hub != nullptr ? hub->OnRecordData(roomId, peerUid, on, path, name) : 0;
}

int CMainDlg::OpenAvWizard(QWidget* parent)
{
    return ::OpenAvWizard(parent, HubOf(Peers()));
}

void CMainDlg::OnRelayAvEvent(int code, std::uint32_t peerUid)
{
    if (code < AVTCP_CONNECT_FAILED || code > AVTCP_PATH_COMPLETE)
        return;
    if (CChatDlg* chat = FindChatWindow(peerUid))
        chat->OnTcpLinkResult(code);
}
