#pragma once

#include "ClusterInviteEntry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CClusterListPanel;
class CContactTreeHost;
class CMenuXP;
class CRecentContactsPanel;
class IGroupLibrary;
class IWaitingItems;
class QWidget;
struct ClusterRecord;
struct UserRecord;

// What the group list and the recent contacts panels ask of the window they sit in.
class IGroupPanelHost {
public:
    // The user lists with the contact tree's groups; the group library; what waits for the user.
    virtual CContactTreeHost& Contacts() = 0;
    virtual IGroupLibrary& Groups() = 0;
    virtual IWaitingItems& Waiting() = 0;
    // The other panel of the pair, null while it does not exist.
    virtual CClusterListPanel* GroupListPanel() = 0;
    virtual CRecentContactsPanel* RecentContactsPanel() = 0;

    virtual void StartChat(std::uint32_t uid) = 0;
    // The user's detail window.
    virtual void OpenUserWindow(UserRecord* user) = 0;
    // A group member or a stranger as a friend.
    virtual void AddFriend(std::uint32_t uid) = 0;
    // The user's card in mode (as the card's kinds), where the main window puts it or beside anchor at a
    // screen height; the group ids say which group's copy of a member it shows.
    virtual void ShowCard(int mode, const UserRecord& user, std::uint32_t majorId, std::uint32_t minorId) = 0;
    virtual void ShowCardAt(QWidget* anchor, int screenY, const UserRecord& user, std::uint32_t majorId,
                            std::uint32_t minorId) = 0;
    // The group's chat with the messages that wait for it.
    virtual void OpenGroupMessages(std::uint32_t majorId, std::uint32_t minorId) = 0;
    virtual void SendGroupFile(const ClusterRecord& group) = 0;
    virtual void OpenQuickReplySettings() = 0;

    // A contact's submenus (move to a tree group, invite into a group), the entries of the second kept in
    // entries; then a command picked from the invite submenu.
    virtual void AppendContactMenus(CMenuXP& menu, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries) = 0;
    virtual void InviteToGroup(unsigned id, std::vector<ClusterInviteEntry>& entries) = 0;
    virtual void DeleteContact(std::uint32_t uid) = 0;
    virtual void ContactToBlacklist(std::uint32_t uid) = 0;
    virtual void StrangerToBlacklist(std::uint32_t uid) = 0;
    virtual void DeleteStranger(std::uint32_t uid) = 0;
    // The names the message store's history window shows for the users of a conversation.
    virtual std::function<std::string(std::uint32_t)> HistoryNames() const = 0;

protected:
    ~IGroupPanelHost() = default;
};
