/*
 * Exercises the list of shared files kept on disk and the manager that publishes those files to
 * index servers. The first two tests drive a TDBFileServer directly with list files built byte by
 * byte. The others use a fixture whose host is made of lambdas: a cycle gathers due records into
 * batches, the send callback captures each packet, and a hand-made reply carrying the same batch
 * id moves the records on to published. Cycles run on the test's own thread, except in the last
 * test, where the manager's worker runs them.
 */
#include "DBFileServer.h"
#include "FileHash.h"
#include "ShareFilesManager.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace updater;

namespace {

constexpr uint32_t kServerAddress = 0x0100007F;
constexpr uint16_t kServerPort = 7001;

std::string WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

// The low 16 bits of n fill the first two bytes, so 0 to 65535 give distinct digests; 61 gives 3D
// 00. The fixed last byte keeps DigestOf(0) from being all zeros, a digest that LocateFile and
// AnnounceSource turn down.
TMD4Digest DigestOf(int n)
{
    TMD4Digest d{};
    d[0] = static_cast<uint8_t>(n);
    d[1] = static_cast<uint8_t>(n >> 8);
    d[15] = 0xA5;
    return d;
}

// Builds one record as it lies in the list file, after the signature. The digest is derived from
// the size, so a record of size 40 can be looked up again with DigestOf(40).
std::string Slot(int64_t size, const std::string& path, uint8_t state = ssPublished)
{
    TShareFileRecord r;
    r.fileSize = size;
    r.path = path;
    r.state = state;
    r.digest = DigestOf(static_cast<int>(size));
    uint8_t bytes[TShareFileRecord::kSize];
    r.Pack(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string Signature()
{
    // The signature is copied by its length of 4, as nothing here promises a terminating zero.
    return std::string(reinterpret_cast<const char*>(TDBFileServer::kSignature), 4);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Sent {
    uint32_t address;
    uint16_t port;
    std::vector<uint8_t> body;
};

// A manager whose cycles the test runs, on a clock the test moves, sending into a list.
class ShareFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        Make();
    }

    void Make()
    {
        // The old manager must be gone before the new one opens the same SysLog.dat; a plain
        // assignment would build the new one first and have both alive at once.
        manager.reset();
        manager = std::make_unique<TShareFilesManager>(folder + "SysLog.dat");
        TShareFilesHost host;
        host.ownUserId = [] { return 123457u; };
        host.online = [this] { return online.load(); };
        host.sessionNumber = [] { return 0x5E55u; };
        host.serverTime = [] { return 46000.5; };
        // Only the index group has servers, so a manager asking for another group is told there
        // are none.
        host.serverCount = [this](uint32_t group) { return group == TShareFilesManager::kIndexGroup ? servers : 0u; };
        host.findServer = [this](int32_t key, uint32_t, uint16_t& port, uint32_t& address) {
            if (servers == 0)
                return false;
            address = kServerAddress;
            // Spreads keys over consecutive ports: with 3 servers, key 5 would go to 7001 + 2 =
            // 7003. With the default single server the remainder is 0, so each key lands on
            // kServerPort.
            port = static_cast<uint16_t>(kServerPort + static_cast<uint32_t>(key) % servers);
            return true;
        };
        host.send = [this](uint32_t address, uint16_t port, const uint8_t* body, int32_t size) {
            // The worker may call this from its own thread while a test reads the list, hence the
            // lock. The body is copied because only a pointer into the caller's buffer is handed
            // over.
            std::lock_guard guard(lock);
            sent.push_back({address, port, std::vector<uint8_t>(body, body + size)});
            return true;
        };
        host.ticks = [this] { return tick.load(); };
        manager->SetHost(std::move(host));
        // Without its own worker the manager acts only when a test calls RunCycle, so packet
        // counts can be checked exactly after each cycle.
        manager->SetOwnWorker(false);
        manager->SetAgeLimitHours(12);
    }

    // Writes a small real file and registers it. Without a digest the record starts in ssDigestDue
    // and the next cycle has to hash the file before it can be published.
    std::string AddFile(int n, bool withDigest = true)
    {
        const std::string path = WriteFile(folder + "file" + std::to_string(n) + ".bin", "data " + std::to_string(n));
        const TMD4Digest digest = DigestOf(n);
        EXPECT_TRUE(manager->AddShareFile(path, withDigest ? &digest : nullptr, 6));
        return path;
    }

    // Lays out a server's answer: type 14 at byte 0, batch id at 4, status at 8, then a 4-byte
    // value per file. Two files give 9 + 8 = 17 bytes, with the values 500 and 501.
    std::vector<uint8_t> Reply(uint32_t id, uint8_t status, int files)
    {
        std::vector<uint8_t> body(9 + 4 * files);
        body[0] = 14;
        std::memcpy(body.data() + 4, &id, 4);
        body[8] = status;
        for (int i = 0; i < files; ++i) {
            const uint32_t value = 500 + i;
            std::memcpy(body.data() + 9 + 4 * i, &value, 4);
        }
        return body;
    }

    // Outgoing packets hold the batch id at byte 8, after the user id; replies hold it at byte 4.
    // The copy avoids an unaligned read.
    static uint32_t BatchId(const Sent& s)
    {
        uint32_t id = 0;
        std::memcpy(&id, s.body.data() + 8, 4);
        return id;
    }

    int CountInState(uint8_t state)
    {
        TDBFileServer& db = manager->Database();
        // The lock spans the whole loop because the count and the record pointers from Get hold
        // only while nobody changes the list.
        std::lock_guard guard(db.Lock());
        int n = 0;
        for (int i = 0; i < db.Count(); ++i)
            n += db.Get(i)->state == state;
        return n;
    }

    QTemporaryDir dir;
    std::string folder;
    // Atomic, like tick, because the host callbacks may read it on the worker's thread while the
    // test changes it.
    std::atomic<bool> online{true};
    uint32_t servers = 1;
    std::atomic<uint32_t> tick{1000};
    std::mutex lock;
    std::vector<Sent> sent;
    // Declared last so that it is destroyed first: its callbacks use the members above, and its
    // list file lies in dir.
    std::unique_ptr<TShareFilesManager> manager;
};

} // namespace

// Each case is loaded twice, once from the raw content and once from what the first load left on
// disk, so a damaged record must not come back on the second load.
TEST(SharedFileList, DamagedAndForeignFiles)
{
    struct Case {
        const char* name;
        std::string content;
        int records;
        std::string after; // the file once loaded; empty = unchanged
    };
    const std::string good1 = Slot(10, "/data/a.zip");
    const std::string good2 = Slot(20, "/data/b.exe");
    // DigestOf(0) is still not zero, so the size of 0 is what makes this record unfit.
    const std::string zero = Slot(0, "/data/c.zip");
    // The dot belongs to the folder, so the file name itself has no extension and the record is
    // dropped.
    const std::string noExtension = Slot(30, "/data.d/readme");
    const std::string padded = Slot(40, "  /data/d.rar \t");
    const std::vector<Case> cases = {
        {"signature only", Signature(), 0, ""},
        {"foreign", "MZ\x90\x00 something else entirely", 0, Signature()},
        {"shorter than a signature", "CF", 0, Signature()},
        {"bad record in the middle", Signature() + good1 + zero + good2, 2, ""},
        {"no extension", Signature() + good1 + noExtension, 1, ""},
        {"truncated record", Signature() + good1 + good2.substr(0, 100), 1, ""},
        {"blanks around the path", Signature() + padded, 1, ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string file = WriteFile(dir.filePath("SysLog.dat").toStdString(), c.content);
        {
            TDBFileServer db(file);
            EXPECT_EQ(db.Count(), c.records) << c.name;
            if (!c.after.empty()) {
                EXPECT_EQ(ReadAll(file), c.after) << c.name;
            }
        }
        // The first database has been destroyed by now, so this count comes purely from the file.
        TDBFileServer again(file);
        EXPECT_EQ(again.Count(), c.records) << c.name << ": the saved file holds what was kept";
    }
}

TEST(SharedFileList, KeepsRecordsAndTrimsPaths)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet; the database has to create it for the file to be
    // written.
    const std::string file = dir.filePath("sub/SysLog.dat").toStdString();
    {
        TDBFileServer db(file);
        TShareFileRecord r;
        r.fileSize = 77;
        r.path = "/data/Movie.AVI";
        r.digest = DigestOf(7);
        EXPECT_TRUE(db.Add(r, false));
        r.path = "/DATA/movie.avi";
        EXPECT_FALSE(db.Add(r, false)) << "paths compare without ASCII case";
        // With the flag false a known path is refused; with true the record is replaced, so the
        // count stays 1 and the file holds the 4 signature bytes plus a single record.
        r.fileSize = 78;
        EXPECT_TRUE(db.Add(r, true));
        EXPECT_EQ(db.Count(), 1);
    }
    EXPECT_EQ(ReadAll(file).size(), 4 + TShareFileRecord::kSize);
    WriteFile(file, Signature() + Slot(40, "  /data/d.rar \t"));
    TDBFileServer db(file);
    ASSERT_EQ(db.Count(), 1);
    EXPECT_EQ(db.Get(0)->path, "/data/d.rar");
    EXPECT_EQ(db.FindByDigest(DigestOf(40)), 0);
    EXPECT_EQ(db.Get(1), nullptr);
}

// For a known path, the same digest or no digest changes nothing, while a different digest
// replaces the old one. After that the file is found under the new digest only, with size 6, the
// length of "data 1".
TEST_F(ShareFilesTest, AddingTheSameFileAgain)
{
    const std::string path = AddFile(1);
    const TMD4Digest same = DigestOf(1);
    const TMD4Digest other = DigestOf(2);
    EXPECT_FALSE(manager->AddShareFile(path, &same, 6));
    EXPECT_FALSE(manager->AddShareFile(path, nullptr, 6));
    EXPECT_TRUE(manager->AddShareFile(path, &other, 6));
    EXPECT_FALSE(manager->AddShareFile(folder + "missing.bin", &other, 6));
    std::string found;
    int64_t size = 0;
    ASSERT_TRUE(manager->LocateFile(other, found, size));
    EXPECT_EQ(found, path);
    EXPECT_EQ(size, 6);
    EXPECT_FALSE(manager->LocateFile(same, found, size));
    EXPECT_FALSE(manager->LocateFile(TMD4Digest{}, found, size));
}

// A batch holds at most 60 files, so 61 split into 60 and 1. Each packet is a 17-byte header plus
// 16 bytes per digest: 977 bytes for the first and 33 for the second.
TEST_F(ShareFilesTest, SixtyOneFilesGoOutAsTwoBatches)
{
    for (int n = 1; n <= 61; ++n)
        AddFile(n);
    manager->RunCycle();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body.size(), 17u + 16 * 60);
    EXPECT_EQ(sent[1].body.size(), 17u + 16);
    const std::vector<uint8_t>& b = sent[0].body;
    uint32_t uid = 0;
    uint32_t session = 0;
    std::memcpy(&uid, b.data() + 4, 4);
    std::memcpy(&session, b.data() + 13, 4);
    EXPECT_EQ(b[0], 13);
    EXPECT_EQ(uid, 123457u);
    EXPECT_EQ(b[12], 1) << "publish kind";
    EXPECT_EQ(session, 0x5E55u);
    EXPECT_EQ(BatchId(sent[1]), BatchId(sent[0]) + 1);
    EXPECT_EQ(sent[0].address, kServerAddress);
    EXPECT_EQ(sent[0].port, kServerPort);
    EXPECT_EQ(CountInState(ssPublishing), 61);
    EXPECT_EQ(manager->PendingBatchCount(), 2u);
}

