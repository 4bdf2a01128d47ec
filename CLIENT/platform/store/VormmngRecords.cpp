/*
 * Stores a user's numbered records, grouped in folders, and a separate series of notices in
 * SQLite, with walks, pages and bulk deletes over them. Folder and number are packed into one
 * 64-bit key, so a folder is a single key range and key order is number order within it. Record
 * walks read ahead in pages and keep the unread rest in the UserStore, which is why calls that
 * delete records drop that rest first. Adding a record and deleting several rows each run in a
 * transaction, so they take effect as a whole or not at all.
 */
#include "Vormmng.h"

#include "StoreRegistry.h"
#include "StoreText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The folder fills the high 32 bits and the number the low 32: folder 2, number 5 gives
// 8589934597. The folder is widened before the shift, since shifting a 32-bit value by 32 is
// undefined. Folders from 2147483648 upward give negative keys, but numbers within them still sort
// upward.
std::int64_t RecordKey(std::uint32_t folder, std::uint32_t number)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(folder) << 32) | number);
}

std::uint32_t NumberOf(std::int64_t key)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(key) & 0xFFFFFFFFu);
}

// Binds the folder's key range to ?1 and ?2.
void BindFolder(SqlStatement& statement, std::uint32_t folder)
{
    // Both ends belong to the range: folder 2 covers 8589934592 to 12884901887, one below the
    // first key of folder 3.
    statement.Bind(1, RecordKey(folder, 0)).Bind(2, RecordKey(folder, 0xFFFFFFFFu));
}

// Records a walk reads from the file at once.
constexpr int kWalkPage = 64;

// Reads the next page of the walk after the number it returned last.
bool ReadWalkPage(UserStore& store, std::uint32_t folder, UserStore::RecordWalk& walk)
{
    // Starts after the number handed out last, so clearing the read-ahead loses nothing. A folder
    // of 130 records is read as 64, 64 and 2, and the call after the last record reads an empty
    // page. That still answers true, because false here means a failed query, not the end.
    SqlStatement query = store.Db(StoreKind::Records)
                             .Prepare("SELECT key, text FROM records WHERE key > ?1 AND key <= ?2"
                                      " ORDER BY key LIMIT ?3");
    query.Bind(1, RecordKey(folder, static_cast<std::uint32_t>(walk.last)))
        .Bind(2, RecordKey(folder, 0xFFFFFFFFu))
        .Bind(3, kWalkPage);
    while (query.Step())
        walk.ahead.emplace_back(NumberOf(query.Int(0)), std::string(query.Blob(1)));
    return !query.failed();
}

bool RecordAfter(UserStore& store, std::uint32_t folder, char* out, std::size_t outSize, std::uint32_t* number)
{
    // Creates the walk if the folder has none, so VormmngNextRecord checks for one before it calls
    // this.
    UserStore::RecordWalk& walk = store.recordWalks[folder];
    if (walk.ahead.empty() && !ReadWalkPage(store, folder, walk))
        return false;
    // Still empty after a page that read well: the folder has no further records.
    if (walk.ahead.empty())
        return false;
    // Moved out before pop_front, which destroys the element in the queue.
    const auto [found, text] = std::move(walk.ahead.front());
    walk.ahead.pop_front();
    walk.last = found;
    SetOut(number, found);
    return CopyStoredText(text, out, outSize);
}

// A record read ahead may be gone: the walks of the folder read again after what they returned.
void ForgetReadAhead(UserStore& store, std::uint32_t folder)
{
    // Uses find because the index operator would start a walk for a folder that has none. The last
    // number stays: if 1 to 64 were read, 10 was returned last and 20 is deleted, the next call
    // reads from 11 on without 20.
    const auto walk = store.recordWalks.find(folder);
    if (walk != store.recordWalks.end())
        walk->second.ahead.clear();
}

