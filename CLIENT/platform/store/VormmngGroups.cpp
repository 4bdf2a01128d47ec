/*
 * Keeps group settings, members, group info and group messages in SQLite tables and answers
 * lookups and walks over them. Tables are opened, closed and flushed by user id, while the calls
 * that read or change rows name no user and work on the store that registry.Current answers for
 * the kind. They take the registry lock before touching the store and hold it until they return,
 * so connections and walk positions are used under the lock. A walk begins with a First call,
 * which leaves a position in the UserStore for the Next calls to read and move on.
 */
#include "Vormmng.h"

#include "StoreRegistry.h"
#include "StoreText.h"

#include <limits>

namespace {

bool OpenTable(std::uint32_t uid, StoreKind kind)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Open(uid, kind);
}

// A nonzero flag of whatever value reaches Close as true.
bool CloseTable(std::uint32_t uid, StoreKind kind, int flag)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Close(uid, kind, flag != 0);
}

bool FlushTable(std::uint32_t uid, StoreKind kind)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Flush(uid, kind);
}

// Runs a statement that changes one table; true when it ran and, with mustChange, changed a row.
template <typename BindFn>
bool Change(StoreKind kind, const char* sql, bool mustChange, BindFn bind)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = registry.Current(kind);
    if (!store)
        return false;
    SqliteDb& db = store->Db(kind);
    SqlStatement statement = db.Prepare(sql);
    bind(statement);
    // Changes speaks of the last statement on this connection, so it is read right after Run and
    // under the same lock. With mustChange, deleting a member that is not there runs well and
    // still answers false; without it, clearing an empty group answers true.
    return statement.Run() && (!mustChange || db.Changes() > 0);
}

// Reads the first column of a one-row query into the buffer.
template <typename BindFn>
bool ReadText(StoreKind kind, const char* sql, char* out, std::size_t outSize, BindFn bind)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = registry.Current(kind);
    if (!store)
        return false;
    SqlStatement query = store->Db(kind).Prepare(sql);
    bind(query);
    // Step comes first because column 0 can be read only once there is a row. A missing row and a
    // failed copy both answer false, so the caller cannot tell them apart.
    return query.Step() && CopyStoredText(query.Blob(0), out, outSize);
}

using GroupKey = UserStore::GroupKey;

// Finds the member with the lowest seq above after. With seqs 3, 7 and 9, a walk started at 0
// answers 3, 7 and 9, then false. The query compares positions and does not look up the old row,
// so deleting the member at 3 in between still lets the walk go on to 7.
bool MemberAfter(UserStore& store, GroupKey group, std::int64_t after, char* out, std::size_t outSize,
                 std::uint32_t* member)
{
    SqlStatement query = store.Db(StoreKind::GroupMembers)
                             .Prepare("SELECT seq, member, text FROM group_members"
                                      " WHERE ga = ?1 AND gb = ?2 AND seq > ?3 ORDER BY seq LIMIT 1");
    query.Bind(1, Wide(group.first)).Bind(2, Wide(group.second)).Bind(3, after);
    if (!query.Step())
        return false;
    // The position moves before the copy, so the walk goes on past this member even when the copy
    // answers false. At the end of the group this line is not reached and the old position stays,
    // so a member added later with a higher seq is found by another Next call.
    store.memberWalks[group] = query.Int(0);
    SetOut(member, query.Int(1));
    return CopyStoredText(query.Blob(2), out, outSize);
}

// Group messages come newest first: the group history keeps the newest ones of a long record.
bool MessageBefore(UserStore& store, GroupKey group, std::int64_t before, char* out, std::size_t outSize,
                   std::uint32_t* number)
{
    // The strict comparison leaves out the message returned last. With messages 4, 5 and 8 the
    // walk gives 8, 5 and 4; a message 9 added meanwhile lies above the position and turns up only
    // after a new First call.
    SqlStatement query = store.Db(StoreKind::GroupMessages)
                             .Prepare("SELECT number, text FROM group_messages"
                                      " WHERE ga = ?1 AND gb = ?2 AND number < ?3 ORDER BY number DESC LIMIT 1");
    query.Bind(1, Wide(group.first)).Bind(2, Wide(group.second)).Bind(3, before);
    if (!query.Step())
        return false;
    store.groupMessageWalks[group] = query.Int(0);
    SetOut(number, query.Int(0));
    return CopyStoredText(query.Blob(1), out, outSize);
}

