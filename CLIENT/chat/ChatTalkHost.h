#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>

// What the voice and video talks with the peer ask of the chat window they run in.
class IChatTalkHost {
public:
    // Where the reachability check of the peer stands.
    enum class Ping { Pending, Done, Failed };

    virtual ~IChatTalkHost() = default;

    // The peer: its uid, whether it looks away, whether it is reached directly over UDP, its name (GBK).
    virtual std::uint32_t TalkPeer() const = 0;
    virtual bool TalkPeerAway() const = 0;
    virtual bool TalkPeerDirect() const = 0;
    // The direct link to the peer was lost.
    virtual void ForgetPeerDirect() = 0;
    virtual std::string TalkPeerName() const = 0;
    // A broadcasting window has no talks: the user is told so.
    virtual bool TalkBroadcasting() const = 0;
    virtual void RefuseGroupTalk() = 0;

    // Talk control messages to the peer; what the connection answered.
    virtual int SendTalkControl(const char* subcmd, const char* object, int request, int yes) = 0;
    virtual int SendTalkCancel(const char* object) = 0;
    virtual void SendProbeAnswer(const char* answer, int direct, std::uint32_t address, int port) = 0;

    // The main window: the peer moves up the recent contacts (asking: its link is shown anew too), a direct
    // link of that kind is asked for, the talk's media go through the relay (start) or take its callbacks.
    virtual void TouchTalkPeer(bool asking) = 0;
    virtual void RequestPeerLink(int kind) = 0;
    // False when there is no relay.
    virtual bool UseTalkRelay(int start) = 0;
    virtual Ping TalkPeerPing() const = 0;
    virtual void PingTalkPeer() = 0;

    // The media hub: the peer's picture (video) or sound in the given direction (0 the peer's, 1 ours) ends;
    // the relay session closes; the sound devices the talks could not open (IChatMediaHost bits), negative
    // without a hub.
    virtual void RemoveTalkMedia(bool video, DWORD direction) = 0;
    virtual void CloseTalkRelay() = 0;
    virtual int SoundTrouble() = 0;

    // The history: notice lines and text (GBK), action links of a code with the choice they stand for.
    virtual void ShowTalkNotice(const std::string& text) = 0;
    virtual void AppendTalkNotice(const std::string& text) = 0;
    virtual void InsertTalkLink(const std::string& text, const char* code, char choice) = 0;
    virtual void RemoveTalkLinks(const char* code) = 0;
    // The links of the request a clicked action text belongs to.
    virtual void RemoveRequestLinks(const char* tag) = 0;
    // A change shown while what the user selected in the input box stays selected.
    virtual void KeepInputSelection(const std::function<void()>& change) = 0;
    virtual void FocusTalkInput() = 0;

    // The side page: the video page's state (CChatVideoPage codes), its tab, the picture and sound of a side
    // (false when they could not start), the talk's clock, and the page shown when a talk or a file runs.
    virtual void SetTalkAvState(int code) = 0;
    virtual void ShowTalkVideoTab() = 0;
    virtual bool ShowTalkVideo(int local) = 0;
    virtual bool AddTalkAudio(int local) = 0;
    virtual void StartTalkCallTimer() = 0;
    virtual void StopTalkCallTimer() = 0;
    virtual void UpdateTalkSidePage() = 0;
    virtual void ShowSidePageIfBusy() = 0;

    // The window's timers (CChatDlgIds), the event sounds, and paid tutoring over the talk.
    virtual void SetTalkTimer(UINT_PTR id, UINT ms) = 0;
    virtual void KillTalkTimer(UINT_PTR id) = 0;
    virtual void PlayTalkSound(int index) = 0;
    virtual void StopTalkSound() = 0;
    virtual void QueryCharge() = 0;
    virtual void EndCharge() = 0;
};
