/*
 * Checks how web addresses are taken apart and how files are fetched over HTTP and FTP. The name
 * and stream tests feed values straight into the functions; the fixture tests start a local Python
 * server and talk to it. There Resolve() looks an address up, or a TP2SDownFile asks a RangePlan
 * for a range and hands it the bytes that arrive, while the test thread polls for progress.
 * Afterwards the plan's copy is compared with the served content, and the request lines the server
 * printed show how often it was asked and from which offset.
 */
#include "DownloadFiles.h"
#include "P2SDownFile.h"
#include "P2SStream.h"
#include "ResolveUrl.h"
#include "WebNames.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace updater;
using namespace updatertest;

namespace {

// Polls every 10 ms, as the work waited for goes on in other threads. The condition is tested
// before the clock, so one that already holds succeeds even with a timeout of 0.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. Neighbouring
// blocks differ, which lets a block written at the wrong offset show up in a comparison.
std::vector<uint8_t> Pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The middle bits are taken because the low bits of such a generator repeat after very few
        // steps.
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// The stream closes when the function returns, so the bytes are written out before a server
// started afterwards reads the file.
void WriteFile(const QString& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first line the fixture prints that starts with prefix; empty when none comes in time.
std::string LineStartingWith(vortest::Fixture& fixture, const std::string& prefix)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        // Lines without the prefix are read and dropped, and so is a match once returned. A second
        // call with the same prefix therefore waits for a second line. An empty line ends the
        // search early.
        const QByteArray line = fixture.readLine(5000).trimmed();
        if (line.isEmpty() || line.startsWith(prefix.c_str()))
            return line.toStdString();
    }
    return {};
}

// Plays the download's side of a connection: ranges from a plan, data into a copy of the file.
class RangePlan {
public:
    RangePlan(int64_t size, std::vector<std::pair<int64_t, int64_t>> ranges)
        : m_file(static_cast<size_t>(size))
        , m_ranges(std::move(ranges))
    {
    }

    // The handler keeps a pointer to the plan, so the plan has to outlive the connection that
    // holds it. The tests get this by declaring the plan first.
    TP2SDownFile::DataHandler Data()
    {
        return [this](int, const uint8_t* data, int64_t length, int64_t offset) {
            std::lock_guard guard(m_lock);
            // A piece reaching past the file is noted and dropped: copying it would write beyond
            // the vector. It does not count as received either.
            if (offset < 0 || offset + length > static_cast<int64_t>(m_file.size())) {
                m_outside = true;
                return;
            }
            std::memcpy(m_file.data() + offset, data, static_cast<size_t>(length));
            // Counts delivered bytes, not distinct ones: a block that comes twice is added twice.
            m_received += length;
            // A piece may be shorter than whole 1024-byte blocks only where it ends the file. With
            // 100000 bytes that is the tail of 672 after 97 blocks (99328).
            if (length % 1024 != 0 && offset + length != static_cast<int64_t>(m_file.size()))
                m_partialBlock = true;
        };
    }

    // Hands out the planned ranges in order, each from start up to but not including end.
    // Returning false once they are used up tells the connection that there is no more work, and
    // the tests then wait for Stopped().
    TP2SDownFile::RangeHandler Range()
    {
        return [this](int64_t, int64_t& start, int64_t& end) {
            std::lock_guard guard(m_lock);
            if (m_next >= m_ranges.size())
                return false;
            start = m_ranges[m_next].first;
            end = m_ranges[m_next].second;
            ++m_next;
            return true;
        };
    }

    int64_t Received()
    {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    // Returns a copy taken under the lock, so the caller can compare it at leisure.
    std::vector<uint8_t> File()
    {
        std::lock_guard guard(m_lock);
        return m_file;
    }
    // These two flags are read without the lock; the tests ask for them after the block that holds
    // the connection has closed.
    bool Outside() const { return m_outside; }
    bool PartialBlock() const { return m_partialBlock; }

private:
    std::mutex m_lock;
    std::vector<uint8_t> m_file;
    std::vector<std::pair<int64_t, int64_t>> m_ranges;
    size_t m_next = 0;
    int64_t m_received = 0;
    bool m_outside = false;
    bool m_partialBlock = false;
};

// Looks the address up and waits for the outcome.
TResolveUrl::Outcome Resolve(const std::string& address)
{
    // The lookup runs beside the test, which is why the resolver must stay in scope until
    // Finished() is true.
    TResolveUrl resolver({}, address);
    resolver.Start();
    EXPECT_TRUE(WaitUntil([&] { return resolver.Finished(); }));
    return resolver.Result();
}

// Half open like the ranges of a plan, so the same two numbers serve for both: 61440 to 81920
// gives 20480 bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, int64_t from, int64_t to)
{
    return {bytes.begin() + from, bytes.begin() + to};
}

} // namespace

