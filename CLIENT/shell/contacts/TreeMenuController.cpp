#include "TreeMenuController.h"

#include "ChatDlg.h"
#include "ChatNotify.h"
#include "ChatWindowController.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "ContactViewerController.h"
#include "FriendController.h"
#include "GbkText.h"
#include "GroupController.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MenuXP.h"
#include "Prompter.h"
#include "SessionState.h"
#include "UserCardController.h"
#include "UserCardDlg.h"
#include "UserSettings.h"
#include "VormmngHistory.h"
#include "WaitingQueue.h"

#include <QLoggingCategory>
#include <QScrollBar>

Q_LOGGING_CATEGORY(lcTreeMenus, "vorlan.main.treemenus")

namespace {

constexpr COLORREF kMenuHighlight = 0xFF9966;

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
constexpr std::uint32_t kFirstGroupData = 250;
// The history viewer knows users from this uid on.
constexpr std::uint32_t kFirstHistoryUid = 10000;
// The user's icon: a strip this wide that ends this far left of the item's text.
constexpr int kIconStripWidth = 17;
constexpr int kIconStripGap = 2;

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
    if (!g_ClientSettings.bMenuExtras)
        return;
    menu.AppendSeparator();
    menu.AppendItem(ID_DISCUSSION, QStringLiteral("发起多人讨论组"));
}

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

CTreeMenuController::CTreeMenuController(CMainDlg& main) : m_main(main)
{
}

CMenuXP* CTreeMenuController::ContactTreeMenu() const
{
    return m_treeMenu && m_treeMenu->isVisible() ? m_treeMenu.data() : nullptr;
}

