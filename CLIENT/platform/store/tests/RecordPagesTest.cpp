#include "Vormmng.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kUid = 31;

// Folders of the sizes that matter to a page of kPage records, filled straight into the record file in one
// transaction (adding 100,000 records one call each would take the test seconds) with gaps in the
// numbering where records were deleted.
constexpr std::size_t kPage = 50;
struct FolderCase {
    std::uint32_t folder;
    int records;
};
const FolderCase kFolders[] = {{2001, 0}, {2002, 1}, {2003, 50}, {2004, 51}, {2005, 100000}, {2006, 51}};
// The folders the reading tests compare; 2006 is the one the walk test changes.
constexpr std::size_t kReadFolders = 5;

// The folders are filled once for all the tests here; each test opens the store anew, and the one
// that changes records keeps to a folder of its own.
class RecordPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        VormmngStartup();
        VormmngSetRootFolder((s_dir->path() + "/").toUtf8().constData());
        // Made by the store, so it has the store's own tables.
        ASSERT_TRUE(VormmngOpenRecords(kUid));
        ASSERT_TRUE(VormmngCloseRecords(kUid, 1));
        VormmngShutdown();
        VormmngFinish();
        FillFolders((s_dir->path() + QString("/%1/umsg.dat").arg(kUid)).toStdString());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        VormmngStartup();
        VormmngSetRootFolder((s_dir->path() + "/").toUtf8().constData());
        ASSERT_TRUE(VormmngOpenRecords(kUid));
    }
    void TearDown() override
    {
        VormmngShutdown();
        VormmngFinish();
    }

    static void FillFolders(const std::string& path)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records(key, text) VALUES(?1, ?2)", -1, &insert, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* last = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO folders(folder, last) VALUES(?1, ?2)", -1, &last, nullptr),
                  SQLITE_OK);
        std::mt19937 random(7);
        for (const FolderCase& c : kFolders) {
            std::uint32_t number = 0;
            for (int i = 0; i < c.records; ++i) {
                number += 1 + (random() % 4 == 0 ? random() % 3 : 0);
                const std::string text = "record " + std::to_string(c.folder) + "/" + std::to_string(number);
                sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>((std::uint64_t{c.folder} << 32) | number));
                sqlite3_bind_blob(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
                sqlite3_reset(insert);
            }
            sqlite3_bind_int64(last, 1, c.folder);
            sqlite3_bind_int64(last, 2, number);
            ASSERT_EQ(sqlite3_step(last), SQLITE_DONE);
            sqlite3_reset(last);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(last);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    static QTemporaryDir* s_dir;
};

QTemporaryDir* RecordPagesTest::s_dir = nullptr;

// Every record of the folder, oldest first, by the one-at-a-time walk.
std::vector<VormmngRecord> WalkAll(std::uint32_t folder)
{
    std::vector<VormmngRecord> all;
    char text[256];
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(kUid, folder, text, sizeof text, &number); more;
         more = VormmngNextRecord(kUid, folder, text, sizeof text, &number))
        all.push_back({number, text});
    return all;
}

// The count records numbered below before, oldest first, picked from the whole walk (oldest first).
std::vector<VormmngRecord> Expected(const std::vector<VormmngRecord>& all, std::uint32_t before, std::size_t count)
{
    const auto end = std::lower_bound(all.begin(), all.end(), before,
                                      [](const VormmngRecord& r, std::uint32_t n) { return r.number < n; });
    const auto begin = end - static_cast<std::ptrdiff_t>(std::min<std::size_t>(count, end - all.begin()));
    return {begin, end};
}

void ExpectSame(const std::vector<VormmngRecord>& got, const std::vector<VormmngRecord>& expected,
                const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, expected[i].number) << what << " at " << i;
        EXPECT_EQ(got[i].text, expected[i].text) << what << " at " << i;
    }
}

