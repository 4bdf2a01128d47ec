/*
 * Manages the two database files of one uid and decides when each is open. Acquire opens the file
 * a kind lives in on first need and counts the hold; Release closes it when no kind in that file
 * is held any more. Closing a file also forgets the walk positions that belong to it, so a walk
 * does not carry over into a later open.
 */
#include "UserStore.h"

#include <filesystem>
#include <system_error>

namespace {

// IF NOT EXISTS lets the schema run at every open. In lists and group_members, seq keeps the order
// of insertion while the UNIQUE constraint allows one entry per id or member. AUTOINCREMENT does
// not hand out a deleted number again.
const char* const kMainSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS lists(seq INTEGER PRIMARY KEY AUTOINCREMENT, list TEXT NOT NULL,"
    " id INTEGER NOT NULL, text BLOB NOT NULL, UNIQUE(list, id));"
    "CREATE TABLE IF NOT EXISTS group_settings(ga INTEGER NOT NULL, gb INTEGER NOT NULL, key TEXT NOT NULL,"
    " value BLOB NOT NULL, PRIMARY KEY(ga, gb, key));"
    "CREATE TABLE IF NOT EXISTS group_members(seq INTEGER PRIMARY KEY AUTOINCREMENT, ga INTEGER NOT NULL,"
    " gb INTEGER NOT NULL, member INTEGER NOT NULL, text BLOB NOT NULL, UNIQUE(ga, gb, member));"
    "CREATE TABLE IF NOT EXISTS group_info(ga INTEGER NOT NULL, gb INTEGER NOT NULL, text BLOB NOT NULL,"
    " PRIMARY KEY(ga, gb));"
    "CREATE TABLE IF NOT EXISTS group_messages(number INTEGER PRIMARY KEY AUTOINCREMENT, ga INTEGER NOT NULL,"
    " gb INTEGER NOT NULL, text BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS group_messages_by_group ON group_messages(ga, gb, number);";

// For example, folder 2 and number 5 give key 2 * 4294967296 + 5 = 8589934597.
const char* const kRecordSchema =
    // A record's key is its folder in the high 32 bits and its number in the low 32, so that the records of
    // one folder lie together in number order in the table itself.
    "CREATE TABLE IF NOT EXISTS records(key INTEGER PRIMARY KEY, text BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS folders(folder INTEGER PRIMARY KEY, last INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS notices(number INTEGER PRIMARY KEY AUTOINCREMENT, text BLOB NOT NULL);";

} // namespace

UserStore::UserStore(std::uint32_t uid, std::string folder) : m_uid(uid), m_folder(std::move(folder)) {}

bool UserStore::FileHeld(bool recordFile) const
{
    for (int i = 0; i < kStoreKindCount; ++i) {
        if (m_holds[i] > 0 && InRecordFile(static_cast<StoreKind>(i)) == recordFile)
            return true;
    }
    return false;
}

bool UserStore::Idle() const
{
    return !FileHeld(true) && !FileHeld(false);
}

SqliteDb& UserStore::Db(StoreKind kind)
{
    return InRecordFile(kind) ? m_records : m_main;
}

bool UserStore::Acquire(StoreKind kind)
{
    SqliteDb& db = Db(kind);
    if (!db.isOpen()) {
        std::error_code ec;
        // The error code is not looked at: if the folder could not be made, opening the file in it
        // fails below.
        std::filesystem::create_directories(m_folder, ec);
        const bool recordFile = InRecordFile(kind);
        const std::string path = m_folder + (recordFile ? "umsg.dat" : "usetting.dat");
        if (!db.Open(path, recordFile ? kRecordSchema : kMainSchema))
            return false;
    }
    // Counted only once the file is open, so a failed Acquire leaves the holds as they were.
    ++m_holds[Index(kind)];
    return true;
}

bool UserStore::Release(StoreKind kind, bool save)
{
    int& holds = m_holds[Index(kind)];
    // Keeps an unmatched release from taking the count below zero.
    if (holds == 0)
        return false;
    --holds;
    const bool recordFile = InRecordFile(kind);
    SqliteDb& db = Db(kind);
    // Looks at every kind in the same file: with Settings and Lists held once each, releasing
    // Lists leaves the file open.
    if (!FileHeld(recordFile)) {
        // Closing the last connection checkpoints the log into the file and removes it.
        db.Close();
        ForgetWalks(recordFile);
        return true;
    }
    // The file stays open for other holds, so the log is copied only when asked for.
    return !save || db.Checkpoint();
}

void UserStore::ReleaseAll()
{
    // Drops all holds at once, however many opens were counted, so both files can be closed.
    m_holds.fill(0);
    m_main.Close();
    m_records.Close();
    ForgetWalks(true);
    ForgetWalks(false);
}

void UserStore::ForgetWalks(bool recordFile)
{
    if (recordFile) {
        recordWalks.clear();
        noticeWalk = 0;
        return;
    }
    listWalks.clear();
    memberWalks.clear();
    groupMessageWalks.clear();
}
