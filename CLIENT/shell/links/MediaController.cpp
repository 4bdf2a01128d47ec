#include "MediaController.h"

#include "AppFolder.h"
#include "AvWizardCommand.h"
#include "CAvRelay.h"
#include "ChatDlg.h"
#include "ChatNotify.h"
#include "ChatTalk.h"
#include "ClusterManager.h"
#include "CTcpSwhAv.h"
#include "GbkText.h"
#include "MediaHubLink.h"
#include "MediaRoutes.h"
#include "MixerLine.h"
#include "NeighbourServices.h"
#include "PeerPictureQueue.h"
#include "ScreenCaptureCtrl.h"
#include "SessionState.h"
#include "UserLists.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <string>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcMediaLink)

CMediaController::CMediaController(const CUserLists& users, const KeyedPtrList<QWidget>& windows, IPeerServices& peers,
                                   IGroupLibrary& groups, QObject* context, HWND captureTarget, Hooks hooks)
    : m_users(users), m_windows(windows), m_peers(peers), m_groups(groups), m_context(context),
      m_captureTarget(captureTarget), m_hooks(std::move(hooks))
{
}

CMediaController::~CMediaController() = default;

void CMediaController::PublishMediaRoutes()
{
    CMediaHubLink* media = m_peers.Media();
    if (media == nullptr)
        return;
    MediaRouteSnapshot snapshot;
    snapshot.signedIn = m_hooks.loginDone() && !m_hooks.ended();
    if (snapshot.signedIn) {
        for (const UserList* list : {&m_users.m_listContacts, &m_users.m_listOtherUsers, &m_users.m_listStrangers}) {
            for (const auto& user : *list) {
                if (!user->IsGroupEntry())
                    snapshot.users.try_emplace(user->uid, MediaPeerRoute{user->udpDirect == 1, false, 0, false});
            }
        }
        for (const auto& entry : m_windows) {
            const auto user = snapshot.users.find(entry.key);
            if (entry.kind == kKeyedKindChat && user != snapshot.users.end())
                user->second.chatOpen = true;
        }
        m_hooks.conferenceRoutes(snapshot);
        m_peers.FillMediaLinks(snapshot);
    }
    media->Routes().Publish(std::move(snapshot));
}

void CMediaController::RequestMediaRoutes()
{
    if (m_routesQueued)
        return;
    m_routesQueued = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_routesQueued = false;
            PublishMediaRoutes();
        },
        Qt::QueuedConnection);
}

void CMediaController::ForgetMediaRoute(std::uint32_t uid)
{
    if (CMediaHubLink* media = m_peers.Media())
        media->Routes().Forget(uid);
}

namespace {

constexpr int kStreamWidth = 320;
constexpr int kStreamHeight = 240;

CAvRelay* HubOf(IPeerServices& peers)
{
    CMediaHubLink* media = peers.Media();
    return media != nullptr ? media->Hub() : nullptr;
}

// The volume lines open with the hub's voice, on first use.
void OpenHubVoice(IPeerServices& peers)
{
    if (CAvRelay* hub = HubOf(peers))
        hub->OpenVoice();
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

int CMediaController::AddAvRelayVideo(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                                      const RECT& remoteRect, DWORD local, DWORD send, DWORD preview)
{
    return AddHubVideoStream(HubOf(m_peers), roomId, peerUid, window, localRect, remoteRect, local, send, preview);
}

int CMediaController::RemoveAvRelayVideo(DWORD roomId, DWORD peerUid, DWORD local)
{
    if (CAvRelay* hub = HubOf(m_peers))
        hub->RemoveVideoReceiver(roomId, peerUid, local);
    return 1;
}

int CMediaController::UpdateAvRelayStream(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect,
                                          DWORD local)
{
    if (CAvRelay* hub = HubOf(m_peers))
        hub->SetVideoRect(roomId, peerUid, localRect, remoteRect, local, 0);
    return 1;
}

DWORD CMediaController::TakeAvRelayVideoBytes(DWORD roomId, DWORD peerUid, DWORD send)
{
    CAvRelay* hub = HubOf(m_peers);
    return hub != nullptr ? hub->TakeVideoBytes(roomId, peerUid, send) : 0;
}

int CMediaController::AddAvRelayAudio(DWORD roomId, DWORD peerUid, DWORD send)
{
    CAvRelay* hub = HubOf(m_peers);
    if (hub == nullptr)
        return 0;
    auto entry = std::make_unique<AvAudioEntry>();
    entry->roomId = roomId;
    entry->peerUid = peerUid;
    entry->send = send;
    entry->receive = send ? 0 : 1;
    return hub->AddAudioReceiver(std::move(entry));
}

int CMediaController::RemoveAvRelayAudio(DWORD roomId, DWORD peerUid, DWORD send)
{
    if (CAvRelay* hub = HubOf(m_peers))
        hub->RemoveAudioReceiver(roomId, peerUid, send);
    return 1;
}

int CMediaController::SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId,
                                      int count, int index)
{
    CMediaHubLink* media = m_peers.Media();
    return media != nullptr ? media->SendMediaToPeer(roomId, peerUid, bytes, length, frameId, count, index) : 0;
}

int CMediaController::SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)
{
    CMediaHubLink* media = m_peers.Media();
    return media != nullptr ? media->SendVoiceToPeer(roomId, peerUid, bytes, length) : 0;
}

DWORD CMediaController::SendMcuData(DWORD uid, int type, DWORD address, int port, int mode)
{
    if (!m_hooks.loginDone() || uid == 0 || address == 0 || port <= 0)
        return 0;
    const DWORD link = m_peers.EnsurePeerLink(uid, address, port);
    if (link == 0)
        qCInfo(lcMediaLink) << "no direct link to member" << uid << "for stream type" << type << "mode" << mode;
    RequestMediaRoutes();
    return link;
}

