/*
 * Adapts the chat window to the interface through which the file tasks reach it, so that they
 * depend on IChatFileTasksHost and not on the window class. Calls arrive through the interface and
 * go on to the window held by reference.
 */
#pragma once

#include "ChatFileTasksHost.h"

// A forward declaration is enough because only a reference is kept here; the window's full header
// is needed by the implementation alone.
class CChatDlg;

// The chat window as its files with the peer see it.
class CChatFileTasksLink final : public IChatFileTasksHost {
public:
    // Only binds the reference and calls nothing on the window, so it can run while the window is
    // still being constructed.
    explicit CChatFileTasksLink(CChatDlg& dlg) : m_dlg(dlg) {}

    std::uint32_t FilePeer() const override;
    bool FilePeerAway() const override;
    bool FilePeerSignedOut() const override;
    QString FilePeerName() const override;
    bool FileBroadcasting() const override;
    CFileRequestList* FileRequests() override;
    IChatPictureQueue* FileQueue() override;
    IChatFileTransfers* FileEngine() override;
    bool PeerTransfersTooOld() override;
    void AddFileItem(const char* path, std::int64_t total, std::int32_t transfer, bool sending) override;
    void RemoveFileItem(std::int32_t transfer, bool sending) override;
    int FileItemCount() override;
    void CancelFileItems() override;
    void ShowFileNotice(const std::string& text) override;
    void AppendFileNotice(const std::string& text) override;
    std::string InsertFileLink(const std::string& text, const char* code, char choice) override;
    void RemoveFileLinks(const char* code) override;
    void RemoveRequestLinks(const char* tag) override;
    void FocusFileInput() override;
    void TouchFilePeer(bool asking) override;
    void TellEmptyFile() override;
    int ChooseSavePath(const char* name, std::int64_t offered, std::string* path, std::int64_t* offset) override;
    void SetFileTimer(UINT_PTR id, UINT ms) override;
    void KillFileTimer(UINT_PTR id) override;
    bool UsesOlderExchange() override;
    int OfferOverOlderExchange() override;
    void StopExchangeOnSignOut() override;
    void SettlePeerLink() override;

private:
    // Not owned; the window must outlive this object.
    CChatDlg& m_dlg;
};
