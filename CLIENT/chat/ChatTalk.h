#pragma once

#include "ChatDlgIds.h"

#include <cstdint>

class IChatTalkHost;

// Where the talks with the peer stand. Public: the window, the main window and the tests read it.
struct ChatTalkState {
    int videoTalk = 0;
    int audioTalk = 0;
    int videoRequestSent = 0;
    int audioRequestSent = 0;
    int videoRequestReceived = 0;
    int audioRequestReceived = 0;
    // The talk's link is up or given up: no more notices about it.
    int linkSettled = 0;
    int directLinkUp = 0;
    std::int32_t linkTries = 0;
    // The sound device troubles of the running talk already told (IChatMediaHost bits).
    int audioTroubleShown = 0;
    // What the user was told of the sound devices when asking for the talk that starts next.
    int soundToldAtRequest = 0;
};

// The voice and video talks with the window's peer: the requests both ways and their answers, the direct
// link or the relay that carries the media, the checks of the sound devices, and the end of a talk. The
// window shows what happens; the media themselves run in the program's media hub.
class CChatTalk final : private CChatDlgIds {
public:
    explicit CChatTalk(IChatTalkHost& host) : m_host(host) {}
    CChatTalk(const CChatTalk&) = delete;
    CChatTalk& operator=(const CChatTalk&) = delete;

    // The user asks for a voice talk (the button; Request without the tutoring check or the tab) or a video talk.
    void OnRequestAudio();
    void RequestAudio();
    void OnRequestVideo();
    // A "control" message of conference 0: 1 when it was for this window and handled.
    int OnPeerShareRequest(std::uint32_t src, const char* subcmd, const char* object, int request, int yes);
    // Kinds: kAudio, kVideo.
    void AnswerShare(int kind, int accept);
    // The peer's video or voice request answered with the links of its history line.
    void AnswerVideoRequest(bool accept);
    void AnswerVoiceRequest(bool accept);
    // A clicked cancel link of one of the window's own requests.
    void CancelOwnRequest(const char* tag);
    void StopShare(int kind);
    // The window closes: every talk and request with the peer ends, without a notice.
    void StopAll();
    // WM_PEER_LINK_STATE: 1 the direct link is up, 2 it failed, 5 it was lost.
    void OnPeerLinkState(int code);
    void OnUdpLinkTimeout();
    void OnTcpLinkResult(int code);
    void AttachRelayCallbacks();
    void OnRelayClosed();
    // A media probe of the peer ("VG", "AB", "VN", ...); direct when it came over UDP from address and port.
    void OnMediaLinkState(const char* probe, int direct, std::uint32_t address, int port);
    // The window's timers TIMER_VIDEO_LINK, TIMER_AUDIO_LINK and TIMER_AUDIO_DEVICES.
    void OnTimer(UINT_PTR id);

    bool IsTalking() const { return m_state.videoTalk || m_state.audioTalk; }
    // A talk this user asked for or took: only then may the peer bring its media through the relay.
    bool ExpectsMedia() const { return IsTalking() || m_state.videoRequestSent || m_state.audioRequestSent; }
    // A talk or a request either way is under way.
    bool IsBusy() const;
    ChatTalkState& State() { return m_state; }
    const ChatTalkState& State() const { return m_state; }

private:
    void OnShareMessage(const char* subcmd, bool video, int request, int yes);
    void OnShareAnswer(bool video, int yes);
    void OnShareRequest(bool video);
    void OnShareStopped(bool video);
    int OnPeerCancelRequest(const char* subcmd, const char* object);
    void StopVideoTalk();
    void StopAudioTalk();
    void StartPeerLink(int kind);
    void OnLinkAttemptTimer(UINT_PTR timer);
    void GiveUpDirectLink();
    void StartRelay();
    void StartVideoView(int local);
    void StartAudio(int local);
    void StartBothSides(bool video);
    void WatchAudioDevices();
    void WarnNoSoundDevice();
    void CheckAudioDevices();
    void RemoveReceivers(bool video, bool audio, bool inFirst);
    void ShowConnecting();
    void Notice(const char* utf8);

    IChatTalkHost& m_host;
    ChatTalkState m_state;
};