TEST_F(ShareFilesTest, RepliesCountOnlyFromTheServerAsked)
{
    AddFile(1);
    AddFile(2);
    manager->RunCycle();
    ASSERT_EQ(sent.size(), 1u);
    const uint32_t id = BatchId(sent[0]);

    const auto accepted = Reply(id, 1, 2);
    // Eight bytes end just before the status byte, so the reply is too short to be judged. The
    // next three calls each get one thing wrong: the port, the address, then the batch id.
    manager->HandleLocateFile(accepted.data(), 8, kServerAddress, kServerPort);
    manager->HandleLocateFile(accepted.data(), static_cast<int32_t>(accepted.size()), kServerAddress, kServerPort + 1);
    manager->HandleLocateFile(accepted.data(), static_cast<int32_t>(accepted.size()), kServerAddress + 1, kServerPort);
    const auto unknown = Reply(id + 100, 1, 2);
    manager->HandleLocateFile(unknown.data(), static_cast<int32_t>(unknown.size()), kServerAddress, kServerPort);
    EXPECT_EQ(CountInState(ssPublishing), 2) << "short, foreign and unknown replies change nothing";
    EXPECT_EQ(manager->PendingBatchCount(), 1u);

    manager->HandleLocateFile(accepted.data(), static_cast<int32_t>(accepted.size()), kServerAddress, kServerPort);
    EXPECT_EQ(CountInState(ssPublished), 2);
    EXPECT_EQ(manager->PendingBatchCount(), 0u);
    {
        TDBFileServer& db = manager->Database();
        std::lock_guard guard(db.Lock());
        EXPECT_EQ(db.Get(db.FindByDigest(DigestOf(1)))->publishTime, 46000.5);
    }
    // Opened while the manager still lives, so the published state must have reached the disk when
    // the reply was handled, not at shutdown.
    TDBFileServer reloaded(folder + "SysLog.dat");
    ASSERT_EQ(reloaded.Count(), 2);
    EXPECT_EQ(reloaded.Get(0)->state, ssPublished);
    EXPECT_GE(reloaded.Get(0)->serverValue, 500u);
}