// Up to count records with keys in [low, high], newest first read, handed out oldest first.
bool ReadNewestBetween(UserStore& store, std::int64_t low, std::int64_t high, std::size_t count,
                       std::vector<VormmngRecord>& out)
{
    out.clear();
    if (count == 0)
        return true;
    SqlStatement query = store.Db(StoreKind::Records)
                             .Prepare("SELECT key, text FROM records WHERE key >= ?1 AND key <= ?2"
                                      " ORDER BY key DESC LIMIT ?3");
    // A count above INT64_MAX would turn negative in the cast, and SQLite takes a negative LIMIT
    // as no limit.
    const auto limit = static_cast<std::int64_t>(std::min<std::size_t>(count, INT64_MAX));
    query.Bind(1, low).Bind(2, high).Bind(3, limit);
    while (query.Step())
        out.push_back({NumberOf(query.Int(0)), std::string(query.Blob(1))});
    // Of records 1 to 10 with a count of 3, the query gives 10, 9, 8 and the caller gets 8, 9, 10.
    std::reverse(out.begin(), out.end());
    return !query.failed();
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
    // The last number lives in its own table, apart from the records, so deleting records does not
    // lower it. A new folder starts at 1, and a known one gets last plus 1 back from the same
    // statement. The caller must have a transaction open, so that a failed insert also takes back
    // the counter.
    SqlStatement counter = db.Prepare("INSERT INTO folders(folder, last) VALUES(?1, 1)"
                                      " ON CONFLICT(folder) DO UPDATE SET last = last + 1 RETURNING last");
    counter.Bind(1, Wide(folder));
    if (!counter.Step())
        return false;
    number = counter.Int(0);
    // A larger number would lose its high bits in the cast to 32 bits and give a key already used
    // or below the first.
    if (number > 0xFFFFFFFF) {
        std::fprintf(stderr, "error: store: folder %u has no record numbers left\n", folder);
        return false;
    }
    return db.Prepare("INSERT INTO records(key, text) VALUES(?1, ?2)")
        .Bind(1, RecordKey(folder, static_cast<std::uint32_t>(number)))
        .BindBlob(2, text)
        .Run();
}

// Up to count records of the folder numbered up to last, oldest first.
bool ReadPageUpTo(std::uint32_t uid, std::uint32_t folder, std::uint32_t last, std::size_t count,
                  std::vector<VormmngRecord>& out)
{
    // Cleared here too, so the caller gets an empty list even when the store cannot be reached.
    out.clear();
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        return ReadNewestBetween(store, RecordKey(folder, 0), RecordKey(folder, last), count, out);
    });
}

// Runs one delete statement (?1 bound to each key) for every key, in one transaction.
bool DeleteKeys(SqliteDb& db, const char* sql, const std::vector<std::int64_t>& keys)
{
    // An empty key list begins and commits a transaction without work and answers true. A key that
    // matches no row is no failure either, since only Run is checked.
    if (!db.Begin())
        return false;
    for (const std::int64_t key : keys) {
        if (!db.Prepare(sql).Bind(1, key).Run()) {
            db.Rollback();
            return false;
        }
    }
    if (db.Commit())
        return true;
    // A failed commit can leave the transaction open, which would make the next Begin on this
    // connection fail.
    db.Rollback();
    return false;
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
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Records);
        if (!db.Begin())
            return false;
        std::int64_t added = 0;
        // The rollback covers the counter as well, so the number of a failed add is free for the
        // next one. The caller sees a number only after the commit.
        if (!InsertRecord(db, folder, text, added) || !db.Commit()) {
            db.Rollback();
            return false;
        }
        SetOut(number, added);
        return true;
    });
}

// Removes the records but leaves the folder's counter: if 7 was the last number given, the next
// record gets 8. A folder without records answers true as well.
bool VormmngDeleteFolder(std::uint32_t uid, std::uint32_t folder)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        ForgetReadAhead(store, folder);
        SqlStatement statement =
            store.Db(StoreKind::Records).Prepare("DELETE FROM records WHERE key BETWEEN ?1 AND ?2");
        BindFolder(statement, folder);
        return statement.Run();
    });
}

bool VormmngDeleteRecord(std::uint32_t uid, std::uint32_t folder, std::uint32_t number)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Records);
        if (number == 0)
            return false;
        ForgetReadAhead(store, folder);
        const bool ran = db.Prepare("DELETE FROM records WHERE key = ?1").Bind(1, RecordKey(folder, number)).Run();
        return ran && db.Changes() > 0;
    });
}

bool VormmngFirstRecord(std::uint32_t uid, std::uint32_t folder, char* out, std::size_t outSize,
                        std::uint32_t* number)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        // Drops both the position and the records read ahead, so the walk begins anew from the
        // file.
        store.recordWalks[folder] = {};
        return RecordAfter(store, folder, out, outSize, number);
    });
}

bool VormmngNextRecord(std::uint32_t uid, std::uint32_t folder, char* out, std::size_t outSize,
                       std::uint32_t* number)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        if (store.recordWalks.find(folder) == store.recordWalks.end())
            return false;
        return RecordAfter(store, folder, out, outSize, number);
    });
}

