/*
 * Shows the user's groups and their members as one tree and turns clicks, double clicks, menu
 * choices and timer ticks into calls on the group library or the host window. Tree entries carry
 * ids, and records are fetched again through FindGroup and FindMember before use. The item methods
 * keep three things in step: the tree items, m_treeEntries and the per-group marks that say where
 * the next member goes. Double clicks and the menu first store the current group and member ids,
 * and OnCommand then acts on those ids. SetClusterManager has to supply the library object before
 * items can be added or commands have an effect.
 */
#include "ClusterListPanel.h"

#include "ClusterManager.h"
#include "ClusterOnlineCount.h"
#include "ClusterRecord.h"
#include "GbkText.h"
#include "GroupPanelHost.h"
#include "HoverLabel.h"
#include "InterfaceColors.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "PresenceStatus.h"
#include "Prompter.h"
#include "RecentContactsPanel.h"
#include "TimerSource.h"
#include "VormmngHistory.h"
#include "TreeCtrlEx.h"
#include "UserSettings.h"
#include "VorgrpApi.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

#include <algorithm>

Q_LOGGING_CATEGORY(lcClusterPanel, "vorlan.groups.panel")

namespace {

constexpr COLORREF kPanelText = MakeColorRef(11, 91, 152);
constexpr COLORREF kPanelBack = MakeColorRef(242, 247, 251);
constexpr COLORREF kPanelFrame = MakeColorRef(133, 162, 188);
constexpr COLORREF kMenuHighlight = MakeColorRef(102, 153, 255);
// A link draws its text this far in from its left edge, and its underline below the text.
constexpr int kLinkMargin = 4;
constexpr int kUnderlineRoom = 4;
// The band below the tree that holds the links, with its 3-pixel margin at the bottom.
constexpr int kBandHeight = 25;

// Indices understood by PresenceImage; kImageOffline has no colour of its own there and takes the
// grey fallback.
constexpr int kImageOnline = 0;
constexpr int kImageBusy = 1;
constexpr int kImageOffline = 3;
constexpr int kImageGroup = 14;

// Two of the values returned by GetStatusTextAndIcon. AddMemberItem treats a result that is
// neither of them as busy, so a further presence value needs no constant here.
constexpr int kClassOnline = 13;
constexpr int kClassOffline = 10;

// Ids that the menu and the two links hand to OnCommand. The first eight are handled without a
// member record, while the last four need the current member to be found in the library.
enum : unsigned {
    ID_CLUSTER_CREATE_GROUP = 3225,
    ID_CLUSTER_FIND_GROUP = 3226,
    ID_CLUSTER_GROUP_SETTINGS = 3227,
    ID_CLUSTER_GROUP_CHAT = 3228,
    ID_CLUSTER_GROUP_HISTORY = 3229,
    ID_CLUSTER_QUIT_GROUP = 3232,
    ID_CLUSTER_DESTROY_GROUP = 3233,
    ID_CLUSTER_REFRESH_MEMBERS = 3240,
    ID_CLUSTER_MEMBER_CHAT = 3335,
    ID_CLUSTER_MEMBER_ADD_FRIEND = 3336,
    ID_CLUSTER_MEMBER_CARD = 3337,
    ID_CLUSTER_MEMBER_DETAILS = 3338,
};

// A COLORREF holds red in its lowest byte, unlike Qt's packed colours, so the channels are taken
// apart instead of passing the number on.
QColor ToColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

QIcon PresenceImage(int index)
{
    QPixmap pixmap(CTreeCtrlEx::kIconSize, CTreeCtrlEx::kIconSize);
    // A new pixmap has undefined contents, so it is cleared before the shapes are drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = index == kImageOnline ? QColor(40, 160, 60)
                    : index == kImageBusy ? QColor(230, 160, 30)
                    : index == kImageGroup ? QColor(11, 91, 152)
                                           : QColor(150, 150, 150);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    if (index == kImageGroup) {
        p.drawEllipse(QRectF(1.5, 2.5, 6, 6));
        p.drawEllipse(QRectF(8.5, 2.5, 6, 6));
        p.drawRoundedRect(QRectF(0.5, 9.5, 15, 5), 2, 2);
    } else {
        p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
        p.drawRoundedRect(QRectF(1.5, 10.5, 13, 5), 2, 2);
    }
    return QIcon(pixmap);
}

// Gives the presence value that decides a member's block and icon. The signed-in user counts as
// online whatever status the record holds.
int PresenceClassOf(const UserRecord& member, std::uint32_t ownUid)
{
    if (member.uid == ownUid)
        return kClassOnline;
    // The call writes its text here, but only the returned value is used.
    char text[32] = {};
    return GetStatusTextAndIcon(RecordText(member.status), text, sizeof text);
}

} // namespace