TEST_F(ShareFilesTest, ALostReplyPublishesAgainAfterTenSeconds)
{
    AddFile(1);
    manager->RunCycle();
    ASSERT_EQ(sent.size(), 1u);
    // The age now equals the limit exactly and the batch still waits; it expires only once the
    // limit is passed, which the extra millisecond below does.
    tick += TShareFilesManager::kBatchExpiryMs;
    manager->RunCycle();
    EXPECT_EQ(sent.size(), 1u) << "not yet expired";
    tick += 1;
    manager->RunCycle();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(BatchId(sent[1]), BatchId(sent[0]));
    const auto late = Reply(BatchId(sent[0]), 1, 1);
    manager->HandleLocateFile(late.data(), static_cast<int32_t>(late.size()), kServerAddress, kServerPort);
    EXPECT_EQ(CountInState(ssPublishing), 1) << "a reply for an expired batch changes nothing";
}

// The reply still lists two files though one record has gone. The remaining record must be
// published and the deleted one must not be created again.
TEST_F(ShareFilesTest, ARecordDeletedWhileItsBatchWaits)
{
    const std::string first = AddFile(1);
    AddFile(2);
    manager->RunCycle();
    ASSERT_EQ(sent.size(), 1u);
    manager->Database().DeleteByPath(first);
    const auto accepted = Reply(BatchId(sent[0]), 1, 2);
    manager->HandleLocateFile(accepted.data(), static_cast<int32_t>(accepted.size()), kServerAddress, kServerPort);
    EXPECT_EQ(manager->Database().Count(), 1);
    EXPECT_EQ(CountInState(ssPublished), 1);
}

