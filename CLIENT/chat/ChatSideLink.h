/*
 * Declares the adapter that implements IChatSideOwner over a CChatDlg, so the side page can work
 * against the interface alone.
 */
#pragma once

#include "ChatSideOwner.h"

// A forward declaration is enough here, because the header uses the dialog by reference only.
class CChatDlg;

// The chat window as its side page sees it.
class CChatSideLink final : public IChatSideOwner {
public:
    explicit CChatSideLink(CChatDlg& dlg) : m_dlg(dlg) {}

    int IsConversationBusy() override;
    void OnFileItemEnded(std::uint32_t serial, int sending, const char* path, int code) override;
    void ShowNotice(const char* text) override;
    int AddLocalRecord(const char* content, int kind) override;
    void OfferOpenLinks(const char* path) override;
    CFileRequestList* FileRequests() override;
    IChatFileTransfers* FileTransfers() override;
    IChatMediaHost* MediaHost() override;
    void AnswerShare(int kind, int accept) override;
    void StopShare(int kind) override;
    void OnCallEnded() override;
    void KeepVideoWindow(std::uint32_t id, QWidget* window) override;
    bool IsBroadcastWindow() const override;
    std::uint32_t OwnUid() const override;
    HWND OwnerHwnd() const override;

private:
    // Held by reference and not owned: the dialog must outlive this object.
    CChatDlg& m_dlg;
};
