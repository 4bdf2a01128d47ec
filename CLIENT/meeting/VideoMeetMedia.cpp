/*
 * Starts and stops the audio and video streams of the room, and records them in flags on each
 * member and in two flags for the own broadcast. Sending goes to one member, or to the whole room
 * when uid is 0. Receiving keeps separate one-to-one and room flags for a member, which share one
 * stream. Video received takes a tile, audio received takes a relay source, and the media marks
 * are refreshed after a change to a member.
 */
#include "VideoMeetDlg.h"

#include "VideoSubPage.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

int CVideoMeetDlg::IsMediaActive(std::uint32_t uid, int kind) const
{
    const ConferenceMember* m = FindMember(uid);
    if (!m)
        return 0;
    switch (kind) {
    case MEDIA_SEND_AV:
        // The one-to-one pairs count as active when either half is on, so starting such a pair
        // then does nothing. MEDIA_ROOM_AV needs both halves: with only room audio on, starting it
        // still adds the video.
        return m->sendAudio || m->sendVideo;
    case MEDIA_RECV_AV:
        return m->recvAudio || m->recvVideo;
    case MEDIA_SEND_VIDEO:
        return m->sendVideo;
    case MEDIA_SEND_AUDIO:
        return m->sendAudio;
    case MEDIA_RECV_VIDEO:
        return m->recvVideo;
    case MEDIA_RECV_AUDIO:
        return m->recvAudio;
    case MEDIA_ROOM_AV:
        return m->recvAudioBroadcast && m->recvVideoBroadcast;
    case MEDIA_ROOM_VIDEO:
        return m->recvVideoBroadcast;
    case MEDIA_ROOM_AUDIO:
        return m->recvAudioBroadcast;
    default:
        return 0;
    }
}

void CVideoMeetDlg::EnsureMemberLink(std::uint32_t uid, int type, int mode)
{
    DWORD address = 0;
    int port = 0;
    // Without a direct address for the member nothing is sent.
    if (!m_host.DirectAddressOf(uid, address, port))
        return;
    m_host.SendMcuData(uid, type, address, port, mode);
}

int CVideoMeetDlg::StartSendMedia(std::uint32_t uid, std::string_view, int kind)
{
    const bool audio = kind == MEDIA_SEND_AV || kind == MEDIA_SEND_AUDIO || kind == MEDIA_ROOM_AV ||
                       kind == MEDIA_ROOM_AUDIO;
    const bool video = kind == MEDIA_SEND_AV || kind == MEDIA_SEND_VIDEO || kind == MEDIA_ROOM_AV ||
                       kind == MEDIA_ROOM_VIDEO;
    if (uid != 0) {
        ConferenceMember* member = FindMember(uid);
        if (!member || IsMediaActive(uid, kind))
            return 0;
        // A room kind given with a member's uid adds no stream here; it only refreshes the marks
        // and the camera and returns 1.
        const bool toMember = kind == MEDIA_SEND_AV || kind == MEDIA_SEND_VIDEO || kind == MEDIA_SEND_AUDIO;
        if (toMember && video && !member->sendVideo) {
            m_host.AddAvRelayStream(roomId, uid, GetSafeHwnd(), LocalVideoRect(), hiddenRect, 1, 1, 0);
            member->sendVideo = 1;
            ++sendStreamCount;
        }
        if (toMember && audio && !member->sendAudio) {
            m_host.AddAvRelaySource(roomId, uid, 1);
            member->sendAudio = 1;
        }
    } else {
        if (kind != MEDIA_ROOM_AV && kind != MEDIA_ROOM_VIDEO && kind != MEDIA_ROOM_AUDIO)
            return 0;
        // The flags are tested before they are set below, so a repeated start adds no second
        // source or stream for the room.
        if (audio && !audioBroadcasting)
            m_host.AddAvRelaySource(roomId, 0, 1);
        if (video && !videoBroadcasting)
            m_host.AddAvRelayStream(roomId, 0, GetSafeHwnd(), LocalVideoRect(), hiddenRect, 1, 1, 0);
        // A kind without audio keeps the old value: MEDIA_ROOM_VIDEO during an audio broadcast
        // leaves audioBroadcasting at 1.
        audioBroadcasting = audio ? 1 : audioBroadcasting;
        videoBroadcasting = video ? 1 : videoBroadcasting;
    }
    RefreshMediaMarks(uid);
    EnsureLocalCamera();
    return 1;
}