// One cycle does both steps: it hashes the file and publishes the result. The digest in the packet
// starts at byte 17, right after the header.
TEST_F(ShareFilesTest, DigestsFilesAddedWithoutOne)
{
    const std::string path = AddFile(3, false);
    EXPECT_EQ(CountInState(ssDigestDue), 1);
    manager->RunCycle();
    TMD4Digest expected{};
    ASSERT_TRUE(HashFileEd2k(path, expected, nullptr, true, nullptr));
    std::string found;
    int64_t size = 0;
    ASSERT_TRUE(manager->LocateFile(expected, found, size));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(0, std::memcmp(sent[0].body.data() + 17, expected.data(), 16));
}

// The two obstacles are tried one at a time, first offline with a server, then online without one.
// The record stays due, so nothing is lost while publishing is impossible.
TEST_F(ShareFilesTest, NothingGoesOutOfflineOrWithoutServers)
{
    AddFile(1);
    online = false;
    manager->RunCycle();
    servers = 0;
    online = true;
    manager->RunCycle();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(CountInState(ssPublishDue), 1);
    EXPECT_FALSE(manager->AnnounceSource(DigestOf(1)));
}

TEST_F(ShareFilesTest, CheckAtStartSortsRecordsByAge)
{
    const std::string kept = AddFile(1);
    AddFile(2);
    const std::string gone = AddFile(3);
    manager->RunCycle();
    const auto accepted = Reply(BatchId(sent[0]), 1, 3);
    manager->HandleLocateFile(accepted.data(), static_cast<int32_t>(accepted.size()), kServerAddress, kServerPort);
    std::remove(gone.c_str());
    manager.reset();
    // Emptied so that the final check sees only what the restarted manager sends.
    sent.clear();

    Make();
    // Overrides the 12 hours set in Make. The host's clock stands still at 46000.5, so the age of
    // the records is exactly 0, and even a limit of 0 hours leaves them published.
    manager->SetAgeLimitHours(0);
    manager->RunCycle();
    EXPECT_EQ(manager->Database().Count(), 2) << "a vanished file leaves the list";
    EXPECT_EQ(CountInState(ssPublished), 2) << "published within the age limit";
    EXPECT_TRUE(sent.empty());
}

