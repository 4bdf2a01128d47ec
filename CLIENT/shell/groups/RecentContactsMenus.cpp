/*
 * Handles mouse and menu input on the recent list and carries out the chosen command. A right
 * click copies the entry into m_clicked and builds a menu for its kind; the chosen id then goes
 * through the event queue to OnCommand, which picks the user or the group branch by id range and
 * entry kind. Commands work from the ids in m_clicked and look up records and rows again, because
 * the list can change while a menu is open. The work itself is left to the host, the contact tree
 * and the group library.
 */
#include "RecentContactsPanel.h"

#include "ClusterListPanel.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "GroupPanelHost.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "NeighbourServices.h"
#include "Prompter.h"
#include "TreeCtrlEx.h"
#include "UserCardDlg.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "VormmngHistory.h"

#include <QLoggingCategory>
#include <QMouseEvent>

#include <string>

Q_LOGGING_CATEGORY(lcRecentMenus, "vorlan.groups.recent.menus")

namespace {

// A COLORREF holds blue in its high byte, so this is red 0x66, green 0x99, blue 0xFF: a light
// blue, not an orange.
constexpr COLORREF kMenuHighlight = 0xFF9966;
// Must equal the constant of the same name in RecentContactsPanel.cpp, which sets the kind of the
// entries tested here.
constexpr std::uint32_t kKindUser = 1;
// The user's icon: a strip this wide that ends this far left of the item's text.
constexpr int kIconStripWidth = 17;
constexpr int kIconStripGap = 2;

struct IdRange {
    unsigned first;
    unsigned last;
};

// Every menu the panel shows, with the submenus it takes from the main window.
constexpr IdRange kMenuRanges[] = {
    {ID_RECENT_USER_FIRST, ID_RECENT_USER_LAST},
    {ID_RECENT_GROUP_FIRST, ID_RECENT_GROUP_LAST},
    {ID_INVITE_TO_CLUSTER_FIRST, ID_INVITE_TO_CLUSTER_LAST},
    {ID_MOVE_TO_GROUP_FIRST, ID_MOVE_TO_GROUP_LAST},
};

// Tests each pair of different ranges for overlap, both ends included. For 3400..3408 and
// 3420..3425, 3420 <= 3408 fails, so they are apart; the user menu can grow by eleven ids, up to
// 3419, before the build stops.
constexpr bool RangesApart()
{
    for (const IdRange& a : kMenuRanges) {
        for (const IdRange& b : kMenuRanges) {
            if (&a != &b && a.first <= b.last && b.first <= a.last)
                return false;
        }
    }
    return true;
}
static_assert(RangesApart(), "a command id of the recent panel's menus would reach two commands");

bool InRange(unsigned id, unsigned first, unsigned last)
{
    return id >= first && id <= last;
}

} // namespace

// The menu deletes itself on closing, which sets the QPointer to null; the visibility test covers
// the time between closing and deletion.
CMenuXP* CRecentContactsPanel::Menu() const
{
    return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr;
}

// A null item must match nothing: entries without a row hold a null item too, and a click on the
// empty part of the tree would otherwise find one of them.
std::list<RecentEntry>::iterator CRecentContactsPanel::EntryOf(const QTreeWidgetItem* item)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [item](const RecentEntry& e) { return item && e.item == item; });
}

// Watches the viewport because that is the widget that gets the tree's mouse events, and its
// coordinates are the ones itemAt expects. The event is passed on, so the tree still does its own
// selection.
bool CRecentContactsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            OnClick(m_tree->itemAt(mouse->position().toPoint()), mouse->position().toPoint());
    }
    return CSectionPage::eventFilter(watched, event);
}

