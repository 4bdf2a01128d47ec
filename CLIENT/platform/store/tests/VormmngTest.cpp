/*
 * Exercises the store library through its public calls, on real files in a temporary folder:
 * settings, lists, records, notices and group tables, then failed opens, a process that dies, two
 * threads and shutdown. The fixture starts the library before each test and shuts it down
 * afterwards, so a test begins with an empty root and no store open. The longer tests are tables
 * of steps that RunSteps plays in order, where later steps rely on what earlier ones stored and on
 * the walk position the library keeps between First and Next calls.
 */
#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class VormmngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VormmngStartup();
        VormmngSetRootFolder((m_dir.path() + "/").toUtf8().constData());
    }
    void TearDown() override
    {
        // Stores are closed while the temporary folder still exists, since m_dir is destroyed only
        // after TearDown. Some tests have already called Shutdown or Finish themselves, so both
        // must bear a second call.
        VormmngShutdown();
        VormmngFinish();
    }

    // Mirrors the layout the library uses under its root: uid 7 with "usetting.dat" gives
    // <root>/7/usetting.dat.
    QString UserFile(std::uint32_t uid, const char* name) const
    {
        return m_dir.path() + QString("/%1/").arg(uid) + name;
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own empty folder,
    // which is deleted along with the object.
    QTemporaryDir m_dir;
};

// One row of a scenario. A row that expects false should be a bare call: with a comparison joined
// by &&, a wrong value would give false too and the row would pass for the wrong reason.
struct Step {
    const char* what;
    std::function<bool()> run;
    bool expected;
};

// A mismatch is reported with the step's name and the run goes on. Since steps build on each
// other, the first failure is the one to read; those after it may only be consequences.
void RunSteps(const std::vector<Step>& steps)
{
    for (const Step& step : steps)
        EXPECT_EQ(step.run(), step.expected) << step.what;
}

// Tells a missing key from an empty value: the first gives "<missing>", the second "". The buffer
// starts as "untouched", so a call that reported success without writing would show up as that
// word. Values longer than 63 bytes do not fit here.
std::string GetValue(std::uint32_t uid, const char* key)
{
    char buf[64] = "untouched";
    if (!VormmngGetValue(uid, key, buf, sizeof buf))
        return "<missing>";
    return buf;
}

} // namespace

// The init step for uid 8 must fail although uid 7 is open, because that check does not fall back
// on another uid's store as get and set do. Removing a missing key counts as success, unlike the
// list and record removals tested further down. The last steps close and reopen the store to show
// that the value came from the file and not from memory.
TEST_F(VormmngTest, SettingsKeepOneValuePerKeyAndOnlyWhileOpen)
{
    RunSteps({
        {"set before open", [] { return VormmngSetValue(7, "k", "v"); }, false},
        {"get before open", [] { char b[8]; return VormmngGetValue(7, "k", b, sizeof b); }, false},
        {"remove before open", [] { return VormmngRemoveValue(7, "k"); }, false},
        {"open", [] { return VormmngOpenSettings(7); }, true},
        {"init of an open store", [] { return VormmngInitSettings(7); }, true},
        {"init of a closed store", [] { return VormmngInitSettings(8); }, false},
        {"set", [] { return VormmngSetValue(7, "enable_sound", "true"); }, true},
        {"set again", [] { return VormmngSetValue(7, "enable_sound", "false"); }, true},
        {"last write wins", [] { return GetValue(7, "enable_sound") == "false"; }, true},
        {"missing key", [] { return GetValue(7, "nothing") == "<missing>"; }, true},
        {"empty value is a value", [] { return VormmngSetValue(7, "empty", "") && GetValue(7, "empty").empty(); }, true},
        {"remove", [] { return VormmngRemoveValue(7, "empty") && GetValue(7, "empty") == "<missing>"; }, true},
        {"remove a missing key", [] { return VormmngRemoveValue(7, "empty"); }, true},
        {"close", [] { return VormmngCloseSettings(7, 1); }, true},
        {"close again", [] { return VormmngCloseSettings(7, 1); }, false},
        {"reopen", [] { return VormmngOpenSettings(7); }, true},
        {"value survived", [] { return GetValue(7, "enable_sound") == "false"; }, true},
        {"close reopened", [] { return VormmngCloseSettings(7, 1); }, true},
    });
    EXPECT_TRUE(QFile::exists(UserFile(7, "usetting.dat")));
}