QString ClusterItemText(const ClusterRecord& group, std::uint32_t ownUid)
{
    const int members = static_cast<int>(group.members.size());
    // An empty group gives "title(0/0)" without the members being counted; five members with two
    // online give "title(2/5)".
    const int online = members == 0 ? 0 : CountOnlineMembers(&group, ownUid);
    return QStringLiteral("%1(%2/%3)").arg(GbkToQString(RecordText(group.title))).arg(online).arg(members);
}

QString ClusterMemberText(const UserRecord& member, std::uint32_t ownUid)
{
    char presence[32] = {};
    GetStatusTextAndIcon(member.uid == ownUid ? "online" : RecordText(member.status), presence, sizeof presence);
    // Both arguments are filled in one pass, so a display name that itself contains "%2" is left
    // as it is.
    return QStringLiteral("%1(%2)").arg(GbkToQString(GetUserDisplayName(&member)), GbkToQString(presence));
}

CClusterListPanel::CClusterListPanel(QWidget* parent)
    : CSectionPage(kTemplateId, parent)
{
    m_tree = new CTreeCtrlEx(this);
    m_tree->setObjectName(QStringLiteral("clusterTree"));
    m_tree->setHeaderHidden(true);
    m_tree->SetDrawStyle(2);
    // Without this policy the tree would not emit customContextMenuRequested, and ShowTreeMenu
    // would never run from a right click.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CClusterListPanel::ShowTreeMenu);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnTreeDoubleClick(item); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // itemClicked carries no position, so the cursor is mapped into the viewport, the
        // coordinates in which OnTreeClick tests the icon.
        OnTreeClick(item, m_tree->viewport()->mapFromGlobal(QCursor::pos()));
    });

    auto* find = new CHoverLabel(QStringLiteral("查找群"), this);
    auto* create = new CHoverLabel(QStringLiteral("创建群"), this);
    for (CHoverLabel* link : {find, create}) {
        link->SetTextColor(kPanelText);
        link->SetUnderline(true, MakeColorRef(0, 0, 255));
        link->SetBkColor(kPanelBack);
        link->SetAltColor(kPanelBack);
    }
    find->setObjectName(QStringLiteral("findClusterLink"));
    create->setObjectName(QStringLiteral("createClusterLink"));
    // Both links go through OnCommand and so share its check for the library object.
    connect(find, &CHoverLabel::clicked, this, [this] { OnCommand(ID_CLUSTER_FIND_GROUP); });
    connect(create, &CHoverLabel::clicked, this, [this] { OnCommand(ID_CLUSTER_CREATE_GROUP); });
    m_findLink = find;
    m_createLink = create;

    // The keys are kept because timerEvent tells the timers apart by them and the destructor stops
    // them; 0 means not running.
    m_refreshAllTimer = CurrentTimerSource().StartTimer(*this, kRefreshAllDelay);
    m_onlineTimer = CurrentTimerSource().StartTimer(*this, kOnlineRefreshPeriod);
}

CClusterListPanel::~CClusterListPanel()
{
    for (const int key : {m_blinkTimer, m_refreshAllTimer, m_onlineTimer}) {
        if (key)
            CurrentTimerSource().StopTimer(*this, key);
    }
}

// Stores both pointers or neither. The other methods rely on this: they test m_manager alone and
// then use m_entries without a check.
void CClusterListPanel::SetClusterManager(ClusterManager* manager, const VorgrpEntries* entries)
{
    m_manager = manager && entries ? manager : nullptr;
    m_entries = m_manager ? entries : nullptr;
}

ClusterRecord* CClusterListPanel::FindGroup(std::uint32_t majorid, std::uint32_t minorid) const
{
    return m_manager ? m_entries->ClusterManager_FindCluster(m_manager, majorid, minorid) : nullptr;
}