bool VormmngFolderInfo(std::uint32_t uid, std::uint32_t folder, std::uint32_t info[2])
{
    if (!info)
        return false;
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        SqlStatement query =
            store.Db(StoreKind::Records).Prepare("SELECT max(key), count(*) FROM records WHERE key BETWEEN ?1 AND ?2");
        BindFolder(query, folder);
        // An aggregate query gives one row even for an empty folder, so the count decides. Records
        // 3, 5 and 9 give info 9 and 3; on false, info stays unchanged.
        if (!query.Step() || query.Int(1) == 0)
            return false;
        info[0] = NumberOf(query.Int(0));
        info[1] = static_cast<std::uint32_t>(query.Int(1));
        return true;
    });
}

bool VormmngRecordFolders(std::uint32_t uid, std::vector<std::uint32_t>* folders)
{
    if (!folders)
        return false;
    folders->clear();
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        // Folders are taken from the records, so one whose records are all deleted is not listed
        // although its counter remains. For a negative key the shift gives a negative number, and
        // the cast turns it back into the folder; such folders sort before folder 0.
        SqlStatement query = store.Db(StoreKind::Records).Prepare("SELECT DISTINCT key >> 32 FROM records ORDER BY 1");
        while (query.Step())
            folders->push_back(static_cast<std::uint32_t>(query.Int(0)));
        return true;
    });
}

bool VormmngNewestRecords(std::uint32_t uid, std::uint32_t folder, std::size_t count, std::vector<VormmngRecord>& out)
{
    return ReadPageUpTo(uid, folder, 0xFFFFFFFFu, count, out);
}

// With before 8 and a count of 3 this reads up to 7 and gives 5, 6 and 7. For 0 or 1 the count
// becomes 0, which answers true with an empty list; a plain subtraction from 0 would wrap round to
// the highest number and return the newest records.
bool VormmngRecordsBefore(std::uint32_t uid, std::uint32_t folder, std::uint32_t before, std::size_t count,
                          std::vector<VormmngRecord>& out)
{
    // Numbers start at 1: nothing lies before the first.
    return ReadPageUpTo(uid, folder, before > 1 ? before - 1 : 0, before > 1 ? count : 0, out);
}

bool VormmngAddNotice(std::uint32_t uid, const char* text, std::uint32_t* number)
{
    if (!text)
        return false;
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Records);
        if (!db.Prepare("INSERT INTO notices(text) VALUES(?1)").BindBlob(1, text).Run())
            return false;
        SetOut(number, db.LastInsertId());
        return true;
    });
}

bool VormmngDeleteNotice(std::uint32_t uid, std::uint32_t number)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Records);
        const bool ran = db.Prepare("DELETE FROM notices WHERE number = ?1").Bind(1, Wide(number)).Run();
        return ran && db.Changes() > 0;
    });
}

bool VormmngFirstNotice(std::uint32_t uid, char* out, std::size_t outSize, std::uint32_t* number)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        // Zero marks that no walk is under way. If there are no notices it stays zero, and
        // VormmngNextNotice answers false without a query.
        store.noticeWalk = 0;
        return NoticeAfter(store, 0, out, outSize, number);
    });
}

bool VormmngNextNotice(std::uint32_t uid, char* out, std::size_t outSize, std::uint32_t* number)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        return store.noticeWalk != 0 && NoticeAfter(store, store.noticeWalk, out, outSize, number);
    });
}

// Numbers that are not in the folder are skipped without an error, unlike in VormmngDeleteRecord,
// which answers false for them.
bool VormmngDeleteRecords(std::uint32_t uid, std::uint32_t folder, const std::vector<std::uint32_t>& numbers)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        ForgetReadAhead(store, folder);
        std::vector<std::int64_t> keys;
        keys.reserve(numbers.size());
        for (const std::uint32_t number : numbers)
            keys.push_back(RecordKey(folder, number));
        return DeleteKeys(store.Db(StoreKind::Records), "DELETE FROM records WHERE key = ?1", keys);
    });
}

bool VormmngDeleteNotices(std::uint32_t uid, const std::vector<std::uint32_t>& numbers)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        // Notices have no folder, so the number itself is the key. Their walk reads one row at a
        // time, which leaves no read-ahead to drop.
        const std::vector<std::int64_t> keys(numbers.begin(), numbers.end());
        return DeleteKeys(store.Db(StoreKind::Records), "DELETE FROM notices WHERE number = ?1", keys);
    });
}

bool VormmngCompactRecords(std::uint32_t uid)
{
    return WithHeldStore(uid, StoreKind::Records, [&](UserStore& store) {
        SqliteDb& db = store.Db(StoreKind::Records);
        // SQLite refuses VACUUM inside an open transaction, so this must not be wrapped in Begin
        // and Commit. The checkpoint follows only when VACUUM succeeded.
        return db.Exec("VACUUM") && db.Checkpoint();
    });
}