TEST_F(VormmngTest, OpensAreCountedAndOtherUidsReachTheNewestOpenStore)
{
    ASSERT_TRUE(VormmngOpenSettings(1000));
    ASSERT_TRUE(VormmngOpenSettings(1000));
    // Two opens need two closes. After this first one the store is still open, so the write below
    // must succeed.
    EXPECT_TRUE(VormmngCloseSettings(1000, 1));
    EXPECT_TRUE(VormmngSetValue(1000, "still", "open"));
    // A contact's keys live in the signed-in user's store: the contact uid itself has none open.
    EXPECT_TRUE(VormmngSetValue(2000, "sign_name_2000", "Li"));
    EXPECT_TRUE(VormmngCloseSettings(1000, 1));
    // The second close was the last, and no other settings store is open to fall back on, so the
    // write is refused.
    EXPECT_FALSE(VormmngSetValue(1000, "closed", "x"));

    ASSERT_TRUE(VormmngOpenSettings(1000));
    EXPECT_EQ(GetValue(1000, "sign_name_2000"), "Li");
    EXPECT_EQ(GetValue(2000, "sign_name_2000"), "Li");
    // Uid 0 now has a store of its own, which takes precedence over the one of uid 1000. The key
    // written there is therefore not found through uid 0.
    ASSERT_TRUE(VormmngOpenSettings(0));
    EXPECT_EQ(GetValue(0, "sign_name_2000"), "<missing>");
    EXPECT_TRUE(VormmngCloseSettings(0, 1));
    EXPECT_TRUE(VormmngCloseSettings(1000, 1));
}

TEST_F(VormmngTest, ValuesAreDataNeverSql)
{
    // The quote and bracket would end a string literal if the text were pasted into the statement.
    // As a bound parameter it is stored and found unchanged, both as key and as value.
    const char* hostile = "x'); DROP TABLE settings; --";
    ASSERT_TRUE(VormmngOpenSettings(5));
    EXPECT_TRUE(VormmngSetValue(5, hostile, hostile));
    EXPECT_EQ(GetValue(5, hostile), hostile);
    // A second write and read show that the settings table is still there after the text above
    // went through.
    EXPECT_TRUE(VormmngSetValue(5, "after", "1"));
    EXPECT_EQ(GetValue(5, "after"), "1");
    EXPECT_TRUE(VormmngCloseSettings(5, 1));
}

TEST_F(VormmngTest, OutputIsCutToTheBufferWithoutSplittingACharacter)
{
    ASSERT_TRUE(VormmngOpenSettings(5));
    // "ab" followed by two GBK characters (4 bytes).
    ASSERT_TRUE(VormmngSetValue(5, "k", "ab\xC4\xE3\xBA\xC3"));
    char buf[6];
    // The fill makes a write past the given size visible. The call is told 5 bytes of the 6, which
    // leaves 4 for text and 1 for the terminator: "ab" and the first two-byte character fit
    // exactly, the second is dropped whole, and buf[5] must still be 'z'.
    std::memset(buf, 'z', sizeof buf);
    ASSERT_TRUE(VormmngGetValue(5, "k", buf, 5));
    EXPECT_STREQ(buf, "ab\xC4\xE3");
    EXPECT_EQ(buf[5], 'z');
    // The key exists, yet a buffer without room even for a terminator makes the read fail.
    EXPECT_FALSE(VormmngGetValue(5, "k", nullptr, 0));
    EXPECT_TRUE(VormmngCloseSettings(5, 1));
}