UserRecord* CClusterListPanel::FindMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) const
{
    return m_manager ? m_entries->ClusterManager_FindMember(m_manager, majorid, minorid, uid) : nullptr;
}

bool CClusterListPanel::OwnsGroup(const ClusterRecord& group) const
{
    return group.ownerUid == g_dwLoginUid;
}

CRecentContactsPanel* CClusterListPanel::RecentPanel() const
{
    return m_host ? m_host->RecentContactsPanel() : nullptr;
}

// Finds the entry by comparing pointers, so the item is not dereferenced. A null item, as from a
// click on blank space, matches no entry and gives null. The result points into m_treeEntries and
// is valid until that entry is removed.
const ClusterTreeEntry* CClusterListPanel::EntryOf(const QTreeWidgetItem* item) const
{
    const auto it = std::find_if(m_treeEntries.begin(), m_treeEntries.end(),
                                 [item](const ClusterTreeEntry& entry) { return entry.item == item; });
    return it == m_treeEntries.end() ? nullptr : &*it;
}

// Drops the raw pointers to an item held in m_treeEntries and m_clickedItem. RemoveMemberItem
// calls it just before deleting the item; the marks are separate and are adjusted there.
void CClusterListPanel::ForgetEntry(const QTreeWidgetItem* item)
{
    m_treeEntries.remove_if([item](const ClusterTreeEntry& entry) { return entry.item == item; });
    if (m_clickedItem == item)
        m_clickedItem = nullptr;
}

QTreeWidgetItem* CClusterListPanel::GroupItem(std::uint32_t majorid, std::uint32_t minorid) const
{
    for (const ClusterTreeEntry& entry : m_treeEntries) {
        // Member entries carry the same majorid and minorid as their group, so the kind has to be
        // tested as well.
        if (entry.kind == 0 && entry.majorid == majorid && entry.minorid == minorid)
            return entry.item;
    }
    return nullptr;
}

QTreeWidgetItem* CClusterListPanel::MemberItem(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) const
{
    for (const ClusterTreeEntry& entry : m_treeEntries) {
        if (entry.kind == 1 && entry.majorid == majorid && entry.minorid == minorid && entry.uid == uid)
            return entry.item;
    }
    return nullptr;
}

// Returns the marks of a group and creates an empty set on first use, so there is one set for each
// id pair. The list keeps its elements in place, so a returned reference stays valid while marks
// of other groups are added or removed.
ClusterTreeMarks& CClusterListPanel::MarksOf(std::uint32_t majorid, std::uint32_t minorid)
{
    for (ClusterTreeMarks& marks : m_marks) {
        if (marks.majorid == majorid && marks.minorid == minorid)
            return marks;
    }
    ClusterTreeMarks& marks = m_marks.emplace_back();
    marks.majorid = majorid;
    marks.minorid = minorid;
    return marks;
}

// Adds a top-level item unless the group already has one, so repeated calls do no harm. Members
// are not added here.
void CClusterListPanel::AddGroupItem(const ClusterRecord& group)
{
    if (!m_manager || GroupItem(group.majorid, group.minorid))
        return;
    auto* item = new QTreeWidgetItem(m_tree);
    item->setText(0, ClusterItemText(group, g_dwLoginUid));
    item->setIcon(0, PresenceImage(kImageGroup));
    m_tree->SetItemColor(item, kPanelText);
    if (group.majorid == g_dwLoginUid)
        m_tree->SetItemBold(item, true);
    m_treeEntries.push_back({item, 0, 0, group.majorid, group.minorid});
}

// Renews the text, and with it the counts, of an existing item; a group without an item is left
// alone.
void CClusterListPanel::UpdateGroupItem(const ClusterRecord& group)
{
    QTreeWidgetItem* item = GroupItem(group.majorid, group.minorid);
    if (!m_manager || !item)
        return;
    item->setText(0, ClusterItemText(group, g_dwLoginUid));
    if (OwnsGroup(group))
        m_tree->SetItemBold(item, true);
}

