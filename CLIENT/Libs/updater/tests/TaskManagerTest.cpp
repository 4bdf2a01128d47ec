/*
 * Drives a TTaskManager through its public calls and checks which downloads run, what it answers
 * to peers and what it keeps on disk. The fixture turns off the manager's own worker, so work
 * happens only inside HandlePeerCommand, SetActive, AddTask and the WorkerPass calls a test makes,
 * with time read from the fixture's now. Peer commands go in as built byte buffers, and outgoing
 * datagrams land in sent, where tests count or parse them. Share must come before requests for the
 * shared file, since OnLocateFile answers from the hash, path and size it stores.
 */
#include "CmdStream.h"
#include "DownTask.h"
#include "DownloadFiles.h"
#include "DownloadMessages.h"
#include "FileHash.h"
#include "TaskManager.h"
#include "UpTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace updater;
using namespace updatertest;

namespace {

constexpr uint32_t kPeerAddress = 0x0100007F; // 127.0.0.1 in network order
constexpr uint16_t kPeerPort = 4000;

// One outgoing datagram as the manager handed it to OnUDPSendBuffer. Command joins the first two
// bytes with the low byte first, so bytes must hold at least two.
struct Sent {
    uint32_t address;
    uint16_t port;
    bool encrypt;
    std::vector<uint8_t> bytes;
    uint16_t Command() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
};

// MD4 of a short text, which gives each name its own repeatable hash without a real file behind
// it.
TMD4Digest HashOf(const char* text)
{
    TMD4Digest digest{};
    MD4Text(text, digest);
    return digest;
}

// A manager whose passes and clock the test drives, and whose datagrams it keeps.
class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Must be set before any SetActive(true), so that no pass runs behind the test's back and
        // counts after one WorkerPass are exact.
        manager.SetOwnWorker(false);
        // Reads now through this at every call, so adding to now is all a test does to move the
        // manager's clock.
        manager.SetTickSource([this] { return now; });
        manager.DownListFileName = Path("list/downlist.dat");
        manager.OnUDPSendBuffer = [this](TTaskManager&, uint32_t address, uint16_t port, const uint8_t* buffer,
                                         int32_t length, bool encrypt, bool& result) {
            // The bytes are copied because the tests look at them long after this callback has
            // returned.
            sent.push_back({address, port, encrypt, std::vector<uint8_t>(buffer, buffer + length)});
            result = true;
        };
        manager.OnLocateFile = [this](TTaskManager&, const TMD4Digest& hash, std::string& name, int64_t& size) {
            // For any other hash name and size stay as the manager passed them in, which stands
            // for a file that is not shared.
            if (DigestEqual(hash, sharedHash)) {
                name = sharedPath;
                size = sharedSize;
            }
        };
        TSessionInfo session;
        session.userId = 777;
        session.publicAddress = 0x0200007F;
        session.publicPort = 5000;
        manager.SetSession(session, 1);
    }

    std::string Path(const std::string& name) const { return folder.filePath(QString::fromStdString(name)).toStdString(); }

    // The hash is that of the name, not of any content, and the target lies under down/ in the
    // temporary folder, so records with different names count as different files.
    TTaskRecord Record(const char* name, int64_t size)
    {
        TTaskRecord record;
        record.fileSize = size;
        record.fileHash = HashOf(name);
        record.fileName = name;
        record.savedFileName = Path(std::string("down/") + name);
        return record;
    }

    // Creates the file on disk and remembers its ed2k hash, path and size for OnLocateFile. A
    // second call replaces the first file as the shared one.
    void Share(const std::string& name, size_t size)
    {
        sharedPath = Path(name);
        WriteBytes(sharedPath, size, 3);
        sharedSize = static_cast<int64_t>(size);
        HashFileEd2k(sharedPath, sharedHash, nullptr, true, nullptr);
    }

    // Delivers a whole datagram as if it came from the given peer. The command number is taken
    // from its first two bytes, low byte first, and those bytes stay in the data passed on.
    void Command(const uint8_t* data, int32_t size, uint32_t address = kPeerAddress, uint16_t port = kPeerPort)
    {
        const auto command = static_cast<uint16_t>(data[0] | data[1] << 8);
        manager.HandlePeerCommand(command, port, address, size, data);
    }

    std::vector<uint8_t> FileRequest(const TMD4Digest& hash, int64_t size, uint8_t kind = 0)
    {
        TFileRequest request;
        request.fileHash = hash;
        request.fileSize = size;
        request.requesterUserId = 55;
        request.fileKind = kind;
        std::vector<uint8_t> out(kFileRequestSize);
        BuildFileRequest(request, out.data(), kFileRequestSize);
        return out;
    }

    // The buffer is made for the largest allowed block count and then cut to the length
    // BuildBlockRequest returns, so size() is the true datagram length. An empty block list gives
    // the request with count zero.
    std::vector<uint8_t> BlockRequest(const TMD4Digest& hash, std::vector<int32_t> blocks, uint32_t user = 55)
    {
        TBlockRequest request;
        request.fileHash = hash;
        request.requesterUserId = user;
        request.blocks = std::move(blocks);
        std::vector<uint8_t> out(kBlockRequestSize + 4 * kMaxBlockRequestCount);
        out.resize(static_cast<size_t>(BuildBlockRequest(request, out.data(), static_cast<int32_t>(out.size()))));
        return out;
    }

    // Uses EXPECT and an if because ASSERT macros need a function returning void; with nothing
    // sent the caller gets a default reply and the test is already marked as failed.
    TFileReply LastReply()
    {
        TFileReply reply;
        EXPECT_FALSE(sent.empty());
        if (!sent.empty()) {
            EXPECT_TRUE(ReadFileReply(sent.back().bytes.data(), static_cast<int32_t>(sent.back().bytes.size()), reply));
        }
        return reply;
    }

    // Tells block data from other datagrams by the encrypt flag alone: those sent with encrypt
    // false are counted.
    size_t BlockDataSent() const
    {
        size_t n = 0;
        for (const Sent& s : sent)
            n += s.encrypt ? 0 : 1;
        return n;
    }

    QTemporaryDir folder;
    // Milliseconds; tests add 1001 to step just past one full second.
    uint32_t now = 100000;
    std::vector<Sent> sent;
    std::string sharedPath;
    int64_t sharedSize = 0;
    TMD4Digest sharedHash{};
    // Last, so that it goes first: its shutdown still sends.
    TTaskManager manager;
};

} // namespace