// Returns 0 only for an unknown member. A kind that does not fit the target, such as a one-to-one
// kind with uid 0, changes nothing and returns 1.
int CVideoMeetDlg::StopSendMedia(std::uint32_t uid, int kind)
{
    const bool audio = kind == MEDIA_SEND_AV || kind == MEDIA_SEND_AUDIO || kind == MEDIA_ROOM_AV ||
                       kind == MEDIA_ROOM_AUDIO;
    const bool video = kind == MEDIA_SEND_AV || kind == MEDIA_SEND_VIDEO || kind == MEDIA_ROOM_AV ||
                       kind == MEDIA_ROOM_VIDEO;
    if (uid == 0) {
        if (kind != MEDIA_ROOM_AV && kind != MEDIA_ROOM_VIDEO && kind != MEDIA_ROOM_AUDIO)
            return 1;
        if (audio) {
            m_host.RemoveAvRelaySource(roomId, 0, 1);
            audioBroadcasting = 0;
        }
        if (video) {
            m_host.RemoveAvRelayStream(roomId, 0, 1);
            videoBroadcasting = 0;
        }
        return 1;
    }
    ConferenceMember* member = FindMember(uid);
    if (!member)
        return 0;
    if (kind != MEDIA_SEND_AV && kind != MEDIA_SEND_VIDEO && kind != MEDIA_SEND_AUDIO)
        return 1;
    // Each half is removed only if its flag is set, so stopping twice neither removes a stream
    // again nor lowers sendStreamCount again.
    if (audio && member->sendAudio) {
        m_host.RemoveAvRelaySource(roomId, uid, 1);
        member->sendAudio = 0;
    }
    if (video && member->sendVideo) {
        m_host.RemoveAvRelayStream(roomId, uid, 1);
        member->sendVideo = 0;
        if (sendStreamCount > 0)
            --sendStreamCount;
    }
    RefreshMediaMarks(uid);
    return 1;
}

namespace {

// Send kinds give false here and in HasAudio, so the receive methods open and close nothing for
// them.
bool HasVideo(int kind)
{
    return kind == MEDIA_RECV_AV || kind == MEDIA_RECV_VIDEO || kind == MEDIA_ROOM_AV || kind == MEDIA_ROOM_VIDEO;
}

bool HasAudio(int kind)
{
    return kind == MEDIA_RECV_AV || kind == MEDIA_RECV_AUDIO || kind == MEDIA_ROOM_AV || kind == MEDIA_ROOM_AUDIO;
}

bool IsRoomKind(int kind)
{
    return kind == MEDIA_ROOM_AV || kind == MEDIA_ROOM_VIDEO || kind == MEDIA_ROOM_AUDIO;
}

} // namespace

// A member's video or audio stream is open while either its one-to-one or its room flag is set; the
// stream opens with the first flag and closes with the last.
int CVideoMeetDlg::StartReceiveMedia(std::uint32_t uid, std::string_view, int kind)
{
    ConferenceMember* m = FindMember(uid);
    if (!m || IsMediaActive(uid, kind))
        return 0;
    const bool room = IsRoomKind(kind);
    // Video comes first: if a combined kind gets no tile, the return leaves the audio flags
    // untouched as well.
    if (HasVideo(kind)) {
        const bool wasOpen = m->recvVideo || m->recvVideoBroadcast;
        // Without a free tile the video is not received at all.
        if (!wasOpen && !OpenVideoOf(uid))
            return 0;
        (room ? m->recvVideoBroadcast : m->recvVideo) = 1;
    }
    if (HasAudio(kind)) {
        // The old state is read before the flag changes. With recvAudio at 1, a start of
        // MEDIA_ROOM_AUDIO sets the second flag but adds no second source.
        const bool wasOpen = m->recvAudio || m->recvAudioBroadcast;
        (room ? m->recvAudioBroadcast : m->recvAudio) = 1;
        if (!wasOpen)
            OpenAudioOf(uid);
    }
    RefreshMediaMarks(uid);
    return 1;
}