// Inserts a member at the end of its presence block, so blocks stay in order without sorting. With
// online A and B, busy C and offline D, a new busy E finds lastBusy at C, index 2, goes in at
// index 3 and becomes lastBusy. A member that already has an item is ignored; use ReinsertMember
// when the presence has changed.
void CClusterListPanel::AddMemberItem(const ClusterRecord& group, const UserRecord& member)
{
    if (!m_manager || MemberItem(group.majorid, group.minorid, member.uid))
        return;
    ClusterTreeMarks& marks = MarksOf(group.majorid, group.minorid);
    // A member may arrive before its group has an item, so the group is added first and parent
    // below is found.
    if (!GroupItem(group.majorid, group.minorid))
        AddGroupItem(group);
    QTreeWidgetItem* parent = GroupItem(group.majorid, group.minorid);
    // Created without a parent because insertChild ignores an item that already has one.
    auto* item = new QTreeWidgetItem;
    item->setText(0, ClusterMemberText(member, g_dwLoginUid));
    const int presence = PresenceClassOf(member, g_dwLoginUid);
    const auto insertAfter = [parent, item](QTreeWidgetItem* after) {
        // With no item to follow, the new one becomes the first child; otherwise it goes directly
        // below the given one.
        parent->insertChild(after ? parent->indexOfChild(after) + 1 : 0, item);
    };
    if (presence == kClassOnline) {
        insertAfter(marks.lastOnline);
        item->setIcon(0, PresenceImage(kImageOnline));
        marks.lastOnline = item;
    } else if (presence != kClassOffline) {
        // When no busy member has been placed yet, the block begins right after the online
        // members, or at the top if there are none of those either.
        insertAfter(marks.lastBusy ? marks.lastBusy : marks.lastOnline);
        item->setIcon(0, PresenceImage(kImageBusy));
        marks.lastBusy = item;
    } else {
        // Offline members need no mark, since their block is the last one and new ones are simply
        // appended.
        parent->addChild(item);
        item->setIcon(0, PresenceImage(kImageOffline));
    }
    m_treeEntries.push_back({item, 1, member.uid, group.majorid, group.minorid});
}

// Deletes a member's item and clears the pointers to it. It does not touch the group's text, so a
// caller that changes the counts calls UpdateGroupItem afterwards.
void CClusterListPanel::RemoveMemberItem(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    QTreeWidgetItem* item = MemberItem(majorid, minorid, uid);
    if (!item)
        return;
    ClusterTreeMarks& marks = MarksOf(majorid, minorid);
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : -1;
    // The first child has nothing above it, so the marks that pointed at it become null.
    QTreeWidgetItem* previous = index > 0 ? parent->child(index - 1) : nullptr;
    // The marks are raw pointers that AddMemberItem inserts after, so they have to move off this
    // item before it is deleted. With online A, B and C, removing C leaves lastOnline at B.
    if (marks.lastOnline == item)
        marks.lastOnline = previous;
    if (marks.lastBusy == item)
        marks.lastBusy = previous;
    ForgetEntry(item);
    delete item;
}

// Removes a group with everything recorded about it. Entries and marks go even if the group has no
// item.
void CClusterListPanel::RemoveGroupItem(std::uint32_t majorid, std::uint32_t minorid)
{
    QTreeWidgetItem* item = GroupItem(majorid, minorid);
    // Matching on the id pair alone takes the member entries too, which is needed because deleting
    // the group item also deletes its children.
    m_treeEntries.remove_if([majorid, minorid](const ClusterTreeEntry& entry) {
        return entry.majorid == majorid && entry.minorid == minorid;
    });
    m_marks.remove_if([majorid, minorid](const ClusterTreeMarks& marks) {
        return marks.majorid == majorid && marks.minorid == minorid;
    });
    if (!item)
        return;
    // This reads the clicked item's parent, so it must come before the deletion; a clicked member
    // goes down with its group.
    if (m_clickedItem == item || (m_clickedItem && m_clickedItem->parent() == item))
        m_clickedItem = nullptr;
    delete item;
}

// Rebuilds a group's member items from the record: old items are removed, the marks cleared, and
// the members added again by their present status. A group without an item gets one through
// AddMemberItem if it has at least one member.
void CClusterListPanel::RefreshGroupMembers(const ClusterRecord& group)
{
    if (!m_manager)
        return;
    // The uids are collected first because RemoveMemberItem erases from m_treeEntries, which would
    // invalidate a loop running over it.
    std::vector<std::uint32_t> uids;
    for (const ClusterTreeEntry& entry : m_treeEntries) {
        if (entry.kind == 1 && entry.majorid == group.majorid && entry.minorid == group.minorid)
            uids.push_back(entry.uid);
    }
    for (std::uint32_t uid : uids)
        RemoveMemberItem(group.majorid, group.minorid, uid);
    ClusterTreeMarks& marks = MarksOf(group.majorid, group.minorid);
    // No member items are left at this point, so both blocks start empty and the first insertion
    // starts from the top.
    marks.lastOnline = nullptr;
    marks.lastBusy = nullptr;
    for (const auto& member : group.members)
        AddMemberItem(group, *member);
    UpdateGroupItem(group);
}