CMenuXP* CTreeMenuController::BuildContactTreeMenu(HTREEITEM item)
{
    CContactTreeCtrl* tree = m_main.Tree();
    if (item == nullptr || tree == nullptr)
        return nullptr;
    const std::uint32_t data = tree->GetItemData(item);
    MenuKind kind = MenuKind::None;
    if (m_main.FindContact(data) != nullptr)
        kind = MenuKind::Contact;
    else if (FindUserInList(&m_main.m_listBlack, data) != nullptr)
        kind = MenuKind::Black;
    else if (FindUserInList(&m_main.m_listStrangers, data) != nullptr)
        kind = MenuKind::Stranger;
    else if (data >= kFirstRootData && data < kFirstGroupData)
        kind = MenuKind::Root;
    else if (data >= kFirstGroupData && data < kFirstUserUid)
        kind = MenuKind::Group;
    if (kind == MenuKind::None) {
        qCInfo(lcTreeMenus) << "no menu for item data" << data;
        return nullptr;
    }

    CMenuXP* menu = NewTreeMenu(&m_main);
    switch (kind) {
    case MenuKind::Contact: {
        menu->AppendItem(ID_SEND_MESSAGE, QStringLiteral("发送即时消息"));
        menu->AppendSeparator();
        menu->AppendItem(ID_DELETE_CONTACT, QStringLiteral("删除好友"));
        menu->AppendItem(ID_CONTACT_TO_BLACK, QStringLiteral("放入阻止人名单"));
        menu->AppendSeparator();
        if (g_ClientSettings.bMenuOptionC)
            menu->AppendItem(ID_FIND_USER, QStringLiteral("添加好友"));
        AppendInviteToClusterMenu(*menu, data, m_main.GroupControl().InviteEntries());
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
        if (tree->ItemHasChildren(item)) {
            menu->AppendItem(ID_SEND_TO_GROUP, QStringLiteral("向该组发送消息"));
            menu->AppendSeparator();
        }
        menu->AppendItem(ID_RENAME_GROUP, QStringLiteral("重命名组"));
        menu->AppendItem(ID_DELETE_GROUP, QStringLiteral("删除该组"));
        menu->AppendSeparator();
        AppendCommonTail(*menu);
        break;
    case MenuKind::None:
        break;
    }
    AppendDiscussion(*menu);
    return menu;
}

void CTreeMenuController::AppendMoveToGroupMenu(CMenuXP& menu, std::uint32_t uid)
{
    const UserRecord* contact = m_main.FindContact(uid);
    CContactTreeCtrl* tree = m_main.Tree();
    const HTREEITEM parent =
        contact && contact->treeItem && tree ? tree->GetParentItem(static_cast<HTREEITEM>(contact->treeItem)) : nullptr;
    CMenuXP* groups = NewTreeMenu(&menu);
    for (const auto& group : m_main.m_listGroups) {
        const unsigned id = ID_MOVE_TO_GROUP_BASE + group->uid;
        groups->AppendItem(id, GbkToQString(RecordText(group->nick)));
        if (group->treeItem != nullptr && group->treeItem == parent)
            groups->CheckMenuItem(id, true);
    }
    auto entry = std::make_unique<CMenuXPItem>();
    entry->m_strText = QStringLiteral("移动到组");
    menu.AppendPopup(0, groups, std::move(entry));
}

bool CTreeMenuController::AppendInviteToClusterMenu(CMenuXP& menu, std::uint32_t uid,
                                                    std::vector<ClusterInviteEntry>& entries)
{
    CMenuXP* invite = m_main.GroupControl().BuildInviteToClusterMenu(&menu, uid, entries);
    if (!invite)
        return false;
    invite->m_clrSelectedBar = kMenuHighlight;
    auto title = std::make_unique<CMenuXPItem>();
    title->m_strText = QStringLiteral("邀请加入服装群");
    menu.AppendPopup(0, invite, std::move(title));
    menu.AppendSeparator();
    return true;
}

void CTreeMenuController::OnContactTreeRightClick(const QPoint& viewportPoint)
{
    CContactTreeCtrl* tree = m_main.Tree();
    if (tree == nullptr)
        return;
    const HTREEITEM item = tree->HitTest(viewportPoint);
    if (item == nullptr)
        return;
    tree->SelectItem(item);
    m_main.m_dwMenuContactUid = tree->GetItemData(item);
    if (m_main.m_dwMenuContactUid < kFirstRootData)
        return;
    CMenuXP* menu = BuildContactTreeMenu(item);
    if (menu == nullptr)
        return;
    menu->setObjectName(QStringLiteral("contactTreeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The command runs once the menu has closed, so that its questions are not nested in the menu.
    CMainDlg* main = &m_main;
    QObject::connect(menu, &COwnerDrawMenu::MenuCommand, main, [main](int id) {
        QMetaObject::invokeMethod(
            main, [main, id] { main->OnCommand(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
    });
    m_treeMenu = menu;
    menu->popup(tree->viewport()->mapToGlobal(viewportPoint));
}

void CTreeMenuController::OnContactTreeClick(const QPoint& viewportPoint)
{
    CContactTreeCtrl* tree = m_main.Tree();
    if (tree == nullptr)
        return;
    const HTREEITEM item = tree->HitTest(viewportPoint);
    if (item == nullptr)
        return;
    if (tree->ItemHasChildren(item)) {
        // The list stays where the user was looking.
        QScrollBar* scroll = tree->verticalScrollBar();
        const int position = scroll->value();
        tree->Expand(item, !tree->IsItemExpanded(item));
        scroll->setValue(position);
    }
    const UserRecord* user = m_main.FindUser(tree->GetItemData(item));
    if (user == nullptr)
        return;
    const QRect text = tree->GetItemRect(item, true);
    const QRect strip(text.left() - kIconStripGap - kIconStripWidth, text.top(), kIconStripWidth, text.height());
    if (!strip.contains(viewportPoint))
        return;
    const QPoint corner = tree->viewport()->mapToGlobal(strip.bottomLeft());
    m_main.UserCards().ShowAt(tree, corner.y(), user, 0, 0);
}

bool CTreeMenuController::OnTreeMenuCommand(unsigned id)
{
    if (id >= ID_INVITE_TO_CLUSTER_FIRST && id <= ID_INVITE_TO_CLUSTER_LAST) {
        m_main.GroupControl().OnInviteToClusterCommand(id);
        return true;
    }
    if (id >= ID_MOVE_TO_GROUP_FIRST && id <= ID_MOVE_TO_GROUP_LAST) {
        // The contact is looked up again: it may have gone while the menu was open.
        if (m_main.FindContact(m_main.m_dwMenuContactUid) == nullptr) {
            qCInfo(lcTreeMenus) << "move: user" << m_main.m_dwMenuContactUid << "is no contact any more";
            return true;
        }
        m_main.OnMoveToGroup(id);
        return true;
    }
    switch (id) {
    case ID_SEND_MESSAGE:
        OnSendMessage();
        return true;
    case ID_DELETE_CONTACT:
        m_main.Friends().OnDeleteContact();
        return true;
    case ID_CONTACT_TO_BLACK:
        m_main.Friends().OnContactToBlacklist();
        return true;
    case ID_STRANGER_TO_BLACK:
        m_main.Friends().OnStrangerToBlacklist();
        return true;
    case ID_OFF_BLACKLIST:
        m_main.Friends().OnRemoveFromBlacklist();
        return true;
    case ID_DELETE_STRANGER:
        m_main.Friends().OnDeleteStranger();
        return true;
    case ID_ADD_AS_CONTACT:
        m_main.Friends().OnAddAsContact();
        return true;
    case ID_CREATE_GROUP:
        m_main.OnCreateGroup();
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
        m_main.ContactViewer().ShowContact(m_main.MenuUserUid());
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
    UserRecord* user = m_main.FindContactOrStranger(m_main.MenuUserUid());
    if (user == nullptr)
        return;
    const WaitingItem* waiting = m_main.Waiting().Take(user->uid, 0);
    if (waiting == nullptr) {
        m_main.OpenChatWindow(user, nullptr);
        return;
    }
    ChatTextNotice notice{};
    FillChatTextNoticeFromText(notice, waiting->text, waiting->value);
    m_main.OpenChatWindow(user, &notice);
}

std::function<std::string(std::uint32_t)> CTreeMenuController::HistoryNames() const
{
    const CMainDlg* main = &m_main;
    return [main](std::uint32_t uid) {
        if (uid == main->LoginUid())
            return std::string(g_Settings.szSignName);
        const UserRecord* user = main->FindUserAnyList(uid);
        return user ? GetUserDisplayName(user) : std::string();
    };
}

void CTreeMenuController::OnShowHistory()
{
    const std::uint32_t uid = m_main.MenuUserUid();
    if (uid < kFirstHistoryUid)
        return;
    if (!VormmngShowHistory(m_main.LoginUid(), uid, HistoryNames()))
        qCWarning(lcTreeMenus) << "the history of" << uid << "could not be opened";
}

void CTreeMenuController::OnShowUserDetails()
{
    if (UserRecord* user = m_main.FindUser(m_main.MenuUserUid()))
        m_main.ChatHost().OpenUserWindow(user);
}

void CTreeMenuController::OnShowUserCard()
{
    if (const UserRecord* user = m_main.FindUser(m_main.MenuUserUid()))
        m_main.UserCards().Show(CUserCardDlg::kOtherCard, user, 0, 0);
}

void CTreeMenuController::OnSendToGroup()
{
    CContactTreeCtrl* tree = m_main.Tree();
    const HTREEITEM item = tree->GetSelectedItem();
    if (item == nullptr)
        return;
    // A user group's item carries its id; one without contacts has nobody to send to.
    const std::uint32_t groupId = tree->GetItemData(item);
    if (groupId < kFirstGroupData || !tree->ItemHasChildren(item))
        return;
    m_main.Chats().OpenBroadcastWindow(groupId);
}

void CTreeMenuController::OnRenameMenuGroup()
{
    // The group is found again by its id: the item selected when the menu opened may have gone since.
    const UserRecord* group = m_main.FindGroupRecord(m_main.m_dwMenuContactUid);
    if (group == nullptr || group->treeItem == nullptr) {
        qCInfo(lcTreeMenus) << "rename: group" << m_main.m_dwMenuContactUid << "has gone";
        return;
    }
    m_main.Tree()->SelectItem(static_cast<HTREEITEM>(group->treeItem));
    m_main.OnRenameGroup();
}

void CTreeMenuController::OnDeleteMenuGroup()
{
    const UserRecord* group = m_main.FindGroupRecord(m_main.m_dwMenuContactUid);
    if (group == nullptr || group->treeItem == nullptr) {
        qCInfo(lcTreeMenus) << "delete: group" << m_main.m_dwMenuContactUid << "has gone";
        return;
    }
    m_main.Tree()->SelectItem(static_cast<HTREEITEM>(group->treeItem));
    m_main.OnDeleteGroup();
}

void CTreeMenuController::OnContactTreeDblClick(HTREEITEM item)
{
    CContactTreeCtrl* tree = m_main.Tree();
    if (!item || !tree)
        return;
    const std::uint32_t data = tree->GetItemData(item);
    // Blacklisted users and users in no list open nothing from the tree; a group opened or closed on the
    // double click's first click.
    if (data >= kFirstUserUid && m_main.FindContactOrStranger(data))
        StartChatWithUser(data);
}

int CTreeMenuController::StartChatWithUser(std::uint32_t uid)
{
    if (uid == m_main.LoginUid())
        return 0;
    if (UserRecord* user = m_main.FindContactOrStranger(uid))
        return m_main.OpenChatWindow(user, nullptr) ? 1 : 0;
    if (const UserRecord* black = FindUserInList(&m_main.m_listBlack, uid)) {
        Prompter().MessageBox(&m_main,
                              QStringLiteral("用户 %1(%2) 在您的阻止人名单中，不能向阻止人名单中的用户发送留言！")
                                  .arg(GbkToQString(GetUserDisplayName(black)))
                                  .arg(uid),
                              QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    MainRequests().SendQueryBsm(uid);
    return 0;
}
