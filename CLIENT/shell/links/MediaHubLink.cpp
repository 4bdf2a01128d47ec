/*
 * Carries voice, video slices and screen slices between the local hub and screen channel and the
 * network. Outgoing media enters through the Send...ToPeer calls, which meet in SendSlice; that
 * reads one published snapshot, lets ChooseMediaRoute pick the path and passes the bytes to
 * SendOnLink or SendOnRelay. Incoming media comes from OnLinkDatagram or, for relay sessions,
 * through the callbacks UseRelaySession sets, and ends in the hub or the screen channel. Before
 * Init and after Delete incoming media is dropped.
 */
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

// The room fills the upper half and the peer the lower, so room 2 and peer 5 give 0x200000005. The
// cast comes before the shift because a 32-bit value cannot be shifted by 32.
std::uint64_t StreamKey(DWORD roomId, DWORD peerUid)
{
    return static_cast<std::uint64_t>(roomId) << 32 | peerUid;
}

} // namespace

CMediaHubLink::CMediaHubLink()
    : m_noPath(lcMediaLink(), QtInfoMsg, [](std::uint64_t key) {
          // Undoes StreamKey: the cast keeps the lower half, the peer, and the shift brings down
          // the room.
          return QStringLiteral("media to %1 in room %2")
              .arg(static_cast<DWORD>(key))
              .arg(static_cast<DWORD>(key >> 32));
      })
{
}

CMediaHubLink::~CMediaHubLink()
{
    Delete();
}

void CMediaHubLink::Init(HWND owner, IVideoEngine* engine, CVoiceKit* kit)
{
    // A second Init without a Delete between changes nothing, so its engine and kit are ignored.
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
    m_noPath.EndAll();
    // The screen channel got a bare pointer to the screen engine in Init, so it has to go first.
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
    // The type is a media type, so the datagram still counts as taken; false would tell the caller
    // that it belongs to someone else.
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
    // The atomic is read once, so the null test and the calls below use the same pointer even if
    // SetRelay runs meanwhile.
    CTcpSwhAv* relay = m_relay;
    if (relay == nullptr)
        return;
    // The relay's callback does not name the frame kind, so each callback carries its own. It also
    // holds a bare this, so this object must outlive its use by the session.
    const auto frameOf = [this](int kind) {
        return [this, kind](const char* data, int length, std::uint32_t peer, void*) {
            OnRelayFrame(peer, kind, data, length);
        };
    };
    // When the audio callback is not taken, the video one is not tried.
    if (relay->SetAudioCallback(peerUid, frameOf(AVTCP_KIND_AUDIO), nullptr) == 0
        || relay->SetVideoCallback(peerUid, frameOf(AVTCP_KIND_VIDEO), nullptr) == 0)
        qCDebug(lcMediaLink) << "no relay session with" << peerUid;
}