// Moves a member to the block of its present status by removing and adding its item. A member that
// went offline lands at the end of the group, and the group's online count is renewed last.
void CClusterListPanel::ReinsertMember(const ClusterRecord& group, const UserRecord& member)
{
    RemoveMemberItem(group.majorid, group.minorid, member.uid);
    AddMemberItem(group, member);
    UpdateGroupItem(group);
}

// Changes the text only; position and icon stay, so a change of presence calls for ReinsertMember
// instead.
void CClusterListPanel::UpdateMemberText(const ClusterRecord& group, const UserRecord& member)
{
    if (QTreeWidgetItem* item = MemberItem(group.majorid, group.minorid, member.uid); m_manager && item)
        item->setText(0, ClusterMemberText(member, g_dwLoginUid));
}

// Returns the record from the first group in the library's order that has this uid, or null. The
// same user can be in several groups, so the result does not tell which one was meant.
UserRecord* CClusterListPanel::FindMemberInGroups(std::uint32_t uid) const
{
    if (!m_manager)
        return nullptr;
    for (ClusterRecord* group = m_entries->ClusterManager_GetFirstCluster(m_manager, nullptr); group;
         group = m_entries->ClusterManager_GetClusterAt(m_manager, nullptr)) {
        if (UserRecord* member = FindMember(group->majorid, group->minorid, uid))
            return member;
    }
    return nullptr;
}

// Makes the group the current one before opening it, so later commands and the periodic presence
// request refer to it too.
void CClusterListPanel::OpenGroupChatById(std::uint32_t majorid, std::uint32_t minorid)
{
    m_currentMajor = majorid;
    m_currentMinor = minorid;
    OpenGroupChat();
}

void CClusterListPanel::ShowGroupHistory(std::uint32_t majorid, std::uint32_t minorid)
{
    if (!VormmngShowGroupHistory(g_dwLoginUid, majorid, minorid))
        qCWarning(lcClusterPanel) << "the messages of group" << majorid << minorid << "cannot be read from the store";
}

// Opens the current group, preferring its waiting messages over the plain chat window. A null
// group also covers a missing library object, so the last call needs no check of its own.
void CClusterListPanel::OpenGroupChat()
{
    ClusterRecord* group = FindGroup(m_currentMajor, m_currentMinor);
    if (!group)
        return;
    // With receiveType 2 waiting messages do not divert the click and the chat window opens
    // directly. A group without receive settings is not quiet.
    const bool quiet = group->receiveSettings && group->receiveSettings->receiveType == 2;
    if (!quiet && !group->waitingMessages.empty() && m_host) {
        m_host->OpenGroupMessages(m_currentMajor, m_currentMinor);
        return;
    }
    m_entries->ClusterManager_OpenChatWindow(m_manager, m_currentMajor, m_currentMinor);
}

// Reacts only to clicks on the icon: a group folds or unfolds, a member shows a card. Clicks on
// the text do no more than select the item.
void CClusterListPanel::OnTreeClick(QTreeWidgetItem* item, const QPoint& position)
{
    m_clickedItem = item;
    const ClusterTreeEntry* entry = EntryOf(item);
    if (!m_manager || !entry)
        return;
    const QRect text = m_tree->TextRect(item);
    // The icon has no rectangle of its own, so it is derived from the text's and ends two pixels
    // short of it. If kIconGap were 20 and the text began at x 60, the area would cover x 40 to
    // 57.
    const QRect icon(text.left() - CTreeCtrlEx::kIconGap, text.top(), CTreeCtrlEx::kIconGap - 2, text.height());
    if (!icon.contains(position))
        return;
    if (entry->kind == 0) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    const UserRecord* member = FindMember(entry->majorid, entry->minorid, entry->uid);
    if (!member || !m_host)
        return;
    // The user's own card is shown through ShowCard, while another member's is placed at the
    // screen height of the icon that was clicked.
    if (member->uid == g_dwLoginUid)
        m_host->ShowCard(1, *member, entry->majorid, entry->minorid);
    else
        m_host->ShowCardAt(this, m_tree->viewport()->mapToGlobal(icon.topLeft()).y(), *member, entry->majorid,
                           entry->minorid);
}

