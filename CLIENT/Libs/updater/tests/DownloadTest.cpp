/*
 * Runs whole downloads on loopback, from scripted Python servers and from other DownloadNode
 * objects, and compares the ed2k hash of the file that lands with that of its source. A test
 * writes a source under files/, starts its servers, configures and starts a node, adds records and
 * waits for the node's count of finished downloads. Expected hashes are taken from the source
 * file, so no digest is fixed in the code. The server scripts also print the requests they get,
 * which lets tests check who delivered and from which offset.
 */
#include "DownloadFiles.h"
#include "DownloadTestHost.h"

#include "FileHash.h"
#include "FileUtils.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace updater;
using namespace updatertest;

namespace {

TMD4Digest Ed2kOf(const std::string& path)
{
    TMD4Digest digest{};
    HashFileEd2k(path, digest, nullptr, true, nullptr);
    return digest;
}

// Where each download of the node stands, for the message of a failed wait.
std::string Progress(DownloadNode& node)
{
    // Runs when an assertion has already failed, since gtest evaluates the streamed message just
    // then; it shows the tasks as they stood when the wait ran out.
    std::string out;
    for (TDownTask* task : node.manager.DownTasks()) {
        out += task->Record().fileName + ": state " + std::to_string(task->State()) + ", "
            + std::to_string(task->DownloadedBytes()) + " bytes, " + std::to_string(task->WebSourceCount())
            + " web and " + std::to_string(task->PeerSourceCount()) + " peer sources; ";
    }
    return out;
}

// Gives each test a fresh temporary folder. The nodes and servers are locals of the test body, so
// they are gone before this object removes the folder under them.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps gtest from running the test body.
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath("files");
        QDir(folder.path()).mkpath("down");
    }

    std::string Path(const std::string& name) const
    {
        return folder.filePath(QString::fromStdString(name)).toStdString();
    }

    // A record as a link gives it: name, size and hash, saved into down/.
    TTaskRecord Record(const std::string& name, int64_t size, const TMD4Digest& hash, const std::string& web = {})
    {
        TTaskRecord record;
        record.fileName = name;
        record.fileSize = size;
        record.fileHash = hash;
        // An empty hash marks the record as one whose hash must be found out: moved.bin below gets
        // 1, plain.bin gets 0.
        record.hashUnknown = DigestIsEmpty(hash) ? 1 : 0;
        record.savedFileName = Path("down/" + name);
        record.webAddress = web;
        return record;
    }

    // Called before Start, so the manager knows its list file when it becomes active. Two nodes
    // given the same list path, one after the other, share their downloads through it.
    static void Configure(DownloadNode& node, const std::string& list)
    {
        node.manager.DownListFileName = list;
        node.manager.AutoStartOnActive = true;
    }

    QTemporaryDir folder;
};

} // namespace

// Two records lead to the same bytes: one knows its size and hash, the other has size 0, no hash
// and an address that goes through /moved. Both must end with the same hash in their records, so
// for the second it has to be filled in during the download.
TEST_F(DownloadTest, AWebDownloadFromAPlainServerLandsWithItsHash)
{
    const std::string source = Path("files/plain.bin");
    WriteBytes(source, 20 * 1024 * 1024, 1);
    const TMD4Digest hash = Ed2kOf(source);
    vortest::Fixture http("http_peer.py", {"--files", QString::fromStdString(Path("files"))});
    ASSERT_TRUE(http.started());
    const std::string base = "http://127.0.0.1:" + std::to_string(http.port());

    DownloadNode node(1001);
    Configure(node, Path("list/downlist.dat"));
    node.Start();
    TTaskRecord plain = Record("plain.bin", 20 * 1024 * 1024, hash, base + "/plain/plain.bin");
    TTaskRecord moved = Record("moved.bin", 0, {}, base + "/moved?/files/plain.bin");
    ASSERT_NE(node.manager.AddTask(plain), nullptr);
    ASSERT_NE(node.manager.AddTask(moved), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return node.finished == 2; }, 60000)) << Progress(node);

    for (TDownTask* task : node.manager.DownTasks()) {
        EXPECT_EQ(task->State(), dsCompleted);
        EXPECT_EQ(Ed2kOf(task->Record().savedFileName), hash) << task->Record().savedFileName;
        EXPECT_TRUE(DigestEqual(task->Record().fileHash, hash));
    }
    EXPECT_EQ(GetFileSize64(Path("down/plain.bin")), 20 * 1024 * 1024);
}

