#pragma once

#include "ClusterInviteEntry.h"
#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

class CClusterListPanel;
class CMenuXP;
class CUserLists;
class IContactAdder;
class IGroupLibrary;
class IWaitingItems;
class QWidget;
struct ClusterPacketBlock;

// The group library's host side in the main window: its packets (held in the early queue until the library
// object exists), its requests and notifications, its waiting notices and messages, and the submenu that
// invites a contact into a group. Each service does nothing without the library object.
class CGroupController {
public:
    // window parents the library's application dialog; groupList gives the group list panel, null while
    // there is none; menuContact the uid of the contact the tree's menu was opened on.
    CGroupController(const CUserLists& users, IContactAdder& contacts, IWaitingItems& waiting, IGroupLibrary& groups,
                     QWidget* window, std::function<CClusterListPanel*()> groupList,
                     std::function<std::uint32_t()> menuContact);

    int OnClusterPacket(const ClusterPacketBlock& block);
    // Code 1 (a request for the server) is sent here; every other code goes to the group list panel.
    LRESULT OnClusterEvent(WPARAM code, LPARAM data);
    void SetGroupSendKeyMode(int mode);
    // Opens the first waiting group notice (kinds 13-20) through the library.
    void OpenClusterNotice();
    // Opens the group's chat with its waiting messages and drops every kind-21 item of that group.
    void OpenClusterMessages(std::uint32_t majorId, std::uint32_t minorId);
    void OpenClusterFromCommand(std::uint32_t majorId, std::uint32_t minorId);
    // A group member as a friend: a warning when already a contact, off the blacklist when on it.
    void AddFriendFromCluster(std::uint32_t uid, QWidget* parent);
    // The submenu of the groups the user owns or co-manages, for inviting the menu's contact; null
    // without the library object. The caller owns it (through parent).
    CMenuXP* BuildInviteToClusterMenu(QWidget* parent);
    // The same for uid, its entries kept in entries (a window with menus of its own keeps its own list).
    CMenuXP* BuildInviteToClusterMenu(QWidget* parent, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries);
    // Invites through the entry of the last built submenu; every entry goes afterwards.
    void OnInviteToClusterCommand(unsigned id);
    void InviteToCluster(unsigned id, std::vector<ClusterInviteEntry>& entries);
    // The entries of the main window's last invite submenu.
    std::vector<ClusterInviteEntry>& InviteEntries() { return m_inviteEntries; }

private:
    const CUserLists& m_users;
    IContactAdder& m_contacts;
    IWaitingItems& m_waiting;
    IGroupLibrary& m_groups;
    QWidget* m_window;
    std::function<CClusterListPanel*()> m_groupList;
    std::function<std::uint32_t()> m_menuContact;
    std::vector<ClusterInviteEntry> m_inviteEntries;
};
