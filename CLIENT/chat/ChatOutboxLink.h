/*
 * Adapter through which CChatOutbox reaches a chat window without knowing its class. It keeps no
 * state besides the reference to the window, and each override forwards to a part of it.
 */
#pragma once

#include "ChatOutboxHost.h"

class CChatDlg;

// The chat window as what the user sends sees it.
class CChatOutboxLink final : public IChatOutboxHost {
public:
    // Only stores the reference; the window's parts are looked up at each call, so they may be
    // created later.
    explicit CChatOutboxLink(CChatDlg& dlg) : m_dlg(dlg) {}

    std::uint32_t OutboxPeer() const override;
    const UserRecord* OutboxPeerRecord() const override;
    bool OutboxPeerTooOld() const override;
    bool OwnSignedOut() const override;
    bool OutboxBroadcasting() const override;
    void StartBroadcast(const std::string& markup) override;
    bool EndGroupWait() override;
    bool BroadcastRunning() const override;
    std::string DraftText() const override;
    int DraftPictureCount() const override;
    std::vector<DraftPicture> DraftPictures() const override;
    void ClearDraft(bool restyle) override;
    void FocusDraft() override;
    void AllowSending(bool allowed) override;
    int SendOutboxWire(const char* wire) override;
    int SendTypingWire(const char* state) override;
    void TouchRecipient(std::uint32_t recipient) override;
    void ShowSentText(const std::string& markup, const std::vector<std::string>& paths,
                      const std::vector<std::int32_t>& positions) override;
    void ShowGroupText(const QString& sendTime, const std::string& markup) override;
    void ShowOutboxNotice(const std::string& text) override;
    void ShowOutboxBox(const QString& text, const QString& caption) override;

private:
    // Borrowed, not owned: the window must outlive this object. Being a reference, it cannot be
    // null or moved to another window.
    CChatDlg& m_dlg;
};