// The own card takes no position; the card of another user is placed by the screen height of the
// given point.
void CRecentContactsPanel::ShowCard(const UserRecord& user, const QPoint& viewportPoint)
{
    if (user.uid == g_dwLoginUid) {
        m_host->ShowCard(CUserCardDlg::kOwnCard, user, 0, 0);
        return;
    }
    m_host->ShowCardAt(this, m_tree->viewport()->mapToGlobal(viewportPoint).y(), user, 0, 0);
}

void CRecentContactsPanel::OnClick(QTreeWidgetItem* item, const QPoint& position)
{
    const auto it = EntryOf(item);
    if (it == m_entries.end() || !m_host)
        return;
    // Set before the icon test, so a left click anywhere on a row makes it the target of later
    // commands.
    m_clicked = *it;
    const UserRecord* user = it->kind == kKindUser ? ListedUser(it->uid) : nullptr;
    if (!user)
        return;
    const QRect text = m_tree->TextRect(item);
    // With the text starting at x = 40, the strip begins at 40 - 2 - 17 = 21 and covers 21 to 37,
    // leaving 38 and 39 as the gap.
    const QRect strip(text.left() - kIconStripGap - kIconStripWidth, text.top(), kIconStripWidth, text.height());
    if (strip.contains(position))
        ShowCard(*user, strip.bottomLeft());
}