TEST_F(TaskManagerTest, FiveOfSevenQueuedDownloadsRunAndAStoppedOneGivesItsPlace)
{
    manager.SetActive(true);
    std::vector<TDownTask*> tasks;
    for (int i = 0; i < 7; ++i) {
        // The temporary string lives to the end of this statement, and Record copies the name, so
        // the pointer is not used after it is gone.
        TTaskRecord record = Record(("f" + std::to_string(i) + ".bin").c_str(), 4096);
        tasks.push_back(manager.AddTask(record));
        ASSERT_NE(tasks.back(), nullptr);
        EXPECT_EQ(record.addResult, 0);
    }
    // Adding only queues. This pass starts tasks 0 to 4 and leaves 5 and 6 waiting.
    manager.WorkerPass();
    EXPECT_EQ(manager.RunningCount(), 5);
    EXPECT_EQ(tasks[5]->State(), dsQueued);
    // Stopping frees a place, but the next pass fills it: task 5 moves up in the order of adding,
    // and task 6 still waits.
    tasks[0]->StopTask();
    manager.WorkerPass();
    EXPECT_EQ(manager.RunningCount(), 5);
    EXPECT_EQ(tasks[5]->State(), dsConnecting);
    EXPECT_EQ(tasks[6]->State(), dsQueued);
}