void CClusterListPanel::OnTreeDoubleClick(QTreeWidgetItem* item)
{
    const ClusterTreeEntry* entry = EntryOf(item);
    if (!m_manager || !entry)
        return;
    m_currentMajor = entry->majorid;
    m_currentMinor = entry->minorid;
    if (entry->kind == 0) {
        OpenGroupChat();
        return;
    }
    m_currentUid = entry->uid;
    // Going through OnCommand reuses its lookup of the member and its refusal of a chat with
    // oneself.
    OnCommand(ID_CLUSTER_MEMBER_CHAT);
}

// Builds the menu for the item under the pointer. Blank space gives only the two entries for
// creating and finding a group, without touching the current ids.
void CClusterListPanel::ShowTreeMenu(const QPoint& position)
{
    if (!m_manager)
        return;
    QTreeWidgetItem* item = m_tree->itemAt(position);
    const ClusterTreeEntry* entry = EntryOf(item);
    auto* menu = new CMenuXP(this);
    menu->setObjectName(QStringLiteral("clusterTreeMenu"));
    // The menu frees itself on closing; the early return below deletes it by hand because it has
    // not been shown by then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->m_clrSelectedBar = kMenuHighlight;
    if (entry) {
        // The clicked item becomes the current one before the menu opens, since OnCommand receives
        // just the command id and takes its target from these fields.
        m_tree->setCurrentItem(item);
        m_currentMajor = entry->majorid;
        m_currentMinor = entry->minorid;
        const ClusterRecord* group = FindGroup(entry->majorid, entry->minorid);
        if (entry->kind == 1)
            m_currentUid = entry->uid;
        // The tree can still show a group or member that the library has dropped. No menu opens
        // then, as its commands would have no record to work on.
        if (!group || (entry->kind == 1 && !FindMember(entry->majorid, entry->minorid, entry->uid))) {
            delete menu;
            return;
        }
        if (entry->kind == 0) {
            menu->AppendItem(ID_CLUSTER_GROUP_CHAT, QStringLiteral("向该群发送消息"));
            menu->AppendSeparator();
            menu->AppendItem(ID_CLUSTER_REFRESH_MEMBERS, QStringLiteral("刷新成员状态"));
            menu->AppendItem(ID_CLUSTER_GROUP_HISTORY, QStringLiteral("查看服装群消息记录"));
            menu->AppendSeparator();
            menu->AppendItem(ID_CLUSTER_GROUP_SETTINGS, QStringLiteral("设置服装群"));
            // The owner is offered to dissolve the group and everybody else to leave it, never
            // both.
            if (OwnsGroup(*group))
                menu->AppendItem(ID_CLUSTER_DESTROY_GROUP, QStringLiteral("注销服装群"));
            else
                menu->AppendItem(ID_CLUSTER_QUIT_GROUP, QStringLiteral("退出服装群"));
        } else if (entry->uid == g_dwLoginUid) {
            menu->AppendItem(ID_CLUSTER_MEMBER_CARD, QStringLiteral("查看个人名片"));
            menu->AppendItem(ID_CLUSTER_MEMBER_DETAILS, QStringLiteral("修改详细资料"));
        } else {
            menu->AppendItem(ID_CLUSTER_MEMBER_CHAT, QStringLiteral("收发呼叫信息"));
            menu->AppendItem(ID_CLUSTER_MEMBER_ADD_FRIEND, QStringLiteral("加对方为好友"));
            menu->AppendSeparator();
            menu->AppendItem(ID_CLUSTER_MEMBER_CARD, QStringLiteral("查看用户名片"));
            menu->AppendItem(ID_CLUSTER_MEMBER_DETAILS, QStringLiteral("查看用户详细资料"));
        }
        menu->AppendSeparator();
    }
    menu->AppendItem(ID_CLUSTER_CREATE_GROUP, QStringLiteral("创建群"));
    menu->AppendItem(ID_CLUSTER_FIND_GROUP, QStringLiteral("查找群"));
    // The command runs once the menu has closed, so that its dialogs are not nested in the menu.
    connect(menu, &COwnerDrawMenu::MenuCommand, this, [this](int id) {
        // The id is captured by value because the menu may be gone when the call runs. With the
        // panel as context, a pending call is dropped if the panel is destroyed first.
        QMetaObject::invokeMethod(this, [this, id] { OnCommand(static_cast<unsigned>(id)); }, Qt::QueuedConnection);
    });
    menu->popup(m_tree->viewport()->mapToGlobal(position));
}

