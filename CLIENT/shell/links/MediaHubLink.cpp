#include "MediaHubLink.h"

#include "BinaryDatagram.h"
#include "CAvRelay.h"
#include "CTcpSwhAv.h"
#include "PeerLinkDatagram.h"
#include "QtScreenEngine.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcMediaLink, "vorlan.main.media")

namespace {

constexpr BYTE kWholeRoomMark = 64;

} // namespace

CMediaHubLink::CMediaHubLink(DirectLinkOf directLink) : m_directLink(std::move(directLink)) {}

CMediaHubLink::~CMediaHubLink()
{
    Delete();
}

void CMediaHubLink::Init(HWND owner, IVideoEngine* engine, CVoiceKit* kit)
{
    if (m_hub)
        return;
    m_owner = owner;
    m_hub = std::make_unique<CAvRelay>();
    m_hub->Init(this, engine, kit);
    m_screenEngine = std::make_unique<CQtScreenEngine>();
    m_screens = std::make_unique<CScreenShareChannel>();
    m_screens->SetOwner(this, owner);
    m_screens->SetEngine(m_screenEngine.get());
}

void CMediaHubLink::Delete()
{
    m_screens.reset();
    m_screenEngine.reset();
    m_hub.reset();
}

bool CMediaHubLink::OnLinkDatagram(const PeerLinkDatagram& datagram)
{
    const bool audio = datagram.type == PEER_DGRAM_AUDIO || datagram.type == PEER_DGRAM_FORWARD_AUDIO;
    const bool video = datagram.type == PEER_DGRAM_VIDEO || datagram.type == PEER_DGRAM_FORWARD_VIDEO;
    const bool screen = datagram.type == PEER_DGRAM_SCREEN || datagram.type == PEER_DGRAM_FORWARD_SCREEN;
    if (!audio && !video && !screen)
        return false;
    if (!m_hub || !m_screens)
        return true;
    const auto* bytes = reinterpret_cast<const BYTE*>(datagram.payload);
    if (screen) {
        m_screens->OnSlice(datagram.uid, bytes, datagram.length);
        return true;
    }
    if (audio)
        m_hub->OnReceivedAudio(datagram.uid, bytes, datagram.length);
    else
        m_hub->OnReceivedVideo(datagram.uid, bytes, datagram.length);
    return true;
}

void CMediaHubLink::UseRelaySession(std::uint32_t peerUid)
{
    CTcpSwhAv* relay = m_relay;
    if (relay == nullptr)
        return;
    const auto frameOf = [this](int kind) {
        return [this, kind](const char* data, int length, std::uint32_t peer, void*) {
            OnRelayFrame(peer, kind, data, length);
        };
    };
    if (relay->SetAudioCallback(peerUid, frameOf(AVTCP_KIND_AUDIO), nullptr) == 0
        || relay->SetVideoCallback(peerUid, frameOf(AVTCP_KIND_VIDEO), nullptr) == 0)
        qCDebug(lcMediaLink) << "no relay session with" << peerUid;
}

void CMediaHubLink::OnRelayFrame(std::uint32_t peerUid, int kind, const char* data, int length)
{
    if (!m_hub)
        return;
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    if (kind == AVTCP_KIND_AUDIO)
        m_hub->OnReceivedAudio(peerUid, bytes, length);
    else if (kind == AVTCP_KIND_VIDEO)
        m_hub->OnReceivedVideo(peerUid, bytes, length);
}

int CMediaHubLink::SendSlice(int kind, DWORD roomId, DWORD peerUid, const BYTE* header, const BYTE* bytes, int length)
{
    const std::uint32_t direct = peerUid != 0 && m_directLink ? m_directLink(peerUid) : 0;
    const std::uint32_t conference = roomId != 0 ? m_conferenceLink.load() : 0;
    const std::uint32_t connId = direct != 0 ? direct : conference;
    // On the conference link the media travel as the forwarded kinds, to be passed on by the server.
    const int forward = direct == 0 ? 1 : 0;
    const char* data = reinterpret_cast<const char*>(bytes);
    if (connId != 0) {
        if (kind == PEER_DGRAM_AUDIO)
            return VirConnSendAudio(connId, 0, data, length, forward) > 0 ? 1 : 0;
        if (kind == PEER_DGRAM_VIDEO)
            return VirConnSendVideo(connId, header, 0, data, length, forward) > 0 ? 1 : 0;
        return VirConnSendScreen(connId, header, 0, data, length, forward) > 0 ? 1 : 0;
    }
    CTcpSwhAv* relay = m_relay;
    if (roomId != 0 || peerUid == 0 || relay == nullptr || kind == PEER_DGRAM_SCREEN) {
        qCDebug(lcMediaLink) << "no path for media to" << peerUid << "in room" << roomId;
        return 0;
    }
    if (kind == PEER_DGRAM_AUDIO)
        return relay->SendAudio(peerUid, data, length) > 0 ? 1 : 0;
    char framed[AV_SLICE_HEADER_LENGTH + AV_SLICE_PAYLOAD];
    if (length > AV_SLICE_PAYLOAD)
        return 0;
    std::memcpy(framed, header, AV_SLICE_HEADER_LENGTH);
    std::memcpy(framed + AV_SLICE_HEADER_LENGTH, data, static_cast<size_t>(length));
    return relay->SendVideo(peerUid, framed, AV_SLICE_HEADER_LENGTH + length) > 0 ? 1 : 0;
}

int CMediaHubLink::SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                                   int index)
{
    BYTE header[AV_SLICE_HEADER_LENGTH];
    AvSliceWriteHeader(header, {static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index)});
    return SendSlice(PEER_DGRAM_VIDEO, roomId, peerUid, header, bytes, length);
}

int CMediaHubLink::SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)
{
    return SendSlice(PEER_DGRAM_AUDIO, roomId, peerUid, nullptr, bytes, length);
}

int CMediaHubLink::SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                                  int index)
{
    BYTE header[AV_SLICE_HEADER_LENGTH];
    AvSliceWriteHeader(header, {static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index)});
    if (peerUid == 0)
        header[3] = kWholeRoomMark;
    return SendSlice(PEER_DGRAM_SCREEN, roomId, peerUid, header, bytes, length);
}