// Starts a walk over one group. The walks argument picks the position map, so members and messages
// share this code but not their positions. A position belongs to the store and the group, not to
// the caller: two callers walking the same group move each other along.
template <typename StepFn>
bool WalkFirst(StoreKind kind, std::map<GroupKey, std::int64_t> UserStore::*walks, GroupKey group,
               std::int64_t start, StepFn step)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = registry.Current(kind);
    if (!store)
        return false;
    (store->*walks).erase(group);
    // With the old position erased, a group without rows leaves none behind, and a later Next call
    // answers false instead of resuming an earlier walk.
    return step(*store, start);
}

// Goes on only from a saved position, so it answers false until a First call has found a row.
template <typename StepFn>
bool WalkNext(StoreKind kind, std::map<GroupKey, std::int64_t> UserStore::*walks, GroupKey group, StepFn step)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = registry.Current(kind);
    if (!store)
        return false;
    auto walk = (store->*walks).find(group);
    if (walk == (store->*walks).end())
        return false;
    // The step functions take the position by value, so they can overwrite this map entry while
    // their query keeps the old bound.
    return step(*store, walk->second);
}

// Start bound for the message walk: the query asks for numbers below it, so the first step lands
// on the group's highest number.
constexpr std::int64_t kPastNewest = std::numeric_limits<std::int64_t>::max();

} // namespace

bool VormmngOpenGroupSettings(std::uint32_t uid) { return OpenTable(uid, StoreKind::GroupSettings); }
bool VormmngCloseGroupSettings(std::uint32_t uid, int flag) { return CloseTable(uid, StoreKind::GroupSettings, flag); }
bool VormmngFlushGroupSettings(std::uint32_t uid) { return FlushTable(uid, StoreKind::GroupSettings); }
bool VormmngOpenGroupMembers(std::uint32_t uid) { return OpenTable(uid, StoreKind::GroupMembers); }
bool VormmngCloseGroupMembers(std::uint32_t uid, int flag) { return CloseTable(uid, StoreKind::GroupMembers, flag); }
bool VormmngFlushGroupMembers(std::uint32_t uid) { return FlushTable(uid, StoreKind::GroupMembers); }
bool VormmngOpenGroupInfo(std::uint32_t uid) { return OpenTable(uid, StoreKind::GroupInfo); }
bool VormmngCloseGroupInfo(std::uint32_t uid, int flag) { return CloseTable(uid, StoreKind::GroupInfo, flag); }
bool VormmngFlushGroupInfo(std::uint32_t uid) { return FlushTable(uid, StoreKind::GroupInfo); }
bool VormmngOpenGroupMessages(std::uint32_t uid) { return OpenTable(uid, StoreKind::GroupMessages); }
bool VormmngCloseGroupMessages(std::uint32_t uid, int flag) { return CloseTable(uid, StoreKind::GroupMessages, flag); }
bool VormmngFlushGroupMessages(std::uint32_t uid) { return FlushTable(uid, StoreKind::GroupMessages); }

bool VormmngGetGroupValue(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* key, char* out,
                          std::size_t outSize)
{
    if (!key)
        return false;
    return ReadText(StoreKind::GroupSettings, "SELECT value FROM group_settings WHERE ga = ?1 AND gb = ?2 AND key = ?3",
                    out, outSize, [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).BindText(3, key); });
}

// Adds the key or replaces its value. The ON CONFLICT clause needs a primary key or unique index
// on exactly ga, gb and key; without one SQLite refuses to prepare the statement.
bool VormmngSetGroupValue(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* key, const char* text)
{
    if (!key || !text)
        return false;
    return Change(StoreKind::GroupSettings,
                  "INSERT INTO group_settings(ga, gb, key, value) VALUES(?1, ?2, ?3, ?4)"
                  " ON CONFLICT(ga, gb, key) DO UPDATE SET value = excluded.value",
                  false, [&](SqlStatement& s) {
                      s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).BindText(3, key).BindBlob(4, text);
                  });
}

// Putting a known member again changes the text alone, so the row keeps its seq and with it its
// place in the walk.
bool VormmngPutMember(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t member, const char* text)
{
    if (!text)
        return false;
    return Change(StoreKind::GroupMembers,
                  "INSERT INTO group_members(ga, gb, member, text) VALUES(?1, ?2, ?3, ?4)"
                  " ON CONFLICT(ga, gb, member) DO UPDATE SET text = excluded.text",
                  false, [&](SqlStatement& s) {
                      s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).Bind(3, Wide(member)).BindBlob(4, text);
                  });
}

bool VormmngDeleteMember(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t member)
{
    return Change(StoreKind::GroupMembers, "DELETE FROM group_members WHERE ga = ?1 AND gb = ?2 AND member = ?3", true,
                  [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).Bind(3, Wide(member)); });
}