// Ids are put as 30, 10, 20 and the walk must return them in that order, so sorting by id would
// fail. Putting 30 again changes its text but keeps its place at the front. Put creates or
// replaces, while update refuses an id the list does not have. The same id 10 in "black" keeps its
// own text.
TEST_F(VormmngTest, ListsPutUpdateGetRemoveAndWalkInPutOrder)
{
    // The steps capture these by reference and share them, so each call overwrites what the one
    // before it left in them.
    char text[32];
    std::uint32_t id = 0;
    RunSteps({
        {"put before open", [] { return VormmngListPut(9, "contact", 1, "a"); }, false},
        {"open", [] { return VormmngOpenLists(9); }, true},
        {"put 30", [] { return VormmngListPut(9, "contact", 30, "thirty"); }, true},
        {"put 10", [] { return VormmngListPut(9, "contact", 10, "ten"); }, true},
        {"put 20", [] { return VormmngListPut(9, "contact", 20, "twenty"); }, true},
        {"put into another list", [] { return VormmngListPut(9, "black", 10, "other"); }, true},
        {"put known id replaces", [] { return VormmngListPut(9, "contact", 30, "THIRTY"); }, true},
        {"update known", [] { return VormmngListUpdate(9, "contact", 10, "TEN"); }, true},
        {"update unknown", [] { return VormmngListUpdate(9, "contact", 11, "x"); }, false},
        {"get", [&] { return VormmngListGet(9, "contact", 10, text, sizeof text) && std::string(text) == "TEN"; }, true},
        {"get unknown", [&] { return VormmngListGet(9, "contact", 11, text, sizeof text); }, false},
        {"lists are apart", [&] { return VormmngListGet(9, "black", 10, text, sizeof text) && std::string(text) == "other"; }, true},
        {"next before first", [&] { return VormmngListNext(9, "contact", &id, text, sizeof text); }, false},
        {"first", [&] { return VormmngListFirst(9, "contact", &id, text, sizeof text) && id == 30 && std::string(text) == "THIRTY"; }, true},
        {"next", [&] { return VormmngListNext(9, "contact", &id, text, sizeof text) && id == 10; }, true},
        {"next", [&] { return VormmngListNext(9, "contact", &id, text, sizeof text) && id == 20; }, true},
        {"end", [&] { return VormmngListNext(9, "contact", &id, text, sizeof text); }, false},
        {"remove", [] { return VormmngListRemove(9, "contact", 10); }, true},
        {"remove again", [] { return VormmngListRemove(9, "contact", 10); }, false},
        {"first of empty list", [&] { return VormmngListFirst(9, "unknown", &id, text, sizeof text); }, false},
        {"close", [] { return VormmngCloseLists(9, 0); }, true},
    });
}

// Entries 1, 3 and 5 are removed while the walk stands on them, and the next call must still find
// the following entry. The first walk therefore sees all six ids and the second only 2, 4 and 6.
TEST_F(VormmngTest, ListWalkGoesOnWhileItRemovesEntries)
{
    ASSERT_TRUE(VormmngOpenLists(0));
    for (std::uint32_t i = 1; i <= 6; ++i)
        ASSERT_TRUE(VormmngListPut(0, "login", i, std::to_string(i).c_str()));
    std::vector<std::uint32_t> seen;
    char text[16];
    std::uint32_t id = 0;
    for (bool more = VormmngListFirst(0, "login", &id, text, sizeof text); more;
         more = VormmngListNext(0, "login", &id, text, sizeof text)) {
        seen.push_back(id);
        if (id % 2 == 1) {
            EXPECT_TRUE(VormmngListRemove(0, "login", id));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    seen.clear();
    for (bool more = VormmngListFirst(0, "login", &id, text, sizeof text); more;
         more = VormmngListNext(0, "login", &id, text, sizeof text))
        seen.push_back(id);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 4, 6}));
    EXPECT_TRUE(VormmngCloseLists(0, 0));
}