TEST_F(RecordPagesTest, NewestAndEarlierPagesMatchTheWholeWalk)
{
    for (std::size_t f = 0; f < kReadFolders; ++f) {
        const FolderCase& c = kFolders[f];
        const std::vector<VormmngRecord> all = WalkAll(c.folder);
        ASSERT_EQ(all.size(), static_cast<std::size_t>(c.records)) << c.folder;
        const std::string folder = "folder " + std::to_string(c.folder);

        std::vector<VormmngRecord> page;
        ASSERT_TRUE(VormmngNewestRecords(kUid, c.folder, kPage, page)) << folder;
        ExpectSame(page, Expected(all, UINT32_MAX, kPage), folder + " newest");

        // Paging back from the newest, each page ends just before the one shown last, down to the first.
        std::size_t pages = 0;
        std::size_t records = 0;
        while (!page.empty()) {
            records += page.size();
            const std::uint32_t before = page.front().number;
            ASSERT_TRUE(VormmngRecordsBefore(kUid, c.folder, before, kPage, page)) << folder;
            ExpectSame(page, Expected(all, before, kPage), folder + " before " + std::to_string(before));
            ++pages;
        }
        EXPECT_EQ(records, all.size()) << folder;
        EXPECT_EQ(pages, (all.size() + kPage - 1) / kPage) << folder;
    }
}

TEST_F(RecordPagesTest, EdgesOfTheBeforeKey)
{
    const std::vector<VormmngRecord> all = WalkAll(2003);
    std::vector<VormmngRecord> page{{1, "stale"}};
    struct Case {
        const char* what;
        std::uint32_t before;
        std::size_t count;
    };
    const Case cases[] = {
        {"before the first number", 1, kPage},
        {"before 0", 0, kPage},
        {"before a number past the newest", UINT32_MAX, 3},
        {"before a gap", all.back().number, kPage},
        {"no records asked for", all.back().number, 0},
        {"one record", all[10].number, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(VormmngRecordsBefore(kUid, 2003, c.before, c.count, page)) << c.what;
        ExpectSame(page, Expected(all, c.before, c.count), c.what);
    }
}

TEST_F(RecordPagesTest, PagesNeedTheOpenStoreAndStayInTheirFolder)
{
    std::vector<VormmngRecord> page;
    EXPECT_FALSE(VormmngNewestRecords(kUid + 1, 2003, kPage, page));
    EXPECT_FALSE(VormmngRecordsBefore(kUid + 1, 2003, 10, kPage, page));
    // Folders next to each other share the key space, so a page must not run over into the next one.
    ASSERT_TRUE(VormmngNewestRecords(kUid, 2001, kPage, page));
    EXPECT_TRUE(page.empty());
    ASSERT_TRUE(VormmngNewestRecords(kUid, 2002, kPage, page));
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].text, "record 2002/" + std::to_string(page[0].number));
}

TEST_F(RecordPagesTest, WalkReadingAheadSeesDeletesAndAdds)
{
    const std::vector<VormmngRecord> all = WalkAll(2006);
    char text[256];
    std::uint32_t number = 0;
    ASSERT_TRUE(VormmngFirstRecord(kUid, 2006, text, sizeof text, &number));
    // Records the walk has read ahead of the caller are deleted or added behind its back.
    ASSERT_TRUE(VormmngDeleteRecord(kUid, 2006, all[1].number));
    ASSERT_TRUE(VormmngDeleteRecord(kUid, 2006, all[2].number));
    std::uint32_t added = 0;
    ASSERT_TRUE(VormmngAddRecord(kUid, 2006, "late", &added));
    EXPECT_EQ(added, all.back().number + 1);
    std::vector<std::uint32_t> walked{number};
    while (VormmngNextRecord(kUid, 2006, text, sizeof text, &number))
        walked.push_back(number);
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i != 1 && i != 2)
            expected.push_back(all[i].number);
    }
    expected.push_back(added);
    EXPECT_EQ(walked, expected);
}

} // namespace