int CMediaController::SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                                     int index)
{
    CMediaHubLink* media = m_peers.Media();
    return media != nullptr ? media->SendDataToPeer(roomId, peerUid, bytes, length, frameId, count, index) : 0;
}

DWORD CMediaController::GetSpeakerVolume(DWORD& minimum, DWORD& maximum)
{
    OpenHubVoice(m_peers);
    DWORD position = 0;
    MixerGetVolume(MIXER_LINE_SPEAKER, position, minimum, maximum);
    return position;
}

int CMediaController::SetSpeakerVolume(DWORD position)
{
    OpenHubVoice(m_peers);
    MixerSetVolume(MIXER_LINE_SPEAKER, position);
    return 1;
}

DWORD CMediaController::GetMicVolume(DWORD& minimum, DWORD& maximum)
{
    OpenHubVoice(m_peers);
    DWORD position = 0;
    MixerGetVolume(MIXER_LINE_MIC, position, minimum, maximum);
    return position;
}

int CMediaController::SetMicVolume(DWORD position)
{
    OpenHubVoice(m_peers);
    MixerSetVolume(MIXER_LINE_MIC, position);
    return 1;
}

int CMediaController::AddScreenReceiver(DWORD roomId, DWORD peerUid, HWND window, const RECT& rect, DWORD direction)
{
    CScreenShareChannel* screens = ScreensOf(m_peers);
    if (screens == nullptr)
        return 0;
    screens->AddPageReceiver(roomId, peerUid, window, rect, direction);
    return 0;
}

int CMediaController::RemoveScreenReceiver(DWORD roomId, DWORD peerUid, DWORD direction)
{
    if (CScreenShareChannel* screens = ScreensOf(m_peers))
        screens->RemoveReceiver(roomId, peerUid, direction);
    return 1;
}

int CMediaController::UpdateScreenReceiver(DWORD roomId, DWORD peerUid, const RECT& rect, DWORD direction)
{
    if (CScreenShareChannel* screens = ScreensOf(m_peers))
        screens->UpdateReceiver(roomId, peerUid, rect, direction);
    return 1;
}

void CMediaController::SetScreenReceiverValue(DWORD roomId, DWORD peerUid, DWORD send, DWORD value)
{
    if (CScreenShareChannel* screens = ScreensOf(m_peers))
        screens->SetReceiverFrameId(roomId, peerUid, send, value);
}

int CMediaController::CallScreenReceiverSink(DWORD roomId, DWORD peerUid, int value)
{
    CScreenShareChannel* screens = ScreensOf(m_peers);
    return screens != nullptr ? screens->ForwardToSink(roomId, peerUid, value) : 0;
}

int CMediaController::ForwardRecordData(DWORD roomId, DWORD peerUid, int on, const char* path, const char* name)
{
    CAvRelay* hub = HubOf(m_peers);
    return hub != nullptr ? hub->OnRecordData(roomId, peerUid, on, path, name) : 0;
}

int CMediaController::OpenAvWizard(QWidget* parent)
{
    return ::OpenAvWizard(parent, HubOf(m_peers));
}

void CMediaController::OnRelayAvEvent(int code, std::uint32_t peerUid)
{
    if (code < AVTCP_CONNECT_FAILED || code > AVTCP_PATH_COMPLETE)
        return;
    if (auto* chat = qobject_cast<CChatDlg*>(KeyedListFind(&m_windows, peerUid)))
        chat->Talk().OnTcpLinkResult(code);
}

namespace {

// Uids below this are broadcast windows and group entries, which take no pictures.
constexpr std::uint32_t kFirstPictureUid = 1000;

CChatPictureQueue* ProgramPictureQueue()
{
    return dynamic_cast<CChatPictureQueue*>(ChatPictureQueue());
}

} // namespace

void CMediaController::CreateScreenCapture()
{
    if (m_screenCapture)
        return;
    m_screenCapture = std::make_unique<CScreenCaptureCtrl>();
    // Without the picture queue the captures still go to the user's own cache folder, never elsewhere.
    const CChatPictureQueue* pictures = ProgramPictureQueue();
    const std::string folder = pictures && !pictures->ScreenCacheFolder().empty()
        ? pictures->ScreenCacheFolder()
        : Utf8ToGbk(GetAppPath("Users/" + std::to_string(g_dwLoginUid) + "/ScrCache/"));
    m_screenCapture->SetPictureFolder(folder);
    if (ClusterManager* manager = m_groups.Manager())
        manager->m_pScreenCapture = m_screenCapture.get();
}

void CMediaController::DestroyScreenCapture()
{
    if (!m_screenCapture)
        return;
    if (ClusterManager* manager = m_groups.Manager())
        manager->m_pScreenCapture = nullptr;
    m_screenCapture.reset();
    if (g_bContactsLoaded) {
        if (CChatPictureQueue* pictures = ProgramPictureQueue())
            pictures->ClearScreenCache();
    }
}

void CMediaController::StartScreenCapture()
{
    if (!m_screenCapture)
        return;
    m_screenCapture->SetTargetWindow(m_captureTarget);
    m_screenCapture->ShowCaptureDialog();
}

void CMediaController::ForwardInsertPicture(WPARAM wParam, LPARAM lParam)
{
    for (const auto& entry : m_windows) {
        auto* chat = qobject_cast<CChatDlg*>(entry.window);
        if (!chat || entry.key < kFirstPictureUid || chat->isMinimized())
            continue;
        SendMessage(chat->GetSafeHwnd(), WM_INSERT_PICTURE, wParam, lParam);
        return;
    }
}
