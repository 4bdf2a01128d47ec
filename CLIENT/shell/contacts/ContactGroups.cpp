/*
 * Keeps the bookkeeping of contact groups: their names, ids and member counts, the order of
 * members by presence, and the one group request that may await its answer. The free functions
 * work on the lists and records passed in and hold no state. CGroupRequests remembers what a
 * request was about from Begin until Answered, which reads the kind of request back from the tid.
 */
#include "ContactGroups.h"

#include <algorithm>

namespace {

// The pending target or new name has the width of the window's name buffer.
constexpr std::size_t kPendingNameWidth = 200;

int ShownCount(int count)
{
    // Running counts may drop below zero while presence changes come in, so they are raised to 0
    // for display.
    return count < 1 ? 0 : count;
}

bool AnyGroupNamed(const UserList* groups, std::string_view name)
{
    return FindRecordByNick(groups, name) != nullptr;
}

std::string CutName(std::string_view name)
{
    // One byte of the width is left for a terminator, so at most 199 bytes stay. GbkSafeLength
    // picks the cut so that a two-byte character is not split.
    return std::string(name.substr(0, GbkSafeLength(name.data(), name.size(), kPendingNameWidth - 1)));
}

} // namespace

bool IsUserGroupId(std::uint32_t id)
{
    return id >= kFirstUserGroupId && id <= kLastUserGroupId;
}

std::string FormatGroupLabel(std::string_view name, int online, int total)
{
    // The name "Work" with 3 of 12 online gives "Work(3/12)"; an online count of -1 would give
    // "Work(0/12)".
    return std::string(name) + "(" + std::to_string(ShownCount(online)) + "/" + std::to_string(ShownCount(total)) + ")";
}

std::string FormatGroupLabel(const UserRecord& group)
{
    return FormatGroupLabel(RecordText(group.nick), group.memberOnline, group.memberTotal);
}

std::string MakeNewGroupName(const UserList* groups)
{
    std::string name = kNewGroupBaseName;
    // Each round tests the name made by the round before. With the base name and base name + "1"
    // taken, rounds 1 and 2 move on to "1" and "2", and round 3 finds "2" free and stops.
    for (int i = 1; i <= 99; ++i) {
        if (groups == nullptr || groups->empty() || !AnyGroupNamed(groups, name))
            break;
        name = std::string(kNewGroupBaseName) + std::to_string(i);
    }
    return name;
}

std::uint32_t NextFreeGroupId(const UserList* groups)
{
    // The search starts from the first id each time, so the lowest gap is filled and the id of a
    // deleted group is given out again.
    std::uint32_t id = kFirstUserGroupId;
    while (groups != nullptr && FindUserInList(groups, id) != nullptr)
        ++id;
    return id;
}

int IsGroupNameTaken(const UserList* groups, std::string_view name, std::uint32_t groupId)
{
    if (groups == nullptr)
        return 0;
    const bool taken = std::any_of(groups->begin(), groups->end(), [&](const auto& group) {
        // The group's own id is left out, so renaming a group to the name it already has is not a
        // clash.
        return group->uid != groupId && RecordText(group->nick) == name;
    });
    return taken ? 1 : 0;
}

UserRecord* FindGroupByName(UserList* groups, std::string_view name, int onlineDelta, int totalDelta, bool relabel)
{
    UserRecord* group = FindRecordByNick(groups, name);
    if (group == nullptr)
        return nullptr;
    // Besides finding the group this changes its counts, so a plain lookup must pass 0 for both
    // deltas. Without relabel a count may stay negative: 0 online, then -1, then +1 ends at 0,
    // whereas raising it to 0 in between would end at 1.
    group->memberTotal += totalDelta;
    group->memberOnline += onlineDelta;
    if (relabel) {
        group->memberTotal = ShownCount(group->memberTotal);
        group->memberOnline = ShownCount(group->memberOnline);
    }
    return group;
}

void RecountGroup(UserRecord* group, const std::vector<std::uint32_t>& memberUids, const UserList* contacts)
{
    if (group == nullptr)
        return;
    group->memberTotal = 0;
    group->memberOnline = 0;
    for (std::uint32_t uid : memberUids) {
        ++group->memberTotal;
        // A member without a contact record counts in the total but not as online. A uid listed
        // twice is counted twice.
        const UserRecord* contact = FindUserInList(contacts, uid);
        if (contact != nullptr && contact->IsOnline())
            ++group->memberOnline;
    }
}

bool ApplyPresenceChange(UserRecord* group, std::uint32_t oldClass, std::uint32_t newClass)
{
    if (group == nullptr)
        return false;
    // Classes below kPresenceHidden count as online. A change between two such classes leaves the
    // count alone and returns false, so the caller can tell that the label is unchanged.
    const bool wasOnline = oldClass < kPresenceHidden;
    const bool isOnline = newClass < kPresenceHidden;
    if (wasOnline == isOnline)
        return false;
    if (isOnline)
        group->memberOnline = std::min(group->memberOnline + 1, group->memberTotal);
    else
        group->memberOnline -= 1;
    return true;
}

ContactClassMap IndexContactClasses(const UserList* contacts)
{
    ContactClassMap classes;
    if (contacts == nullptr)
        return classes;
    classes.reserve(contacts->size());
    // If a uid occurs twice, try_emplace keeps the class of its first record.
    for (const auto& contact : *contacts)
        classes.try_emplace(contact->uid, contact->presenceClass);
    return classes;
}

