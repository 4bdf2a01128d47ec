#include "Vormmng.h"

#include "StoreRegistry.h"
#include "StoreText.h"

namespace {

UserStore* RecordsOf(StoreRegistry& registry, std::uint32_t uid)
{
    return registry.Held(uid, StoreKind::Records);
}

bool RecordAfter(UserStore& store, std::uint32_t folder, std::int64_t after, char* out, std::size_t outSize,
                 std::uint32_t* number)
{
    SqlStatement query = store.Db(StoreKind::Records)
                             .Prepare("SELECT number, text FROM records WHERE folder = ?1 AND number > ?2"
                                      " ORDER BY number LIMIT 1");
    query.Bind(1, Wide(folder)).Bind(2, after);
    if (!query.Step())
        return false;
    store.recordWalks[folder] = query.Int(0);
    SetOut(number, query.Int(0));
    return CopyStoredText(query.Blob(1), out, outSize);
}

bool NoticeAfter(UserStore& store, std::int64_t after, char* out, std::size_t outSize, std::uint32_t* number)
{
    SqlStatement query = store.Db(StoreKind::Records)
                             .Prepare("SELECT number, text FROM notices WHERE number > ?1 ORDER BY number LIMIT 1");
    query.Bind(1, after);
    if (!query.Step())
        return false;
    store.noticeWalk = query.Int(0);
    SetOut(number, query.Int(0));
    return CopyStoredText(query.Blob(1), out, outSize);
}

// Numbers grow by one per folder and are never given twice, also after the newest record was deleted.
bool InsertRecord(SqliteDb& db, std::uint32_t folder, const char* text, std::int64_t& number)
{
    SqlStatement counter = db.Prepare("INSERT INTO folders(folder, last) VALUES(?1, 1)"
                                      " ON CONFLICT(folder) DO UPDATE SET last = last + 1 RETURNING last");
    counter.Bind(1, Wide(folder));
    if (!counter.Step())
        return false;
    number = counter.Int(0);
    if (counter.Step() || counter.failed())
        return false;
    return db.Prepare("INSERT INTO records(folder, number, text) VALUES(?1, ?2, ?3)")
        .Bind(1, Wide(folder))
        .Bind(2, number)
        .BindBlob(3, text)
        .Run();
}

} // namespace

bool VormmngOpenRecords(std::uint32_t uid)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Open(uid, StoreKind::Records);
}

bool VormmngCloseRecords(std::uint32_t uid, int flag)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Close(uid, StoreKind::Records, flag != 0);
}

bool VormmngAddRecord(std::uint32_t uid, std::uint32_t folder, const char* text, std::uint32_t* number)
{
    if (!text)
        return false;
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    SqliteDb& db = store->Db(StoreKind::Records);
    if (!db.Begin())
        return false;
    std::int64_t added = 0;
    if (!InsertRecord(db, folder, text, added) || !db.Commit()) {
        db.Rollback();
        return false;
    }
    SetOut(number, added);
    return true;
}

bool VormmngDeleteFolder(std::uint32_t uid, std::uint32_t folder)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    return store->Db(StoreKind::Records).Prepare("DELETE FROM records WHERE folder = ?1").Bind(1, Wide(folder)).Run();
}

bool VormmngDeleteRecord(std::uint32_t uid, std::uint32_t folder, std::uint32_t number)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    SqliteDb& db = store->Db(StoreKind::Records);
    const bool ran = db.Prepare("DELETE FROM records WHERE folder = ?1 AND number = ?2")
                         .Bind(1, Wide(folder))
                         .Bind(2, Wide(number))
                         .Run();
    return ran && db.Changes() > 0;
}

bool VormmngFirstRecord(std::uint32_t uid, std::uint32_t folder, char* out, std::size_t outSize,
                        std::uint32_t* number)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    store->recordWalks.erase(folder);
    return RecordAfter(*store, folder, 0, out, outSize, number);
}

bool VormmngNextRecord(std::uint32_t uid, std::uint32_t folder, char* out, std::size_t outSize,
                       std::uint32_t* number)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    auto walk = store->recordWalks.find(folder);
    if (walk == store->recordWalks.end())
        return false;
    return RecordAfter(*store, folder, walk->second, out, outSize, number);
}

bool VormmngFolderInfo(std::uint32_t uid, std::uint32_t folder, std::uint32_t info[2])
{
    if (!info)
        return false;
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    SqlStatement query = store->Db(StoreKind::Records)
                             .Prepare("SELECT max(number), count(*) FROM records WHERE folder = ?1");
    query.Bind(1, Wide(folder));
    if (!query.Step() || query.Int(1) == 0)
        return false;
    info[0] = static_cast<std::uint32_t>(query.Int(0));
    info[1] = static_cast<std::uint32_t>(query.Int(1));
    return true;
}

bool VormmngAddNotice(std::uint32_t uid, const char* text, std::uint32_t* number)
{
    if (!text)
        return false;
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    SqliteDb& db = store->Db(StoreKind::Records);
    if (!db.Prepare("INSERT INTO notices(text) VALUES(?1)").BindBlob(1, text).Run())
        return false;
    SetOut(number, db.LastInsertId());
    return true;
}

bool VormmngDeleteNotice(std::uint32_t uid, std::uint32_t number)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    SqliteDb& db = store->Db(StoreKind::Records);
    const bool ran = db.Prepare("DELETE FROM notices WHERE number = ?1").Bind(1, Wide(number)).Run();
    return ran && db.Changes() > 0;
}

bool VormmngFirstNotice(std::uint32_t uid, char* out, std::size_t outSize, std::uint32_t* number)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store)
        return false;
    store->noticeWalk = 0;
    return NoticeAfter(*store, 0, out, outSize, number);
}

bool VormmngNextNotice(std::uint32_t uid, char* out, std::size_t outSize, std::uint32_t* number)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = RecordsOf(registry, uid);
    if (!store || store->noticeWalk == 0)
        return false;
    return NoticeAfter(*store, store->noticeWalk, out, outSize, number);
}