TEST_F(TaskManagerTest, TheSameDownloadAddedTwiceIsOneDownload)
{
    manager.SetActive(true);
    TTaskRecord first = Record("same.bin", 4096);
    first.webAddress = "http://127.0.0.1:9/same.bin";
    // Copied before the first AddTask, because AddTask writes its result into the record it is
    // given. The second call must report 1, already there, and return the existing task.
    TTaskRecord second = first;
    TDownTask* a = manager.AddTask(first);
    TDownTask* b = manager.AddTask(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(second.addResult, 1);
    EXPECT_EQ(manager.DownTasks().size(), 1u);
}

TEST_F(TaskManagerTest, UploadsSendAtMostTheBandwidthLimitPerSecond)
{
    Share("shared.bin", 400 * 1024);
    manager.MaxUpBandwide = 100;
    manager.MaxUpFileCount = 3;
    manager.SetActive(true);
    // Twenty requests of 16 blocks each, 0-15 up to 304-319. With 1024 bytes to a block the file
    // has 400 blocks, so all 320 lie inside it.
    for (int32_t first = 0; first < 320; first += 16) {
        std::vector<int32_t> blocks;
        for (int32_t b = first; b < first + 16; ++b)
            blocks.push_back(b);
        const std::vector<uint8_t> request = BlockRequest(sharedHash, blocks);
        Command(request.data(), static_cast<int32_t>(request.size()));
    }
    manager.WorkerPass();
    // The limit of 100 counts blocks here: 100 of the 320 are out after the first pass and 220
    // stay in the pool.
    EXPECT_EQ(BlockDataSent(), 100u);
    EXPECT_EQ(manager.SendPoolCount(), 220);
    now += 1001;
    manager.WorkerPass();
    // The second pass in the same tick must add nothing beyond the new second's 100. At the end
    // 300 of 320 are sent, so it is the limit and not an empty pool that holds the count down.
    manager.WorkerPass();
    EXPECT_EQ(BlockDataSent(), 200u);
    now += 1001;
    manager.WorkerPass();
    manager.WorkerPass();
    EXPECT_EQ(BlockDataSent(), 300u);
}

TEST_F(TaskManagerTest, FileRequestsAreAnsweredByWhatIsSharedOrBeingDownloaded)
{
    Share("shared.bin", 3000);
    manager.EnableBTType = true;
    manager.SetActive(true);
    TTaskRecord big = Record("big.bin", 20 * 1024 * 1024);
    TTaskRecord small = Record("small.bin", 5 * 1024 * 1024);
    ASSERT_NE(manager.AddTask(big), nullptr);
    ASSERT_NE(manager.AddTask(small), nullptr);

    // Asking for the shared file with size 0 is refused, yet the reply carries its real size of
    // 3000. For the unknown file the 3000 is the size from the request coming back. Only the 20
    // MiB download is offered as partial, with a segment map of one byte.
    const struct {
        const char* what;
        TMD4Digest hash;
        int64_t size;
        uint8_t status;
        int64_t answeredSize;
        size_t mapBytes;
    } cases[] = {
        {"a download of 20 MiB in progress", big.fileHash, big.fileSize, frsPartial, big.fileSize, 1},
        {"a download of 5 MiB in progress", small.fileHash, small.fileSize, frsNotAvailable, small.fileSize, 0},
        {"a shared file asked with size 0", sharedHash, 0, frsNotAvailable, 3000, 0},
        {"a shared file asked with its size", sharedHash, 3000, frsAvailable, 3000, 0},
        {"an unknown file", HashOf("none"), 3000, frsNotAvailable, 3000, 0},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> request = FileRequest(c.hash, c.size);
        Command(request.data(), static_cast<int32_t>(request.size()));
        const TFileReply reply = LastReply();
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.fileSize, c.answeredSize) << c.what;
        EXPECT_EQ(reply.segmentMap.size(), c.mapBytes) << c.what;
        EXPECT_EQ(sent.back().address, kPeerAddress) << c.what;
        EXPECT_EQ(sent.back().port, kPeerPort) << c.what;
    }
}

TEST_F(TaskManagerTest, ARelayedFileRequestIsAnsweredElsewhereOnlyForAServer)
{
    Share("shared.bin", 3000);
    // Only the peer's address together with port 6000 counts as a server; the same address with
    // port 4000 does not.
    manager.OnIsServerAddress = [](uint32_t address, uint16_t port) { return address == kPeerAddress && port == 6000; };
    manager.SetActive(true);
    TRelayFileRequest request;
    request.targetUserId = 777;
    request.requesterUserId = 55;
    request.publicAddress = 0x0900000A;
    request.publicPort = 7000;
    request.fileHash = sharedHash;
    request.fileSize = 3000;
    std::vector<uint8_t> bytes(kRelayFileRequestSize);
    BuildRelayFileRequest(request, bytes.data(), kRelayFileRequestSize);

    // Sent from port 4000, so the public address inside the request is ignored and the answer goes
    // back to the sender. The same bytes from port 6000 are answered to 0x0900000A, port 7000.
    Command(bytes.data(), kRelayFileRequestSize, kPeerAddress, kPeerPort);
    EXPECT_EQ(sent.back().address, kPeerAddress);
    EXPECT_EQ(sent.back().port, kPeerPort);
    Command(bytes.data(), kRelayFileRequestSize, kPeerAddress, 6000);
    EXPECT_EQ(sent.back().address, 0x0900000Au);
    EXPECT_EQ(sent.back().port, 7000);
}

