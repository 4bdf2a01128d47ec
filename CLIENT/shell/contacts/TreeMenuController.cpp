/*
 * Turns clicks on the contact tree into menus, cards and chats, and carries out the commands of
 * the tree's menu. A right click selects the item, keeps its item data in
 * m_tree.m_dwMenuContactUid, and builds a menu to suit the kind of item. The chosen id leaves
 * through the command hook in a queued call, and OnTreeMenuCommand maps such ids to actions. Lists
 * may change while the menu is open, so the move, rename and delete group commands look their
 * target up again by the stored number.
 */
#include "TreeMenuController.h"

#include "ChatDlg.h"
#include "ChatNotify.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "FriendController.h"
#include "GbkText.h"
#include "ContactTreeHost.h"
#include "MainRequests.h"
#include "MenuXP.h"
#include "Prompter.h"
#include "SessionState.h"
#include "UserSettings.h"
#include "VormmngHistory.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QLoggingCategory>
#include <QScrollBar>

#include <utility>

Q_LOGGING_CATEGORY(lcTreeMenus, "vorlan.main.treemenus")

namespace {

// A COLORREF keeps blue in its high byte, so this is red 0x66, green 0x99 and blue 0xFF, a light
// blue.
constexpr COLORREF kMenuHighlight = 0xFF9966;

// ID_FIND_USER and ID_DISCUSSION are offered in the menus but have no case in OnTreeMenuCommand,
// which returns false for them so that its caller can act.
constexpr unsigned ID_SEND_MESSAGE = 32793;
constexpr unsigned ID_DELETE_CONTACT = 32794;
constexpr unsigned ID_FIND_USER = 32796;
constexpr unsigned ID_SHOW_HISTORY = 32798;
constexpr unsigned ID_SHOW_DETAILS = 32799;
constexpr unsigned ID_SHOW_CONTACT_INFO = 23652;
constexpr unsigned ID_CONTACT_TO_BLACK = 32811;
constexpr unsigned ID_OFF_BLACKLIST = 32812;
constexpr unsigned ID_ADD_AS_CONTACT = 32815;
constexpr unsigned ID_SEND_TO_GROUP = 32834;
constexpr unsigned ID_STRANGER_TO_BLACK = 32849;
constexpr unsigned ID_DELETE_STRANGER = 32850;
constexpr unsigned ID_SHOW_CARD = 32928;
constexpr unsigned ID_DISCUSSION = 40007;

// Item data of the roots and the user groups.
constexpr std::uint32_t kFirstRootData = 200;
// Item data from 200 to 249 stands for a root, and from 250 up to just below kFirstUserUid for a
// user group.
constexpr std::uint32_t kFirstGroupData = 250;
// The history viewer knows users from this uid on.
constexpr std::uint32_t kFirstHistoryUid = 10000;
// The user's icon: a strip this wide that ends this far left of the item's text.
constexpr int kIconStripWidth = 17;
constexpr int kIconStripGap = 2;

// What a tree item stands for; BuildContactTreeMenu finds it from the user lists first and from
// the number ranges after them.
enum class MenuKind { None, Contact, Black, Stranger, Root, Group };

// The entries that follow the kind's own: "添加好友" and "创建新组", then the discussion when the menu extras
// are on.
void AppendCommonTail(CMenuXP& menu)
{
    if (g_ClientSettings.bMenuOptionC)
        menu.AppendItem(ID_FIND_USER, QStringLiteral("添加好友"));
    menu.AppendItem(ID_CREATE_GROUP, QStringLiteral("创建新组"));
}

void AppendDiscussion(CMenuXP& menu)
{
    // The separator belongs to the entry, so with the extras off the menu does not end in an empty
    // section.
    if (!g_ClientSettings.bMenuExtras)
        return;
    menu.AppendSeparator();
    menu.AppendItem(ID_DISCUSSION, QStringLiteral("发起多人讨论组"));
}

// The caption is a parameter because strangers get another wording for the same history command.
void AppendUserViews(CMenuXP& menu, const QString& historyText)
{
    menu.AppendItem(ID_SHOW_HISTORY, historyText);
    menu.AppendItem(ID_SHOW_CARD, QStringLiteral("查看用户名片"));
    menu.AppendItem(ID_SHOW_DETAILS, QStringLiteral("查看用户详细资料"));
}

CMenuXP* NewTreeMenu(QWidget* parent)
{
    auto* menu = new CMenuXP(parent);
    menu->m_clrSelectedBar = kMenuHighlight;
    return menu;
}

} // namespace