bool VormmngGetMember(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t member, char* out,
                      std::size_t outSize)
{
    return ReadText(StoreKind::GroupMembers, "SELECT text FROM group_members WHERE ga = ?1 AND gb = ?2 AND member = ?3",
                    out, outSize,
                    [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).Bind(3, Wide(member)); });
}

bool VormmngFirstMember(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                        std::uint32_t* member)
{
    const GroupKey group{groupIdA, groupIdB};
    return WalkFirst(StoreKind::GroupMembers, &UserStore::memberWalks, group, 0,
                     [&](UserStore& store, std::int64_t at) { return MemberAfter(store, group, at, out, outSize, member); });
}

bool VormmngNextMember(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                       std::uint32_t* member)
{
    const GroupKey group{groupIdA, groupIdB};
    return WalkNext(StoreKind::GroupMembers, &UserStore::memberWalks, group,
                    [&](UserStore& store, std::int64_t at) { return MemberAfter(store, group, at, out, outSize, member); });
}

bool VormmngDeleteMembers(std::uint32_t groupIdA, std::uint32_t groupIdB)
{
    return Change(StoreKind::GroupMembers, "DELETE FROM group_members WHERE ga = ?1 AND gb = ?2", false,
                  [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)); });
}

bool VormmngPutGroupInfo(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* text)
{
    if (!text)
        return false;
    return Change(StoreKind::GroupInfo,
                  "INSERT INTO group_info(ga, gb, text) VALUES(?1, ?2, ?3)"
                  " ON CONFLICT(ga, gb) DO UPDATE SET text = excluded.text",
                  false, [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).BindBlob(3, text); });
}

bool VormmngDeleteGroupInfo(std::uint32_t groupIdA, std::uint32_t groupIdB)
{
    return Change(StoreKind::GroupInfo, "DELETE FROM group_info WHERE ga = ?1 AND gb = ?2", true,
                  [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)); });
}

bool VormmngGetGroupInfo(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize)
{
    return ReadText(StoreKind::GroupInfo, "SELECT text FROM group_info WHERE ga = ?1 AND gb = ?2", out, outSize,
                    [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)); });
}

// Does not use Change because it needs the new row's id from the same connection. That id is
// counted over the whole table, not per group: if groups A, B and A again get messages 1, 2 and 3,
// group A holds 1 and 3. Gaps within a group are therefore normal.
bool VormmngAddGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, const char* text, std::uint32_t* number)
{
    if (!text)
        return false;
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = registry.Current(StoreKind::GroupMessages);
    if (!store)
        return false;
    SqliteDb& db = store->Db(StoreKind::GroupMessages);
    const bool ran = db.Prepare("INSERT INTO group_messages(ga, gb, text) VALUES(?1, ?2, ?3)")
                         .Bind(1, Wide(groupIdA))
                         .Bind(2, Wide(groupIdB))
                         .BindBlob(3, text)
                         .Run();
    if (!ran)
        return false;
    // LastInsertId belongs to the connection's latest insert, so it is read before the lock is
    // given up; another add could replace it otherwise. A failed insert leaves number untouched.
    SetOut(number, db.LastInsertId());
    return true;
}

bool VormmngGetGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, std::uint32_t number, char* out,
                            std::size_t outSize)
{
    return ReadText(StoreKind::GroupMessages,
                    "SELECT text FROM group_messages WHERE ga = ?1 AND gb = ?2 AND number = ?3", out, outSize,
                    [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)).Bind(3, Wide(number)); });
}

bool VormmngFirstGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                              std::uint32_t* number)
{
    const GroupKey group{groupIdA, groupIdB};
    return WalkFirst(StoreKind::GroupMessages, &UserStore::groupMessageWalks, group, kPastNewest,
                     [&](UserStore& store, std::int64_t at) { return MessageBefore(store, group, at, out, outSize, number); });
}

bool VormmngNextGroupMessage(std::uint32_t groupIdA, std::uint32_t groupIdB, char* out, std::size_t outSize,
                             std::uint32_t* number)
{
    const GroupKey group{groupIdA, groupIdB};
    return WalkNext(StoreKind::GroupMessages, &UserStore::groupMessageWalks, group,
                    [&](UserStore& store, std::int64_t at) { return MessageBefore(store, group, at, out, outSize, number); });
}

bool VormmngDeleteGroupMessages(std::uint32_t groupIdA, std::uint32_t groupIdB)
{
    return Change(StoreKind::GroupMessages, "DELETE FROM group_messages WHERE ga = ?1 AND gb = ?2", false,
                  [&](SqlStatement& s) { s.Bind(1, Wide(groupIdA)).Bind(2, Wide(groupIdB)); });
}
