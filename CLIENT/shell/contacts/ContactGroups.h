#pragma once

#include "UserList.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The contact groups of the contact tree without the tree: names, ids, counters and the place of a
// user among the members of its group. Group entries are the records of the group list (uid = group
// id, nick = name).

// Item data of the three roots of the contact tree.
inline constexpr std::uint32_t kContactRootData = 200;
inline constexpr std::uint32_t kBlackRootData = 201;
inline constexpr std::uint32_t kStrangerRootData = 202;

// Ids of the groups a user makes; only these can be renamed in place.
inline constexpr std::uint32_t kFirstUserGroupId = 250;
inline constexpr std::uint32_t kLastUserGroupId = 999;

// "新组" in GBK: the first name proposed for a new group.
inline constexpr char kNewGroupBaseName[] = "\xD0\xC2\xD7\xE9";

bool IsUserGroupId(std::uint32_t id);

// The group's tree text: name followed by "(online/total)", each count shown as 0 when below 1.
std::string FormatGroupLabel(std::string_view name, int online, int total);
std::string FormatGroupLabel(const UserRecord& group);

// The first free name of the series "新组", "新组1" .. "新组98"; "新组99" when all are taken.
std::string MakeNewGroupName(const UserList* groups);

// The smallest id from 250 up that no group uses.
std::uint32_t NextFreeGroupId(const UserList* groups);

// 1 when a group other than groupId has exactly this name.
int IsGroupNameTaken(const UserList* groups, std::string_view name, std::uint32_t groupId);

// The first group with the name, its counters changed by the deltas; with relabel the counters are
// then clamped to 0 when below 1. Null (the contact root) when no group has the name.
UserRecord* FindGroupByName(UserList* groups, std::string_view name, int onlineDelta, int totalDelta, bool relabel);

// Counts the group again from the uids of its items: every item is a member, and online when it is a
// contact whose presence class is below 2.
void RecountGroup(UserRecord* group, const std::vector<std::uint32_t>& memberUids, const UserList* contacts);

// Applies a member's presence change to its group's online counter; true when the group's text
// must be redrawn (the member crossed between online and offline).
bool ApplyPresenceChange(UserRecord* group, std::uint32_t oldClass, std::uint32_t newClass);

// The presence class of every contact by uid (the first record of a uid counts), from one pass over
// the list, so that placing many members does not walk the contacts again for each of them.
using ContactClassMap = std::unordered_map<std::uint32_t, std::uint32_t>;
ContactClassMap IndexContactClasses(const UserList* contacts);

// Where a user's item goes among the items of its group so that members stay ordered by presence
// class, available ones first. children holds the item data of the group's items in order (uids, or
// ids below 1000 for nested groups, which are passed over); classes names the contacts' classes.
struct MemberPlace {
    // False when an item of the group is no contact: nothing is moved or redrawn.
    bool valid = true;
    // When set, the item moves to just after the child at this index (-1: to the first place).
    std::optional<int> insertAfter;
};
// The place among count items whose item data uidAt(i) gives; classOf(uid) gives a contact's class (null
// for no contact) and is asked only as far as the place is found.
template <typename UidAt, typename ClassOf>
MemberPlace PlaceMemberAmong(std::size_t count, UidAt uidAt, std::uint32_t uid, std::uint32_t presenceClass,
                             ClassOf classOf)
{
    MemberPlace place;
    int prev = -1;
    bool selfSeen = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t child = uidAt(i);
        if (child < kFirstUserUid)
            continue;
        if (presenceClass == kPresenceAvailable) {
            place.insertAfter = prev;
            return place;
        }
        const std::uint32_t* childClass = classOf(child);
        if (childClass == nullptr) {
            place.valid = false;
            return place;
        }
        if (child == uid) {
            selfSeen = true;
        } else if (presenceClass <= *childClass) {
            place.insertAfter = prev;
            return place;
        }
        prev = static_cast<int>(i);
    }
    if (selfSeen)
        place.insertAfter = prev;
    return place;
}
// The same over the items' data in order, with the contacts' classes from the map.
MemberPlace PlaceMemberByPresence(const std::vector<std::uint32_t>& children, std::uint32_t uid,
                                  std::uint32_t presenceClass, const ContactClassMap& classes);

// A group's order after a burst of member moves, each move (uid, new class) played as
// PlaceMemberByPresence places a single member: the old indexes of children in their new order. Computed
// at once where every child is a contact whose class is known and the children stood ordered by class
// before the burst (each move then takes its member to the front of its class); nullopt otherwise, for
// the caller to play the moves one by one.
struct MemberMove {
    std::uint32_t uid;
    std::uint32_t presenceClass;
};
std::optional<std::vector<int>> OrderAfterMoves(const std::vector<std::uint32_t>& children,
                                                const std::vector<std::uint32_t>& classesBefore,
                                                const std::vector<MemberMove>& moves);

// The one group request that may wait for the server's answer at a time.
enum class GroupRequestKind { None, Add, Delete, Rename, Move };

// The kind an acknowledged or refused tid names by the three letters after "grp_".
GroupRequestKind GroupRequestKindOfTid(std::string_view tid);

class CGroupRequests {
public:
    bool Pending() const { return m_bGroupRequestPending != 0; }

    // Records a request that was written to the server (written == 1) as the pending one: for an add
    // the new group's name, for a move the target group's name and the contact's uid, for a rename
    // the new name and the group id, for a delete the group id. Returns written.
    int Begin(int written, GroupRequestKind kind, std::string_view name, std::uint32_t id);

    // The server answered a "grp" tid: the pending flag clears whatever it names; returns its kind.
    GroupRequestKind Answered(std::string_view tid);
    // The request will never be answered (the connection went): nothing is pending any more.
    void Abandon() { m_bGroupRequestPending = 0; }

    const std::string& NewGroupName() const { return m_strNewGroupName; }
    const std::string& PendingGroupName() const { return m_szPendingGroupName; }
    std::uint32_t PendingGroupUid() const { return m_dwPendingGroupUid; }
    std::uint32_t PendingDeleteId() const { return m_dwPendingDeleteId; }

private:
    int m_bGroupRequestPending = 0;
    std::string m_strNewGroupName;
    std::string m_szPendingGroupName;
    std::uint32_t m_dwPendingGroupUid = 0;
    std::uint32_t m_dwPendingDeleteId = 0;
};