TEST(WebNamesTest, RedirectLocationsResolveAgainstTheAnsweringAddress)
{
    // In the first case the query and page.htm fall away, leaving /x/y/, and ".." then removes y.
    // Surplus ".." steps stop at the root, as /e shows. The last case pins that the two-letter
    // "ab" comes back unresolved, while "c.zip" is joined to its base.
    const struct {
        const char* base;
        const char* location;
        const char* expected;
    } cases[] = {
        {"http://h/x/y/page.htm?q=1", "../b/c.zip", "http://h/x/b/c.zip"},
        {"http://h/x/page.htm", "c.zip", "http://h/x/c.zip"},
        // A path from the root names the server's root.
        {"http://h:81/x/page.htm", "/c.zip", "http://h:81/c.zip"},
        {"http://h/x/page.htm", "ftp://f/a.zip", "ftp://f/a.zip"},
        {"http://h/a/b/c/d.htm", "../../../../../e", "http://h/e"},
        {"http://h/x", "ab", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveLocation(c.base, c.location), c.expected) << c.base << " + " << c.location;
}

TEST(WebNamesTest, OnlyHttpHttpsAndFtpAreWebProtocols)
{
    // The scheme is compared without regard to case and as a whole, so "httpx" does not pass for
    // "http". https shares the value of http.
    EXPECT_EQ(WebProtocolOf("HTTP://h/a"), wpHttp);
    EXPECT_EQ(WebProtocolOf("https://h/a"), wpHttp);
    EXPECT_EQ(WebProtocolOf("Ftp://h/a"), wpFtp);
    EXPECT_EQ(WebProtocolOf("file:///etc/passwd"), wpNone);
    EXPECT_EQ(WebProtocolOf("ed2k://|file|a|1|00|/"), wpNone);
    EXPECT_EQ(WebProtocolOf("httpx://h"), wpNone);
}

TEST(WebNamesTest, DispositionNamesAndNetworkNamesBecomeBareNames)
{
    EXPECT_EQ(DispositionName("HTTP/1.1 200 OK\r\ncontent-disposition:  attachment; filename=report.zip \r\n\r\n"),
              "report.zip");
    // Quotes are not parsed away: each becomes an underscore like other characters unfit for a
    // name.
    EXPECT_EQ(DispositionName("Content-Disposition: attachment; filename=\"a b.zip\"\r\n"), "_a b.zip_");
    EXPECT_EQ(DispositionName("Content-Disposition: inline\r\n"), "");
    EXPECT_EQ(DispositionName("Content-Type: text/plain\r\n"), "");

    // What stands before the last slash or backslash is cut, so a name from the network cannot
    // choose a folder. Dots and spaces at the ends go too, which leaves nothing of "..".
    EXPECT_EQ(SafeFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(SafeFileName("C:\\Windows\\evil.dll"), "evil.dll");
    EXPECT_EQ(SafeFileName(".."), "");
    EXPECT_EQ(SafeFileName(" .hidden. "), "hidden");
    EXPECT_EQ(SafeFileName("a\nb|c.zip"), "a_b_c.zip");
    EXPECT_EQ(SafeFileName(""), "");
    // Names are GBK: a Chinese one is kept as it is, bytes that are no GBK text are no name at all.
    EXPECT_EQ(SafeFileName("\xB1\xA8\xBC\xDB\xB5\xA5 (1).zip"), "\xB1\xA8\xBC\xDB\xB5\xA5 (1).zip");
    EXPECT_EQ(SafeFileName("\xFF\xFE.zip"), "");
    // C4 opens a two-byte GBK character, but the dot after it cannot be a second byte, so the
    // whole name is refused.
    EXPECT_EQ(SafeFileName("a\xC4.zip"), "");
}

TEST(WebNamesTest, EscapesAreAddedForTheRequestAndRemovedForTheName)
{
    // Bytes outside ASCII are escaped one by one, so the GBK pair C4 E3 becomes two escapes. An
    // existing %20 keeps its percent sign; escaping it again would name another file.
    EXPECT_EQ(UrlAddEscapes("http://h/a b/\xC4\xE3.zip?x=1"), "http://h/a%20b/%C4%E3.zip?x=1");
    EXPECT_EQ(UrlAddEscapes("http://h/a%20b"), "http://h/a%20b");
    // Only a percent sign with two hex digits is decoded; "%zz" and the cut-off "%4" stay as they
    // are.
    EXPECT_EQ(UrlRemoveEscapes("a%20b%zz%4"), "a b%zz%4");
    // The query has to be cut before the last slash is looked for, otherwise the slash in "z=/1"
    // would give "1".
    EXPECT_EQ(DocumentOf("http://h/x/y.zip?z=/1#f"), "y.zip");
    EXPECT_EQ(DocumentOf("http://h"), "");
    EXPECT_EQ(LowerExtensionOf("A.PHP"), ".php");
    EXPECT_TRUE(IsScriptExtension(".aspx"));
    EXPECT_FALSE(IsScriptExtension(".zip"));
}

TEST(P2SStreamTest, WholeBlocksGoOutAtOnceAndTheRestOnFlush)
{
    std::vector<std::pair<int64_t, int64_t>> pieces;
    TP2SStream stream(1024, [&](const uint8_t*, int64_t length, int64_t position) {
        pieces.emplace_back(position, length);
        return true;
    });
    // 40970 bytes in three writes. The first 1000 fill no block and wait; 1048 more make exactly
    // two blocks. Of the last 38922, 32768 go out as one piece, then six blocks (6144), and the
    // remaining 10 wait for Flush().
    const std::vector<uint8_t> bytes(40 * 1024 + 10);
    EXPECT_TRUE(stream.Write(bytes.data(), 1000));
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(stream.Write(bytes.data(), 1048));
    EXPECT_TRUE(stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()) - 2048));
    EXPECT_TRUE(stream.Flush());
    const std::vector<std::pair<int64_t, int64_t>> expected{{0, 2048}, {2048, 32768}, {34816, 6144}, {40960, 10}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(stream.Position(), 40 * 1024 + 10);
    EXPECT_EQ(stream.Seek(-10, 2), -10);
}

TEST(P2SStreamTest, AHandlerThatStopsEndsTheWrite)
{
    int calls = 0;
    // Refuses at the very first call. Pieces of at most 32 KiB would need at least four calls for
    // 100 KiB, so a count of 1 shows that nothing more is offered after a refusal.
    TP2SStream stream(1024, [&](const uint8_t*, int64_t, int64_t) { return ++calls < 1; });
    const std::vector<uint8_t> bytes(100 * 1024);
    EXPECT_FALSE(stream.Write(bytes.data(), static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(calls, 1);
}

class WebSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is written before the server starts, so no request can meet an empty folder.
        ASSERT_TRUE(folder.isValid());
        WriteFile(folder.filePath("f.bin"), content);
        http = std::make_unique<vortest::Fixture>("http_peer.py", QStringList{"--files", folder.path()});
        ASSERT_TRUE(http->started());
    }

    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(http->port()) + path;
    }

    // Declared before the server, so it is destroyed after it: the folder is still there while the
    // server shuts down.
    QTemporaryDir folder;
    const std::vector<uint8_t> content = Pattern(100000, 7);
    std::unique_ptr<vortest::Fixture> http;
};

