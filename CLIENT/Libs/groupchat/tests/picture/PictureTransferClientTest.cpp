/*
 * Checks picture downloads and uploads against a local server process, the frames they are made
 * of, and the picture fields of a group message. Transfers report through a callback into an
 * Outcome, and Await turns that into a plain number within a time limit. The server's log shows
 * which requests really arrived, so a refusal before connecting can be told from a failed reply. A
 * reply script has to be confirmed by the server before the download it is meant for starts.
 */
#include "FixtureLog.h"
#include "MessagePictures.h"
#include "PictureFrames.h"
#include "PictureTransferClient.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace {

constexpr std::uint32_t kUid = 10001;

// One transfer's report, waited for with a bound.
struct Outcome {
    // A promise takes one value and gives one future, so an Outcome serves a single transfer. It
    // must outlive that transfer, because the callback reaches it through a bare pointer.
    std::promise<int> result;
    // Counts all reports, the first and any repeated one. It is atomic so that a callback on
    // another thread may raise it while the test reads it.
    std::atomic<int> calls{0};
};

void OnGet(std::uint32_t, std::uint32_t, std::uint32_t, int result, int, int, void* context, ClusterMessageRecord*)
{
    auto* outcome = static_cast<Outcome*>(context);
    // Only the first report sets the promise, because a second set_value would throw. Later ones
    // still raise the count, where the tests notice them.
    if (outcome->calls.fetch_add(1) == 0)
        outcome->result.set_value(result);
}

void OnPut(std::uint32_t, std::uint32_t, int result, void* context)
{
    OnGet(0, 0, 0, result, 0, 0, context, nullptr);
}

// Gives -1 when no report comes within 20 seconds, which keeps a hanging transfer apart from a
// reported failure, 0, and a success, 1.
int Await(Outcome& outcome)
{
    std::future<int> result = outcome.result.get_future();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return -1;
    return result.get();
}

QByteArray Md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

class PictureClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(store.path()));
        ASSERT_TRUE(server.started());
        client.SetUser(kUid, 0);
        client.SetServer("127.0.0.1", server.port());
        client.SetTimeouts(2000, 400);
        picture = QByteArray("GIF89a") + QByteArray(3000, '\x5a');
        Serve("face.gif", picture);
    }

    void Serve(const QString& name, const QByteArray& bytes)
    {
        QFile file(store.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void Script(const QByteArray& name)
    {
        log.Control("SCRIPT " + name);
        // Waits until the server confirms the script, or the next request could still get the
        // previous reply.
        ASSERT_FALSE(log.WaitLine("DONE SCRIPT").isEmpty());
    }

    // Port 0 stands for the test server's own port. Besides the result this checks that the
    // callback came exactly once.
    int Get(const char* name, const char* address = "127.0.0.1", std::uint32_t port = 0)
    {
        Outcome outcome;
        client.GetPicture(20002, 3, 7, name, address, port ? port : server.port(), 0, 1, OnGet, &outcome, nullptr);
        const int result = Await(outcome);
        EXPECT_EQ(outcome.calls.load(), 1);
        return result;
    }

    // The name is appended directly, so ImageFolder() has to end with a separator.
    QString Kept(const char* name) const { return QString::fromStdString(client.ImageFolder()) + name; }

    // The image folder holds nothing but what the downloads kept.
    QStringList FolderEntries() const
    {
        // Hidden files are listed too, so a leftover under a hidden name is noticed.
        return QDir(QString::fromStdString(client.ImageFolder())).entryList(QDir::Files | QDir::Hidden);
    }

    vortest::TempHome home;
    // Stands before the server, whose arguments need its path. Members are destroyed in reverse
    // order, so the client goes while the server is still there.
    QTemporaryDir store;
    vortest::Fixture server{"picture_server.py", {"--store", store.path()}};
    vortest::FixtureLog log{server};
    PictureTransferClient client;
    QByteArray picture;
};

TEST_F(PictureClientTest, ScriptedRepliesEndAsTheyShould)
{
    struct Case {
        const char* script;
        int result;
        bool kept;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"normal", 1, true, picture},
        {"split3", 1, true, picture},
        {"zero", 0, false, {}}, // an empty picture is none, however often asked
        {"short", 0, false, {}},
        {"nottrf", 0, false, {}},
        {"oversized", 0, false, {}},
        {"silent", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Each row starts without the file, otherwise one kept by an earlier row would pass for a
        // download.
        QFile::remove(Kept("face.gif"));
        PictureTransferClient fresh;
        fresh.SetUser(kUid, 0);
        fresh.SetServer("127.0.0.1", server.port());
        fresh.SetTimeouts(2000, 400, 50);
        Script(c.script);
        Outcome outcome;
        fresh.GetPicture(20002, 3, 7, "face.gif", "127.0.0.1", server.port(), 0, 1, OnGet, &outcome, nullptr);
        EXPECT_EQ(Await(outcome), c.result);
        // Proves that the request reached the server, so a 0 comes from the reply and not from a
        // refusal beforehand.
        EXPECT_FALSE(log.WaitLine("GET face.gif").isEmpty());
        fresh.Shutdown();
        QFile kept(Kept("face.gif"));
        EXPECT_EQ(kept.exists(), c.kept);
        if (c.kept) {
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(Md5(kept.readAll()), Md5(c.bytes));
        }
        EXPECT_EQ(FolderEntries().size(), c.kept ? 1 : 0) << "no partial file is left";
    }
}

TEST_F(PictureClientTest, APictureNotYetOnTheServerIsAskedForAgainUntilItIsThere)
{
    client.SetTimeouts(2000, 400, 200);
    Outcome outcome;
    // The file is not in the store yet, and it is written only after the first request was logged.
    // A result of 1 therefore needs a further request.
    client.GetPicture(20002, 3, 7, "late.gif", "127.0.0.1", server.port(), 0, 1, OnGet, &outcome, nullptr);
    // The upload ends only after the first ask.
    ASSERT_EQ(log.WaitLine("GET late.gif"), "GET late.gif");
    Serve("late.gif", picture);
    EXPECT_EQ(Await(outcome), 1);
    QFile kept(Kept("late.gif"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Md5(kept.readAll()), Md5(picture));
}

TEST_F(PictureClientTest, NamesThatAreNoBareFileAndForeignServersAreRefusedWithoutAConnection)
{
    EXPECT_EQ(Get("../x"), 0);
    PictureTransferClient other;
    other.SetUser(kUid, 0);
    other.SetServer("127.0.0.1", server.port());
    Outcome foreign;
    // Address and port must both match the ones given to SetServer. This row changes the address
    // alone, the next one the port alone.
    other.GetPicture(20002, 3, 7, "face.gif", "127.0.0.2", server.port(), 0, 1, OnGet, &foreign, nullptr);
    EXPECT_EQ(Await(foreign), 0);
    Outcome otherPort;
    other.GetPicture(20002, 3, 7, "face.gif", "127.0.0.1", server.port() + 1, 0, 1, OnGet, &otherPort, nullptr);
    EXPECT_EQ(Await(otherPort), 0);
    other.Shutdown();
    EXPECT_TRUE(FolderEntries().isEmpty());
    // The first request the server sees is the one after the refusals.
    EXPECT_EQ(Get("face.gif"), 1);
    EXPECT_EQ(log.WaitLine("GET"), "GET face.gif");
}

TEST_F(PictureClientTest, AnUploadReachesTheServerWholeAndAnUnreadableOneReportsZero)
{
    const QString path = home.file("shot 1.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes(25000, '\x33');
    file.write(bytes);
    file.close();
    Outcome first;
    Outcome second;
    // The same file goes up twice without waiting in between, each time with its own Outcome, so a
    // mixed-up report would show.
    client.PutPicture(3, 3, 7, path.toUtf8().constData(), "307", OnPut, &first);
    client.PutPicture(3, 3, 7, path.toUtf8().constData(), "307", OnPut, &second);
    EXPECT_EQ(Await(first), 1);
    EXPECT_EQ(Await(second), 1);
    const QByteArray kept = log.WaitLine("PUT shot 1.png");
    EXPECT_EQ(kept, "PUT shot 1.png 25000 " + Md5(bytes));
    Outcome missing;
    client.PutPicture(3, 3, 7, home.file("none.png").toUtf8().constData(), "307", OnPut, &missing);
    EXPECT_EQ(Await(missing), 0);
    // The counts are read after the shutdown, so a late second report would be in them.
    client.Shutdown();
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 1);
}

TEST(PictureFrames, RequestsAreFramedWithTheirLengthAndRepliesAreCheckedBeforeUse)
{
    // The four leading characters hold the length of the whole frame, themselves included: 34
    // characters of text and 4 of length make 38.
    const std::string get = BuildGetFrame("a.gif", "307");
    EXPECT_EQ(get, "  38GET -FileName 'a.gif' -Flag '307'\n");
    EXPECT_EQ(BuildPutFrame("a.gif", 12, "307"), "  52PUT -FileName 'a.gif' -FileLen '12' -Flag '307'\n");
    // A 40-byte text makes a 44-byte frame.
    EXPECT_EQ(BuildGetFrame("a.gif123456", "307").substr(0, 4), "  44");
    // The major number is followed by the minor one in two digits: 3 and 7 give 307, 3 and 12 give
    // 312.
    EXPECT_EQ(PictureGroupCode(3, 7), "307");
    EXPECT_EQ(PictureGroupCode(3, 12), "312");
    // A 600-character name cannot fit a frame of at most 527, so no frame is built.
    EXPECT_TRUE(BuildGetFrame(std::string(600, 'n').c_str(), "307").empty());

    // Lengths from 5 to 527 are taken; 4 would be a frame without text. Padding may stand only on
    // the left, and whatever cannot be read gives 0.
    struct Case {
        const char* four;
        std::size_t length;
    } lengths[] = {{"  44", 44}, {" 527", 527}, {"   5", 5}, {"   4", 0}, {" 528", 0}, {"    ", 0}, {"4 4 ", 0},
                   {"-  1", 0}};
    for (const Case& c : lengths)
        EXPECT_EQ(ReadFrameLength(c.four), c.length) << c.four;

    std::string written;
    const auto write = [&written](const char* data, std::size_t count) {
        written.append(data, count);
        return true;
    };
    PictureReplyReader reader;
    // The 47 covers the length and the text line. The three picture bytes follow it and are
    // announced by FileLen instead.
    const std::string reply = "  47TRF -FileName 'a' -FileLen '3' -Flag '307'\nxyz";
    // Three bytes end inside the length field itself, so the reader has to keep an incomplete
    // start between calls.
    EXPECT_EQ(reader.Feed(reply.data(), 3, write), PictureReplyReader::Step::NeedMore);
    EXPECT_EQ(reader.Feed(reply.data() + 3, reply.size() - 3, write), PictureReplyReader::Step::Complete);
    EXPECT_EQ(written, "xyz");

    PictureReplyReader extra;
    const std::string tooMuch = reply + "!";
    EXPECT_EQ(extra.Feed(tooMuch.data(), tooMuch.size(), write), PictureReplyReader::Step::Refused);
    PictureReplyReader missingFlag;
    // The length 35 is right for this text, so the missing flag alone causes the refusal.
    const std::string noFlag = "  35TRF -FileName 'a' -FileLen '3'\n";
    EXPECT_EQ(missingFlag.Feed(noFlag.data(), noFlag.size(), write), PictureReplyReader::Step::Refused);
    PictureReplyReader early;
    // Twenty bytes are less than the 47 of the header. That is no error while more may come, but
    // it is one once the connection closes.
    EXPECT_EQ(early.Feed(reply.data(), 20, write), PictureReplyReader::Step::NeedMore);
    EXPECT_EQ(early.Closed(), PictureReplyReader::Step::Refused);
}

TEST(MessagePictures, NamesPositionsAndServerComeTogetherOrNotAtAll)
{
    char names[12][kPictureNameSize] = {};
    std::int32_t positions[12] = {};
    char server[132] = {};
    std::uint32_t port = 0;
    // The numbering has a gap: img3 is missing, so reading stops there and img4 is not counted,
    // which gives 2.
    const char* full = "CLT -cmd 'msg' -imgip '127.0.0.1' -imgport '4000' -img1 'a.gif' -img1pos '3' -img2 'b.gif' "
                       "-img2pos '9' -img4 'd.gif' -img4pos '1'\n";
    EXPECT_EQ(ParseMessagePictures(full, names, positions, server, sizeof server, &port, 12), 2);
    EXPECT_STREQ(names[1], "b.gif");
    EXPECT_EQ(positions[1], 9);
    EXPECT_STREQ(server, "127.0.0.1");
    EXPECT_EQ(port, 4000u);
    // The last argument limits how many pictures are taken, here one of the two.
    EXPECT_EQ(ParseMessagePictures(full, names, positions, server, sizeof server, &port, 1), 1);
    const char* noPort = "CLT -cmd 'msg' -imgip '127.0.0.1' -img1 'a.gif' -img1pos '3'\n";
    EXPECT_EQ(ParseMessagePictures(noPort, names, positions, server, sizeof server, &port, 12), 0);
    const std::string longName = "CLT -img1 '" + std::string(150, 'n') + "' -img1pos '1' -imgip 'h' -imgport '1'\n";
    EXPECT_EQ(ParseMessagePictures(longName.c_str(), names, positions, server, sizeof server, &port, 12), 0);

    for (const char* bad : {"../x", "a/b", "a\\b", ".hidden", "", "c:x"})
        EXPECT_FALSE(IsSafePictureName(bad)) << bad;
    // A blank inside the name and bytes above 0x7f, as in GBK names, are allowed.
    for (const char* good : {"a.gif", "shot 1.png", "\xc4\xe3\xba\xc3.jpg"})
        EXPECT_TRUE(IsSafePictureName(good)) << good;
}

} // namespace
