/*
 * Keeps the contact tree in step with the lists of contacts, blacklisted users, strangers and
 * groups. A record points to its item through treeItem and the item carries the record's id as its
 * data, so both sides have to change together. InitContactTreeRoots makes the roots and must run
 * before FillContactTree, which builds the rows below them. Presence changes are then applied
 * singly or, in a burst, from a queue worked off in slices. Group commands only send a request;
 * records, rows and stored lists follow when its acknowledgement arrives, with one request pending
 * at a time.
 */
#include "ContactTreeHost.h"

#include "GbkText.h"
#include "ListRecordText.h"
#include "PresenceStatus.h"
#include "Prompter.h"
#include "StoredLists.h"
#include "TimerSource.h"
#include "UserSettings.h"

#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcContactTree, "vorlan.contacts.tree")

namespace {

const QString kContactRootText = QStringLiteral("我的服装圈");
const QString kBlackRootText = QStringLiteral("黑名单");
const QString kStrangerRootText = QStringLiteral("陌生人");

// The names of the contact groups the user left open, one a line.
constexpr char kOpenGroupsKey[] = "open_contact_groups";

// Rows of the tree stand this much higher than the font.
constexpr int kItemHeightExtra = 5;

int UserImage(const UserRecord& record, int icon)
{
    // For the shift to land on the same presence in the women's set, the offset has to equal the
    // size of one set in MakeContactTreeImages, which is six pictures.
    return icon + (record.gender == 1 ? kFemaleIconOffset : 0);
}

// The presence's suffix to a user's name, decoded once per presence: a burst shows it thousands of times.
const QString& TreeSuffix(const PresenceInfo& info)
{
    // The key is the address of the suffix, not its text, so the suffix strings must stay in place
    // and unchanged for the life of the program. The returned reference stays good while the map
    // grows, because a rehash does not move its elements. Nothing locks the map, so calls must
    // come from one thread.
    static std::unordered_map<const char*, QString> decoded;
    const auto [entry, added] = decoded.try_emplace(info.treeSuffix);
    if (added)
        entry->second = QString::fromUtf8(info.treeSuffix);
    return entry->second;
}

bool IsAsciiText(std::string_view text)
{
    // The cast matters where char is signed: a GBK lead byte would be negative there and would
    // pass as smaller than 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An item's own text for a name (GBK); none when the item shows it already, so that a change of presence
// or of counters builds no text.
std::optional<QString> NameText(const QString& shown, std::string_view name)
{
    // ASCII bytes mean the same in GBK and Latin-1, so such a name can be compared in place
    // without building a string. An empty name takes this way too.
    if (IsAsciiText(name)) {
        const QLatin1StringView latin(name.data(), static_cast<qsizetype>(name.size()));
        if (shown == latin)
            return std::nullopt;
        return QString(latin);
    }
    QString text = GbkToQString(name);
    if (text == shown)
        return std::nullopt;
    return text;
}

// Where the item at index from ends after a move to just behind index after (-1: to the front).
int RowAfterMove(int from, int after)
{
    // Taking the item out shifts everything behind it up by one. From 5 to behind 2 it ends at 3;
    // from 1 to behind 4 it ends at 4, because the old 4 has become 3; with after at -1 it ends at
    // 0.
    return after < from ? after + 1 : after;
}

// The target index counts after the removal, which is what RowAfterMove returns. Moving a from 0
// to 2 in a, b, c, d first leaves b, c, d and then gives b, c, a, d.
template <typename T>
void MoveWithin(std::vector<T>& items, int from, int to)
{
    if (from == to)
        return;
    T item = std::move(items[static_cast<std::size_t>(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
}

QPixmap PresenceIcon(const QColor& colour)
{
    QPixmap pixmap(CContactTreeCtrl::kIconSize, CContactTreeCtrl::kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    // The half-pixel coordinates put the one-pixel outline on pixel centres, so that antialiasing
    // does not smear it over two.
    p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
    p.drawRoundedRect(QRectF(1.5, 10.5, 13, 5), 2, 2);
    return pixmap;
}

QPixmap FolderIcon(bool open)
{
    QPixmap pixmap(CContactTreeCtrl::kIconSize, CContactTreeCtrl::kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(1, 3, 13, 10);
    if (open)
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    return pixmap;
}

} // namespace

// Items name these pictures by index, so the order is fixed: men at 0 to 5, women at 6 to 11, the
// closed folder at 12 and the open one at 13. Within a set, places 4 and 5 repeat the colours of 0
// and 1. A picture added in the middle would shift all later indexes.
std::vector<QPixmap> MakeContactTreeImages()
{
    // Available, occupied, (unused), offline; the same for women in warmer colours.
    const QColor men[] = {QColor(40, 160, 60), QColor(230, 160, 30), QColor(160, 160, 160), QColor(150, 150, 150)};
    const QColor women[] = {QColor(220, 60, 140), QColor(230, 120, 60), QColor(180, 160, 170), QColor(170, 150, 160)};
    std::vector<QPixmap> images;
    for (const QColor* set : {men, women}) {
        for (int i = 0; i < 4; ++i)
            images.push_back(PresenceIcon(set[i]));
        images.push_back(PresenceIcon(set[0]));
        images.push_back(PresenceIcon(set[1]));
    }
    images.push_back(FolderIcon(false));
    images.push_back(FolderIcon(true));
    return images;
}

CContactTreeHost::CContactTreeHost() = default;

CContactTreeHost::~CContactTreeHost() = default;

// A null tree is allowed, and the tree methods then do nothing. Attach a given tree only once:
// connections to a lambda are not merged, so a second call would store the open groups twice for
// each toggle. The connections end with the tree but use this host, which therefore must outlive
// the tree's signals.
void CContactTreeHost::AttachContactTree(CContactTreeCtrl* tree, CStoredLists* storedLists, IGroupRequests* requests,
                                         QWidget* dialogParent)
{
    m_pTree = tree;
    m_pStoredLists = storedLists;
    m_pRequests = requests;
    m_pDialogParent = dialogParent;
    if (m_pTree == nullptr)
        return;
    m_pTree->SetOwner(this);
    // Only a group's own opening or closing counts: the roots open while the groups are not in yet.
    const auto groupToggled = [this](const QModelIndex& index) {
        const HTREEITEM item = m_pTree->Model().NodeOf(index);
        // Contacts without a group are children of the contact root as well, so the parent test
        // alone does not prove that the item is a group.
        if (m_pTree->GetParentItem(item) == m_hContactRoot && FindGroupRecord(m_pTree->GetItemData(item)) != nullptr)
            RememberOpenGroups();
    };
    QObject::connect(m_pTree, &QTreeView::expanded, m_pTree, groupToggled);
    QObject::connect(m_pTree, &QTreeView::collapsed, m_pTree, groupToggled);
}

void CContactTreeHost::RememberOpenGroups()
{
    // While RestoreOpenGroups runs, each group it opens signals back to here. Without the flag the
    // first of them would overwrite the stored list with only the groups opened so far.
    if (m_bRestoringOpenGroups || LoginUid() == 0)
        return;
    std::string names;
    // The list is rebuilt whole at each toggle. With Work and Family open it becomes
    // "Work\nFamily\n", and with all groups closed an empty text is stored, which replaces the
    // former list.
    for (const auto& group : m_listGroups) {
        if (group->treeItem != nullptr && m_pTree->IsItemExpanded(static_cast<HTREEITEM>(group->treeItem)))
            names.append(RecordText(group->nick)).append("\n");
    }
    if (!SetTextParam(LoginUid(), kOpenGroupsKey, names.c_str()))
        qCWarning(lcContactTree) << "the open contact groups could not be stored";
}

void CContactTreeHost::RestoreOpenGroups()
{
    char stored[4096] = {};
    if (LoginUid() == 0 || !GetTextParam(LoginUid(), kOpenGroupsKey, stored, sizeof stored))
        return;
    // The newline put in front gives each stored name a newline on both sides, so that only whole
    // names match. In "\nWorkers\nFamily\n" a search for "\nFamily\n" succeeds, while "\nWork\n"
    // finds nothing.
    const std::string names = std::string("\n") + stored;
    m_bRestoringOpenGroups = true;
    for (const auto& group : m_listGroups) {
        if (group->treeItem != nullptr && names.find("\n" + std::string(RecordText(group->nick)) + "\n") != std::string::npos)
            m_pTree->Expand(static_cast<HTREEITEM>(group->treeItem), true);
    }
    m_bRestoringOpenGroups = false;
}

void CContactTreeHost::RefreshChatPeer(std::uint32_t)
{
}

void CContactTreeHost::UserRecordLeaving(UserRecord&, UserRecord*)
{
}

// To be called once for a tree, since a second call would add another three roots and leave the
// first ones without a handle. The image list goes in before the items that refer to it.
void CContactTreeHost::InitContactTreeRoots()
{
    if (m_pTree == nullptr)
        return;
    m_pTree->SetImageList(MakeContactTreeImages());
    m_pTree->SetItemHeightExtra(kItemHeightExtra);
    const COLORREF colour = InterfaceColors::Get(InterfaceColors::kEmphasisText);
    QPalette palette = m_pTree->palette();
    palette.setColor(QPalette::Text, ColorRefToQColor(colour));
    m_pTree->setPalette(palette);
    const std::pair<const QString*, std::uint32_t> roots[] = {
        {&kContactRootText, kContactRootData}, {&kBlackRootText, kBlackRootData}, {&kStrangerRootText, kStrangerRootData}};
    // Paired with the roots above by position, so both arrays must keep the same order.
    HTREEITEM* handles[] = {&m_hContactRoot, &m_hBlackRoot, &m_hStrangerRoot};
    for (std::size_t i = 0; i < std::size(roots); ++i) {
        HTREEITEM root = m_pTree->InsertItemLast(*roots[i].first, kGroupImage, kGroupOpenImage, nullptr);
        m_pTree->SetItemData(root, roots[i].second);
        m_pTree->SetItemColor(root, colour);
        *handles[i] = root;
    }
}

void CContactTreeHost::ClearRootChildren()
{
    for (HTREEITEM root : {m_hContactRoot, m_hBlackRoot, m_hStrangerRoot}) {
        // Children returns its own vector, so deleting items does not disturb the walk.
        for (HTREEITEM child : m_pTree->Children(root))
            m_pTree->DeleteItem(child);
    }
    // The deleted items were the targets of these handles. Left in place they would dangle, and
    // DropTreeItem and RedrawTreeUser, which test only for null, would go on to use them.
    for (UserList* list : {&m_listContacts, &m_listBlack, &m_listStrangers, &m_listGroups}) {
        for (auto& record : *list)
            record->treeItem = nullptr;
    }
}

// Adds the item without a text and fills it afterwards. With the suffix, ApplyUserStatus sets
// name, suffix and image; without it only the display name is shown, as FillContactTree does for
// strangers.
HTREEITEM CContactTreeHost::InsertUserItem(UserRecord& record, HTREEITEM parent, bool withSuffix)
{
    const int image = UserImage(record, PresenceInfoOf(RecordText(record.status)).treeIcon);
    HTREEITEM item = m_pTree->InsertItemLast(QString(), image, image, parent);
    m_pTree->SetItemData(item, record.uid);
    // Must be set before ApplyUserStatus, which returns before touching the tree when the record
    // has no item.
    record.treeItem = item;
    if (withSuffix)
        ApplyUserStatus(record);
    else
        m_pTree->SetItemText(item, GbkToQString(GetUserDisplayName(&record)));
    return item;
}

HTREEITEM CContactTreeHost::InsertGroupItem(UserRecord& group)
{
    HTREEITEM item
        = m_pTree->InsertItemLast(GbkToQString(RecordText(group.nick)), kGroupImage, kGroupOpenImage, m_hContactRoot);
    m_pTree->SetItemData(item, group.uid);
    m_pTree->SetItemColor(item, InterfaceColors::Get(InterfaceColors::kEmphasisText));
    group.treeItem = item;
    return item;
}

// Rebuilds all rows from the lists. Groups come first, because a contact finds its parent through
// the treeItem of its group, and the labels come last, when the members have been counted.
void CContactTreeHost::FillContactTree()
{
    if (m_pTree == nullptr || m_hContactRoot == nullptr)
        return;
    ClearRootChildren();
    for (auto& group : m_listGroups) {
        group->memberTotal = 0;
        group->memberOnline = 0;
        InsertGroupItem(*group);
    }
    for (auto& contact : m_listContacts) {
        // A contact is tied to its group by name. If no group of that name has an item, the
        // contact goes directly under the contact root.
        UserRecord* group = FindGroupByName(&m_listGroups, RecordText(contact->group), 0, 0, false);
        HTREEITEM parent = group != nullptr && group->treeItem != nullptr ? static_cast<HTREEITEM>(group->treeItem)
                                                                          : m_hContactRoot;
        InsertUserItem(*contact, parent, true);
        if (group != nullptr) {
            ++group->memberTotal;
            group->memberOnline += contact->IsOnline() ? 1 : 0;
        }
    }
    for (auto& black : m_listBlack)
        InsertUserItem(*black, m_hBlackRoot, true);
    // A stranger who is also a contact or on the blacklist is dropped here from the stored list
    // and the one in memory, so that the user does not show twice.
    for (auto it = m_listStrangers.begin(); it != m_listStrangers.end();) {
        const std::uint32_t uid = (*it)->uid;
        UserRecord* listed = FindContact(uid);
        if (listed == nullptr)
            listed = FindUserInList(&m_listBlack, uid);
        if (listed != nullptr) {
            if (m_pStoredLists != nullptr)
                m_pStoredLists->DropStrangerEntry(uid);
            // Told before the erase, while the record still exists, and given the record that
            // stays in its place.
            UserRecordLeaving(**it, listed);
            it = m_listStrangers.erase(it);
            continue;
        }
        InsertUserItem(**it, m_hStrangerRoot, false);
        ++it;
    }
    m_pTree->Expand(m_hContactRoot, true);
    RestoreOpenGroups();
    for (auto& group : m_listGroups)
        Relabel(*group);
}

// The list takes ownership of the record and the returned pointer only refers to it. Null comes
// back for a missing list or record. Without a tree the record is still added, only without an
// item. For where, 0 means contacts, 1 the blacklist and any other value strangers.
UserRecord* CContactTreeHost::AddTreeUser(UserList* list, std::unique_ptr<UserRecord> record, int where)
{
    if (list == nullptr || record == nullptr)
        return nullptr;
    UserRecord* user = list->emplace_back(std::move(record)).get();
    NotifyUsersChanged();
    // A user without a name is shown by number: uid 10023 gets the nick "10023".
    if (RecordText(user->nick).empty())
        SetRecordText(user->nick, std::to_string(user->uid));
    if (m_pTree == nullptr)
        return user;
    HTREEITEM parent = where == 0 ? m_hContactRoot : where == 1 ? m_hBlackRoot : m_hStrangerRoot;
    // Image 3 is the offline picture of the set. The new item starts with it whatever the record's
    // status says, and shows the real presence after the next ApplyUserStatus.
    const int image = UserImage(*user, 3);
    HTREEITEM item = m_pTree->InsertItemLast(GbkToQString(GetUserDisplayName(user)), image, image, parent);
    m_pTree->Expand(parent, true);
    user->treeItem = item;
    m_pTree->SetItemData(item, user->uid);
    return user;
}

void CContactTreeHost::DropTreeItem(UserRecord& record)
{
    if (record.treeItem != nullptr && m_pTree != nullptr)
        m_pTree->DeleteItem(static_cast<HTREEITEM>(record.treeItem));
    // Cleared even when there is no tree, so the record is never left with an old handle.
    record.treeItem = nullptr;
}

// Takes the user out of the tree and the list and hands the record to the caller; a caller that
// ignores the result destroys it. Null comes back when the uid is not in the list. The item and
// the notice come first because both still need the record in its list.
std::unique_ptr<UserRecord> CContactTreeHost::ReleaseUser(UserList& list, std::uint32_t uid, UserRecord* successor)
{
    UserRecord* record = FindUserInList(&list, uid);
    if (record == nullptr)
        return nullptr;
    DropTreeItem(*record);
    // Chat windows hold the record itself; the card and the popup keep only uids.
    UserRecordLeaving(*record, successor);
    return RemoveUserFromList(&list, uid);
}

void CContactTreeHost::RedrawTreeUser(UserRecord& record)
{
    if (record.treeItem != nullptr)
        ApplyUserStatus(record);
}

// Derives the presence class from the status text and brings the row up to date. Anything that
// places the user by class, such as MoveAmong, has to run after it. The class is set and the chat
// peer refreshed even when the user has no row.
void CContactTreeHost::ApplyUserStatus(UserRecord& record)
{
    UserStatusApplying(record);
    const PresenceInfo& info = PresenceInfoOf(RecordText(record.status));
    record.presenceClass = info.presenceClass;
    // A user who is logged out has no direct connection left, so the mark is cleared. It is done
    // only when set, which avoids a needless notice to the others.
    if (info.presenceClass == kPresenceLoggedOut && record.udpDirect != 0) {
        record.udpDirect = 0;
        NotifyUsersChanged();
    }
    RefreshChatPeer(record.uid);
    if (m_pTree == nullptr || record.treeItem == nullptr)
        return;
    const auto item = static_cast<HTREEITEM>(record.treeItem);
    CContactTreeModel& model = m_pTree->Model();
    // The item's fields are read just below, so a handle that is no longer live has to be turned
    // away first.
    if (!model.IsLive(item))
        return;
    const int image = UserImage(record, info.treeIcon);
    UidDigits digits;
    model.SetUserItem(item, NameText(item->text, UserDisplayNameView(record, digits)), TreeSuffix(info), image, image,
                      record.uid);
}

// Returns the uids in row order as a copy, so a caller may delete the items while walking it. A
// parent that is not live gives an empty list.
std::vector<std::uint32_t> CContactTreeHost::ChildUids(HTREEITEM parent) const
{
    std::vector<std::uint32_t> uids;
    if (!m_pTree->Model().IsLive(parent))
        return uids;
    uids.reserve(parent->children.size());
    for (const auto& child : parent->children)
        uids.push_back(child->data);
    return uids;
}

// Returns 1 when the record has a valid place among its siblings, even if it stood there already
// and nothing moved. The place is found by the class the record holds at the call; the row is
// refreshed afterwards.
int CContactTreeHost::RepositionAmong(UserRecord& record, const UserList* members)
{
    if (!MoveAmong(record, members))
        return 0;
    ApplyUserStatus(record);
    return 1;
}

bool CContactTreeHost::MoveAmong(const UserRecord& record, const UserList* members)
{
    if (m_pTree == nullptr)
        return false;
    const auto item = static_cast<HTREEITEM>(record.treeItem);
    const HTREEITEM parent = m_pTree->GetParentItem(item);
    if (!m_pTree->ItemHasChildren(parent))
        return false;
    // The siblings are read in place, and their records only as far as the place is found: a change
    // among hundreds of members copies nothing.
    const auto& children = parent->children;
    const auto uidAt = [&children](std::size_t i) { return children[i]->data; };
    const auto classOf = [members](std::uint32_t uid) -> const std::uint32_t* {
        const UserRecord* member = FindUserInList(members, uid);
        return member == nullptr ? nullptr : &member->presenceClass;
    };
    // The search needs the record's own uid as well, because the record is still one of the
    // children while its new place is sought.
    const MemberPlace place = PlaceMemberAmong(children.size(), uidAt, record.uid, record.presenceClass, classOf);
    if (!place.valid)
        return false;
    // A valid place without insertAfter means that the item stays where it is. A value of 2 puts
    // it behind the third child and a negative one makes it the first, which MoveItemAfter expects
    // as null.
    if (place.insertAfter)
        m_pTree->MoveItemAfter(
            item, *place.insertAfter < 0 ? nullptr : children[static_cast<std::size_t>(*place.insertAfter)].get());
    return true;
}

int CContactTreeHost::RepositionTreeUser(UserRecord* record)
{
    return record == nullptr ? 0 : RepositionAmong(*record, &m_listContacts);
}

// Goes by the row's actual parent and not by the group name in the record. A contact directly
// under the root has no group record and gives null.
UserRecord* CContactTreeHost::GroupOfItem(HTREEITEM item)
{
    const HTREEITEM parent = m_pTree->GetParentItem(item);
    if (parent == nullptr)
        return nullptr;
    UserRecord* group = FindUserInList(&m_listGroups, parent->data);
    return group != nullptr && group->IsGroupEntry() ? group : nullptr;
}

void CContactTreeHost::Relabel(UserRecord& group)
{
    if (m_pTree == nullptr)
        return;
    const auto item = static_cast<HTREEITEM>(group.treeItem);
    CContactTreeModel& model = m_pTree->Model();
    // A name that is shown already is passed as none, so a change of counters alone leaves the
    // name as it is.
    if (model.IsLive(item))
        model.SetGroupItem(item, NameText(item->text, RecordText(group.nick)), group.memberOnline, group.memberTotal);
}

void CContactTreeHost::UpdateTreeUser(std::uint32_t uid, const char* status, const char* uip)
{
    // While older changes wait, a new one has to queue behind them. If the queue still held uid 7
    // as offline and its new online status were applied at once, the later slice would set it back
    // to offline.
    if (!PendingPresence().empty()) {
        m_pendingPresence.push_back({uid, status != nullptr ? status : "", uip != nullptr ? uip : ""});
        return;
    }
    UserRecord* contact = FindContact(uid);
    if (contact == nullptr || m_pTree == nullptr)
        return;
    // Read before ApplyUserStatus overwrites the class, since the group's online counter is
    // corrected from the pair of old and new class.
    const std::uint32_t oldClass = contact->presenceClass;
    SetRecordText(contact->uip, uip != nullptr ? uip : "");
    SetRecordText(contact->status, status != nullptr ? status : "");
    // The view hears of the item and its group's counter once the item stands in its new place: after
    // the move it lays the rows out again anyway and looks none of them up.
    CContactTreeModel& model = m_pTree->Model();
    model.BeginBatch();
    ApplyUserStatus(*contact);
    // Comes after ApplyUserStatus, as the place depends on the new class. The item stays under the
    // same parent, so GroupOfItem gives the same group before and after.
    MoveAmong(*contact, &m_listContacts);
    UserRecord* group = GroupOfItem(static_cast<HTREEITEM>(contact->treeItem));
    if (group != nullptr && ApplyPresenceChange(group, oldClass, contact->presenceClass))
        Relabel(*group);
    model.EndBatch();
}

// The members a burst moved, per parent item, in the order the changes came.
struct CContactTreeHost::PresenceBurst {
    struct Move {
        HTREEITEM item;
        std::uint32_t uid;
        std::uint32_t classBefore;
        std::uint32_t classAfter;
    };
    struct Touched {
        HTREEITEM parent;
        // The parent's group record; null for a root.
        UserRecord* group;
        bool relabel = false;
        std::vector<Move> moves;
    };

    // Positions rather than pointers link indexOf to this vector, because it grows while the burst
    // is applied and its elements may move.
    std::vector<Touched> touched;
    std::unordered_map<HTREEITEM, std::size_t> indexOf;

    // The class of an item's user before its first change in the burst; none when it did not change.
    std::optional<std::uint32_t> ClassBefore(HTREEITEM parent, HTREEITEM item) const
    {
        const auto at = indexOf.find(parent);
        if (at == indexOf.end())
            return std::nullopt;
        // The moves stand in order of arrival, so the first match holds the class from before the
        // whole burst, even for a user who changed several times.
        for (const Move& move : touched[at->second].moves) {
            if (move.item == item)
                return move.classBefore;
        }
        return std::nullopt;
    }
};

// Small sets go through UpdateTreeUser one at a time, but only when the queue is empty, or they
// would overtake older changes. All others join the queue. When no turn is posted yet, the first
// slice runs before this returns, so part of the burst shows at once.
void CContactTreeHost::UpdateTreeUsers(std::vector<PresenceChange> changes)
{
    if (m_pTree == nullptr || changes.empty())
        return;
    // A few changes are moved one by one: a re-sort would have the view lay out every row again.
    if (m_pendingPresence.empty() && changes.size() <= kLoneChanges) {
        for (const PresenceChange& change : changes)
            UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
        return;
    }
    if (m_pendingPresence.empty())
        m_pendingPresence = std::move(changes);
    else
        m_pendingPresence.insert(m_pendingPresence.end(), std::make_move_iterator(changes.begin()),
                                 std::make_move_iterator(changes.end()));
    // A turn already posted goes on with these; otherwise the first slice is applied now.
    if (!m_bPresenceTurnPosted)
        RunPresenceTurn();
}

std::span<const PresenceChange> CContactTreeHost::PendingPresence() const
{
    // The part of the queue not applied yet. m_nPresenceDone must not exceed the queue's size, and
    // the span is good only until the queue grows or is dropped.
    return std::span<const PresenceChange>(m_pendingPresence).subspan(m_nPresenceDone);
}

// Applies one slice and posts another turn while changes remain. The posted turn may find the
// queue emptied by ShowGroupsOffline in the meantime; it then applies nothing and ends.
void CContactTreeHost::RunPresenceTurn()
{
    // Cleared at the start, because this turn is now the running one and only PostPresenceTurn may
    // mark a further one.
    m_bPresenceTurnPosted = false;
    if (m_pTree != nullptr)
        m_nPresenceDone += ApplyPresenceSlice(PendingPresence());
    if (m_nPresenceDone >= m_pendingPresence.size() || m_pTree == nullptr) {
        DropPendingPresence();
        return;
    }
    PostPresenceTurn();
}

void CContactTreeHost::DropPendingPresence()
{
    // A burst's room is given back: it may have held every contact.
    m_pendingPresence = {};
    m_nPresenceDone = 0;
}

void CContactTreeHost::PostPresenceTurn()
{
    m_bPresenceTurnPosted = true;
    // m_postTurn, when set, takes the place of the event loop and decides when the next turn runs.
    if (m_postTurn) {
        m_postTurn([this] { RunPresenceTurn(); });
        return;
    }
    // Queued, so the event loop can handle input and painting between two slices. The call belongs
    // to m_turnContext, and Qt discards it if that object is destroyed first.
    QMetaObject::invokeMethod(
        &m_turnContext, [this] { RunPresenceTurn(); }, Qt::QueuedConnection);
}

// Returns how many changes were used up, counting those for unknown users, so that the caller's
// position moves past them. Records and rows are updated one by one, while labels and order are
// settled once per parent at the end.
std::size_t CContactTreeHost::ApplyPresenceSlice(std::span<const PresenceChange> changes)
{
    // The clock is read now and then: a change costs about a microsecond.
    constexpr std::size_t kClockEvery = 256;
    CContactTreeModel& model = m_pTree->Model();
    PresenceBurst burst;
    model.BeginBatch();
    const DWORD start = CurrentTimerSource().GetTickCount();
    std::size_t applied = 0;
    for (; applied < changes.size() && applied < kSliceChanges; ++applied) {
        // The clock is first read after 256 changes, so a slice always gets some work done and the
        // queue cannot stall. The unsigned difference stays right when the tick count wraps: from
        // 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
        if (applied > 0 && applied % kClockEvery == 0 && CurrentTimerSource().GetTickCount() - start >= kSliceMs)
            break;
        const PresenceChange& change = changes[applied];
        UserRecord* found = FindContact(change.uid);
        if (found == nullptr)
            continue;
        UserRecord& contact = *found;
        const std::uint32_t oldClass = contact.presenceClass;
        SetRecordText(contact.uip, change.uip);
        SetRecordText(contact.status, change.status);
        ApplyUserStatus(contact);
        const auto item = static_cast<HTREEITEM>(contact.treeItem);
        const HTREEITEM parent = model.ParentOf(item);
        // Without a parent there is no order to correct and no group to count in; the record
        // itself is already updated.
        if (parent == nullptr)
            continue;
        // The map is given the position the new entry is about to take: with two parents known, a
        // third gets 2. The push below must follow at once to keep both in step.
        const auto [at, added] = burst.indexOf.try_emplace(parent, burst.touched.size());
        if (added)
            burst.touched.push_back({parent, FindGroupRecord(parent->data), false, {}});
        PresenceBurst::Touched& touched = burst.touched[at->second];
        touched.moves.push_back({item, contact.uid, oldClass, contact.presenceClass});
        // The counter changes here for each member, but the label is only marked, so a group with
        // hundreds of changes is relabelled once.
        if (touched.group != nullptr && ApplyPresenceChange(touched.group, oldClass, contact.presenceClass))
            touched.relabel = true;
    }
    for (const PresenceBurst::Touched& touched : burst.touched) {
        if (touched.relabel)
            Relabel(*touched.group);
    }

    // The loop above moved no item, so all rows still stand as before the burst. The new orders
    // are worked out from that state and handed to the model together.
    std::vector<std::pair<HTREEITEM, std::vector<int>>> orders;
    orders.reserve(burst.touched.size());
    for (std::size_t i = 0; i < burst.touched.size(); ++i)
        orders.emplace_back(burst.touched[i].parent, OrderAfterBurst(burst, i));
    model.Reorder(orders);
    model.EndBatch();
    return applied;
}

// Returns, for each new row, the old row of the child that goes there. If the first of three
// children moves to the end, the result is 1, 2, 0.
std::vector<int> CContactTreeHost::OrderAfterBurst(const PresenceBurst& burst, std::size_t touched) const
{
    const PresenceBurst::Touched& group = burst.touched[touched];
    const auto& children = group.parent->children;
    const std::size_t count = children.size();
    std::vector<std::uint32_t> uids;
    uids.reserve(count);
    for (const auto& child : children)
        uids.push_back(child->data);
    // Holds for each row the index of its first move, or -1 for a child that did not change. Later
    // moves of the same child are left out because only the first knows the class from before the
    // burst.
    std::vector<int> firstMove(count, -1);
    for (std::size_t m = 0; m < group.moves.size(); ++m) {
        int& first = firstMove[static_cast<std::size_t>(group.moves[m].item->row)];
        if (first < 0)
            first = static_cast<int>(m);
    }
    // The class a child had before the burst; none for a child that is no contact.
    const auto classBefore = [&](std::size_t row) -> std::optional<std::uint32_t> {
        if (firstMove[row] >= 0)
            return group.moves[static_cast<std::size_t>(firstMove[row])].classBefore;
        const UserRecord* contact = FindContact(uids[row]);
        if (contact == nullptr)
            return std::nullopt;
        // Another item of the same uid: the user's own item tells what changed.
        if (contact->treeItem != children[row].get()) {
            const auto item = static_cast<HTREEITEM>(contact->treeItem);
            if (const std::optional<std::uint32_t> before = burst.ClassBefore(m_pTree->GetParentItem(item), item))
                return before;
        }
        // Not changed in this burst, so the present class is also the earlier one.
        return contact->presenceClass;
    };
    std::vector<std::uint32_t> classList;
    classList.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const std::optional<std::uint32_t> presenceClass = classBefore(row);
        // The list ends at the first child without a class, so it can be shorter than uids.
        if (!presenceClass)
            break;
        classList.push_back(*presenceClass);
    }
    std::vector<MemberMove> moves;
    moves.reserve(group.moves.size());
    for (const PresenceBurst::Move& move : group.moves)
        moves.push_back({move.uid, move.classAfter});
    // A group ordered by presence takes its new order at once.
    if (std::optional<std::vector<int>> at = OrderAfterMoves(uids, classList, moves))
        return std::move(*at);
    // Otherwise the moves are played on a copy of its order, with each member's class as it was at that
    // point of the burst, so the result is the one the single moves would give.
    ContactClassMap classes;
    // Starts again from the classes before the burst. Children without one are left out, and
    // emplace keeps the first entry when a uid occurs twice.
    for (std::size_t row = 0; row < count; ++row) {
        if (const std::optional<std::uint32_t> presenceClass = classBefore(row))
            classes.emplace(uids[row], *presenceClass);
    }
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    for (const MemberMove& move : moves) {
        // Set before the place is sought and kept for the following moves, which must see this
        // member with its new class.
        classes[move.uid] = move.presenceClass;
        const MemberPlace place = PlaceMemberByPresence(uids, move.uid, move.presenceClass, classes);
        // Nothing to play when the member has no valid place or stands in the right one already.
        if (!place.valid || !place.insertAfter)
            continue;
        const auto self = std::find(uids.begin(), uids.end(), move.uid);
        if (self == uids.end())
            continue;
        const int from = static_cast<int>(self - uids.begin());
        const int to = RowAfterMove(from, *place.insertAfter);
        // Both lists take the same move, because the next place is found in uids and must mean the
        // same row in order. With A, B, C and A going behind C, from is 0 and to is 2, which gives
        // B, C, A and 1, 2, 0.
        MoveWithin(uids, from, to);
        MoveWithin(order, from, to);
    }
    return order;
}

// Finds a group's item by name and can correct its counters on the way; with zero deltas and no
// relabel it is a plain lookup. A name without a group gives the contact root, so the result can
// serve directly as the parent for a contact.
HTREEITEM CContactTreeHost::FindGroupItem(const char* name, int onlineDelta, int totalDelta, int relabel)
{
    UserRecord* group = FindRecordByNick(&m_listGroups, name != nullptr ? name : "");
    if (group == nullptr || !group->IsGroupEntry())
        return m_hContactRoot;
    group->memberTotal += totalDelta;
    group->memberOnline += onlineDelta;
    const auto item = static_cast<HTREEITEM>(group->treeItem);
    if (relabel != 0 && m_pTree != nullptr && FindGroupRecord(m_pTree->GetItemData(item)) != nullptr) {
        // Deltas may take a counter below zero, for instance -1 on a group that counts nobody
        // online, so it is raised to 0 before the label shows it.
        group->memberTotal = std::max(group->memberTotal, 0);
        group->memberOnline = std::max(group->memberOnline, 0);
        Relabel(*group);
    }
    return item;
}

// Counts afresh from the rows under the group's item, not from the group names in the records. A
// contact's item must therefore be added or removed before the call.
void CContactTreeHost::RecountGroup(const char* name)
{
    UserRecord* group = FindRecordByNick(&m_listGroups, name != nullptr ? name : "");
    if (group == nullptr || !group->IsGroupEntry() || m_pTree == nullptr)
        return;
    ::RecountGroup(group, ChildUids(static_cast<HTREEITEM>(group->treeItem)), &m_listContacts);
    Relabel(*group);
}

void CContactTreeHost::ExpandUserGroup(std::uint32_t uid)
{
    const UserRecord* contact = FindContact(uid);
    if (contact == nullptr || m_pTree == nullptr)
        return;
    // With zero deltas the counters stay untouched. A contact whose group is not found opens the
    // contact root.
    m_pTree->Expand(FindGroupItem(contact->group, 0, 0, 0), true);
}

void CContactTreeHost::CollapseAllGroups()
{
    if (m_pTree == nullptr)
        return;
    for (auto& group : m_listGroups) {
        // Each closing that the view signals also reaches RememberOpenGroups, so the stored list
        // of open groups shrinks along with it.
        if (group->treeItem != nullptr)
            m_pTree->Expand(static_cast<HTREEITEM>(group->treeItem), false);
    }
}

UserRecord* CContactTreeHost::FindGroupRecord(std::uint32_t groupId)
{
    UserRecord* group = FindUserInList(&m_listGroups, groupId);
    return group != nullptr && group->IsGroupEntry() ? group : nullptr;
}

void CContactTreeHost::ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid)
{
    qCInfo(lcContactTree) << "moving user" << uid << "between lists (from kind" << sourceKind << ", to blacklist"
                          << toBlack << ") is not available";
}

int CContactTreeHost::IsGroupNameTaken(const char* name, std::uint32_t groupId)
{
    return ::IsGroupNameTaken(&m_listGroups, name != nullptr ? name : "", groupId);
}

// Returns 0 without sending when no request channel is attached or another request is still open.
// The new name and the id are kept with the request, because OnGroupRenamed has only those to work
// from when the answer comes.
int CContactTreeHost::RequestGroupRename(const char* oldName, const char* newName, std::uint32_t groupId)
{
    if (m_pRequests == nullptr || m_groupRequests.Pending())
        return 0;
    return m_groupRequests.Begin(m_pRequests->SendGroupRename(oldName, newName), GroupRequestKind::Rename, newName,
                                 groupId);
}

int CContactTreeHost::MoveContactToGroup(const char* groupName, std::uint32_t uid)
{
    if (m_pRequests == nullptr || m_groupRequests.Pending())
        return 0;
    const char* name = groupName != nullptr ? groupName : "";
    // For a move the id kept with the request is the contact's uid and not a group's.
    // OnContactMoved reads it back through PendingGroupUid.
    return m_groupRequests.Begin(m_pRequests->SendGroupMove(name, uid), GroupRequestKind::Move, name, uid);
}

void CContactTreeHost::OnCreateGroup()
{
    if (m_pRequests == nullptr || m_groupRequests.Pending())
        return;
    const std::string name = MakeNewGroupName(&m_listGroups);
    // The id is 0 because the group has none yet; OnGroupAdded picks one after the server has
    // agreed.
    m_groupRequests.Begin(m_pRequests->SendGroupAdd(name.c_str()), GroupRequestKind::Add, name, 0);
}

void CContactTreeHost::OnDeleteGroup()
{
    if (m_pRequests == nullptr || m_pTree == nullptr || m_groupRequests.Pending())
        return;
    // The second button is the default, so pressing Enter by accident cancels.
    const int answer = Prompter().MessageBox(m_pDialogParent, QStringLiteral("您确实要删除该组以及该组所有好友吗？"),
                                             QStringLiteral("警告"), MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION);
    if (answer != IDOK)
        return;
    // The selection is read after the box has closed, so no record pointer is held while it is
    // open. If the selected item is no group, nothing is sent.
    const UserRecord* group = FindGroupRecord(m_pTree->GetItemData(m_pTree->GetSelectedItem()));
    if (group == nullptr)
        return;
    const std::string name(RecordText(group->nick));
    m_groupRequests.Begin(m_pRequests->SendGroupDelete(name.c_str()), GroupRequestKind::Delete, name, group->uid);
}

// Starts the in-place edit on a user-made group directly under the contact root; other items are
// left alone. The name reaches the server only after the edit has ended.
void CContactTreeHost::OnRenameGroup()
{
    if (m_pTree == nullptr || m_groupRequests.Pending())
        return;
    const HTREEITEM item = m_pTree->GetSelectedItem();
    if (item == nullptr)
        return;
    m_pTree->SelectItem(item);
    if (!IsUserGroupId(m_pTree->GetItemData(item)) || m_pTree->GetParentItem(item) != m_hContactRoot)
        return;
    // EditLabel works only with the style on, so it is switched on first and off again if the edit
    // does not start.
    m_pTree->SetLabelEditing(true);
    if (m_pTree->EditLabel(item))
        m_bRenamingGroup = 1;
    else
        m_pTree->SetLabelEditing(false);
}

void CContactTreeHost::OnMoveToGroup(unsigned command)
{
    if (command < ID_MOVE_TO_GROUP_FIRST || command > ID_MOVE_TO_GROUP_LAST)
        return;
    // The menu command carries the group id as its distance from the base: base + 5 means group 5.
    // The contact is the one in m_dwMenuContactUid, which has to be set before the command
    // arrives.
    const UserRecord* group = FindGroupRecord(command - ID_MOVE_TO_GROUP_BASE);
    if (group == nullptr)
        return;
    MoveContactToGroup(std::string(RecordText(group->nick)).c_str(), m_dwMenuContactUid);
}

// Returns true when the key was used up. Enter counts only while a rename started by OnRenameGroup
// is running and keeps the typed text; F2 counts only while the tree has the focus.
bool CContactTreeHost::HandleTreeKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_bRenamingGroup == 0 || m_pTree == nullptr)
            return false;
        m_pTree->EndEditLabelNow(false);
        m_bRenamingGroup = 0;
        return true;
    case Qt::Key_F2:
        if (m_pTree == nullptr || !m_pTree->hasFocus())
            return false;
        OnRenameGroup();
        return true;
    default:
        return false;
    }
}

int CContactTreeHost::OnGroupRequestAck(const char* tid)
{
    // The answer's id decides which request, if any, it settles. None changes nothing, and the
    // result is 1 in all cases.
    switch (m_groupRequests.Answered(tid != nullptr ? tid : "")) {
    case GroupRequestKind::Add:
        OnGroupAdded();
        break;
    case GroupRequestKind::Delete:
        OnGroupDeleted();
        break;
    case GroupRequestKind::Rename:
        OnGroupRenamed();
        break;
    case GroupRequestKind::Move:
        OnContactMoved();
        break;
    case GroupRequestKind::None:
        break;
    }
    return 1;
}

int CContactTreeHost::OnGroupRequestRefused(const char* tid)
{
    // Answered stands first in the test so that it hears of the refusal for any kind of request
    // and also without a tree. Only a rename has something to put back on the screen.
    if (m_groupRequests.Answered(tid != nullptr ? tid : "") != GroupRequestKind::Rename || m_pTree == nullptr)
        return 1;
    const UserRecord* group = FindGroupRecord(m_groupRequests.PendingGroupUid());
    // The record still holds the old name, because OnGroupRenamed writes the new one only on
    // acknowledgement, so it can restore the label.
    if (group != nullptr && group->treeItem != nullptr)
        m_pTree->SetItemText(static_cast<HTREEITEM>(group->treeItem), GbkToQString(RecordText(group->nick)));
    return 1;
}

void CContactTreeHost::OnGroupAdded()
{
    if (m_pTree == nullptr)
        return;
    // The new group goes behind the last group that has an item, which keeps it above contacts
    // without a group. If there is none, the null makes it the first child.
    HTREEITEM lastGroup = nullptr;
    for (const auto& group : m_listGroups) {
        if (group->treeItem != nullptr)
            lastGroup = static_cast<HTREEITEM>(group->treeItem);
    }
    auto group = std::make_unique<UserRecord>();
    // The id is chosen while the new record is not yet in the list that is searched for free ids.
    group->uid = NextFreeGroupId(&m_listGroups);
    SetRecordText(group->nick, m_groupRequests.NewGroupName());
    const QString name = GbkToQString(m_groupRequests.NewGroupName());
    HTREEITEM item = m_pTree->InsertItemAfter(name, kGroupOpenImage, kGroupImage, m_hContactRoot, lastGroup);
    m_pTree->SetItemColor(item, InterfaceColors::Get(InterfaceColors::kEmphasisText));
    m_pTree->SetItemData(item, group->uid);
    group->treeItem = item;
    const UserRecord* added = m_listGroups.emplace_back(std::move(group)).get();
    if (m_pStoredLists != nullptr)
        m_pStoredLists->StoreUserRecord(added, kContactListName);
    // The user names the new group at once.
    m_pTree->SelectItem(item);
    m_pTree->SetLabelEditing(true);
    m_pTree->EditLabel(item);
}

void CContactTreeHost::OnGroupDeleted()
{
    if (m_pStoredLists != nullptr)
        m_pStoredLists->CloseListStore(0);
    const std::uint32_t id = m_groupRequests.PendingDeleteId();
    UserRecord* group = FindGroupRecord(id);
    if (group == nullptr || m_pTree == nullptr)
        return;
    // Kept apart from the record, which is gone after RemoveUserFromList, while the item is needed
    // until the end.
    const auto item = static_cast<HTREEITEM>(group->treeItem);
    // Must come before the item is deleted, because the members are found through the rows below
    // it.
    RemoveGroupMembers(item);
    RemoveUserFromList(&m_listGroups, id);
    if (m_pStoredLists != nullptr)
        m_pStoredLists->RemoveStoredEntry(kContactListName, id);
    m_pTree->DeleteItem(item);
}

void CContactTreeHost::OnGroupRenamed()
{
    UserRecord* group = FindGroupRecord(m_groupRequests.PendingGroupUid());
    if (group == nullptr || m_pTree == nullptr)
        return;
    const std::string& name = m_groupRequests.PendingGroupName();
    SetRecordText(group->nick, name);
    if (m_pStoredLists != nullptr)
        m_pStoredLists->UpdateStoredUserRecord(group, 0, 1);
    const auto item = static_cast<HTREEITEM>(group->treeItem);
    // Contacts refer to their group by name, so each member has to take the new one. Otherwise the
    // next FillContactTree would find no such group and put them under the contact root.
    SetGroupOfMembers(item, name.c_str());
    Relabel(*group);
}

void CContactTreeHost::OnContactMoved()
{
    UserRecord* contact = FindContact(m_groupRequests.PendingGroupUid());
    if (contact == nullptr || m_pTree == nullptr)
        return;
    // A copy, since the record's group field is overwritten before the end.
    const std::string oldGroup(RecordText(contact->group));
    const std::string& newGroup = m_groupRequests.PendingGroupName();
    m_pTree->DeleteItem(static_cast<HTREEITEM>(contact->treeItem));
    contact->treeItem = nullptr;
    // Comes after the item is deleted, so the old group no longer counts the contact. Moving an
    // online contact from a group at 3 of 10 to one at 1 of 4 leaves 2 of 9 and 2 of 5.
    RecountGroup(oldGroup.c_str());
    HTREEITEM parent = FindGroupItem(newGroup.c_str(), 0, 0, 1);
    // The nick and image 0 only fill the gap until ApplyUserStatus, two steps on, sets the display
    // name, suffix and image. RepositionTreeUser then needs both the new item and the class.
    HTREEITEM item = m_pTree->InsertItemLast(GbkToQString(RecordText(contact->nick)), 0, 0, parent);
    m_pTree->SetItemData(item, contact->uid);
    contact->treeItem = item;
    ApplyUserStatus(*contact);
    RepositionTreeUser(contact);
    SetRecordText(contact->group, newGroup);
    RecountGroup(newGroup.c_str());
    // Stored last, so that the entry carries the new group name.
    if (m_pStoredLists != nullptr)
        m_pStoredLists->UpdateStoredUserRecord(contact, 0, 1);
}

void CContactTreeHost::ShowGroupsOffline()
{
    // Every contact is offline now, whatever the changes still waiting said.
    DropPendingPresence();
    // An answer to a request sent before the connection ended must not be applied to the lists
    // later.
    m_groupRequests.Abandon();
    for (auto& group : m_listGroups) {
        // Only the groups' counters and labels change here; the status and class in the contact
        // records stay as they are.
        group->memberOnline = 0;
        group->memberTotal = std::max(group->memberTotal, 0);
        Relabel(*group);
    }
}

// Goes by the rows under the item and writes the name to each contact found there and to its
// stored entry. A null name clears the group.
void CContactTreeHost::SetGroupOfMembers(HTREEITEM groupItem, const char* name)
{
    if (m_pTree == nullptr)
        return;
    for (std::uint32_t uid : ChildUids(groupItem)) {
        UserRecord* contact = FindContact(uid);
        if (contact == nullptr)
            continue;
        SetRecordText(contact->group, name != nullptr ? name : "");
        if (m_pStoredLists != nullptr)
            m_pStoredLists->UpdateStoredUserRecord(contact, 0, 1);
    }
}

void CContactTreeHost::RemoveGroupMembers(HTREEITEM groupItem)
{
    if (m_pTree == nullptr)
        return;
    // The uids were copied out beforehand, which is needed because ReleaseUser deletes the very
    // items this walks over.
    for (std::uint32_t uid : ChildUids(groupItem)) {
        if (m_pStoredLists != nullptr) {
            m_pStoredLists->CloseListStore(0);
            if (m_pStoredLists->RemoveStoredEntry(kContactListName, uid) != 1) {
                qCWarning(lcContactTree) << "list store unavailable; the deleted group's remaining members stay";
                return;
            }
        }
        // The returned record is not kept, so it is destroyed here. No successor is given because
        // the user stays in no other list.
        ReleaseUser(m_listContacts, uid, nullptr);
    }
}

int CContactTreeHost::UpdateStrangerStatus(std::uint32_t uid, const char* status, std::uint32_t presenceClass)
{
    UserRecord* stranger = FindUserInList(&m_listStrangers, uid);
    if (stranger == nullptr)
        return 1;
    SetRecordText(stranger->status, status != nullptr ? status : "");
    // RepositionStranger sorts by this value, so it must be set first. If the stranger has a valid
    // place, ApplyUserStatus then derives the class again from the status text.
    stranger->presenceClass = presenceClass;
    RepositionStranger(*stranger);
    return 1;
}

void CContactTreeHost::RepositionStranger(UserRecord& record)
{
    // The siblings' classes are looked up among the strangers, since the contact list does not
    // hold them.
    RepositionAmong(record, &m_listStrangers);
}