TEST_F(WebSourcesTest, LookupGivesSizeNameAndRanges)
{
    const TResolveUrl::Outcome found = Resolve(Url("/files/f.bin"));
    EXPECT_EQ(found.result, rrFound);
    EXPECT_EQ(found.size, 100000);
    EXPECT_EQ(found.fileName, "f.bin");
    EXPECT_TRUE(found.ranges);

    // A missing file is an answer of its own, rrNotFound, unlike the rrNothing that a refused
    // redirect ends with below.
    const TResolveUrl::Outcome missing = Resolve(Url("/files/none.bin"));
    EXPECT_EQ(missing.result, rrNotFound);
    EXPECT_EQ(missing.size, 0);

    // The static files of the standard server announce no ranges.
    const TResolveUrl::Outcome plain = Resolve(Url("/static/blob"));
    EXPECT_EQ(plain.result, rrFound);
    EXPECT_FALSE(plain.ranges);
}

TEST_F(WebSourcesTest, RedirectsAreFollowedOneByOneAndOnlyToWebProtocols)
{
    const TResolveUrl::Outcome moved = Resolve(Url("/moved?/files/f.bin"));
    EXPECT_EQ(moved.result, rrFound);
    EXPECT_EQ(moved.currentAddress, Url("/files/f.bin"));
    EXPECT_EQ(moved.size, 100000);

    // The query of /moved is the address it redirects to. Here it is a full address that redirects
    // once more, this time by a path from the root.
    const TResolveUrl::Outcome twice = Resolve(Url("/moved?") + Url("/moved?/files/f.bin"));
    EXPECT_EQ(twice.currentAddress, Url("/files/f.bin"));

    // A redirect to a local file must end the lookup with no size and no protocol, so that no
    // download can start from it.
    const TResolveUrl::Outcome local = Resolve(Url("/moved?file:///etc/passwd"));
    EXPECT_EQ(local.result, rrNothing);
    EXPECT_EQ(local.protocol, wpNone);
    EXPECT_EQ(local.size, 0);

    // A loop of redirects ends after five answers.
    const TResolveUrl::Outcome loop = Resolve(Url("/moved?/moved"));
    EXPECT_EQ(loop.result, rrNothing);
}