void CMediaHubLink::OnRelayFrame(std::uint32_t peerUid, int kind, const char* data, int length)
{
    if (!m_hub)
        return;
    const bool video = kind == AVTCP_KIND_VIDEO;
    // Video may be a bare slice header but not less; voice needs at least one byte. A frame of
    // another kind is measured as voice and then reaches neither hub call.
    const int least = video ? AV_SLICE_HEADER_LENGTH : 1;
    const int most = video ? AV_SLICE_HEADER_LENGTH + AV_SLICE_PAYLOAD : AVTCP_MAX_RECEIVE_DATA;
    if (length < least || length > most) {
        qCInfo(lcMediaLink) << "relay frame of kind" << kind << "and" << length << "bytes from" << peerUid
                            << "refused";
        return;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    if (kind == AVTCP_KIND_AUDIO)
        m_hub->OnReceivedAudio(peerUid, bytes, length);
    else if (video)
        m_hub->OnReceivedVideo(peerUid, bytes, length);
}

// Whatever the link call returns above 0 becomes 1, the rest 0. Voice has no slice header, so
// header may be null for it.
int CMediaHubLink::SendOnLink(MediaFlow kind, std::uint32_t connId, const BYTE* header, const BYTE* bytes, int length,
                              int conference)
{
    const char* data = reinterpret_cast<const char*>(bytes);
    if (kind == MediaFlow::Voice)
        return VirConnSendAudio(connId, 0, data, length, conference) > 0 ? 1 : 0;
    if (kind == MediaFlow::Video)
        return VirConnSendVideo(connId, header, 0, data, length, conference) > 0 ? 1 : 0;
    return VirConnSendScreen(connId, header, 0, data, length, conference) > 0 ? 1 : 0;
}

int CMediaHubLink::SendOnRelay(MediaFlow kind, DWORD peerUid, const BYTE* header, const BYTE* bytes, int length)
{
    CTcpSwhAv* relay = m_relay;
    // Without a relay the result is -1, which SendSlice passes on for RelayAsIs and turns into 0
    // otherwise.
    if (relay == nullptr)
        return -1;
    const char* data = reinterpret_cast<const char*>(bytes);
    if (kind == MediaFlow::Voice)
        return relay->SendAudio(peerUid, data, length);
    char framed[AV_SLICE_HEADER_LENGTH + AV_SLICE_PAYLOAD];
    // Checked before the copy, as framed has room for one header and one full slice.
    if (length < 0 || length > AV_SLICE_PAYLOAD)
        return 0;
    std::memcpy(framed, header, AV_SLICE_HEADER_LENGTH);
    std::memcpy(framed + AV_SLICE_HEADER_LENGTH, data, static_cast<size_t>(length));
    // What is not voice goes as video; ChooseMediaRoute gives screens no relay route, so none
    // arrive here.
    return relay->SendVideo(peerUid, framed, AV_SLICE_HEADER_LENGTH + length);
}

int CMediaHubLink::SendSlice(MediaFlow kind, DWORD roomId, DWORD peerUid, const BYTE* header, const BYTE* bytes,
                             int length)
{
    if (bytes == nullptr || length <= 0) {
        qCDebug(lcMediaLink) << "empty media for" << peerUid << "dropped";
        return 0;
    }
    // The shared pointer keeps this snapshot alive if a new one is published during the send.
    const std::shared_ptr<const MediaRouteSnapshot> routes = m_routes.Current();
    const MediaRoute route = ChooseMediaRoute(*routes, kind, roomId, peerUid);
    if (route.via == MediaRoute::Via::None) {
        m_noPath.Hit(StreamKey(roomId, peerUid), "no path");
        return 0;
    }
    m_noPath.End(StreamKey(roomId, peerUid));
    switch (route.via) {
    case MediaRoute::Via::Direct:
        return SendOnLink(kind, route.connId, header, bytes, length, 0);
    case MediaRoute::Via::Conference:
        // The copy's result is dropped: the sender hears only how the main conference link did.
        if (route.copyConnId != 0)
            SendOnLink(kind, route.copyConnId, header, bytes, length, 1);
        return SendOnLink(kind, route.connId, header, bytes, length, 1);
    case MediaRoute::Via::Relay: {
        const int sent = SendOnRelay(kind, peerUid, header, bytes, length);
        if (route.report == MediaRoute::Report::RelayAsIs)
            return sent;
        // With Sent, a relay result of 120 becomes 1 and -1 becomes 0; with Zero the sender gets 0
        // even when the relay took the packet.
        return route.report == MediaRoute::Report::Sent && sent > 0 ? 1 : 0;
    }
    case MediaRoute::Via::None:
        break;
    }
    return 0;
}

int CMediaHubLink::SendMediaToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                                   int index)
{
    BYTE header[AV_SLICE_HEADER_LENGTH];
    // Each field keeps only its low byte, so frame id 300 travels as 44.
    AvSliceWriteHeader(header, {static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index)});
    return SendSlice(MediaFlow::Video, roomId, peerUid, header, bytes, length);
}

int CMediaHubLink::SendVoiceToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length)
{
    return SendSlice(MediaFlow::Voice, roomId, peerUid, nullptr, bytes, length);
}

int CMediaHubLink::SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                                  int index)
{
    BYTE header[AV_SLICE_HEADER_LENGTH];
    AvSliceWriteHeader(header, {static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index)});
    // Set after AvSliceWriteHeader, so nothing that call writes can replace the mark.
    if (peerUid == 0)
        header[3] = kWholeRoomMark;
    return SendSlice(MediaFlow::Screen, roomId, peerUid, header, bytes, length);
}