// Does nothing on the empty part of the tree or without a host. popup returns at once, so whatever
// the command needs has to be kept in members until the choice arrives.
void CRecentContactsPanel::ShowMenu(const QPoint& position)
{
    QTreeWidgetItem* item = m_tree->itemAt(position);
    const auto it = EntryOf(item);
    if (it == m_entries.end() || !m_host)
        return;
    m_clicked = *it;
    m_tree->setCurrentItem(item);
    CMenuXP* menu = it->kind == kKindUser ? BuildUserMenu(it->uid) : BuildGroupMenu(it->majorid, it->minorid);
    menu->setObjectName(QStringLiteral("recentMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The command runs once the menu has closed, so that its questions are not nested in the menu.
    connect(menu, &COwnerDrawMenu::MenuCommand, this, [this](int id) {
        // Using the panel as context drops the queued call if the panel is destroyed first.
        QMetaObject::invokeMethod(this, [this, id] { OnCommand(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
    });
    m_menu = menu;
    menu->popup(m_tree->viewport()->mapToGlobal(position));
}

CMenuXP* CRecentContactsPanel::BuildUserMenu(std::uint32_t uid)
{
    auto* menu = new CMenuXP(this);
    menu->m_clrSelectedBar = kMenuHighlight;
    menu->AppendItem(ID_RECENT_CHAT, QStringLiteral("收发呼叫信息"));
    menu->AppendSeparator();
    // Decides between the two sets of items by membership in the contacts, not by whether the user
    // is known at all: a stranger can still have a record that FindUser returns.
    const UserRecord* contact = m_host->Contacts().FindContact(uid);
    if (!contact) {
        menu->AppendItem(ID_RECENT_ADD_FRIEND, QStringLiteral("加为好友"));
        menu->AppendItem(ID_RECENT_DELETE_STRANGER, QStringLiteral("删除陌生人"));
        menu->AppendItem(ID_RECENT_STRANGER_TO_BLACK, QStringLiteral("放入阻止人名单"));
    } else {
        menu->AppendItem(ID_RECENT_DELETE_CONTACT, QStringLiteral("删除好友"));
        menu->AppendItem(ID_RECENT_CONTACT_TO_BLACK, QStringLiteral("放入阻止人名单"));
        menu->AppendSeparator();
        // The same m_inviteEntries goes to InviteToGroup with the chosen id later, so it must stay
        // as it is until the command has run.
        m_host->AppendContactMenus(*menu, uid, m_inviteEntries);
    }
    menu->AppendItem(ID_RECENT_HISTORY, QStringLiteral("查看呼叫记录"));
    menu->AppendSeparator();
    menu->AppendItem(ID_RECENT_CARD, QStringLiteral("查看用户名片"));
    menu->AppendItem(ID_RECENT_DETAILS, QStringLiteral("查看用户详细资料"));
    return menu;
}

CMenuXP* CRecentContactsPanel::BuildGroupMenu(std::uint32_t majorid, std::uint32_t)
{
    auto* menu = new CMenuXP(this);
    menu->m_clrSelectedBar = kMenuHighlight;
    menu->AppendItem(ID_RECENT_GROUP_CHAT, QStringLiteral("向该群发送消息"));
    menu->AppendSeparator();
    menu->AppendItem(ID_RECENT_GROUP_REFRESH, QStringLiteral("刷新成员状态"));
    menu->AppendItem(ID_RECENT_GROUP_HISTORY, QStringLiteral("查看服装群消息记录"));
    menu->AppendSeparator();
    menu->AppendItem(ID_RECENT_GROUP_SETTINGS, QStringLiteral("设置服装群"));
    // A group whose majorid is the login uid is the user's own and can be dissolved; other groups
    // can only be left.
    if (majorid == g_dwLoginUid)
        menu->AppendItem(ID_RECENT_GROUP_DESTROY, QStringLiteral("注销服装群"));
    else
        menu->AppendItem(ID_RECENT_GROUP_QUIT, QStringLiteral("退出服装群"));
    return menu;
}

// Runs from the event queue after a menu and directly from a double click, so the host is tested
// again here. An id is carried out only when its range fits the kind of the clicked entry.
void CRecentContactsPanel::OnCommand(unsigned id)
{
    if (!m_host)
        return;
    const bool userCommand = InRange(id, ID_RECENT_USER_FIRST, ID_RECENT_USER_LAST)
                             || InRange(id, ID_INVITE_TO_CLUSTER_FIRST, ID_INVITE_TO_CLUSTER_LAST)
                             || InRange(id, ID_MOVE_TO_GROUP_FIRST, ID_MOVE_TO_GROUP_LAST);
    const bool groupCommand = InRange(id, ID_RECENT_GROUP_FIRST, ID_RECENT_GROUP_LAST);
    if (userCommand && m_clicked.kind == kKindUser) {
        OnUserCommand(id, m_clicked.uid);
        return;
    }
    // Kind 0 is the state of m_clicked before the first click; without this test such a command
    // would go to group 0/0.
    if (groupCommand && m_clicked.kind != kKindUser && m_clicked.kind != 0) {
        OnGroupCommand(id, m_clicked.majorid, m_clicked.minorid);
        return;
    }
    qCInfo(lcRecentMenus) << "command" << id << "not for the entry of kind" << m_clicked.kind;
}

// Takes the two submenu ranges first, then the commands that need no more than the uid, and last
// the two that need a user record.
void CRecentContactsPanel::OnUserCommand(unsigned id, std::uint32_t uid)
{
    CContactTreeHost& contacts = m_host->Contacts();
    if (InRange(id, ID_INVITE_TO_CLUSTER_FIRST, ID_INVITE_TO_CLUSTER_LAST)) {
        m_host->InviteToGroup(id, m_inviteEntries);
        return;
    }
    if (InRange(id, ID_MOVE_TO_GROUP_FIRST, ID_MOVE_TO_GROUP_LAST)) {
        const UserRecord* group = contacts.FindGroupRecord(id - ID_MOVE_TO_GROUP_BASE);
        // The contact is looked up again, as it may have been removed since the menu was built.
        // The temporary string lives until the call returns, so the pointer is good for that call
        // and no longer.
        if (group && contacts.FindContact(uid))
            contacts.MoveContactToGroup(std::string(RecordText(group->nick)).c_str(), uid);
        return;
    }
    switch (id) {
    case ID_RECENT_CHAT:
        m_host->StartChat(uid);
        return;
    case ID_RECENT_ADD_FRIEND:
        m_host->AddFriend(uid);
        RemoveUser(uid);
        return;
    case ID_RECENT_DELETE_CONTACT:
        m_host->DeleteContact(uid);
        return;
    case ID_RECENT_CONTACT_TO_BLACK:
        m_host->ContactToBlacklist(uid);
        return;
    case ID_RECENT_STRANGER_TO_BLACK:
        m_host->StrangerToBlacklist(uid);
        return;
    case ID_RECENT_DELETE_STRANGER:
        m_host->DeleteStranger(uid);
        return;
    case ID_RECENT_HISTORY:
        if (!VormmngShowHistory(g_dwLoginUid, uid, m_host->HistoryNames()))
            qCWarning(lcRecentMenus) << "the history of" << uid << "could not be opened";
        return;
    default:
        break;
    }
    // The user may have left the lists while the menu was open, so the record is fetched now and
    // not kept from the click.
    UserRecord* user = contacts.FindUser(uid);
    if (!user) {
        qCInfo(lcRecentMenus) << "command" << id << "for user" << uid << "who is in no list";
        return;
    }
    if (id == ID_RECENT_CARD) {
        // The card is placed at the row's top left corner, so an entry that is gone or has no row
        // shows none.
        const auto it = Find(kKindUser, uid, 0, 0);
        if (it != m_entries.end() && it->item)
            ShowCard(*user, m_tree->visualItemRect(it->item).topLeft());
    } else if (id == ID_RECENT_DETAILS) {
        m_host->OpenUserWindow(user);
    }
}

bool CRecentContactsPanel::GroupStillThere(std::uint32_t majorid, std::uint32_t minorid)
{
    // Without a manager nothing is known about the group, so the entry stays and no message
    // appears.
    if (!m_host || !m_host->Groups().Manager())
        return false;
    if (GroupKnown(majorid, minorid, nullptr))
        return true;
    Prompter().MessageBox(this, QStringLiteral("您已经退出了此服装群或服装群已经被管理员注销。"), QStringLiteral("提示"),
                          MB_OK | MB_ICONINFORMATION);
    // Finds the entry anew by its ids, so it does no harm if the entry went while the message was
    // up.
    RemoveGroup(majorid, minorid);
    return false;
}

// Only the chat command checks first that the group still exists; the others hand the ids straight
// to the library or the group list panel. Without a manager or its function table, no command does
// anything.
void CRecentContactsPanel::OnGroupCommand(unsigned id, std::uint32_t majorid, std::uint32_t minorid)
{
    IGroupLibrary& groups = m_host->Groups();
    ClusterManager* manager = groups.Manager();
    const VorgrpEntries* calls = groups.Entries();
    if (!manager || !calls)
        return;
    switch (id) {
    case ID_RECENT_GROUP_CHAT:
        if (!GroupStillThere(majorid, minorid))
            return;
        if (CClusterListPanel* panel = m_host->GroupListPanel())
            panel->OpenGroupChatById(majorid, minorid);
        return;
    case ID_RECENT_GROUP_REFRESH:
        calls->ClusterManager_RefreshOnlineStates(manager, majorid, minorid);
        return;
    case ID_RECENT_GROUP_HISTORY:
        if (CClusterListPanel* panel = m_host->GroupListPanel())
            panel->ShowGroupHistory(majorid, minorid);
        return;
    case ID_RECENT_GROUP_SETTINGS:
        calls->ClusterManager_ShowInfoSheet(manager, majorid, minorid);
        return;
    case ID_RECENT_GROUP_DESTROY:
        calls->ClusterManager_DestroyCluster(manager, majorid, minorid, this);
        return;
    case ID_RECENT_GROUP_QUIT:
        calls->ClusterManager_QuitCluster(manager, majorid, minorid, this);
        return;
    default:
        // Each id from 3420 to 3425 has a case above, so this is reached only when the range grows
        // without a new case.
        qCInfo(lcRecentMenus) << "unknown group command" << id;
    }
}