TEST_F(ShareFilesTest, RepublishAndSourceReport)
{
    AddFile(1);
    manager->RunCycle();
    const auto accepted = Reply(BatchId(sent[0]), 1, 1);
    manager->HandleLocateFile(accepted.data(), static_cast<int32_t>(accepted.size()), kServerAddress, kServerPort);
    manager->RequestRepublish(false);
    manager->RunCycle();
    ASSERT_EQ(sent.size(), 2u) << "a requested republish sends published files again";
    // The tick has not moved since the first request, so this one falls within the waiting time
    // and the cycle sends nothing.
    manager->RequestRepublish(false);
    manager->RunCycle();
    EXPECT_EQ(sent.size(), 2u) << "not twice within twenty minutes";

    // Goes out at once, without a cycle. The 33 bytes are the 17-byte header and one digest.
    ASSERT_TRUE(manager->AnnounceSource(DigestOf(1)));
    const Sent& report = sent.back();
    EXPECT_EQ(report.body.size(), 33u);
    EXPECT_EQ(report.body[12], 0) << "source report kind";
    EXPECT_LE(BatchId(report), 998u);
    EXPECT_FALSE(manager->AnnounceSource(TMD4Digest{}));
}

TEST_F(ShareFilesTest, OwnWorkerPublishesAndStops)
{
    manager->SetOwnWorker(true);
    AddFile(1);
    manager->SetActive(true);
    // Waits up to 500 times 10 ms, about five seconds. The lock is released before each sleep so
    // that the worker can get into the send callback.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard guard(lock);
            if (!sent.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    manager->SetActive(false);
    std::lock_guard guard(lock);
    // The clock never moves, so the unanswered batch cannot expire and go out a second time while
    // the worker runs.
    EXPECT_EQ(sent.size(), 1u);
}
