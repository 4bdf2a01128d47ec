#pragma once

#include "ClusterInviteEntry.h"
#include "ContactTreeModel.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMainDlg;
class CMenuXP;
class QPoint;

// The contact tree's clicks, double clicks and menus and the commands on its items: opening a chat, the
// user's views (history, card, details), sending to a group and the group commands. The list commands go
// to the friend controller.
class CTreeMenuController {
public:
    explicit CTreeMenuController(CMainDlg& main);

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

    CMainDlg& m_main;
    QPointer<CMenuXP> m_treeMenu;
};
