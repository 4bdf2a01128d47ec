/*
 * Runs the briefcase workers directly on the test thread against a scripted server process, and
 * checks the records and path helpers they rest on. The fixture fills a job with the server's
 * port, a temporary save folder and short waits; a worker reports to a RecordingSink, whose lists
 * the test compares once the call returns. Tell sets up the server's next behaviour and must come
 * before the worker it is meant for. The record tests need no server and work on a temporary
 * folder or on plain strings.
 */
#include "BriefcaseRecords.h"
#include "BriefcaseTransfer.h"
#include "SessionState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t kUid = 10001;

// Keeps what a worker reports, in order of arrival, so that a test can compare whole sequences of
// codes. Setting closing makes IsClosing answer as a window that is going away would.
class RecordingSink : public IBriefcaseSink {
public:
    bool IsClosing() const override { return closing; }
    void ShowTransferStatus(int code) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        codes.push_back(code);
    }
    void DocumentSaved(const BriefcaseDocument& document) override { documents.push_back(document); }
    void DocumentRenamed(const std::string& name, int number) override { renamed.emplace_back(name, number); }
    void QueryAgain() override { ++queries; }

    // Atomic, so the flag can be changed from another thread while a worker asks for it.
    std::atomic<bool> closing{false};
    std::vector<int> codes;
    std::vector<BriefcaseDocument> documents;
    std::vector<std::pair<std::string, int>> renamed;
    int queries = 0;

private:
    std::mutex m_mutex;
};

class BriefcaseTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.started());
        job.uid = kUid;
        job.host = "127.0.0.1";
        job.port = m_server.port();
        job.saveFolder = m_folder.path().toStdString() + "/";
        // Only this sender has a name; documents from 20002 therefore take the path for senders
        // nobody knows.
        job.senderNames[20001] = "sender";
        // Short waits: a silent service is given up after a fifth of a second.
        job.timings = {20, 5, 8, 50};
    }

    // Sends a command and waits for its "DONE"; the request reports read on the way are kept.
    void Tell(const QByteArray& command)
    {
        m_server.process().write(command + "\n");
        for (;;) {
            const QByteArray report = m_server.readLine(5000).trimmed();
            ASSERT_FALSE(report.isEmpty()) << command.constData();
            if (report.startsWith("DONE"))
                return;
            m_reports.push_back(report);
        }
    }

    // Lists only files lying directly in the save folder. Property records sit in a subfolder and
    // do not count, so an empty list means that no document was left behind.
    QStringList SavedFiles() const
    {
        return QDir(m_folder.path()).entryList(QDir::Files);
    }

    vortest::Fixture m_server{QStringLiteral("briefcase_server.py")};
    QTemporaryDir m_folder;
    BriefcaseJob job;
    RecordingSink sink;
    std::vector<QByteArray> m_reports;
};

TEST_F(BriefcaseTransferTest, RequestsCarryTheLoginUidAndTheQueryReadsTheFirstThreeBytes)
{
    BriefcaseQueryThread(job, sink);
    Tell("DOC 20001 a.txt hello");
    BriefcaseQueryThread(job, sink);
    Tell("SCRIPT ac");
    // The document announced above was never downloaded, yet this query must report that none is
    // waiting: the outcome follows the scripted reply and not what the server still holds.
    BriefcaseQueryThread(job, sink);
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_NONE_WAITING, BRIEFCASE_WAITING, BRIEFCASE_NONE_WAITING}));
    ASSERT_FALSE(m_reports.empty());
    // The first query ran before any Tell, so its report stayed in the server's output until the
    // next Tell read it and kept it as the first entry.
    EXPECT_EQ(m_reports.front(), QByteArray("REQ qry 10001"));
}

TEST_F(BriefcaseTransferTest, TwoDocumentsOfOneNameAreSavedWithRecordsAndAUniquePath)
{
    Tell("DOC 20001 note.txt first document");
    Tell("DOC 20002 note.txt second one");
    // One call brings one document, so two calls are needed, and each gives its own pair of codes
    // and one request to query again.
    BriefcaseDownloadThread(job, sink);
    BriefcaseDownloadThread(job, sink);
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DOWNLOADING, BRIEFCASE_DOWNLOAD_DONE, BRIEFCASE_DOWNLOADING,
                                            BRIEFCASE_DOWNLOAD_DONE}));
    EXPECT_EQ(sink.queries, 2);
    ASSERT_EQ(sink.documents.size(), 2u);
    // The first document took note.txt, so the second gets the number 1 as a three-digit prefix:
    // 001note.txt. Only this second save is reported as a rename, with the announced name and the
    // number.
    EXPECT_EQ(sink.documents[1].path, job.saveFolder + "001note.txt");
    ASSERT_EQ(sink.renamed.size(), 1u);
    EXPECT_EQ(sink.renamed[0], (std::pair<std::string, int>{"note.txt", 1}));

    QFile second(QString::fromStdString(sink.documents[1].path));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    // The content shows that the second document went to the new path and did not end up in the
    // first one's file.
    EXPECT_EQ(second.readAll(), QByteArray("second one"));
    BriefcasePropertyRecord record;
    ASSERT_TRUE(ReadPropertyRecord(job.saveFolder, sink.documents[0].path, kUid, record));
    EXPECT_EQ(record.senderUid, 20001u);
    EXPECT_EQ(record.senderName, "sender");
    EXPECT_EQ(record.announcedName, "note.txt");
    ASSERT_TRUE(ReadPropertyRecord(job.saveFolder, sink.documents[1].path, kUid, record));
    // A sender nobody knows is named so.
    EXPECT_EQ(record.senderName, "\xce\xb4\xd6\xaa");
}