CTreeMenuController::CTreeMenuController(CContactTreeHost& tree, CFriendController& friends, IWaitingItems& waiting,
                                         QWidget* window, TreeMenuHooks hooks)
    : m_tree(tree), m_friends(friends), m_waiting(waiting), m_window(window), m_hooks(std::move(hooks))
{
}

// Gives null as soon as the menu is no longer visible, even if the object itself has not been
// deleted yet.
CMenuXP* CTreeMenuController::ContactTreeMenu() const
{
    return m_treeMenu && m_treeMenu->isVisible() ? m_treeMenu.data() : nullptr;
}

// Returns null when there is no item, no tree or no menu for the item's data. The caller shows the
// menu and arranges for its deletion, as OnContactTreeRightClick does.
CMenuXP* CTreeMenuController::BuildContactTreeMenu(HTREEITEM item)
{
    CContactTreeCtrl* tree = m_tree.ContactTree();
    if (item == nullptr || tree == nullptr)
        return nullptr;
    const std::uint32_t data = tree->GetItemData(item);
    MenuKind kind = MenuKind::None;
    // The order decides for a uid found in more than one list: contact goes before blacklist, and
    // blacklist before stranger. The number ranges are tried only when no list knows the value, so
    // 230 becomes a root and 250 a group.
    if (m_tree.FindContact(data) != nullptr)
        kind = MenuKind::Contact;
    else if (FindUserInList(&m_tree.m_listBlack, data) != nullptr)
        kind = MenuKind::Black;
    else if (FindUserInList(&m_tree.m_listStrangers, data) != nullptr)
        kind = MenuKind::Stranger;
    else if (data >= kFirstRootData && data < kFirstGroupData)
        kind = MenuKind::Root;
    else if (data >= kFirstGroupData && data < kFirstUserUid)
        kind = MenuKind::Group;
    // Reached by values below 200 and by uids that are in none of the three lists. Leaving before
    // NewTreeMenu means no unused menu is created.
    if (kind == MenuKind::None) {
        qCInfo(lcTreeMenus) << "no menu for item data" << data;
        return nullptr;
    }

    CMenuXP* menu = NewTreeMenu(m_window);
    switch (kind) {
    case MenuKind::Contact: {
        menu->AppendItem(ID_SEND_MESSAGE, QStringLiteral("发送即时消息"));
        menu->AppendSeparator();
        menu->AppendItem(ID_DELETE_CONTACT, QStringLiteral("删除好友"));
        menu->AppendItem(ID_CONTACT_TO_BLACK, QStringLiteral("放入阻止人名单"));
        menu->AppendSeparator();
        // The contact menu spells out its tail instead of calling AppendCommonTail, because the
        // invitation submenu has to stand between these two entries.
        if (g_ClientSettings.bMenuOptionC)
            menu->AppendItem(ID_FIND_USER, QStringLiteral("添加好友"));
        // The result is not needed here: when there is a submenu it brings its own separator, and
        // when there is none the menu simply goes on.
        AppendInviteToClusterMenu(*menu, data, m_hooks.inviteEntries());
        menu->AppendItem(ID_CREATE_GROUP, QStringLiteral("创建新组"));
        AppendMoveToGroupMenu(*menu, data);
        menu->AppendSeparator();
        menu->AppendItem(ID_SHOW_HISTORY, QStringLiteral("查看聊天记录"));
        menu->AppendSeparator();
        menu->AppendItem(ID_SHOW_CARD, QStringLiteral("查看用户名片"));
        menu->AppendItem(ID_SHOW_DETAILS, QStringLiteral("查看用户详细资料"));
        menu->AppendItem(ID_SHOW_CONTACT_INFO, QStringLiteral("查看用户信息"));
        break;
    }
    case MenuKind::Black:
        menu->AppendItem(ID_ADD_AS_CONTACT, QStringLiteral("加为好友"));
        menu->AppendItem(ID_OFF_BLACKLIST, QStringLiteral("删除阻止人名单"));
        menu->AppendSeparator();
        AppendCommonTail(*menu);
        menu->AppendSeparator();
        AppendUserViews(*menu, QStringLiteral("查看聊天记录"));
        break;
    case MenuKind::Stranger:
        if (g_ClientSettings.bMenuOptionB)
            menu->AppendItem(ID_SEND_MESSAGE, QStringLiteral("发送即时消息"));
        menu->AppendSeparator();
        menu->AppendItem(ID_ADD_AS_CONTACT, QStringLiteral("加为好友"));
        menu->AppendItem(ID_DELETE_STRANGER, QStringLiteral("删除陌生人"));
        menu->AppendItem(ID_STRANGER_TO_BLACK, QStringLiteral("放入阻止人名单"));
        menu->AppendSeparator();
        AppendCommonTail(*menu);
        menu->AppendSeparator();
        AppendUserViews(*menu, QStringLiteral("查看呼叫记录"));
        break;
    case MenuKind::Root:
        AppendCommonTail(*menu);
        break;
    case MenuKind::Group:
        // An empty group does not offer sending. OnSendToGroup tests this again when the command
        // runs.
        if (tree->ItemHasChildren(item)) {
            menu->AppendItem(ID_SEND_TO_GROUP, QStringLiteral("向该组发送消息"));
            menu->AppendSeparator();
        }
        menu->AppendItem(ID_RENAME_GROUP, QStringLiteral("重命名组"));
        menu->AppendItem(ID_DELETE_GROUP, QStringLiteral("删除该组"));
        menu->AppendSeparator();
        AppendCommonTail(*menu);
        break;
    // Not reached, since this kind has returned above; the case keeps the switch complete.
    case MenuKind::None:
        break;
    }
    AppendDiscussion(*menu);
    return menu;
}