// Each folder counts its own numbers from 1, so folder 60 starts afresh while 2000 is already at
// 2. Deleting record 2 under the walk does not stop it from reaching 3. After 2 and 3 are gone the
// next record is still 4: the highest number left is 1, so the numbering cannot be worked out from
// the records that remain.
TEST_F(VormmngTest, RecordsAreNumberedPerFolderAndWalkedOldestFirst)
{
    char text[32];
    std::uint32_t number = 0;
    std::uint32_t info[2] = {};
    RunSteps({
        {"add before open", [&] { return VormmngAddRecord(9, 60, "x", &number); }, false},
        {"open", [] { return VormmngOpenRecords(9); }, true},
        {"add 1", [&] { return VormmngAddRecord(9, 2000, "one", &number) && number == 1; }, true},
        {"add 2", [&] { return VormmngAddRecord(9, 2000, "two", &number) && number == 2; }, true},
        {"other folder starts at 1", [&] { return VormmngAddRecord(9, 60, "call", &number) && number == 1; }, true},
        {"add 3", [&] { return VormmngAddRecord(9, 2000, "three", &number) && number == 3; }, true},
        {"folder info", [&] { return VormmngFolderInfo(9, 2000, info) && info[0] == 3 && info[1] == 3; }, true},
        {"info of unknown folder", [&] { return VormmngFolderInfo(9, 61, info); }, false},
        {"first", [&] { return VormmngFirstRecord(9, 2000, text, sizeof text, &number) && number == 1 && std::string(text) == "one"; }, true},
        {"next", [&] { return VormmngNextRecord(9, 2000, text, sizeof text, &number) && number == 2; }, true},
        {"delete current", [] { return VormmngDeleteRecord(9, 2000, 2); }, true},
        {"walk goes on", [&] { return VormmngNextRecord(9, 2000, text, sizeof text, &number) && number == 3; }, true},
        {"end", [&] { return VormmngNextRecord(9, 2000, text, sizeof text, &number); }, false},
        {"delete unknown", [] { return VormmngDeleteRecord(9, 2000, 2); }, false},
        {"delete newest", [] { return VormmngDeleteRecord(9, 2000, 3); }, true},
        {"numbers are not given twice", [&] { return VormmngAddRecord(9, 2000, "four", &number) && number == 4; }, true},
        {"delete folder", [] { return VormmngDeleteFolder(9, 2000); }, true},
        {"folder gone", [&] { return VormmngFolderInfo(9, 2000, info); }, false},
        {"first of empty folder", [&] { return VormmngFirstRecord(9, 2000, text, sizeof text, &number); }, false},
        {"other folder kept", [&] { return VormmngFirstRecord(9, 60, text, sizeof text, &number) && std::string(text) == "call"; }, true},
        {"close", [] { return VormmngCloseRecords(9, 0); }, true},
    });
    EXPECT_TRUE(QFile::exists(UserFile(9, "umsg.dat")));
}

// Each notice is deleted as soon as the walk has returned it, so the position has to outlive its
// own row. All three must come out in the order added, leaving nothing behind for a new walk or
// another delete.
TEST_F(VormmngTest, NoticesCanAllBeDeletedDuringOneWalk)
{
    ASSERT_TRUE(VormmngOpenRecords(9));
    std::uint32_t number = 0;
    for (const char* text : {"a", "b", "c"})
        ASSERT_TRUE(VormmngAddNotice(9, text, &number));
    EXPECT_EQ(number, 3u);
    char text[16];
    std::string walked;
    for (bool more = VormmngFirstNotice(9, text, sizeof text, &number); more;
         more = VormmngNextNotice(9, text, sizeof text, &number)) {
        walked += text;
        EXPECT_TRUE(VormmngDeleteNotice(9, number));
    }
    EXPECT_EQ(walked, "abc");
    EXPECT_FALSE(VormmngFirstNotice(9, text, sizeof text, &number));
    EXPECT_FALSE(VormmngDeleteNotice(9, 1));
    EXPECT_TRUE(VormmngCloseRecords(9, 0));
}