// The count rises only when a tile was really added, and CloseVideoOf takes it back.
bool CVideoMeetDlg::OpenVideoOf(std::uint32_t uid)
{
    const ConferenceMember* m = FindMember(uid);
    if (!m || !m_tiles->AddTile(uid, m->user.nick, MEDIA_RECV_VIDEO))
        return false;
    ++recvStreamCount;
    return true;
}

void CVideoMeetDlg::OpenAudioOf(std::uint32_t uid)
{
    // The last argument is 0 for receiving and 1 in the sending methods; CloseAudioOf has to pass
    // the same 0.
    m_host.AddAvRelaySource(roomId, uid, 0);
}

void CVideoMeetDlg::CloseVideoOf(std::uint32_t uid)
{
    // A recording of the member ends with its picture.
    if (ConferenceMember* member = FindMember(uid))
        StopMemberRecording(*member);
    m_tiles->RemoveTile(uid, MEDIA_RECV_VIDEO);
    if (recvStreamCount > 0)
        --recvStreamCount;
}

void CVideoMeetDlg::CloseAudioOf(std::uint32_t uid)
{
    m_host.RemoveAvRelaySource(roomId, uid, 0);
}

int CVideoMeetDlg::StopReceiveMedia(std::uint32_t uid, int kind)
{
    ConferenceMember* m = FindMember(uid);
    if (!m)
        return 0;
    const bool room = IsRoomKind(kind);
    if (HasVideo(kind)) {
        const bool wasOpen = m->recvVideo || m->recvVideoBroadcast;
        (room ? m->recvVideoBroadcast : m->recvVideo) = 0;
        // With both video flags at 1, stopping MEDIA_RECV_VIDEO keeps the tile and stopping
        // MEDIA_ROOM_VIDEO then closes it. wasOpen keeps a further stop from closing it again and
        // lowering recvStreamCount.
        if (wasOpen && !m->recvVideo && !m->recvVideoBroadcast)
            CloseVideoOf(uid);
    }
    if (HasAudio(kind)) {
        const bool wasOpen = m->recvAudio || m->recvAudioBroadcast;
        (room ? m->recvAudioBroadcast : m->recvAudio) = 0;
        if (wasOpen && !m->recvAudio && !m->recvAudioBroadcast)
            CloseAudioOf(uid);
    }
    RefreshMediaMarks(uid);
    return 1;
}

void CVideoMeetDlg::StopMediaWithMember(std::uint32_t uid)
{
    StopSendMedia(uid, MEDIA_SEND_AV);
    // MEDIA_RECV_AV clears the one-to-one flags and the room kinds clear the rest, so each stream
    // closes once its last flag goes. The final MEDIA_ROOM_AV finds both clear and closes nothing
    // more.
    for (int kind : {MEDIA_RECV_AV, MEDIA_ROOM_AUDIO, MEDIA_ROOM_VIDEO, MEDIA_ROOM_AV})
        StopReceiveMedia(uid, kind);
}

// Removes only the room-wide streams that are on; streams to single members stay, and the two
// flags keep their values, unlike in StopSendMedia.
void CVideoMeetDlg::StopOwnBroadcastStreams()
{
    if (audioBroadcasting == 1)
        m_host.RemoveAvRelaySource(roomId, 0, 1);
    if (videoBroadcasting == 1)
        m_host.RemoveAvRelayStream(roomId, 0, 1);
}