// The parameter picks the server: false for HTTP, true for FTP.
class RestartTest : public DownloadTest, public ::testing::WithParamInterface<bool> {};

// The first node is stopped with at least 10 of 20 MiB done. A second one starts on the same list,
// and the offsets it requests are held against the blocks that were written at the stop.
TEST_P(RestartTest, AStoppedDownloadGoesOnFromTheListWithoutFetchingWrittenBlocks)
{
    const bool ftp = GetParam();
    const std::string source = Path("files/big.bin");
    WriteBytes(source, 20 * 1024 * 1024, 2);
    const TMD4Digest hash = Ed2kOf(source);
    vortest::Fixture server(ftp ? "ftp_server.py" : "http_peer.py",
                            ftp ? QStringList{"--root", QString::fromStdString(Path("files"))}
                                : QStringList{"--files", QString::fromStdString(Path("files"))});
    ASSERT_TRUE(server.started());
    const std::string address = (ftp ? "ftp://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(server.port())
        + (ftp ? "/big.bin" : "/files/big.bin");
    const std::string list = Path("list/downlist.dat");

    std::vector<uint8_t> writtenAtStop;
    {
        DownloadNode node(1002);
        Configure(node, list);
        // Slow enough to be stopped half way.
        node.manager.MaxDownBandwide = 6000;
        node.Start();
        TTaskRecord record = Record("big.bin", 20 * 1024 * 1024, hash, address);
        TDownTask* task = node.manager.AddTask(record);
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return task->DownloadedBytes() >= 10 * 1024 * 1024; }, 60000));
        node.manager.SetActive(false);
        // The bitmap is read under the task's lock and kept outside this block, so it outlives the
        // first node. The guard is declared after the node, so the lock is released before the
        // node's destructor stops the manager.
        std::lock_guard guard(task->Lock());
        writtenAtStop = task->Files().BlockBitmap();
        // A finished file would leave the second node nothing to request, and the offset check
        // below nothing to look at.
        ASSERT_FALSE(task->IsComplete());
    }
    // Every request of the stopped node went out before its end, but a loaded machine can print the last of
    // them well after that: the web server stamps the second node's requests with a new generation, the
    // FTP server's lines are drained with a long quiet time.
    if (ftp)
        LinesStartingWith(server, "RETR", 1500);
    else
        ASSERT_TRUE(MarkHttpGeneration(server.port()));

    DownloadNode node(1002);
    Configure(node, list);
    node.Start();
    // No AddTask was called on this node, so its one task came from the list file.
    ASSERT_EQ(node.manager.DownTasks().size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return node.finished == 1; }, 60000)) << Progress(node);
    TDownTask* task = node.manager.DownTasks()[0];
    EXPECT_EQ(task->CheckResult(), fcVerified);
    EXPECT_EQ(Ed2kOf(Path("down/big.bin")), hash);
    const std::vector<std::string> secondRun = LinesStartingWith(server, ftp ? "RETR" : "G1 GET");
    EXPECT_FALSE(secondRun.empty());
    for (const std::string& line : secondRun) {
        // The last number on a request line is the byte offset. Offset 10486784 is block 10241,
        // which is bit 1 of bitmap byte 1280; that bit must have been clear at the stop, or a
        // written block is fetched again.
        const int64_t offset = std::stoll(line.substr(line.rfind(' ') + 1));
        const int64_t block = offset / 1024;
        ASSERT_EQ(offset % 1024, 0) << line;
        EXPECT_FALSE(writtenAtStop[static_cast<size_t>(block / 8)] & (1u << (block % 8))) << line;
    }
}