// The stores are opened for uid 9, but the data calls carry only the group's 1 and 2, so they have
// to find the open store without the uid. Flush and close do take it, and a flush for uid 10
// fails. Members walk in the order put, 50 before 40, whereas group messages walk from newest to
// oldest. Reading a message by number in mid-walk must not move the walk, since the next step
// still expects the older one.
TEST_F(VormmngTest, GroupTablesAddressTheUidThatOpenedThem)
{
    char text[32];
    std::uint32_t number = 0;
    std::uint32_t member = 0;
    RunSteps({
        {"value before open", [] { return VormmngSetGroupValue(1, 2, "recv_message_type", "0"); }, false},
        {"open settings", [] { return VormmngOpenGroupSettings(9); }, true},
        {"open members", [] { return VormmngOpenGroupMembers(9); }, true},
        {"open info", [] { return VormmngOpenGroupInfo(9); }, true},
        {"open messages", [] { return VormmngOpenGroupMessages(9); }, true},
        {"set value", [] { return VormmngSetGroupValue(1, 2, "recv_message_type", "3"); }, true},
        {"get value", [&] { return VormmngGetGroupValue(1, 2, "recv_message_type", text, 12) && std::string(text) == "3"; }, true},
        {"value of another group", [&] { return VormmngGetGroupValue(1, 3, "recv_message_type", text, 12); }, false},
        {"put member 50", [] { return VormmngPutMember(1, 2, 50, "m50"); }, true},
        {"put member 40", [] { return VormmngPutMember(1, 2, 40, "m40"); }, true},
        {"replace member 50", [] { return VormmngPutMember(1, 2, 50, "M50"); }, true},
        {"get member", [&] { return VormmngGetMember(1, 2, 50, text, sizeof text) && std::string(text) == "M50"; }, true},
        {"first member", [&] { return VormmngFirstMember(1, 2, text, sizeof text, &member) && member == 50; }, true},
        {"delete current member", [] { return VormmngDeleteMember(1, 2, 50); }, true},
        {"next member", [&] { return VormmngNextMember(1, 2, text, sizeof text, &member) && member == 40; }, true},
        {"members end", [&] { return VormmngNextMember(1, 2, text, sizeof text, &member); }, false},
        {"delete unknown member", [] { return VormmngDeleteMember(1, 2, 50); }, false},
        {"delete all members", [] { return VormmngDeleteMembers(1, 2); }, true},
        {"no members", [&] { return VormmngFirstMember(1, 2, text, sizeof text, &member); }, false},
        {"put info", [] { return VormmngPutGroupInfo(1, 2, "info"); }, true},
        {"get info", [&] { return VormmngGetGroupInfo(1, 2, text, sizeof text) && std::string(text) == "info"; }, true},
        {"delete info", [] { return VormmngDeleteGroupInfo(1, 2); }, true},
        {"info gone", [&] { return VormmngGetGroupInfo(1, 2, text, sizeof text); }, false},
        {"delete info again", [] { return VormmngDeleteGroupInfo(1, 2); }, false},
        {"add message 1", [&] { return VormmngAddGroupMessage(1, 2, "first", &number); }, true},
        {"add message 2", [&] { return VormmngAddGroupMessage(1, 2, "second", &number); }, true},
        {"add to other group", [&] { return VormmngAddGroupMessage(1, 3, "elsewhere", &number); }, true},
        {"newest first", [&] { return VormmngFirstGroupMessage(1, 2, text, sizeof text, &number) && std::string(text) == "second"; }, true},
        {"get by number", [&] { return VormmngGetGroupMessage(1, 2, number, text, sizeof text) && std::string(text) == "second"; }, true},
        {"then older", [&] { return VormmngNextGroupMessage(1, 2, text, sizeof text, &number) && std::string(text) == "first"; }, true},
        {"messages end", [&] { return VormmngNextGroupMessage(1, 2, text, sizeof text, &number); }, false},
        {"delete messages", [] { return VormmngDeleteGroupMessages(1, 2); }, true},
        {"no messages", [&] { return VormmngFirstGroupMessage(1, 2, text, sizeof text, &number); }, false},
        {"other group kept", [&] { return VormmngFirstGroupMessage(1, 3, text, sizeof text, &number); }, true},
        {"flush", [] { return VormmngFlushGroupMessages(9) && VormmngFlushGroupMembers(9) && VormmngFlushGroupInfo(9) && VormmngFlushGroupSettings(9); }, true},
        {"flush of another uid", [] { return VormmngFlushGroupMessages(10); }, false},
        {"close settings", [] { return VormmngCloseGroupSettings(9, 1); }, true},
        {"closed table refuses", [&] { return VormmngGetGroupValue(1, 2, "recv_message_type", text, 12); }, false},
        {"close the rest as the fourth store", [] { return VormmngCloseFourthStore(9, 1); }, true},
        {"all closed", [] { return VormmngPutGroupInfo(1, 2, "x"); }, false},
        {"fourth store of nothing", [] { return VormmngCloseFourthStore(9, 1); }, false},
    });
}