TEST_F(TaskManagerTest, CommandsShorterThanTheirMinimumAreDropped)
{
    Share("shared.bin", 3000);
    manager.SetActive(true);
    // Each pair is a command number and the smallest size it is accepted with; the loop offers one
    // byte less.
    const struct {
        uint16_t command;
        int32_t minimum;
    } cases[] = {{16, 303}, {17, 292}, {18, 290}, {19, 289}, {21, 21}, {23, 22}, {25, 61}, {31, 24}, {32, 28}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(static_cast<size_t>(c.minimum), 0);
        bytes[0] = static_cast<uint8_t>(c.command);
        // Puts the shared file's hash at offset 4, so that a command reading its hash there would
        // name a real file. It ends at byte 20, which fits even the smallest buffer of 21.
        std::memcpy(bytes.data() + 4, sharedHash.data(), 16);
        manager.HandlePeerCommand(c.command, kPeerPort, kPeerAddress, c.minimum - 1, bytes.data());
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(manager.UpTaskCount(), 0u);
}

TEST_F(TaskManagerTest, BlockRequestsServeTheFileFromOneReadAndCountZeroEndsTheUpload)
{
    Share("shared.bin", 2500);
    manager.SetActive(true);
    int deleted = 0;
    manager.OnDeleteUpTask = [&](TTaskManager&, TUpTask&) { ++deleted; };
    const std::vector<uint8_t> request = BlockRequest(sharedHash, {0, 1, 2});
    Command(request.data(), static_cast<int32_t>(request.size()));
    // No WorkerPass has run: without a limit set by the test, the blocks go out while the request
    // is being handled.
    ASSERT_EQ(BlockDataSent(), 3u);
    TBlockData last;
    // The block message starts after the first five bytes of the datagram. Block 2 is the short
    // last one: 2500 - 2 * 1024 = 452 bytes.
    ASSERT_TRUE(ReadBlockData(sent.back().bytes.data() + 5, static_cast<int32_t>(sent.back().bytes.size()) - 5, last));
    EXPECT_EQ(last.blockNumber, 2);
    EXPECT_EQ(last.data.size(), 452u);
    EXPECT_EQ(manager.UpTaskCount(), 1u);

    const std::vector<uint8_t> stop = BlockRequest(sharedHash, {});
    Command(stop.data(), static_cast<int32_t>(stop.size()));
    EXPECT_EQ(manager.UpTaskCount(), 0u);
    EXPECT_EQ(deleted, 1);

    // Block 5 would start at byte 5120, past the end of the 2500-byte file. The request leaves no
    // upload behind, but OnDeleteUpTask still fires once more.
    const std::vector<uint8_t> outside = BlockRequest(sharedHash, {5});
    Command(outside.data(), static_cast<int32_t>(outside.size()));
    EXPECT_EQ(manager.UpTaskCount(), 0u);
    EXPECT_EQ(deleted, 2);
}

TEST_F(TaskManagerTest, AnUploadIdleForTwentySecondsIsDropped)
{
    Share("shared.bin", 2500);
    manager.SetActive(true);
    const std::vector<uint8_t> request = BlockRequest(sharedHash, {0});
    Command(request.data(), static_cast<int32_t>(request.size()));
    ASSERT_EQ(manager.UpTaskCount(), 1u);
    // 19 steps of 1001 ms make 19019 ms without a request, still under twenty seconds. The three
    // further steps bring it to 22022 ms, and the upload is gone.
    for (int second = 0; second < 19; ++second) {
        now += 1001;
        manager.WorkerPass();
    }
    EXPECT_EQ(manager.UpTaskCount(), 1u);
    for (int second = 0; second < 3; ++second) {
        now += 1001;
        manager.WorkerPass();
    }
    EXPECT_EQ(manager.UpTaskCount(), 0u);
}

TEST_F(TaskManagerTest, TheListFileIsReadOnceAndDamagedEntriesLeaveIt)
{
    {
        // Lives only in this block, so it is shut down and destroyed before the fixture's manager
        // reads the same list file.
        TTaskManager first;
        first.SetOwnWorker(false);
        first.DownListFileName = manager.DownListFileName;
        first.SetActive(true);
        TTaskRecord a = Record("a.bin", 4096);
        TTaskRecord b = Record("b.bin", 4096);
        ASSERT_NE(first.AddTask(a), nullptr);
        ASSERT_NE(first.AddTask(b), nullptr);
        first.SetActive(false);
    }
    // One configuration file one byte too long.
    std::ofstream(Path("down/b.bin.tmp.cfg"), std::ios::binary | std::ios::app).put('x');
    manager.AutoStartOnActive = true;
    manager.SetActive(true);
    ASSERT_EQ(manager.DownTasks().size(), 1u);
    EXPECT_EQ(manager.DownTasks()[0]->Record().fileName, "a.bin");
    EXPECT_EQ(manager.DownTasks()[0]->State(), dsQueued);
    std::ifstream list(manager.DownListFileName);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(list, line))
        lines.push_back(line);
    // getline removes only the line feed, so the carriage return of each CRLF line is still there.
    // The entry of b.bin is no longer in the file.
    EXPECT_EQ(lines, std::vector<std::string>{Path("down/a.bin.tmp.cfg") + "\r"});
    // Going inactive and active again must not load the list a second time, which would show as
    // two tasks.
    manager.SetActive(false);
    manager.SetActive(true);
    EXPECT_EQ(manager.DownTasks().size(), 1u);
}