MemberPlace PlaceMemberByPresence(const std::vector<std::uint32_t>& children, std::uint32_t uid,
                                  std::uint32_t presenceClass, const ContactClassMap& classes)
{
    const auto uidAt = [&children](std::size_t i) { return children[i]; };
    return PlaceMemberAmong(children.size(), uidAt, uid, presenceClass,
                            [&classes](std::uint32_t child) -> const std::uint32_t* {
                                const auto found = classes.find(child);
                                // Null stands for a child whose class is not known, which a class
                                // value could not express. The pointer leads into the map, so the
                                // map must not change during the call.
                                return found == classes.end() ? nullptr : &found->second;
                            });
}

std::optional<std::vector<int>> OrderAfterMoves(const std::vector<std::uint32_t>& children,
                                                const std::vector<std::uint32_t>& classesBefore,
                                                const std::vector<MemberMove>& moves)
{
    const std::size_t count = children.size();
    // The result is built on children that already stand in class order. Without that, or with a
    // child that is no user, a repeated uid or a move of an unknown uid, there is no result and
    // nothing has been changed.
    if (classesBefore.size() != count || !std::is_sorted(classesBefore.begin(), classesBefore.end()))
        return std::nullopt;
    // The children's indexes by uid, sorted for lookups.
    std::vector<std::pair<std::uint32_t, int>> indexOf;
    indexOf.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (children[i] < kFirstUserUid)
            return std::nullopt;
        indexOf.emplace_back(children[i], static_cast<int>(i));
    }
    std::sort(indexOf.begin(), indexOf.end());
    if (std::adjacent_find(indexOf.begin(), indexOf.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; })
        != indexOf.end())
        return std::nullopt;
    // Each member ends in its last class; within a class the members moved last stand first, then the
    // ones that did not move, as they stood.
    std::vector<std::uint32_t> finalClass = classesBefore;
    std::vector<int> lastMove(count, -1);
    for (std::size_t m = 0; m < moves.size(); ++m) {
        // Indexes start at 0, so the pair (uid, 0) sorts no later than the uid's own entry and the
        // search lands on it.
        const auto found = std::lower_bound(indexOf.begin(), indexOf.end(), std::pair(moves[m].uid, 0));
        if (found == indexOf.end() || found->first != moves[m].uid)
            return std::nullopt;
        finalClass[static_cast<std::size_t>(found->second)] = moves[m].presenceClass;
        lastMove[static_cast<std::size_t>(found->second)] = static_cast<int>(m);
    }
    // One sort key per child: class, then moved before unmoved, then the latest move or the old place first.
    const auto lastIndex = static_cast<std::uint64_t>(moves.size());
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool moved = lastMove[i] >= 0;
        // Take classes 1, 1, 2 and the moves child 2 to class 1, then child 0 to class 2. The keys
        // are (2, 1) for child 0, (1, 4) for child 1 and (1, 2) for child 2, so the order is 2, 1,
        // 0. The class fills the upper 32 bits and therefore outweighs the place within it.
        const std::uint64_t within = moved ? lastIndex - static_cast<std::uint64_t>(lastMove[i]) : lastIndex + 1 + i;
        keyed.emplace_back((static_cast<std::uint64_t>(finalClass[i]) << 32) | within, static_cast<int>(i));
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    order.reserve(count);
    for (const auto& [key, index] : keyed)
        order.push_back(index);
    return order;
}

GroupRequestKind GroupRequestKindOfTid(std::string_view tid)
{
    // Four characters of prefix and three of kind are needed; anything after them is ignored, so
    // "grp_ren_5" is a rename.
    if (tid.size() < 7 || tid.substr(0, 4) != "grp_")
        return GroupRequestKind::None;
    const std::string_view kind = tid.substr(4, 3);
    if (kind == "add")
        return GroupRequestKind::Add;
    if (kind == "del")
        return GroupRequestKind::Delete;
    if (kind == "ren")
        return GroupRequestKind::Rename;
    if (kind == "mov")
        return GroupRequestKind::Move;
    return GroupRequestKind::None;
}

int CGroupRequests::Begin(int written, GroupRequestKind kind, std::string_view name, std::uint32_t id)
{
    // A request that was not written, or one begun while another is pending, leaves the stored
    // state untouched. The write result is passed through in each case, so the caller still sees
    // whether it went out.
    if (written != 1 || Pending() || kind == GroupRequestKind::None)
        return written;
    m_bGroupRequestPending = 1;
    switch (kind) {
    case GroupRequestKind::Add:
        m_strNewGroupName = std::string(name);
        break;
    case GroupRequestKind::Move:
    case GroupRequestKind::Rename:
        m_szPendingGroupName = CutName(name);
        m_dwPendingGroupUid = id;
        break;
    case GroupRequestKind::Delete:
        m_dwPendingDeleteId = id;
        break;
    case GroupRequestKind::None:
        break;
    }
    return written;
}

GroupRequestKind CGroupRequests::Answered(std::string_view tid)
{
    // Any answer ends the wait, even one whose tid names no group request. The stored name and ids
    // stay as they are, so the caller can still apply them.
    m_bGroupRequestPending = 0;
    return GroupRequestKindOfTid(tid);
}