TEST_F(VormmngTest, StoresThatCannotOpenAnswerFalse)
{
    // A plain file where the uid's folder belongs.
    QFile blocker(m_dir.path() + "/42");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store's files belong in a folder named 42, which cannot be made while a plain file has
    // that name.
    EXPECT_FALSE(VormmngOpenSettings(42));
    EXPECT_FALSE(VormmngOpenRecords(42));

    // A record file that is not a database.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("43"));
    QFile garbage(UserFile(43, "umsg.dat"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // SQLite opens files lazily and notices a bad header only when it first reads one. Open must
    // therefore really touch the database to be able to answer false here.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_FALSE(VormmngOpenRecords(43));
    // The damage is limited to umsg.dat. Settings live in a file of their own in the same folder
    // and open normally.
    EXPECT_TRUE(VormmngOpenSettings(43));
    EXPECT_TRUE(VormmngCloseSettings(43, 1));

    // After Finish no store can be opened, even for a uid whose folder has nothing wrong with it.
    VormmngFinish();
    EXPECT_FALSE(VormmngOpenSettings(44));
}

TEST_F(VormmngTest, WritesSurviveAProcessThatDiesWithoutClosing)
{
    // The fork comes before any store is opened in this test, because an SQLite connection must
    // not be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint32_t number = 0;
        const bool ok = VormmngOpenSettings(77) && VormmngSetValue(77, "first", "1") &&
                        VormmngSetValue(77, "second", "2") && VormmngOpenRecords(77) &&
                        VormmngAddRecord(77, 2000, "kept", &number);
        // _exit skips destructors and exit handlers, so the child neither closes its stores nor
        // deletes the temporary folder the parent still needs. The exit code is its only report to
        // the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The parent opens the files for the first time here, so whatever it reads was left on disk by
    // the child.
    ASSERT_TRUE(VormmngOpenSettings(77));
    EXPECT_EQ(GetValue(77, "first"), "1");
    EXPECT_EQ(GetValue(77, "second"), "2");
    EXPECT_TRUE(VormmngCloseSettings(77, 1));
    ASSERT_TRUE(VormmngOpenRecords(77));
    std::uint32_t info[2] = {};
    EXPECT_TRUE(VormmngFolderInfo(77, 2000, info));
    EXPECT_EQ(info[1], 1u);
    EXPECT_TRUE(VormmngCloseRecords(77, 0));
}

// Two threads add 50 records each to one folder through the same open store. The writers ignore
// the results, so a lost or failed add shows only in the totals, which must both be 100.
TEST_F(VormmngTest, ConcurrentWritersGetDistinctNumbers)
{
    ASSERT_TRUE(VormmngOpenRecords(9));
    auto writer = [] {
        for (int i = 0; i < 50; ++i)
            VormmngAddRecord(9, 2000, "x", nullptr);
    };
    std::thread a(writer);
    std::thread b(writer);
    a.join();
    b.join();
    std::uint32_t info[2] = {};
    ASSERT_TRUE(VormmngFolderInfo(9, 2000, info));
    EXPECT_EQ(info[0], 100u);
    EXPECT_EQ(info[1], 100u);
    EXPECT_TRUE(VormmngCloseRecords(9, 0));
}

TEST_F(VormmngTest, ShutdownClosesEverythingAndTheRecordFileCanBeRemoved)
{
    ASSERT_TRUE(VormmngOpenRecords(9));
    ASSERT_TRUE(VormmngAddRecord(9, 2000, "old", nullptr));
    ASSERT_TRUE(VormmngOpenSettings(9));
    // Shutdown closes stores however they were opened, so the explicit close after it finds
    // nothing and returns false.
    VormmngShutdown();
    EXPECT_FALSE(VormmngCloseRecords(9, 0));
    // SQLite removes the write-ahead log when the last connection closes cleanly, so a leftover
    // -wal file would mean that the database was still open.
    EXPECT_FALSE(QFile::exists(UserFile(9, "umsg.dat-wal")));
    ASSERT_TRUE(QFile::remove(UserFile(9, "umsg.dat")));
    // Opening works again after Shutdown without a new Startup, unlike after Finish. The file was
    // removed, so a new one is made and folder 2000 is unknown in it.
    ASSERT_TRUE(VormmngOpenRecords(9));
    std::uint32_t info[2] = {};
    EXPECT_FALSE(VormmngFolderInfo(9, 2000, info));
    EXPECT_TRUE(VormmngCloseRecords(9, 0));
}