TEST_F(WebSourcesTest, AScriptAddressTakesTheDispositionName)
{
    // The address itself would only give "get.php". As .php is a script extension, the name from
    // the Content-Disposition header is used instead.
    const TResolveUrl::Outcome named = Resolve(Url("/get.php?report.zip"));
    EXPECT_EQ(named.result, rrFound);
    EXPECT_EQ(named.fileName, "report.zip");
    // The escaped slashes must not bring a path into the name, whatever else is left of it.
    const TResolveUrl::Outcome hostile = Resolve(Url("/get.php?..%2f..%2fevil.sh"));
    EXPECT_EQ(hostile.dispositionName.find('/'), std::string::npos);
}

TEST_F(WebSourcesTest, AdjacentRangesRunOnOneConnection)
{
    // Each range starts where the one before ended, so the open answer can simply be read on. The
    // single GET line from offset 0 proves that no second request was made.
    RangePlan plan(100000, {{0, 40960}, {40960, 81920}, {81920, 100000}});
    {
        TP2SDownFile connection({}, 3, wpHttp, Url("/files/f.bin"), plan.Data(), plan.Range());
        connection.SetFileSize(100000);
        ASSERT_TRUE(WaitUntil([&] { return plan.Received() >= 100000 && connection.Stopped(); }));
    }
    EXPECT_EQ(plan.File(), content);
    EXPECT_FALSE(plan.Outside());
    EXPECT_FALSE(plan.PartialBlock());
    EXPECT_EQ(LinesStartingWith(*http, "GET"), std::vector<std::string>{"GET /files/f.bin 0"});
}

TEST_F(WebSourcesTest, ARangeElsewhereStartsANewRequestAtIt)
{
    // The second range lies behind the first, so the running answer is of no use for it and a new
    // request has to start at 20480. Just the two slices are compared, as the rest of the file was
    // not asked for.
    RangePlan plan(100000, {{61440, 81920}, {20480, 40960}});
    {
        TP2SDownFile connection({}, 1, wpHttp, Url("/files/f.bin"), plan.Data(), plan.Range());
        connection.SetFileSize(100000);
        ASSERT_TRUE(WaitUntil([&] { return connection.Stopped(); }));
    }
    const std::vector<uint8_t> file = plan.File();
    EXPECT_EQ(Slice(file, 61440, 81920), Slice(content, 61440, 81920));
    EXPECT_EQ(Slice(file, 20480, 40960), Slice(content, 20480, 40960));
    const std::vector<std::string> expected{"GET /files/f.bin 61440", "GET /files/f.bin 20480"};
    EXPECT_EQ(LinesStartingWith(*http, "GET"), expected);
}

