/*
 * Keeps named lists of id and text entries for each user in one SQLite table, with lookup by id
 * and a walk in seq order. Calls on entries go through WithHeldStore with the user's id and run
 * their SQL on the store it hands them. A First call starts a walk and Next calls continue it from
 * the position in listWalks. That position is kept per list name in the user's store, so two
 * callers walking the same list share it.
 */
#include "Vormmng.h"

#include "StoreRegistry.h"
#include "StoreText.h"

namespace {

// Answers the entry after the given position of the list's walk, or the first entry for position 0.
bool ListEntryAfter(UserStore& store, const char* list, std::int64_t after, std::uint32_t* id, char* out,
                    std::size_t outSize)
{
    SqlStatement query = store.Db(StoreKind::Lists)
                             .Prepare("SELECT seq, id, text FROM lists WHERE list = ?1 AND seq > ?2"
                                      " ORDER BY seq LIMIT 1");
    query.BindText(1, list).Bind(2, after);
    if (!query.Step())
        return false;
    // Saved before the copy, so a copy that answers false still moves the walk past this entry.
    // When no entry is left the position stays, and an entry added later with a higher seq can
    // still be reached by a Next call.
    store.listWalks[list] = query.Int(0);
    SetOut(id, query.Int(1));
    return CopyStoredText(query.Blob(2), out, outSize);
}

} // namespace

bool VormmngOpenLists(std::uint32_t uid)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Open(uid, StoreKind::Lists);
}

bool VormmngCloseLists(std::uint32_t uid, int flag)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Close(uid, StoreKind::Lists, flag != 0);
}

bool VormmngListPut(std::uint32_t uid, const char* list, std::uint32_t id, const char* text)
{
    if (!list || !text)
        return false;
    return WithHeldStore(uid, StoreKind::Lists, [&](UserStore& store) {
        // A put of a known id replaces its text in place, keeping the entry's place in the walk.
        return store.Db(StoreKind::Lists)
            .Prepare("INSERT INTO lists(list, id, text) VALUES(?1, ?2, ?3)"
                     " ON CONFLICT(list, id) DO UPDATE SET text = excluded.text")
            .BindText(1, list)
            .Bind(2, Wide(id))
            .BindBlob(3, text)
            .Run();
    });
}

// Changes an entry that is already there and, unlike VormmngListPut, does not add one.
bool VormmngListUpdate(std::uint32_t uid, const char* list, std::uint32_t id, const char* text)
{
    if (!list || !text)
        return false;
    return WithHeldStore(uid, StoreKind::Lists, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Lists);
        const bool ran = db.Prepare("UPDATE lists SET text = ?3 WHERE list = ?1 AND id = ?2")
                             .BindText(1, list)
                             .Bind(2, Wide(id))
                             .BindBlob(3, text)
                             .Run();
        // An UPDATE that matches no row still runs well, so the row count tells an unknown id
        // apart. SQLite counts matched rows, so writing the same text again also answers true.
        return ran && db.Changes() > 0;
    });
}

bool VormmngListGet(std::uint32_t uid, const char* list, std::uint32_t id, char* out, std::size_t outSize)
{
    if (!list)
        return false;
    return WithHeldStore(uid, StoreKind::Lists, [&](UserStore& store) {
        SqlStatement query =
            store.Db(StoreKind::Lists).Prepare("SELECT text FROM lists WHERE list = ?1 AND id = ?2");
        query.BindText(1, list).Bind(2, Wide(id));
        return query.Step() && CopyStoredText(query.Blob(0), out, outSize);
    });
}

bool VormmngListRemove(std::uint32_t uid, const char* list, std::uint32_t id)
{
    if (!list)
        return false;
    return WithHeldStore(uid, StoreKind::Lists, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Lists);
        const bool ran = db.Prepare("DELETE FROM lists WHERE list = ?1 AND id = ?2").BindText(1, list).Bind(2, Wide(id)).Run();
        return ran && db.Changes() > 0;
    });
}

bool VormmngListFirst(std::uint32_t uid, const char* list, std::uint32_t* id, char* out, std::size_t outSize)
{
    if (!list)
        return false;
    return WithHeldStore(uid, StoreKind::Lists, [&](UserStore& store) {
        // Erased up front so that an empty list leaves no position, and VormmngListNext then
        // answers false rather than carrying on an older walk.
        store.listWalks.erase(list);
        return ListEntryAfter(store, list, 0, id, out, outSize);
    });
}

bool VormmngListNext(std::uint32_t uid, const char* list, std::uint32_t* id, char* out, std::size_t outSize)
{
    if (!list)
        return false;
    return WithHeldStore(uid, StoreKind::Lists, [&](UserStore& store) {
        auto walk = store.listWalks.find(std::string_view(list));
        if (walk == store.listWalks.end())
            return false;
        return ListEntryAfter(store, list, walk->second, id, out, outSize);
    });
}
