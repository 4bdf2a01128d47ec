#pragma once

#include "SqliteDb.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

enum class StoreKind {
    Settings,
    Lists,
    Records,
    GroupSettings,
    GroupMembers,
    GroupInfo,
    GroupMessages,
};
inline constexpr int kStoreKindCount = 7;

// The stores of one uid: the records and notices in "umsg.dat" (its size tells how much history is kept and
// deleting it empties the history), everything else in "usetting.dat", both in the uid's own folder.
// Each kind is held by a count of opens; a database file stays open while any kind living in it is held.
class UserStore {
public:
    UserStore(std::uint32_t uid, std::string folder);

    std::uint32_t uid() const { return m_uid; }
    bool Acquire(StoreKind kind);
    // Drops one hold; false when the kind was not held. With save set, the file is brought up to date.
    bool Release(StoreKind kind, bool save);
    void ReleaseAll();
    bool Holds(StoreKind kind) const { return m_holds[Index(kind)] > 0; }
    bool Idle() const;

    SqliteDb& Db(StoreKind kind);

    // Walk positions: the ordering value of the entry a walk returned last.
    using GroupKey = std::pair<std::uint32_t, std::uint32_t>;
    std::map<std::string, std::int64_t, std::less<>> listWalks;
    // A record walk reads a page of records at a time and hands them out one by one; ahead holds the
    // (number, text) pairs read but not yet handed out.
    struct RecordWalk {
        std::int64_t last = 0;
        std::deque<std::pair<std::uint32_t, std::string>> ahead;
    };
    std::map<std::uint32_t, RecordWalk> recordWalks;
    std::int64_t noticeWalk = 0;
    std::map<GroupKey, std::int64_t> memberWalks;
    std::map<GroupKey, std::int64_t> groupMessageWalks;

private:
    static int Index(StoreKind kind) { return static_cast<int>(kind); }
    static bool InRecordFile(StoreKind kind) { return kind == StoreKind::Records; }
    bool FileHeld(bool recordFile) const;
    void ForgetWalks(bool recordFile);

    std::uint32_t m_uid;
    std::string m_folder;
    std::array<int, kStoreKindCount> m_holds{};
    SqliteDb m_main;
    SqliteDb m_records;
};
