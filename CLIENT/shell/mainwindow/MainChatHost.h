/*
 * Gives the chat windows one interface to the main window, so that they depend on IChatHost and
 * not on CMainDlg. Calls go through the reference m_main to the main window's parts, while audio
 * and video requests go to the CMainChatMedia object handed out by MediaHost. Both work on the
 * same main window, which has to outlive this object.
 */
#pragma once

#include "ChatHost.h"
#include "MainChatMedia.h"

class CMainDlg;

// The main window as the chat windows see it.
class CMainChatHost final : public IChatHost {
public:
    explicit CMainChatHost(CMainDlg& main) : m_main(main) {}

    void RemoveChatWindow(std::uint32_t key) override;
    void FindOrRequestContact(std::uint32_t uid) override;
    bool IsContact(std::uint32_t uid) const override;
    bool IsBlacklisted(std::uint32_t uid) const override;
    int AddContact(std::uint32_t uid, int kind, IChatTransport& transport) override;
    std::uint32_t OwnPresenceClass() const override;
    void OpenUserWindow(UserRecord* user) override;
    QWidget* MakePeerCard(QWidget* chatWindow, UserRecord* user) override;
    void GroupPanelUpdateMember(UserRecord* user) override;
    void CheckPeerPortrait(std::uint32_t uid) override;
    std::string ChatAdAddress() const override;
    std::vector<UserRecord*> GroupContacts(std::uint32_t groupUid) override;
    std::string OwnDisplayName() const override;
    // The host keeps ownership: callers must not delete the pointer or use it after the host is
    // gone.
    IChatMediaHost* MediaHost() override { return &m_media; }
    std::uint32_t NextTransferSerial() override;
    CChargeCenter* Tutoring() override;
    void OpenQuickReplies() override;
    bool OffersPresents() const override;
    int OpenPresentDialog(QWidget* parent, std::uint32_t uid) override;
    void TouchRecentContact(std::uint32_t uid) override;
    void RefreshUserLink(std::uint32_t uid) override;
    void RequestPeerLink(std::uint32_t uid, int kind) override;
    int UseMediaRelay(std::uint32_t uid, int open) override;
    void OpenMeetingList() override;
    void OpenDiscussion() override;
    CScreenCaptureCtrl* ScreenCapture() override;
    bool MeetingEnabled() const override;
    std::string MeetingServiceName() const override;
    int AddScreenReceiver(std::uint32_t uid, HWND window, const RECT& rect, DWORD direction) override;
    int RemoveScreenReceiver(std::uint32_t uid, DWORD direction) override;
    int SetScreenSource(std::uint32_t uid, const RECT& rect, DWORD direction) override;

private:
    CMainDlg& m_main;
    // Built from m_main, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    CMainChatMedia m_media{m_main};
};