TEST_F(WebSourcesTest, AWholeFileAnswerToARangeIsNotWritten)
{
    // Such an answer starts at byte 0 of the file. Written at 51200 it would put the wrong bytes
    // there, so the connection has to drop it.
    RangePlan plan(100000, {{51200, 100000}});
    TP2SDownFile connection({}, 1, wpHttp, Url("/norange/f.bin"), plan.Data(), plan.Range());
    connection.SetFileSize(100000);
    // Asked twice (the second time after a pause), and nothing written either time.
    ASSERT_FALSE(LineStartingWith(*http, "GET /norange/f.bin 51200").empty());
    ASSERT_FALSE(LineStartingWith(*http, "GET /norange/f.bin 51200").empty());
    EXPECT_EQ(plan.Received(), 0);
}

TEST_F(WebSourcesTest, FreeingABlockedConnectionDoesNotWaitForTheServer)
{
    RangePlan plan(100000, {{0, 100000}});
    auto connection = std::make_unique<TP2SDownFile>(std::string(), 1, wpHttp, Url("/silent"), plan.Data(),
                                                     plan.Range());
    connection->SetFileSize(100000);
    // Gives the request time to get under way, so that the reset meets a connection waiting for
    // its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = std::chrono::steady_clock::now();
    connection.reset();
    // Waiting for the server's answer or for a network timeout would take longer than this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(plan.Received(), 0);
}

class FtpSourcesTest : public ::testing::Test {
protected:
    // Called by each test instead of a SetUp(), because the server's options differ from test to
    // test. It must come before Url(), which reads the port of the running server.
    void Start(const QStringList& extra = {})
    {
        ASSERT_TRUE(folder.isValid());
        // An output stream creates no folders, so "pub" has to exist before the file is written.
        QDir(folder.path()).mkpath("pub");
        WriteFile(folder.filePath("pub/f.bin"), content);
        ftp = std::make_unique<vortest::Fixture>("ftp_server.py", QStringList{"--root", folder.path()} + extra);
        ASSERT_TRUE(ftp->started());
    }

    std::string Url(const std::string& path) const
    {
        return "ftp://127.0.0.1:" + std::to_string(ftp->port()) + path;
    }

    QTemporaryDir folder;
    const std::vector<uint8_t> content = Pattern(100000, 9);
    std::unique_ptr<vortest::Fixture> ftp;
};

TEST_F(FtpSourcesTest, LookupAsksSizeAndWhetherTheServerResumes)
{
    Start();
    const TResolveUrl::Outcome found = Resolve(Url("/pub/f.bin"));
    EXPECT_EQ(found.result, rrFound);
    EXPECT_EQ(found.size, 100000);
    EXPECT_EQ(found.fileName, "f.bin");
    EXPECT_TRUE(found.ranges);
    // Over FTP a missing file gives rrNothing, where HTTP gives rrNotFound.
    EXPECT_EQ(Resolve(Url("/pub/none.bin")).result, rrNothing);
}

TEST_F(FtpSourcesTest, AServerThatRefusesRestServesNoRanges)
{
    // Without REST a transfer can only start at the beginning, so the file is found but must not
    // be offered in ranges.
    Start({"--no-rest"});
    const TResolveUrl::Outcome found = Resolve(Url("/pub/f.bin"));
    EXPECT_EQ(found.result, rrFound);
    EXPECT_FALSE(found.ranges);
}

TEST_F(FtpSourcesTest, ATransferResumesAtItsRangeAndAfterADroppedConnection)
{
    Start({"--drop-after", "30000"});
    RangePlan plan(100000, {{10240, 100000}});
    {
        TP2SDownFile connection({}, 1, wpFtp, Url("/pub/f.bin"), plan.Data(), plan.Range());
        connection.SetFileSize(100000);
        // The longer limit leaves room for the second connection after the drop.
        ASSERT_TRUE(WaitUntil([&] { return connection.Stopped(); }, 15000));
    }
    EXPECT_EQ(Slice(plan.File(), 10240, 100000), Slice(content, 10240, 100000));
    EXPECT_FALSE(plan.PartialBlock());
    // The dropped transfer is taken up after its last whole block, not from its start.
    const std::vector<std::string> expected{"RETR pub/f.bin 10240", "RETR pub/f.bin 39936"};
    EXPECT_EQ(LinesStartingWith(*ftp, "RETR"), expected);
}