void CTreeMenuController::AppendMoveToGroupMenu(CMenuXP& menu, std::uint32_t uid)
{
    const UserRecord* contact = m_tree.FindContact(uid);
    CContactTreeCtrl* tree = m_tree.ContactTree();
    // The contact's present group is found through the tree: the parent of the contact's item. It
    // stays null when the contact, its item or the tree is missing, and then no group gets a check
    // mark.
    const HTREEITEM parent =
        contact && contact->treeItem && tree ? tree->GetParentItem(static_cast<HTREEITEM>(contact->treeItem)) : nullptr;
    CMenuXP* groups = NewTreeMenu(&menu);
    for (const auto& group : m_tree.m_listGroups) {
        // The group travels inside the command id, as the base plus the group's uid. The sum has
        // to lie between ID_MOVE_TO_GROUP_FIRST and ID_MOVE_TO_GROUP_LAST for OnTreeMenuCommand to
        // recognise it.
        const unsigned id = ID_MOVE_TO_GROUP_BASE + group->uid;
        groups->AppendItem(id, GbkToQString(RecordText(group->nick)));
        // The null test matters: without it a group that has no item would match a missing parent
        // and be checked.
        if (group->treeItem != nullptr && group->treeItem == parent)
            groups->CheckMenuItem(id, true);
    }
    auto entry = std::make_unique<CMenuXPItem>();
    entry->m_strText = QStringLiteral("移动到组");
    menu.AppendPopup(0, groups, std::move(entry));
}

