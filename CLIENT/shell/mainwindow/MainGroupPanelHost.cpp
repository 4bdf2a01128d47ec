/*
 * Forwards the requests of the group list and recent contacts panels to the part of the main
 * window that does the work. Chats and contact menus go to the tree menus and chat controllers,
 * friend list changes to the friend controller, and group messages, invitations and files to the
 * group controllers. Nothing is stored or checked on the way, so results and failures are those of
 * the called controller.
 */
#include "MainGroupPanelHost.h"

#include "ChatWindowController.h"
#include "ContactsArea.h"
#include "FriendController.h"
#include "GroupController.h"
#include "GroupFileController.h"
#include "MainDlg.h"
#include "TreeMenuController.h"
#include "UserCardController.h"
#include "WaitingQueue.h"

CContactTreeHost& CMainGroupPanelHost::Contacts()
{
    // The main window is itself the contact tree host, so this relies on CMainDlg converting to
    // CContactTreeHost.
    return m_main;
}

IGroupLibrary& CMainGroupPanelHost::Groups()
{
    return m_main.Groups();
}

IWaitingItems& CMainGroupPanelHost::Waiting()
{
    return m_main.Waiting();
}

CClusterListPanel* CMainGroupPanelHost::GroupListPanel()
{
    return m_main.ContactsArea().GroupListPanel();
}

CRecentContactsPanel* CMainGroupPanelHost::RecentContactsPanel()
{
    return m_main.ContactsArea().RecentContactsPanel();
}

void CMainGroupPanelHost::StartChat(std::uint32_t uid)
{
    m_main.TreeMenus().StartChatWithUser(uid);
}

void CMainGroupPanelHost::OpenUserWindow(UserRecord* user)
{
    // Goes to the chat host and not to the details controller, which has a method of the same
    // name.
    m_main.ChatHost().OpenUserWindow(user);
}

void CMainGroupPanelHost::AddFriend(std::uint32_t uid)
{
    m_main.GroupControl().AddFriendFromCluster(uid, &m_main);
}

void CMainGroupPanelHost::ShowCard(int mode, const UserRecord& user, std::uint32_t majorId, std::uint32_t minorId)
{
    // The panels pass a reference and the card controller takes a pointer, so the pointer made
    // here is not null.
    m_main.UserCards().Show(mode, &user, majorId, minorId);
}

void CMainGroupPanelHost::ShowCardAt(QWidget* anchor, int screenY, const UserRecord& user, std::uint32_t majorId,
                                     std::uint32_t minorId)
{
    m_main.UserCards().ShowAt(anchor, screenY, &user, majorId, minorId);
}

void CMainGroupPanelHost::OpenGroupMessages(std::uint32_t majorId, std::uint32_t minorId)
{
    m_main.GroupControl().OpenClusterMessages(majorId, minorId);
}

void CMainGroupPanelHost::SendGroupFile(const ClusterRecord& group)
{
    m_main.GroupFiles().StartGroupFileSend(&group);
}

void CMainGroupPanelHost::OpenQuickReplySettings()
{
    m_main.Chats().OpenQuickReplySettings();
}

void CMainGroupPanelHost::AppendContactMenus(CMenuXP& menu, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries)
{
    // The order of these two calls is the order in which the entries are added to the menu. The
    // caller owns the entries vector, which the invite menu receives by non-const reference;
    // InviteToGroup later takes such a vector together with an id.
    m_main.TreeMenus().AppendMoveToGroupMenu(menu, uid);
    m_main.TreeMenus().AppendInviteToClusterMenu(menu, uid, entries);
}

void CMainGroupPanelHost::InviteToGroup(unsigned id, std::vector<ClusterInviteEntry>& entries)
{
    m_main.GroupControl().InviteToCluster(id, entries);
}

void CMainGroupPanelHost::DeleteContact(std::uint32_t uid)
{
    m_main.Friends().DeleteContact(uid);
}

void CMainGroupPanelHost::ContactToBlacklist(std::uint32_t uid)
{
    m_main.Friends().ContactToBlacklist(uid);
}

void CMainGroupPanelHost::StrangerToBlacklist(std::uint32_t uid)
{
    m_main.Friends().StrangerToBlacklist(uid);
}

void CMainGroupPanelHost::DeleteStranger(std::uint32_t uid)
{
    m_main.Friends().DeleteStranger(uid);
}

std::function<std::string(std::uint32_t)> CMainGroupPanelHost::HistoryNames() const
{
    return m_main.TreeMenus().HistoryNames();
}