// The name comes in GBK, as all text of the protocol; the file is saved under it on this desktop, its bytes
// as they came.
TEST_F(BriefcaseTransferTest, ADocumentWithAChineseNameIsSavedUnderThatName)
{
    Tell("DOC 20001 春季面料价目表.txt 全棉府绸 18 元/米");
    BriefcaseDownloadThread(job, sink);
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DOWNLOADING, BRIEFCASE_DOWNLOAD_DONE}));
    ASSERT_EQ(sink.documents.size(), 1u);
    EXPECT_EQ(sink.documents[0].path, job.saveFolder + "春季面料价目表.txt");
    EXPECT_EQ(SavedFiles(), QStringList{QStringLiteral("春季面料价目表.txt")});
    QFile saved(QString::fromStdString(sink.documents[0].path));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Tell sent the body as UTF-8 and it is read back as UTF-8, so a conversion meant for the name
    // but applied to the body as well would fail here.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), QStringLiteral("全棉府绸 18 元/米"));
}

TEST_F(BriefcaseTransferTest, ABrokenStreamFailsTheDownloadAndLeavesNoFile)
{
    const char* const scripts[] = {"cut", "close", "long", "nak", "otherdst", "big", "early", "garbage", "escape"};
    // One server plays all the scripts in turn, so codes and queries are cleared for each round.
    // The document list is not cleared: it has to stay empty throughout.
    for (const char* script : scripts) {
        sink.codes.clear();
        sink.queries = 0;
        Tell(QByteArray("SCRIPT ") + script);
        Tell("DOC 20001 doc.txt some bytes of a document");
        BriefcaseDownloadThread(job, sink);
        EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DOWNLOADING, BRIEFCASE_DOWNLOAD_FAILED})) << script;
        // A broken stream still leads to a new query, unlike a silent service or a local file that
        // cannot be made, where the count stays at 0.
        EXPECT_EQ(sink.queries, 1) << script;
        EXPECT_TRUE(SavedFiles().isEmpty()) << script << " " << SavedFiles().join(u',').toStdString();
        EXPECT_TRUE(sink.documents.empty()) << script;
    }
    // SavedFiles sees only the save folder, so a file written one level above it has to be looked
    // for by its own path.
    EXPECT_FALSE(QFile::exists(m_folder.path() + "/../escape.txt"));
}

TEST_F(BriefcaseTransferTest, ASilentServiceEndsTheDownloadWithTheBrokenStreamCode)
{
    Tell("SCRIPT silent");
    Tell("DOC 20001 doc.txt bytes");
    BriefcaseDownloadThread(job, sink);
    // Silence ends with a code of its own, distinct from BRIEFCASE_DOWNLOAD_FAILED, and without a
    // new query.
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DOWNLOADING, BRIEFCASE_STREAM_BROKEN}));
    EXPECT_EQ(sink.queries, 0);
}

TEST_F(BriefcaseTransferTest, ALocalFileThatCannotBeMadeIsReportedWithoutAskingTheServiceToDelete)
{
    // A plain file stands where the save path needs a folder, so "plain/inside/" cannot be
    // created. Unlike a folder without write permission, this holds even when the tests run as
    // root.
    QFile blocker(m_folder.filePath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    job.saveFolder = m_folder.filePath("plain").toStdString() + "/inside/";
    Tell("DOC 20001 doc.txt bytes");
    BriefcaseDownloadThread(job, sink);
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DOWNLOADING, BRIEFCASE_LOCAL_FILE_FAILED}));
    EXPECT_EQ(sink.queries, 0);
    // Ending the server first makes its output complete. Tell stopped reading before the download
    // began, so the requests of the download are all still in that output, and the missing "REQ
    // del" shows that the document was not deleted at the service.
    m_server.process().write("QUIT\n");
    ASSERT_TRUE(m_server.process().waitForFinished(5000));
    EXPECT_FALSE(m_server.process().readAllStandardOutput().contains("REQ del"));
}

TEST_F(BriefcaseTransferTest, DeleteAllAndAClosedPort)
{
    // Three outcomes in a row: a delete that is accepted, one the script refuses and, once the
    // server has quit, a query to a port where nobody listens any more.
    BriefcaseDeleteThread(job, sink);
    Tell("SCRIPT refuse");
    BriefcaseDeleteThread(job, sink);
    m_server.process().write("QUIT\n");
    ASSERT_TRUE(m_server.process().waitForFinished(5000));
    BriefcaseQueryThread(job, sink);
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DELETED, BRIEFCASE_DELETE_FAILED, BRIEFCASE_CONNECT_FAILED}));
}