// Runs a command in two stages. Commands for the library or a whole group are finished in the
// first switch and work without a host; the rest need the current member's record and the host.
// Without the library object nothing happens.
void CClusterListPanel::OnCommand(unsigned id)
{
    if (!m_manager)
        return;
    const std::uint32_t major = m_currentMajor;
    const std::uint32_t minor = m_currentMinor;
    switch (id) {
    case ID_CLUSTER_CREATE_GROUP:
        m_entries->ClusterManager_ShowCreateDlg(m_manager);
        return;
    case ID_CLUSTER_FIND_GROUP:
        m_entries->ClusterManager_ShowFindDlg(m_manager);
        return;
    case ID_CLUSTER_GROUP_SETTINGS:
        m_entries->ClusterManager_ShowInfoSheet(m_manager, major, minor);
        return;
    case ID_CLUSTER_GROUP_CHAT:
        OpenGroupChat();
        return;
    case ID_CLUSTER_GROUP_HISTORY:
        ShowGroupHistory(major, minor);
        return;
    case ID_CLUSTER_QUIT_GROUP:
        m_entries->ClusterManager_QuitCluster(m_manager, major, minor, this);
        return;
    case ID_CLUSTER_DESTROY_GROUP:
        m_entries->ClusterManager_DestroyCluster(m_manager, major, minor, this);
        return;
    case ID_CLUSTER_REFRESH_MEMBERS:
        m_entries->ClusterManager_RefreshOnlineStates(m_manager, major, minor);
        return;
    default:
        break;
    }
    const UserRecord* member = FindMember(major, minor, m_currentUid);
    // The member can disappear between the opening of the menu and this call, so the command is
    // logged and dropped. An unknown id also ends here if there is no current member.
    if (!member || !m_host) {
        qCInfo(lcClusterPanel) << "command" << id << "for a member the library no longer has";
        return;
    }
    const bool self = member->uid == g_dwLoginUid;
    switch (id) {
    case ID_CLUSTER_MEMBER_CHAT:
        // The menu does not offer this for the user's own item, but a double click on it does lead
        // here.
        if (self) {
            Prompter().MessageBox(this, QStringLiteral("系统提示：您不能向自己发送呼叫信息！"), QStringLiteral("提示"),
                                  MB_OK | MB_ICONINFORMATION);
            return;
        }
        m_host->StartChat(member->uid);
        return;
    case ID_CLUSTER_MEMBER_ADD_FRIEND:
        m_host->AddFriend(member->uid);
        return;
    case ID_CLUSTER_MEMBER_CARD:
    case ID_CLUSTER_MEMBER_DETAILS:
        // Both commands open the same card; the first argument is 1 for the user's own record and
        // 2 for somebody else's.
        m_host->ShowCard(self ? 1 : 2, *member, major, minor);
        return;
    default:
        qCInfo(lcClusterPanel) << "unknown command" << id;
    }
}

// One blink step over all groups, keeping the tree and the recent contacts panel on the same mark.
// The caller has to make sure that m_manager is set.
void CClusterListPanel::BlinkWaitingGroups()
{
    bool toggled = false;
    for (ClusterRecord* group = m_entries->ClusterManager_GetFirstCluster(m_manager, nullptr); group;
         group = m_entries->ClusterManager_GetClusterAt(m_manager, nullptr)) {
        QTreeWidgetItem* item = GroupItem(group->majorid, group->minorid);
        // Only receiveType 0 blinks; groups with another type or without settings get mark 0 even
        // if messages are waiting.
        const bool waiting = !group->waitingMessages.empty() && group->receiveSettings
                             && group->receiveSettings->receiveType == 0;
        int mark = 0;
        if (waiting) {
            const int previous = item ? m_tree->GetItemMark(item) : 0;
            // Marks -1 and 0 both count as unlit, so a waiting group's item goes 0, 2, 0, 2 on
            // successive ticks.
            mark = previous == -1 || previous == 0 ? 2 : 0;
            toggled = true;
        }
        if (item)
            m_tree->SetItemMark(item, mark);
        if (CRecentContactsPanel* recent = RecentPanel())
            recent->SetGroupMark(group->majorid, group->minorid, mark);
    }
    // The timer stops only after a pass without a waiting group. That pass has already written
    // mark 0 everywhere, so no group stays lit when the blinking ends.
    if (!toggled) {
        CurrentTimerSource().StopTimer(*this, m_blinkTimer);
        m_blinkTimer = 0;
    }
}

