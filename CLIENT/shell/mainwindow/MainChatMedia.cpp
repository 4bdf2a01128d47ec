/*
 * Carries the chat windows' audio and video requests to the main window's media parts. Streams,
 * sources and volumes go to the media controller, while looking up or moving a video picture and
 * asking about sound devices go straight to the relay hub. The hub may be absent, so those methods
 * fetch it through HubOf at each call and have an answer for null.
 */
#include "MainChatMedia.h"

#include "CAvRelay.h"
#include "MainDlg.h"
#include "MediaController.h"
#include "MediaHubLink.h"

namespace {

// Null when there is no media link or the link has no hub; the result is not kept, as either may
// change between calls.
CAvRelay* HubOf(CMainDlg& main)
{
    CMediaHubLink* media = main.Peers().Media();
    return media != nullptr ? media->Hub() : nullptr;
}

} // namespace

// A stream here is video, and a source, further down, is audio.
int CMainChatMedia::AddAvRelayStream(DWORD roomId, DWORD peerUid, HWND window, const RECT& localRect,
                                     const RECT& remoteRect, DWORD local, DWORD send, DWORD preview)
{
    return m_main.Media().AddAvRelayVideo(roomId, peerUid, window, localRect, remoteRect, local, send, preview);
}

int CMainChatMedia::RemoveAvRelayStream(DWORD roomId, DWORD peerUid, DWORD local)
{
    return m_main.Media().RemoveAvRelayVideo(roomId, peerUid, local);
}

int CMainChatMedia::AddAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send)
{
    return m_main.Media().AddAvRelayAudio(roomId, peerUid, send);
}

int CMainChatMedia::RemoveAvRelaySource(DWORD roomId, DWORD peerUid, DWORD send)
{
    return m_main.Media().RemoveAvRelayAudio(roomId, peerUid, send);
}

// False without a hub, and then window and both rectangles are left as the caller set them.
bool CMainChatMedia::FindVideoEntry(DWORD roomId, DWORD peerUid, DWORD local, HWND* window, RECT* localRect,
                                    RECT* remoteRect)
{
    CAvRelay* hub = HubOf(m_main);
    return hub != nullptr && hub->FindVideoEntry(roomId, peerUid, local, window, localRect, remoteRect);
}

// Without a hub the new rectangles are dropped, not stored for later.
void CMainChatMedia::SetVideoRect(DWORD roomId, DWORD peerUid, const RECT& localRect, const RECT& remoteRect,
                                  DWORD local, HWND window)
{
    if (CAvRelay* hub = HubOf(m_main))
        hub->SetVideoRect(roomId, peerUid, localRect, remoteRect, local, window);
}

DWORD CMainChatMedia::GetMicVolume(DWORD& minimum, DWORD& maximum)
{
    return m_main.Media().GetMicVolume(minimum, maximum);
}

DWORD CMainChatMedia::GetSpeakerVolume(DWORD& minimum, DWORD& maximum)
{
    return m_main.Media().GetSpeakerVolume(minimum, maximum);
}

int CMainChatMedia::SetMicVolume(DWORD position)
{
    return m_main.Media().SetMicVolume(position);
}

int CMainChatMedia::SetSpeakerVolume(DWORD position)
{
    return m_main.Media().SetSpeakerVolume(position);
}

// Goes to the peer links, where CMainChatHost::UseMediaRelay opens the relay, and not to the media
// controller.
void CMainChatMedia::CloseMediaRelay(DWORD peerUid)
{
    m_main.Peers().CloseMediaRelay(peerUid);
}

int CMainChatMedia::AudioDeviceTrouble()
{
    CAvRelay* hub = HubOf(m_main);
    // Without a hub no device is asked, and the answer is the same 0 as for no trouble.
    if (hub == nullptr)
        return 0;
    const VoiceDeviceTrouble trouble = hub->AudioDeviceTrouble();
    // The flags add up: microphone and speaker both in trouble give kNoMicrophone | kNoSpeaker.
    // The parentheses are needed because ?: binds more weakly than |.
    return (trouble.microphone ? kNoMicrophone : 0) | (trouble.speaker ? kNoSpeaker : 0)
        | (trouble.none ? kNoSoundDevice : 0);
}