// The hook builds the submenu and fills entries. When it gives null, neither an entry nor a
// separator is added and the result is false.
bool CTreeMenuController::AppendInviteToClusterMenu(CMenuXP& menu, std::uint32_t uid,
                                                    std::vector<ClusterInviteEntry>& entries)
{
    CMenuXP* invite = m_hooks.inviteMenu(&menu, uid, entries);
    if (!invite)
        return false;
    // This submenu comes from the hook and not from NewTreeMenu, so the highlight colour is set
    // here to match the rest.
    invite->m_clrSelectedBar = kMenuHighlight;
    auto title = std::make_unique<CMenuXPItem>();
    title->m_strText = QStringLiteral("邀请加入服装群");
    menu.AppendPopup(0, invite, std::move(title));
    menu.AppendSeparator();
    return true;
}

void CTreeMenuController::OnContactTreeRightClick(const QPoint& viewportPoint)
{
    CContactTreeCtrl* tree = m_tree.ContactTree();
    if (tree == nullptr)
        return;
    const HTREEITEM item = tree->HitTest(viewportPoint);
    if (item == nullptr)
        return;
    // The selection is part of the command's input: OnSendToGroup reads the group from the
    // selected item.
    tree->SelectItem(item);
    // Stored before the menu is built and left in place after it closes, because the command runs
    // later and needs to know which item was meant.
    m_tree.m_dwMenuContactUid = tree->GetItemData(item);
    if (m_tree.m_dwMenuContactUid < kFirstRootData)
        return;
    CMenuXP* menu = BuildContactTreeMenu(item);
    if (menu == nullptr)
        return;
    menu->setObjectName(QStringLiteral("contactTreeMenu"));
    // The menu deletes itself when it closes. The queued call below therefore takes only a copy of
    // the id and does not touch the menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The command runs once the menu has closed, so that its questions are not nested in the menu.
    QObject::connect(menu, &COwnerDrawMenu::MenuCommand, m_window, [this](int id) {
        QMetaObject::invokeMethod(
            m_window, [this, id] { m_hooks.command(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
    });
    m_treeMenu = menu;
    menu->popup(tree->viewport()->mapToGlobal(viewportPoint));
}

// One click can do two things: open or close an item that has children, and show the card when the
// user's icon was hit.
void CTreeMenuController::OnContactTreeClick(const QPoint& viewportPoint)
{
    CContactTreeCtrl* tree = m_tree.ContactTree();
    if (tree == nullptr)
        return;
    const HTREEITEM item = tree->HitTest(viewportPoint);
    if (item == nullptr)
        return;
    if (tree->ItemHasChildren(item)) {
        // The list stays where the user was looking.
        QScrollBar* scroll = tree->verticalScrollBar();
        const int position = scroll->value();
        // Expanding can move the view, so the scroll position taken before is put back afterwards.
        tree->Expand(item, !tree->IsItemExpanded(item));
        scroll->setValue(position);
    }
    const UserRecord* user = m_tree.FindUser(tree->GetItemData(item));
    if (user == nullptr)
        return;
    const QRect text = tree->GetItemRect(item, true);
    // The strip lies to the left of the text. With the text starting at x = 60 it begins at 60 - 2
    // - 17 = 41 and covers 41 to 57, which leaves two pixels free before the text. A click outside
    // it does not show the card.
    const QRect strip(text.left() - kIconStripGap - kIconStripWidth, text.top(), kIconStripWidth, text.height());
    if (!strip.contains(viewportPoint))
        return;
    const QPoint corner = tree->viewport()->mapToGlobal(strip.bottomLeft());
    m_hooks.showCardAt(tree, corner.y(), user);
}

// True means that the id belongs to this controller, even when the action found nothing to do;
// false leaves the id to the caller.
bool CTreeMenuController::OnTreeMenuCommand(unsigned id)
{
    // Invitations and moves use ranges of ids, one for each target, so they are tested before the
    // switch over the single ids.
    if (id >= ID_INVITE_TO_CLUSTER_FIRST && id <= ID_INVITE_TO_CLUSTER_LAST) {
        m_hooks.invite(id);
        return true;
    }
    if (id >= ID_MOVE_TO_GROUP_FIRST && id <= ID_MOVE_TO_GROUP_LAST) {
        // The contact is looked up again: it may have gone while the menu was open.
        if (m_tree.FindContact(m_tree.m_dwMenuContactUid) == nullptr) {
            qCInfo(lcTreeMenus) << "move: user" << m_tree.m_dwMenuContactUid << "is no contact any more";
            return true;
        }
        m_tree.OnMoveToGroup(id);
        return true;
    }
    switch (id) {
    case ID_SEND_MESSAGE:
        OnSendMessage();
        return true;
    case ID_DELETE_CONTACT:
        m_friends.OnDeleteContact();
        return true;
    case ID_CONTACT_TO_BLACK:
        m_friends.OnContactToBlacklist();
        return true;
    case ID_STRANGER_TO_BLACK:
        m_friends.OnStrangerToBlacklist();
        return true;
    case ID_OFF_BLACKLIST:
        m_friends.OnRemoveFromBlacklist();
        return true;
    case ID_DELETE_STRANGER:
        m_friends.OnDeleteStranger();
        return true;
    case ID_ADD_AS_CONTACT:
        m_friends.OnAddAsContact();
        return true;
    case ID_CREATE_GROUP:
        m_tree.OnCreateGroup();
        return true;
    case ID_SHOW_HISTORY:
        OnShowHistory();
        return true;
    case ID_SHOW_DETAILS:
        OnShowUserDetails();
        return true;
    case ID_SHOW_CARD:
        OnShowUserCard();
        return true;
    case ID_SHOW_CONTACT_INFO:
        m_hooks.showContactInfo(m_tree.MenuUserUid());
        return true;
    case ID_SEND_TO_GROUP:
        OnSendToGroup();
        return true;
    case ID_RENAME_GROUP:
        OnRenameMenuGroup();
        return true;
    case ID_DELETE_GROUP:
        OnDeleteMenuGroup();
        return true;
    default:
        return false;
    }
}

void CTreeMenuController::OnSendMessage()
{
    UserRecord* user = m_tree.FindContactOrStranger(m_tree.MenuUserUid());
    // Only contacts and strangers can be written to; a user who has meanwhile moved to the
    // blacklist gets no chat.
    if (user == nullptr)
        return;
    // Without a waiting item the chat opens with a null notice. Otherwise the item's text and
    // value are handed over with it.
    const WaitingItem* waiting = m_waiting.Take(user->uid, 0);
    if (waiting == nullptr) {
        m_hooks.openChat(user, nullptr);
        return;
    }
    // The notice lives on the stack until this method returns, so the openChat hook must not keep
    // its address.
    ChatTextNotice notice{};
    FillChatTextNoticeFromText(notice, waiting->text, waiting->value);
    m_hooks.openChat(user, &notice);
}

std::function<std::string(std::uint32_t)> CTreeMenuController::HistoryNames() const
{
    // The returned function holds a pointer to the tree host and not to this controller. It may
    // outlive the controller but not the host.
    const CContactTreeHost* lists = &m_tree;
    return [lists](std::uint32_t uid) {
        // The user's own name comes from the settings, other names from the lists. A uid that no
        // list knows gives an empty string.
        if (uid == lists->LoginUid())
            return std::string(g_Settings.szSignName);
        const UserRecord* user = lists->FindUserAnyList(uid);
        return user ? GetUserDisplayName(user) : std::string();
    };
}

void CTreeMenuController::OnShowHistory()
{
    const std::uint32_t uid = m_tree.MenuUserUid();
    if (uid < kFirstHistoryUid)
        return;
    // A failure is only written to the log; no message box appears.
    if (!VormmngShowHistory(m_tree.LoginUid(), uid, HistoryNames()))
        qCWarning(lcTreeMenus) << "the history of" << uid << "could not be opened";
}

void CTreeMenuController::OnShowUserDetails()
{
    // The user is looked up when the command runs, so one who has gone since the menu opened opens
    // nothing.
    if (UserRecord* user = m_tree.FindUser(m_tree.MenuUserUid()))
        m_hooks.openDetails(user);
}

void CTreeMenuController::OnShowUserCard()
{
    if (const UserRecord* user = m_tree.FindUser(m_tree.MenuUserUid()))
        m_hooks.showCard(user);
}

void CTreeMenuController::OnSendToGroup()
{
    CContactTreeCtrl* tree = m_tree.ContactTree();
    // This command goes by the selected item, which the right click has set, and not by the stored
    // menu uid.
    const HTREEITEM item = tree->GetSelectedItem();
    if (item == nullptr)
        return;
    // A user group's item carries its id; one without contacts has nobody to send to.
    const std::uint32_t groupId = tree->GetItemData(item);
    // Repeats the menu's condition because the group may have lost its last contact, or the
    // selection may have moved to a root, while the menu was open.
    if (groupId < kFirstGroupData || !tree->ItemHasChildren(item))
        return;
    m_hooks.openBroadcast(groupId);
}

void CTreeMenuController::OnRenameMenuGroup()
{
    // The group is found again by its id: the item selected when the menu opened may have gone since.
    const UserRecord* group = m_tree.FindGroupRecord(m_tree.m_dwMenuContactUid);
    // A group record without a tree item is treated like a missing one, since there would be
    // nothing to select.
    if (group == nullptr || group->treeItem == nullptr) {
        qCInfo(lcTreeMenus) << "rename: group" << m_tree.m_dwMenuContactUid << "has gone";
        return;
    }
    // OnRenameGroup is given no group, so the selection is set to the one found by its id first.
    m_tree.ContactTree()->SelectItem(static_cast<HTREEITEM>(group->treeItem));
    m_tree.OnRenameGroup();
}

void CTreeMenuController::OnDeleteMenuGroup()
{
    // Found again by id, as for renaming. The selection may have moved to another group since the
    // menu opened, and deleting must not follow it there.
    const UserRecord* group = m_tree.FindGroupRecord(m_tree.m_dwMenuContactUid);
    if (group == nullptr || group->treeItem == nullptr) {
        qCInfo(lcTreeMenus) << "delete: group" << m_tree.m_dwMenuContactUid << "has gone";
        return;
    }
    m_tree.ContactTree()->SelectItem(static_cast<HTREEITEM>(group->treeItem));
    m_tree.OnDeleteGroup();
}

// The list check before the call keeps a double click away from the other outcomes of
// StartChatWithUser, the blacklist message and the query to the server.
void CTreeMenuController::OnContactTreeDblClick(HTREEITEM item)
{
    CContactTreeCtrl* tree = m_tree.ContactTree();
    if (!item || !tree)
        return;
    const std::uint32_t data = tree->GetItemData(item);
    // Blacklisted users and users in no list open nothing from the tree; a group opened or closed on the
    // double click's first click.
    if (data >= kFirstUserUid && m_tree.FindContactOrStranger(data))
        StartChatWithUser(data);
}

// Returns 1 only when the hook opened a chat. The user's own uid, a blacklisted user and an
// unknown uid all give 0.
int CTreeMenuController::StartChatWithUser(std::uint32_t uid)
{
    if (uid == m_tree.LoginUid())
        return 0;
    // Contacts and strangers are tried before the blacklist, so a uid found on both sides opens a
    // chat and shows no message.
    if (UserRecord* user = m_tree.FindContactOrStranger(uid))
        return m_hooks.openChat(user, nullptr) ? 1 : 0;
    if (const UserRecord* black = FindUserInList(&m_tree.m_listBlack, uid)) {
        Prompter().MessageBox(m_window,
                              QStringLiteral("用户 %1(%2) 在您的阻止人名单中，不能向阻止人名单中的用户发送留言！")
                                  .arg(GbkToQString(GetUserDisplayName(black)))
                                  .arg(uid),
                              QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // A uid in none of the lists only sends a query to the server. No chat opens in this call,
    // hence the 0.
    MainRequests().SendQueryBsm(uid);
    return 0;
}
