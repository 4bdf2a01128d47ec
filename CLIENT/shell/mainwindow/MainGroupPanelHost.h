/*
 * Declares the adapter that lets the group list and recent contacts panels work with the main
 * window through IGroupPanelHost alone. The panels call the interface, and the adapter passes the
 * call to the window it was built with. It holds no state besides that reference.
 */
#pragma once

#include "GroupPanelHost.h"

// A forward declaration is enough, as only a reference is used here; the panels need not include
// the main window's header.
class CMainDlg;

// The main window as its group list and recent contacts panels see it.
class CMainGroupPanelHost final : public IGroupPanelHost {
public:
    explicit CMainGroupPanelHost(CMainDlg& main) : m_main(main) {}

    CContactTreeHost& Contacts() override;
    IGroupLibrary& Groups() override;
    IWaitingItems& Waiting() override;
    CClusterListPanel* GroupListPanel() override;
    CRecentContactsPanel* RecentContactsPanel() override;
    void StartChat(std::uint32_t uid) override;
    void OpenUserWindow(UserRecord* user) override;
    void AddFriend(std::uint32_t uid) override;
    void ShowCard(int mode, const UserRecord& user, std::uint32_t majorId, std::uint32_t minorId) override;
    void ShowCardAt(QWidget* anchor, int screenY, const UserRecord& user, std::uint32_t majorId,
                    std::uint32_t minorId) override;
    void OpenGroupMessages(std::uint32_t majorId, std::uint32_t minorId) override;
    void SendGroupFile(const ClusterRecord& group) override;
    void OpenQuickReplySettings() override;
    void AppendContactMenus(CMenuXP& menu, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries) override;
    void InviteToGroup(unsigned id, std::vector<ClusterInviteEntry>& entries) override;
    void DeleteContact(std::uint32_t uid) override;
    void ContactToBlacklist(std::uint32_t uid) override;
    void StrangerToBlacklist(std::uint32_t uid) override;
    void DeleteStranger(std::uint32_t uid) override;
    std::function<std::string(std::uint32_t)> HistoryNames() const override;

private:
    // Not owned, so the window must outlive this object. Being a reference, it cannot be pointed
    // at another window later.
    CMainDlg& m_main;
};
