#pragma once

#include "ClusterInviteEntry.h"
#include "ContactTreeModel.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CContactTreeHost;
class CFriendController;
class CMenuXP;
class IWaitingItems;
class QPoint;
class QWidget;
struct ChatTextNotice;
struct UserRecord;

// What the tree's menus ask of the windows around them, each when they need it.
struct TreeMenuHooks {
    // The group invite submenu of a user, its entries kept in the list given; null without the group library.
    std::function<CMenuXP*(QWidget*, std::uint32_t, std::vector<ClusterInviteEntry>&)> inviteMenu;
    // The entries of the tree menu's own invite submenu, and the invitation through one of them.
    std::function<std::vector<ClusterInviteEntry>&()> inviteEntries;
    std::function<void(unsigned)> invite;
    // The chat window with the user, with a text that waited for it; false when none opened.
    std::function<bool(UserRecord*, const ChatTextNotice*)> openChat;
    std::function<void(std::uint32_t)> openBroadcast;
    std::function<void(UserRecord*)> openDetails;
    std::function<void(std::uint32_t)> showContactInfo;
    // The user card beside the main window; at a screen height for a user clicked in the tree.
    std::function<void(const UserRecord*)> showCard;
    std::function<void(QWidget*, int, const UserRecord*)> showCardAt;
    // A command of the menu, run as the main window's own.
    std::function<void(unsigned)> command;
};

// The contact tree's clicks, double clicks and menus and the commands on its items: opening a chat, the
// user's views (history, card, details), sending to a group and the group commands. The list commands go
// to the friend controller.
class CTreeMenuController {
public:
    // window parents the menus and the refusal's message.
    CTreeMenuController(CContactTreeHost& tree, CFriendController& friends, IWaitingItems& waiting, QWidget* window,
                        TreeMenuHooks hooks);

    void OnContactTreeRightClick(const QPoint& viewportPoint);
    // A click on a user's icon shows the user's card beside the main window.
    void OnContactTreeClick(const QPoint& viewportPoint);
    // A double click on a contact or a stranger opens the chat with it; one on a group or root opens or
    // closes it.
    void OnContactTreeDblClick(HTREEITEM item);
    // Opens the chat window with the user: 1 when a window opened. A blacklisted user is refused with a
    // message; the server is asked about a user in no list, whose answer opens the window later.
    int StartChatWithUser(std::uint32_t uid);
    // The menu built for the item: null for an item that gets none.
    CMenuXP* BuildContactTreeMenu(HTREEITEM item);
    // The tree menu while it is shown, else null.
    CMenuXP* ContactTreeMenu() const;
    // A command of the tree menu; false for an id that is none.
    bool OnTreeMenuCommand(unsigned id);
    // The submenus "移动到组" (the contact's own group checked) and "邀请加入服装群" (with a separator after it;
    // false without the library object) appended to a menu of the user.
    void AppendMoveToGroupMenu(CMenuXP& menu, std::uint32_t uid);
    bool AppendInviteToClusterMenu(CMenuXP& menu, std::uint32_t uid, std::vector<ClusterInviteEntry>& entries);
    // The names the history windows show their senders under: the user's own and those of the known users.
    std::function<std::string(std::uint32_t)> HistoryNames() const;

private:
    void OnSendMessage();
    void OnShowHistory();
    void OnShowUserDetails();
    void OnShowUserCard();
    void OnSendToGroup();
    // The rename and delete commands of the user group under the last tree menu, found again by its id.
    void OnRenameMenuGroup();
    void OnDeleteMenuGroup();

    CContactTreeHost& m_tree;
    CFriendController& m_friends;
    IWaitingItems& m_waiting;
    QWidget* m_window;
    TreeMenuHooks m_hooks;
    QPointer<CMenuXP> m_treeMenu;
};