// The lambda turns the flag into the test name's suffix, so a failure shows Http or Ftp instead of
// an index.
INSTANTIATE_TEST_SUITE_P(HttpAndFtp, RestartTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ftp" : "Http"; });

class PeerDownloadTest : public DownloadTest {
protected:
    // Starts a script that serves the file under the given user ID; with corrupt at 0 or above,
    // that block number is passed on as the one to spoil. The caller holds the returned pointer
    // for as long as the peer is needed. EXPECT is used because gtest's ASSERT macros don't
    // compile in a function that returns a value.
    std::unique_ptr<vortest::Fixture> ScriptedPeer(const std::string& file, int uid, int corrupt = -1)
    {
        QStringList args{"--serve", QString::fromStdString(file), "--serve-uid", QString::number(uid)};
        if (corrupt >= 0)
            args << "--corrupt-block" << QString::number(corrupt);
        auto peer = std::make_unique<vortest::Fixture>("updater_server.py", args << "--lifetime" << "100");
        EXPECT_TRUE(peer->started());
        return peer;
    }
};

// The client learns of three sources from the locate server: two scripted peers and the serving
// node, whose entry carries the relay's port so that its traffic takes the lossy path. The size of
// 3 MiB + 100 makes 3072 full blocks and a last one of 100 bytes.
TEST_F(PeerDownloadTest, AFileAssemblesFromScriptedPeersAndAServingClientOverALossyPath)
{
    const std::string source = Path("files/shared.bin");
    WriteBytes(source, 3 * 1024 * 1024 + 100, 3);
    const TMD4Digest hash = Ed2kOf(source);

    DownloadNode server(2001);
    server.Share(source);
    server.Start();
    DownloadNode client(2002);
    // Both nodes pick their ports in the constructor, so the relay can be set up between them
    // before the client starts.
    vortest::Fixture lossy("lossy_udp.py", {"--a", QString::number(client.Port()), "--b",
                                            QString::number(server.Port()), "--drop", "0.02", "--seed", "5"});
    ASSERT_TRUE(lossy.started());
    auto first = ScriptedPeer(source, 3001);
    auto second = ScriptedPeer(source, 3002);
    vortest::Fixture locate("updater_server.py",
                            {"--peer", QString("3001:%1:0").arg(first->port()), "--peer",
                             QString("3002:%1:0").arg(second->port()), "--peer",
                             QString("2001:%1:0").arg(lossy.port()), "--lifetime", "100"});
    ASSERT_TRUE(locate.started());
    // Set before Start, because the manager is told there is no locate server while this is 0.
    client.locatePort = locate.port();
    Configure(client, Path("list/downlist.dat"));
    client.Start();

    TTaskRecord record = Record("shared.bin", 3 * 1024 * 1024 + 100, hash);
    TDownTask* task = client.manager.AddTask(record);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return client.finished == 1; }, 60000)) << Progress(client);
    EXPECT_EQ(task->CheckResult(), fcVerified);
    EXPECT_EQ(Ed2kOf(Path("down/shared.bin")), hash);
    EXPECT_FALSE(LinesStartingWith(*first, "BLOCKS").empty());
    EXPECT_FALSE(LinesStartingWith(*second, "BLOCKS").empty());
    // Either sign of service is enough: with no upload task but some datagrams sent, the sum is 0
    // + 1.
    EXPECT_GT(server.manager.UpTaskCount() + static_cast<size_t>(server.client->Counters().datagramsSent > 0), 0u);
}

TEST_F(PeerDownloadTest, ASegmentThatFailsTheCheckComesAgainFromAnotherSource)
{
    const std::string source = Path("files/two.bin");
    const int64_t size = 10 * 1024 * 1024;
    WriteBytes(source, static_cast<size_t>(size), 4);
    const TMD4Digest hash = Ed2kOf(source);
    auto good = ScriptedPeer(source, 3101);
    // A segment holds 9500 blocks, so block 9600 lies in the second one, which has the remaining
    // 740 of the file's 10240. If this peer delivers that segment, its check fails and the segment
    // must be fetched again for the file to verify.
    auto bad = ScriptedPeer(source, 3102, 9600);
    vortest::Fixture locate("updater_server.py", {"--peer", QString("3101:%1:0").arg(good->port()), "--peer",
                                                  QString("3102:%1:0").arg(bad->port()), "--lifetime", "100"});
    ASSERT_TRUE(locate.started());
    DownloadNode client(2102);
    client.locatePort = locate.port();
    Configure(client, Path("list/downlist.dat"));
    client.Start();
    TTaskRecord record = Record("two.bin", size, hash);
    TDownTask* task = client.manager.AddTask(record);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return client.finished == 1; }, 90000)) << Progress(client);
    EXPECT_EQ(task->CheckResult(), fcVerified);
    EXPECT_EQ(Ed2kOf(Path("down/two.bin")), hash);
}
