#include "VideoMeetDlg.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

int CVideoMeetDlg::IsMediaActive(std::uint32_t uid, int kind) const
{
    const ConferenceMember* m = FindMember(uid);
    if (!m)
        return 0;
    switch (kind) {
    case MEDIA_SEND_AV:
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
        const bool toMember = kind == MEDIA_SEND_AV || kind == MEDIA_SEND_VIDEO || kind == MEDIA_SEND_AUDIO;
        if (toMember && video) {
            m_host.AddAvRelayStream(roomId, uid, GetSafeHwnd(), LocalVideoRect(), hiddenRect, 1, 1, 0);
            member->sendVideo = 1;
        }
        if (toMember && audio) {
            m_host.AddAvRelaySource(roomId, uid, 1);
            member->sendAudio = 1;
        }
    } else {
        if (kind != MEDIA_ROOM_AV && kind != MEDIA_ROOM_VIDEO && kind != MEDIA_ROOM_AUDIO)
            return 0;
        if (audio && !audioBroadcasting)
            m_host.AddAvRelaySource(roomId, 0, 1);
        if (video && !videoBroadcasting)
            m_host.AddAvRelayStream(roomId, 0, GetSafeHwnd(), LocalVideoRect(), hiddenRect, 1, 1, 0);
        audioBroadcasting = audio ? 1 : audioBroadcasting;
        videoBroadcasting = video ? 1 : videoBroadcasting;
    }
    EnsureLocalCamera();
    return 1;
}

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
    if (audio) {
        m_host.RemoveAvRelaySource(roomId, uid, 1);
        member->sendAudio = 0;
    }
    if (video) {
        m_host.RemoveAvRelayStream(roomId, uid, 1);
        member->sendVideo = 0;
    }
    return 1;
}

// The video tiles page is not in this build: a received video has its stream at the hub only.
int CVideoMeetDlg::StartReceiveMedia(std::uint32_t uid, std::string_view, int kind)
{
    ConferenceMember* m = FindMember(uid);
    if (!m || IsMediaActive(uid, kind))
        return 0;
    const auto openVideo = [&] {
        m_host.AddAvRelayStream(roomId, uid, GetSafeHwnd(), LocalVideoRect(), hiddenRect, 0, 0, 0);
    };
    const auto openAudio = [&] { m_host.AddAvRelaySource(roomId, uid, 0); };
    switch (kind) {
    case MEDIA_RECV_AV:
        if (!m->recvVideoBroadcast)
            openVideo();
        if (!m->recvAudioBroadcast)
            openAudio();
        m->recvAudio = m->recvVideo = 1;
        break;
    case MEDIA_RECV_VIDEO:
        if (!m->recvVideoBroadcast)
            openVideo();
        m->recvVideo = 1;
        break;
    case MEDIA_RECV_AUDIO:
        if (!m->recvAudioBroadcast)
            openAudio();
        m->recvAudio = 1;
        break;
    case MEDIA_ROOM_AUDIO:
        if (!m->recvAudio)
            openAudio();
        m->recvAudioBroadcast = 1;
        break;
    case MEDIA_ROOM_VIDEO:
        if (!m->recvVideo)
            openVideo();
        m->recvVideoBroadcast = 1;
        break;
    case MEDIA_ROOM_AV:
        if (!m->recvVideo)
            openVideo();
        if (!m->recvAudio)
            openAudio();
        m->recvVideoBroadcast = m->recvAudioBroadcast = 1;
        break;
    default:
        break;
    }
    return 1;
}

void CVideoMeetDlg::CloseVideoOf(std::uint32_t uid)
{
    m_host.RemoveAvRelayStream(roomId, uid, 0);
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
    switch (kind) {
    case MEDIA_RECV_AV:
        if (!m->recvVideoBroadcast)
            CloseVideoOf(uid);
        if (!m->recvAudioBroadcast)
            CloseAudioOf(uid);
        m->recvAudio = m->recvVideo = 0;
        break;
    case MEDIA_RECV_VIDEO:
        if (!m->recvVideoBroadcast)
            CloseVideoOf(uid);
        m->recvVideo = 0;
        break;
    case MEDIA_RECV_AUDIO:
        if (!m->recvAudioBroadcast)
            CloseAudioOf(uid);
        m->recvAudio = 0;
        break;
    case MEDIA_ROOM_AV:
        if (!m->recvVideo)
            CloseVideoOf(uid);
        if (!m->recvAudio)
            CloseAudioOf(uid);
        m->recvVideoBroadcast = m->recvAudioBroadcast = 0;
        break;
    case MEDIA_ROOM_VIDEO:
        if (!m->recvVideo)
            CloseVideoOf(uid);
        m->recvVideoBroadcast = 0;
        break;
    case MEDIA_ROOM_AUDIO:
        if (!m->recvAudio)
            CloseAudioOf(uid);
        m->recvAudioBroadcast = 0;
        break;
    default:
        break;
    }
    return 1;
}

void CVideoMeetDlg::StopMediaWithMember(std::uint32_t uid)
{
    StopSendMedia(uid, MEDIA_SEND_AV);
    for (int kind : {MEDIA_RECV_AV, MEDIA_ROOM_AUDIO, MEDIA_ROOM_VIDEO, MEDIA_ROOM_AV})
        StopReceiveMedia(uid, kind);
}

void CVideoMeetDlg::StopOwnBroadcastStreams()
{
    if (audioBroadcasting == 1)
        m_host.RemoveAvRelaySource(roomId, 0, 1);
    if (videoBroadcasting == 1)
        m_host.RemoveAvRelayStream(roomId, 0, 1);
}
