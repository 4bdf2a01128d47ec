/*
 * Declares the adapter through which the talk logic reaches its chat window: each method of
 * IChatTalkHost is overridden and passed on to the one dialog given at construction. The talk code
 * thus depends on the interface alone, and another host can stand in for the window.
 */
#pragma once

#include "ChatTalkHost.h"

// A forward declaration is enough, as only a reference is held here; the dialog's full header is
// needed just where the methods are defined.
class CChatDlg;

// The chat window as its talks see it.
class CChatTalkLink final : public IChatTalkHost {
public:
    // Only the reference is stored, so the dialog must outlive this object.
    explicit CChatTalkLink(CChatDlg& dlg) : m_dlg(dlg) {}

    std::uint32_t TalkPeer() const override;
    bool TalkPeerAway() const override;
    bool TalkPeerDirect() const override;
    void ForgetPeerDirect() override;
    std::string TalkPeerName() const override;
    bool TalkBroadcasting() const override;
    void RefuseGroupTalk() override;
    int SendTalkControl(const char* subcmd, const char* object, int request, int yes) override;
    int SendTalkCancel(const char* object) override;
    void SendProbeAnswer(const char* answer, int direct, std::uint32_t address, int port) override;
    void TouchTalkPeer(bool asking) override;
    void RequestPeerLink(int kind) override;
    bool UseTalkRelay(int start) override;
    // Reads the state of a check and starts none; PingTalkPeer does that.
    Ping TalkPeerPing() const override;
    void PingTalkPeer() override;
    void RemoveTalkMedia(bool video, DWORD direction) override;
    void CloseTalkRelay() override;
    int SoundTrouble() override;
    void ShowTalkNotice(const std::string& text) override;
    void AppendTalkNotice(const std::string& text) override;
    void InsertTalkLink(const std::string& text, const char* code, char choice) override;
    void RemoveTalkLinks(const char* code) override;
    void RemoveRequestLinks(const char* tag) override;
    void KeepInputSelection(const std::function<void()>& change) override;
    void FocusTalkInput() override;
    void SetTalkAvState(int code) override;
    void ShowTalkVideoTab() override;
    bool ShowTalkVideo(int local) override;
    bool AddTalkAudio(int local) override;
    void StartTalkCallTimer() override;
    void StopTalkCallTimer() override;
    void UpdateTalkSidePage() override;
    void ShowSidePageIfBusy() override;
    void SetTalkTimer(UINT_PTR id, UINT ms) override;
    void KillTalkTimer(UINT_PTR id) override;
    void PlayTalkSound(int index) override;
    void StopTalkSound() override;
    void QueryCharge() override;
    void EndCharge() override;

private:
    // Not owned. Being a reference, it can be neither null nor moved to another window later.
    CChatDlg& m_dlg;
};
