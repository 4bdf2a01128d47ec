/*
 * Keeps the list of recent users and groups, newest first, and the tree rows that show it. AddUser
 * and AddGroup go through PutAtHead, which moves or inserts an entry and holds the limit; the
 * update and remove methods find an entry by its ids and redraw or erase it in place. Load appends
 * stored entries as provisional rows that later updates fill in, and Store writes the list back in
 * the same order. A single timer drives the flashing of all waiting users. An entry may have no
 * row, so its item is tested before use.
 */
#include "RecentContactsPanel.h"

#include "ClusterManager.h"
#include "ClusterListPanel.h"
#include "ClusterRecord.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "ContactTreeHost.h"
#include "GroupPanelHost.h"
#include "NeighbourServices.h"
#include "PresenceStatus.h"
#include "TimerSource.h"
#include "TreeCtrlEx.h"
#include "UserSettings.h"
#include "VorgrpApi.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcRecentPanel, "vorlan.groups.recent")

namespace {

constexpr int kFlashPeriod = 400;
// These values are written to the settings as "type"; changing them would make stored entries fail
// to parse or come back as the other kind.
constexpr std::uint32_t kKindUser = 1;
constexpr std::uint32_t kKindGroup = 2;

// Images 0 to 3 and 4 to 7 are the two gender sets, 8 is the group. Within a set the remainder by
// 4 picks the colour: 0 gives green or pink, 1 amber, the rest grey. Image 7 is 7 % 4 = 3, so grey
// like image 3; gender shows only in state 0.
QIcon RecentImage(int index)
{
    QPixmap pixmap(CTreeCtrlEx::kIconSize, CTreeCtrlEx::kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool woman = index >= 4 && index < 8;
    const int state = index % 4;
    // The group test has to come first: 8 % 4 is 0, so a group would otherwise be drawn in the
    // green of a user.
    QColor colour = index == CRecentContactsPanel::kImageGroup ? QColor(11, 91, 152)
                    : state == 0                               ? (woman ? QColor(220, 60, 140) : QColor(40, 160, 60))
                    : state == 1                               ? QColor(230, 160, 30)
                                                               : QColor(150, 150, 150);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
    p.drawRoundedRect(QRectF(1.5, 10.5, 13, 5), 2, 2);
    return QIcon(pixmap);
}

// The "LCT" line of a stored entry; false when the text is not one.
bool ParseStoredEntry(const char* text, RecentEntry& entry)
{
    char command[8] = {};
    if (CommandMessageGetCommand(text, command, sizeof command) != 1 || std::string_view(command) != "LCT")
        return false;
    // Keys and fields pair up by position, so both arrays must keep the same order.
    const char* keys[] = {"uid", "type", "majorid", "minorid"};
    std::uint32_t* fields[] = {&entry.uid, &entry.kind, &entry.majorid, &entry.minorid};
    for (int i = 0; i < 4; ++i) {
        char value[24] = {};
        if (CommandMessageGetField(text, keys[i], value, sizeof value) != 1)
            return false;
        char* end = nullptr;
        const unsigned long number = std::strtoul(value, &end, 10);
        // The first test catches a value with no number in it, the second one with something after
        // it: "12x" stops at the x and is refused.
        if (end == value || *end != '\0')
            return false;
        *fields[i] = static_cast<std::uint32_t>(number);
    }
    // Refuses other kinds here because the rest of the panel treats whatever is not a user as a
    // group.
    return entry.kind == kKindUser || entry.kind == kKindGroup;
}

} // namespace

// Presence 13 gives the base image, other values above 11 give base + 1, and 11 or less gives base
// + 3. Gender 1 with presence 12 is 4 + 1 = 5. Base + 2 is not used.
int RecentUserImage(const UserRecord& user)
{
    char text[32] = {};
    const int presence = GetStatusTextAndIcon(RecordText(user.status), text, sizeof text);
    const int base = user.gender == 0 ? 0 : 4;
    if (presence == 13)
        return base;
    return presence > 11 ? base + 1 : base + 3;
}

CRecentContactsPanel::CRecentContactsPanel(QWidget* parent)
    : CSectionPage(kTemplateId, parent)
{
    m_tree = new CTreeCtrlEx(this);
    m_tree->setObjectName(QStringLiteral("recentTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->SetDrawStyle(2);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CRecentContactsPanel::ShowMenu);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
    // Mouse releases arrive at the viewport, not at the tree; without this filter OnClick would
    // not run.
    m_tree->viewport()->installEventFilter(this);
}

CRecentContactsPanel::~CRecentContactsPanel()
{
    if (m_flashTimer)
        CurrentTimerSource().StopTimer(*this, m_flashTimer);
}

const UserRecord* CRecentContactsPanel::ListedUser(std::uint32_t uid) const
{
    return m_host ? m_host->Contacts().FindUser(uid) : nullptr;
}

// Writes the title only when the group is found, and uses the number text when the record's title
// is empty. False also stands for a missing host or library, so a caller that must tell these
// apart has to test the manager itself.
bool CRecentContactsPanel::GroupKnown(std::uint32_t majorid, std::uint32_t minorid, QString* title) const
{
    if (!m_host)
        return false;
    IGroupLibrary& groups = m_host->Groups();
    ClusterManager* manager = groups.Manager();
    if (!manager || !groups.Entries())
        return false;
    const ClusterRecord* group = groups.Entries()->ClusterManager_FindCluster(manager, majorid, minorid);
    if (group && title)
        *title = RecordText(group->title).empty() ? ClusterNumberText(majorid, minorid)
                                                  : GbkToQString(RecordText(group->title));
    return group != nullptr;
}

// Users match by uid alone, groups by both ids, so callers pass 0 for the ids that do not apply.
// Gives end() when nothing matches.
std::list<RecentEntry>::iterator CRecentContactsPanel::Find(std::uint32_t kind, std::uint32_t uid,
                                                            std::uint32_t majorid, std::uint32_t minorid)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [=](const RecentEntry& e) {
        return e.kind == kind && (kind == kKindUser ? e.uid == uid : e.majorid == majorid && e.minorid == minorid);
    });
}

// Deleting a tree item also takes it out of its tree, and deleting null does nothing, so entries
// without a row need no special case. The iterator is invalid afterwards.
void CRecentContactsPanel::Erase(std::list<RecentEntry>::iterator it)
{
    delete it->item;
    m_entries.erase(it);
}

// Needs an entry with a row. It also resets entry.image to the user's normal image, which is how
// StopFlash ends the flashing on the right picture.
void CRecentContactsPanel::ShowUser(RecentEntry& entry, const UserRecord& user)
{
    char presence[32] = {};
    GetStatusDisplayText(RecordText(user.status), presence, sizeof presence);
    entry.image = RecentUserImage(user);
    // Both texts go into one arg call, so a "%2" inside a user's name is left alone; chained calls
    // would replace it with the presence text.
    entry.item->setText(0, QStringLiteral("%1(%2)").arg(GbkToQString(GetUserDisplayName(&user)), GbkToQString(presence)));
    entry.item->setIcon(0, RecentImage(entry.image));
}

// Falls back to the number text when the group is not known, as can happen for a stored entry.
// Bold marks the user's own groups.
void CRecentContactsPanel::ShowGroup(RecentEntry& entry)
{
    QString title;
    if (!GroupKnown(entry.majorid, entry.minorid, &title))
        title = ClusterNumberText(entry.majorid, entry.minorid);
    entry.item->setText(0, title);
    entry.item->setIcon(0, RecentImage(kImageGroup));
    m_tree->SetItemBold(entry.item, entry.majorid == g_dwLoginUid);
}

// An entry already at the head is left untouched, row included. One from further down is erased
// and inserted again, so the count stays the same; only a new entry on a full list of 30 pushes
// out the last one.
void CRecentContactsPanel::PutAtHead(RecentEntry entry)
{
    auto it = Find(entry.kind, entry.uid, entry.majorid, entry.minorid);
    // On an empty list begin() equals end(), so a failed search would look like a hit at the head
    // without the second test.
    if (it == m_entries.begin() && it != m_entries.end())
        return;
    if (it != m_entries.end()) {
        // Has to be read before Erase, which destroys the old entry; otherwise a waiting message
        // would stop flashing when its user moves up.
        entry.flashing = it->flashing;
        Erase(it);
    } else if (static_cast<int>(m_entries.size()) >= kMaxEntries) {
        Erase(std::prev(m_entries.end()));
    }
    RecentEntry& head = m_entries.emplace_front(entry);
    head.item = nullptr;
    if (head.kind == kKindUser) {
        const UserRecord* user = ListedUser(head.uid);
        // The entry stays in the list without a row: it counts towards the limit and is stored
        // like the others.
        if (!user)
            return;
        head.item = new QTreeWidgetItem;
        m_tree->insertTopLevelItem(0, head.item);
        ShowUser(head, *user);
        return;
    }
    if (!GroupKnown(head.majorid, head.minorid, nullptr))
        return;
    head.item = new QTreeWidgetItem;
    m_tree->insertTopLevelItem(0, head.item);
    ShowGroup(head);
}

void CRecentContactsPanel::AddUser(std::uint32_t uid)
{
    RecentEntry entry;
    entry.kind = kKindUser;
    entry.uid = uid;
    PutAtHead(entry);
}

void CRecentContactsPanel::AddGroup(std::uint32_t majorid, std::uint32_t minorid)
{
    RecentEntry entry;
    entry.kind = kKindGroup;
    entry.majorid = majorid;
    entry.minorid = minorid;
    PutAtHead(entry);
}

// Leaves the order alone. Whether the entry stays depends on the user still being listed, while
// the text comes from the record passed in.
void CRecentContactsPanel::UpdateUser(const UserRecord* user)
{
    if (!user)
        return;
    const auto it = Find(kKindUser, user->uid, 0, 0);
    if (it == m_entries.end())
        return;
    if (!ListedUser(user->uid)) {
        Erase(it);
        return;
    }
    if (it->item)
        ShowUser(*it, *user);
}

void CRecentContactsPanel::RemoveUser(std::uint32_t uid)
{
    if (const auto it = Find(kKindUser, uid, 0, 0); it != m_entries.end())
        Erase(it);
}

void CRecentContactsPanel::UpdateGroup(std::uint32_t majorid, std::uint32_t minorid)
{
    const auto it = Find(kKindGroup, 0, majorid, minorid);
    if (it == m_entries.end())
        return;
    if (!GroupKnown(majorid, minorid, nullptr)) {
        Erase(it);
        return;
    }
    if (it->item)
        ShowGroup(*it);
}

void CRecentContactsPanel::RemoveGroup(std::uint32_t majorid, std::uint32_t minorid)
{
    if (const auto it = Find(kKindGroup, 0, majorid, minorid); it != m_entries.end())
        Erase(it);
}

// The mark goes to the row only; the entry keeps no record of it, unlike the flashing flag.
void CRecentContactsPanel::SetGroupMark(std::uint32_t majorid, std::uint32_t minorid, int mark)
{
    if (const auto it = Find(kKindGroup, 0, majorid, minorid); it != m_entries.end() && it->item)
        m_tree->SetItemMark(it->item, mark);
}

// The user needs an entry already, so AddUser has to come first. One timer serves all flashing
// entries, and a second call while it runs starts no other.
void CRecentContactsPanel::StartFlash(std::uint32_t uid)
{
    const auto it = Find(kKindUser, uid, 0, 0);
    if (it == m_entries.end())
        return;
    it->flashing = true;
    if (!m_flashTimer)
        m_flashTimer = CurrentTimerSource().StartTimer(*this, kFlashPeriod);
}

// Leaves the timer running; the next tick stops it if nothing else flashes. The redraw is needed
// because the last tick may have left the grey image showing.
void CRecentContactsPanel::StopFlash(const UserRecord* user)
{
    if (!user)
        return;
    const auto it = Find(kKindUser, user->uid, 0, 0);
    if (it == m_entries.end())
        return;
    it->flashing = false;
    if (it->item && ListedUser(user->uid))
        ShowUser(*it, *user);
}

void CRecentContactsPanel::OnFlashTick()
{
    bool any = false;
    for (RecentEntry& entry : m_entries) {
        const UserRecord* user = entry.kind == kKindUser && entry.flashing ? ListedUser(entry.uid) : nullptr;
        if (!user || !entry.item)
            continue;
        any = true;
        const int normal = RecentUserImage(*user);
        const int base = normal >= 4 ? 4 : 0;
        // Swaps between base and base + 3: image 0 becomes 3, then 0 again. Image 1 goes to 3 and
        // from then on alternates with 0. An image from the other gender set, such as 3 when base
        // is now 4, starts over from the normal one.
        entry.image = entry.image == base + 3 ? base : (entry.image == base || entry.image == base + 1 ? base + 3 : normal);
        entry.item->setIcon(0, RecentImage(entry.image));
    }
    // Only listed users with a row count, so flashing entries that cannot be seen do not keep the
    // timer alive.
    if (!any && m_flashTimer) {
        CurrentTimerSource().StopTimer(*this, m_flashTimer);
        m_flashTimer = 0;
    }
}

void CRecentContactsPanel::timerEvent(QTimerEvent* event)
{
    // Qt timer ids are not 0, so no event matches while the flash timer is off.
    if (event->timerId() == m_flashTimer)
        OnFlashTick();
}

void CRecentContactsPanel::resizeEvent(QResizeEvent* event)
{
    m_tree->setGeometry(rect());
    CSectionPage::resizeEvent(event);
}

void CRecentContactsPanel::OnDoubleClick(QTreeWidgetItem* item)
{
    const auto it = EntryOf(item);
    if (it == m_entries.end() || !m_host)
        return;
    // Must be set before OnCommand, which takes its target from m_clicked. No menu is open here,
    // so the call need not be queued.
    m_clicked = *it;
    OnCommand(it->kind == kKindUser ? ID_RECENT_CHAT : ID_RECENT_GROUP_CHAT);
}

void CRecentContactsPanel::Load(std::uint32_t ownUid)
{
    if (!OpenUserStore(ownUid)) {
        qCWarning(lcRecentPanel) << "settings store of" << ownUid << "does not open; no recent contacts read";
        return;
    }
    ReadStoredEntries(ownUid);
    CloseUserStore(ownUid);
}

// Reads slots from 0 until the first empty or unreadable one. Entries go after those already in
// the list, which keep their place when a stored one names the same user or group.
void CRecentContactsPanel::ReadStoredEntries(std::uint32_t ownUid)
{
    for (int n = 0; n < kMaxEntries; ++n) {
        char text[512] = {};
        RecentEntry entry;
        if (!GetLatelyContact(ownUid, n, text, sizeof text) || text[0] == '\0')
            return;
        if (!ParseStoredEntry(text, entry)) {
            qCWarning(lcRecentPanel) << "stored recent entry" << n << "does not parse; the rest is left out";
            return;
        }
        if (Find(entry.kind, entry.uid, entry.majorid, entry.minorid) != m_entries.end())
            continue;
        RecentEntry& added = m_entries.emplace_back(entry);
        // Constructing the item with the tree appends it at the bottom, matching emplace_back, so
        // rows and entries keep the same order.
        added.item = new QTreeWidgetItem(m_tree);
        if (added.kind == kKindUser) {
            // The user is not looked up here: the row shows the uid as offline until UpdateUser
            // brings a record. Image 3 is also the default of entry.image, so the two agree.
            added.item->setText(0, QStringLiteral("%1(离线)").arg(added.uid));
            added.item->setIcon(0, RecentImage(3));
        } else {
            ShowGroup(added);
        }
    }
    // Slots 0 to 29 have been read; slot 30 is probed just to log that something was left out.
    char beyond[512] = {};
    if (GetLatelyContact(ownUid, kMaxEntries, beyond, sizeof beyond) && beyond[0] != '\0')
        qCWarning(lcRecentPanel) << "stored recent entries beyond" << kMaxEntries << "are left out";
}

void CRecentContactsPanel::Store(std::uint32_t ownUid) const
{
    if (!OpenUserStore(ownUid)) {
        qCWarning(lcRecentPanel) << "settings store of" << ownUid << "does not open; recent contacts not kept";
        return;
    }
    WriteStoredEntries(ownUid);
    // Closing is the step whose failure means the entries were not saved, so its result is checked
    // here, while Load ignores it.
    if (!CloseUserStore(ownUid))
        qCWarning(lcRecentPanel) << "settings store of" << ownUid << "did not save the recent contacts";
}

void CRecentContactsPanel::WriteStoredEntries(std::uint32_t ownUid) const
{
    int n = 0;
    for (const RecentEntry& entry : m_entries) {
        char line[256] = {};
        char number[24] = {};
        CommandMessageBegin(line, sizeof line, "LCT");
        const std::pair<const char*, std::uint32_t> fields[] = {
            {"uid", entry.uid}, {"type", entry.kind}, {"majorid", entry.majorid}, {"minorid", entry.minorid}};
        for (const auto& [key, value] : fields) {
            std::snprintf(number, sizeof number, "%u", value);
            CommandMessageAddField(line, sizeof line, key, number);
        }
        // The slot number rises only after a successful write, so a failure leaves no gap: if the
        // second entry fails, the third goes to slot 1. Reading stops at the first empty slot, so
        // a gap would hide the rest.
        if (SetLatelyContact(ownUid, n, line))
            ++n;
    }
    // Overwrites the slots after the last entry; otherwise the tail of an earlier, longer list
    // would be read back by the next Load.
    for (; n < kMaxEntries; ++n)
        SetLatelyContact(ownUid, n, "");
}