TEST_F(BriefcaseTransferTest, TheClosingFlagStopsAWorkerWithoutAReport)
{
    Tell("SCRIPT silent");
    Tell("DOC 20001 doc.txt bytes");
    job.timings = {100, 50, 60, 100};
    // The flag is up before the worker starts. It still announces the download, but then ends with
    // neither a failure code nor a new query, although the service is silent.
    sink.closing = true;
    BriefcaseDownloadThread(job, sink);
    EXPECT_EQ(sink.codes, (std::vector<int>{BRIEFCASE_DOWNLOADING}));
    EXPECT_EQ(sink.queries, 0);
}

TEST(BriefcaseRecords, DocumentNamesMustBeBareNames)
{
    // Each name is paired with whether it may be used. Empty names, dot names, separators, colons
    // and control characters are refused. GBK is read by character: in "\x81\x5c" the second byte
    // belongs to a two-byte character and passes, while the lone backslash in "a\\b" is a
    // separator. "\x81\x20" is refused because 0x20 cannot be the second byte of a GBK character.
    const std::pair<const char*, bool> cases[] = {
        {"report.doc", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:x", false},
        {"tab\tname", false},
        {"\xb1\xa8\xb8\xe6.txt", true},
        // "乗" ends in the byte of a backslash; bytes that are no GBK name nothing.
        {"\x81\x5c\xb1\xa8.txt", true},
        {"a\x81\x20.txt", false},
    };
    for (const auto& [name, ok] : cases) {
        std::string bare;
        EXPECT_EQ(BriefcaseDocumentName(name, bare), ok) << name;
    }
    std::string bare;
    ASSERT_TRUE(BriefcaseDocumentName("\x81\x5c\xb1\xa8.txt", bare));
    // The accepted name comes back as UTF-8, ready to be joined to the save folder.
    EXPECT_EQ(bare, "乗报.txt");
}

TEST(BriefcaseRecords, RecordsOfOtherReceiversOrWithMissingKeysAreNotValid)
{
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString() + "/";
    ASSERT_TRUE(EnsureSaveFolders(base));
    const std::string document = base + "a.txt";
    ASSERT_TRUE(WritePropertyRecord(base, document, {kUid, 20001, "name", "a.txt"}));
    BriefcasePropertyRecord record;
    EXPECT_TRUE(ReadPropertyRecord(base, document, kUid, record));
    // The record belongs to uid 10001, so asking for it as 10002 finds nothing valid.
    EXPECT_FALSE(ReadPropertyRecord(base, document, kUid + 1, record));

    // The record is written without complaint; the sender uid 999 is turned down only when it is
    // read.
    ASSERT_TRUE(WritePropertyRecord(base, document, {kUid, 999, "name", "a.txt"}));
    EXPECT_FALSE(ReadPropertyRecord(base, document, kUid, record));

    QFile file(QString::fromStdString(PropertyRecordPath(base, document)));
    // Opening for writing empties the file, which leaves a record with both uids but neither of
    // the names. It is closed before the read so that the text has reached the disk.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[offline_property]\nrecv_uid=10001\nsender_uid=20001\n");
    file.close();
    EXPECT_FALSE(ReadPropertyRecord(base, document, kUid, record));

    // An overlong sender name does not spoil the record: the 21 characters are written, and
    // reading gives "unknown" in their place.
    ASSERT_TRUE(WritePropertyRecord(base, document, {kUid, 20001, std::string(21, 'n'), "a.txt"}));
    ASSERT_TRUE(ReadPropertyRecord(base, document, kUid, record));
    EXPECT_EQ(record.senderName, "unknown");
    EXPECT_TRUE(DeletePropertyRecord(base, document));
    EXPECT_FALSE(ReadPropertyRecord(base, document, kUid, record));
}

TEST(BriefcaseRecords, TakenNamesGetTheNextFreeNumber)
{
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString() + "/";
    // Starts at -1 so that the 0 expected for a free name must have been set by the call.
    int number = -1;
    EXPECT_EQ(MakeUniqueSavePath(base, "n.txt", &number), base + "n.txt");
    EXPECT_EQ(number, 0);
    // With n.txt and 001n.txt both present, the search has to go past number 1 and settle on
    // 002n.txt.
    for (const char* taken : {"n.txt", "001n.txt"}) {
        QFile file(QString::fromStdString(base + taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(MakeUniqueSavePath(base, "n.txt", &number), base + "002n.txt");
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(IsInsideFolder(base, base + "002n.txt"));
    // This path begins with the folder's own text but leads out of it, so comparing prefixes alone
    // would not be enough.
    EXPECT_FALSE(IsInsideFolder(base, base + "../n.txt"));
}

} // namespace