void CClusterListPanel::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_blinkTimer && m_manager) {
        BlinkWaitingGroups();
    } else if (id == m_refreshAllTimer) {
        // The timer repeats by itself, so it is stopped on its first tick to make the refresh
        // happen once. This comes before the check for the library object, so a tick without one
        // uses up the refresh.
        CurrentTimerSource().StopTimer(*this, m_refreshAllTimer);
        m_refreshAllTimer = 0;
        if (!m_manager)
            return;
        for (ClusterRecord* group = m_entries->ClusterManager_GetFirstCluster(m_manager, nullptr); group;
             group = m_entries->ClusterManager_GetClusterAt(m_manager, nullptr))
            RefreshGroupMembers(*group);
    } else if (id == m_onlineTimer && m_manager && FindGroup(m_currentMajor, m_currentMinor)) {
        // Only the current group is asked for, and only while the library still knows it.
        m_entries->ClusterManager_RefreshOnlineStates(m_manager, m_currentMajor, m_currentMinor);
    }
}

// Lays out the tree and the links, and sets m_bandHeight, which paintEvent needs to draw the band
// in the same place.
void CClusterListPanel::resizeEvent(QResizeEvent* event)
{
    const QRect client = rect();
    // The links' rectangles suit a small bitmap font: with the font in use a link grows to its whole text, its
    // left margin and the underline below it, and the band below the tree grows with it.
    const auto fitted = [](CHoverLabel* link, QSize box) {
        const QFontMetrics metrics(link->font());
        // The margin counts on both sides, so a text 60 pixels wide needs 68.
        const QSize text(metrics.horizontalAdvance(link->text()) + 2 * kLinkMargin,
                         std::max(metrics.height(), link->sizeHint().height()) + kUnderlineRoom);
        return box.expandedTo(link->sizeHint()).expandedTo(text);
    };
    const QSize find = fitted(m_findLink, QSize(70, 15));
    const QSize create = fitted(m_createLink, QSize(40, 15));
    // A 15-pixel link in a 25-pixel band leaves 10 pixels of space, and that space is kept as
    // links grow: 24-pixel links give a band of 34.
    m_bandHeight = std::max(kBandHeight, std::max(find.height(), create.height()) + kBandHeight - 15);
    // The clamp keeps the tree's height from going negative when the panel is lower than the band.
    m_tree->setGeometry(client.left() + 4, client.top(), client.width() - 4,
                        std::max(0, client.height() - m_bandHeight));
    // This is the middle row of the painted band. With a height of 200 and a band of 25, bottom()
    // is 199, and 199 - 11 - 2 gives 186, halfway between rows 175 and 197.
    const int centreY = client.bottom() - (m_bandHeight - 3) / 2 - 2;
    const auto place = [centreY](CHoverLabel* link, int x, QSize size) {
        link->setGeometry(x, centreY - size.height() / 2, size.width(), size.height());
        return x + size.width();
    };
    const int findRight = place(m_findLink, 22, find);
    // The second link stays at x 112 while the first is at most 70 wide, as 22 + 70 + 20 is 112. A
    // first link of 90 pushes it to 132, so the two never overlap.
    place(m_createLink, std::max(112, findRight + 20), create);
    CSectionPage::resizeEvent(event);
}

void CClusterListPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Both corner points belong to the rectangle: with a height of 200 and a band of 25 it covers
    // rows 175 to 197.
    const QRect band(QPoint(2, height() - m_bandHeight), QPoint(width() - 2, height() - 3));
    p.fillRect(band, ToColor(kPanelBack));
    p.setPen(ToColor(kPanelFrame));
    p.drawRect(band);
}
