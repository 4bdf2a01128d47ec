/*
 * Exercises the copy-data receiver, the blocking send function and the queued sender against real
 * local sockets in temporary folders. A test typically listens under one title, sends from beside
 * the event loop so that the receiver can answer meanwhile, and then compares what the handler
 * collected. Environment variables choose the folders, so their guards must be in place before a
 * socket path is computed. SilentListener plays a hung or ended program, and a helper process acts
 * as a second user where the test runs as root.
 */
#include "CopyData.h"
#include "CopyDataSender.h"

#include "FixtureLog.h"
#include "OtherUser.h"
#include "PrivateTempFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("测试窗口 copydata");

struct Received {
    DWORD code;
    QByteArray data;
};

// An environment variable set (or taken away, for a null value) while the object lives.
class EnvironmentValue {
public:
    // The old value is read in the initializer list, before the body changes the variable. The
    // separate flag tells a variable that was unset from one that was set but empty, which qgetenv
    // alone does not make clear.
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name), m_previous(qgetenv(name)), m_hadPrevious(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_hadPrevious)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// A socket of this user at path that takes connections into its backlog and never reads nor answers.
class SilentListener {
public:
    explicit SilentListener(const std::string& path) : m_path(path), m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed structure then supplies
        // the terminating zero.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // With a backlog of 1024 the kernel completes connections that are never accepted, so a
        // client can connect and write, and then waits for an answer that does not come. A failed
        // step leaves listening() false for the test to assert.
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_fd, 1024) == 0;
    }
    ~SilentListener()
    {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    bool listening() const { return m_listening; }
    // Closes the socket and leaves its file, as a program that ended without taking it away does.
    void Die() { ::close(std::exchange(m_fd, -1)); }

private:
    std::string m_path;
    // Becomes -1 in Die, while the path is kept so that the destructor can still remove the file.
    int m_fd;
    bool m_listening = false;
};

// googletest builds a new fixture for each test, so no socket file or folder is carried from one
// test to the next.
class CopyDataTest : public ::testing::Test {
protected:
    vortest::TempHome m_home;
    vortest::PrivateTempFolder m_runtime;
};

TEST_F(CopyDataTest, RecordsReachTheWindowInOrderAndTheSenderGetsItsResult)
{
    std::vector<Received> received;
    CCopyDataReceiver window([&](DWORD code, const QByteArray& data) {
        received.push_back({code, data});
        // The result depends on the code, so codes 1 and 2 must come back as 10 and 20; a swapped
        // or repeated answer would show.
        return static_cast<LRESULT>(code * 10);
    });
    ASSERT_TRUE(window.Listen(kTitle));
    EXPECT_TRUE(CopyDataWindowExists(kTitle));

    // The text "msg" is followed by 279 zero bytes, so the comparison below fails if the data is
    // cut at the first zero.
    QByteArray record(282, '\0');
    record.replace(0, 3, "msg");
    bool firstSent = false;
    bool secondSent = false;
    LRESULT firstResult = 0;
    LRESULT secondResult = 0;
    vortest::RunBesideEventLoop([&] {
        firstSent = SendCopyData(kTitle, 1, record, &firstResult);
        // Two raw bytes and the six characters of " trace" make the length 8. The raw bytes are
        // not valid UTF-8, so a detour through text would alter them.
        secondSent = SendCopyData(kTitle, 2, QByteArray("\xce\xd6 trace", 8), &secondResult);
    });
    ASSERT_TRUE(firstSent);
    ASSERT_TRUE(secondSent);
    EXPECT_EQ(firstResult, 10);
    EXPECT_EQ(secondResult, 20);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].code, 1u);
    EXPECT_EQ(received[0].data, record);
    EXPECT_EQ(received[1].code, 2u);
    EXPECT_EQ(received[1].data, QByteArray("\xce\xd6 trace", 8));
}

TEST_F(CopyDataTest, NoWindowMeansNothingIsSent)
{
    EXPECT_FALSE(CopyDataWindowExists(QStringLiteral("no such window")));
    EXPECT_FALSE(SendCopyData(QStringLiteral("no such window"), 1, QByteArray("x")));

    CCopyDataReceiver window([](DWORD, const QByteArray&) { return LRESULT{0}; });
    ASSERT_TRUE(window.Listen(kTitle));
    // Once closed, the receiver must be as absent as a title that was never used, for the lookup
    // and for the send alike.
    window.Close();
    EXPECT_FALSE(CopyDataWindowExists(kTitle));
    EXPECT_FALSE(SendCopyData(kTitle, 1, QByteArray("x")));
}

// Covers both sides of claiming a title: a live listener keeps it, while a closed or dead one
// gives it up. The failed Listen must leave the second receiver usable, since the same object
// takes the title after the first one closes.
TEST_F(CopyDataTest, ASecondWindowCannotTakeALiveTitleButReplacesAStaleOne)
{
    CCopyDataReceiver first([](DWORD, const QByteArray&) { return LRESULT{1}; });
    ASSERT_TRUE(first.Listen(kTitle));
    CCopyDataReceiver second([](DWORD, const QByteArray&) { return LRESULT{2}; });
    EXPECT_FALSE(second.Listen(kTitle));
    first.Close();
    EXPECT_TRUE(second.Listen(kTitle));
    second.Close();

    // A program that ended without taking its file away: the file is no window, and the next one replaces it.
    SilentListener ended(CopyDataSocketPath(kTitle));
    ASSERT_TRUE(ended.listening());
    // From here on the file exists but connecting to it is refused, which is what tells a stale
    // file from a live window.
    ended.Die();
    EXPECT_FALSE(SendCopyData(kTitle, 1, QByteArray("x")));
    EXPECT_TRUE(first.Listen(kTitle));
    EXPECT_TRUE(CopyDataWindowExists(kTitle));
}

// Sends one oversized record through the normal function, then two malformed ones by hand, and
// ends with a good one. Only the last may reach the handler, so the expected count is 1, which
// also shows that the receiver survived the others.
TEST_F(CopyDataTest, OversizedAndCutRecordsAreDroppedAndTheWindowGoesOn)
{
    int handled = 0;
    CCopyDataReceiver window([&](DWORD, const QByteArray&) {
        ++handled;
        return LRESULT{0};
    });
    ASSERT_TRUE(window.Listen(kTitle));
    EXPECT_FALSE(SendCopyData(kTitle, 1, QByteArray(kMaxCopyDataSize + 1, 'x')));

    const QString path = QString::fromStdString(CopyDataSocketPath(kTitle));
    // Stays false if one of the raw connections fails and the lambda returns early, so such a run
    // fails instead of passing without the checks.
    bool sent = false;
    vortest::RunBesideEventLoop([&] {
        QLocalSocket raw;
        raw.connectToServer(path);
        if (!raw.waitForConnected(5000))
            return;
        char header[8];
        qToLittleEndian<quint32>(1, header);
        // Announces one byte more than the limit and sends no data at all, so the receiver has to
        // judge the record by its header alone.
        qToLittleEndian<quint32>(kMaxCopyDataSize + 1, header + 4);
        raw.write(header, 8);
        raw.waitForBytesWritten(5000);
        raw.waitForDisconnected(5000);

        QLocalSocket cut;
        cut.connectToServer(path);
        if (!cut.waitForConnected(5000))
            return;
        // Promises 100 bytes but delivers 5 before disconnecting, which leaves the receiver with
        // an incomplete record.
        qToLittleEndian<quint32>(100, header + 4);
        cut.write(header, 8);
        cut.write("short", 5);
        cut.waitForBytesWritten(5000);
        cut.disconnectFromServer();

        sent = SendCopyData(kTitle, 3, QByteArray("whole"));
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(handled, 1);
}

// The socket sits in the user's private runtime folder, never in the shared temporary folder; a runtime
// folder that others may enter is not used.
TEST_F(CopyDataTest, TheSocketLivesInAFolderOnlyTheUserMayEnter)
{
    const QString runtime = m_runtime.path() + QStringLiteral("/vorlan/");
    CCopyDataReceiver window([](DWORD, const QByteArray&) { return LRESULT{0}; });
    ASSERT_TRUE(window.Listen(kTitle));
    const QString path = QString::fromStdString(CopyDataSocketPath(kTitle));
    EXPECT_TRUE(path.startsWith(runtime)) << path.toStdString();
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(runtime).constData(), &folder), 0);
    // Only the owner may read, write or enter: no permission bit is left for group or others.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    window.Close();

    QTemporaryDir shared;
    // Mode 01777 is that of the usual shared temporary folder: all may write, and the sticky bit
    // limits who may delete.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // The runtime folder is now open to others while TMPDIR is private, so the path must move to
    // the fallback. For uid 1000 that is "vorlan-1000/" below TMPDIR, and nothing may be created
    // in the open folder.
    const EnvironmentValue openRuntime("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
    const EnvironmentValue temp("TMPDIR", QFile::encodeName(m_runtime.path()));
    const QString fallback = m_runtime.path() + QStringLiteral("/vorlan-%1/").arg(::geteuid());
    ASSERT_TRUE(window.Listen(kTitle));
    EXPECT_TRUE(QString::fromStdString(CopyDataSocketPath(kTitle)).startsWith(fallback));
    EXPECT_FALSE(QFileInfo::exists(shared.path() + QStringLiteral("/vorlan")));
}

// Two programs of one user on two data folders: each takes only what is meant for its own folder.
TEST_F(CopyDataTest, AWindowOfAnotherDataFolderIsNeverMet)
{
    vortest::TempHome otherHome;
    std::vector<QByteArray> toOther;
    CCopyDataReceiver other([&](DWORD, const QByteArray& data) {
        toOther.push_back(data);
        return LRESULT{2};
    });
    ASSERT_TRUE(other.Listen(kTitle));
    // Held in an optional so that reset() can bring back the other data folder in the middle of
    // the test, while both receivers keep listening.
    std::optional<EnvironmentValue> ownHome;
    ownHome.emplace("VORLAN_HOME", QFile::encodeName(m_home.path()));
    EXPECT_FALSE(CopyDataWindowExists(kTitle));
    std::vector<QByteArray> toOwn;
    CCopyDataReceiver own([&](DWORD, const QByteArray& data) {
        toOwn.push_back(data);
        return LRESULT{1};
    });
    ASSERT_TRUE(own.Listen(kTitle)) << "the title is free for this data folder";
    LRESULT result = 0;
    vortest::RunBesideEventLoop([&] { SendCopyData(kTitle, 1, QByteArray("own"), &result); });
    // The two handlers answer 1 and 2, so the result alone tells which window took the record; the
    // lists confirm that neither saw the other's.
    EXPECT_EQ(result, 1);
    // Puts the earlier VORLAN_HOME back, so the same title now leads to the other window.
    ownHome.reset();
    vortest::RunBesideEventLoop([&] { SendCopyData(kTitle, 1, QByteArray("other"), &result); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(toOwn, std::vector<QByteArray>{"own"});
    EXPECT_EQ(toOther, std::vector<QByteArray>{"other"});
}

// First floods a listener that never answers, then checks that a fresh sender delivers in order to
// a real window. Leaving the inner scope is part of the test: the destructor has to interrupt a
// wait of up to ten minutes for the answer.
TEST_F(CopyDataTest, ASenderNeverWaitsForAWindowThatDoesNotAnswer)
{
    SilentListener silent(CopyDataSocketPath(kTitle));
    ASSERT_TRUE(silent.listening());
    ASSERT_TRUE(CopyDataWindowExists(kTitle));
    vortest::LogCapture log;
    {
        // An answer time far beyond the test: the posts below return only because they never wait.
        CCopyDataSender sender(kTitle, 600000);
        for (std::size_t i = 0; i < 2 * CCopyDataSender::kMaxWaiting; ++i)
            sender.Post(7, QByteArray("line"));
        // Of 512 posts at most 256 wait and one more can be in the thread's hands, stuck on its
        // answer, so at least 512 - 256 - 1 = 255 are dropped.
        EXPECT_GE(sender.Dropped(), CCopyDataSender::kMaxWaiting - 1);
    }
    // Leaves a stale file behind, which the Listen below has to replace.
    silent.Die();

    // A window that listens later gets the records posted from then on, in order.
    std::vector<Received> received;
    CCopyDataReceiver window([&](DWORD code, const QByteArray& data) {
        received.push_back({code, data});
        return LRESULT{1};
    });
    ASSERT_TRUE(window.Listen(kTitle));
    CCopyDataSender sender(kTitle, 5000);
    for (const char* line : {"one", "two", "three"})
        sender.Post(3, QByteArray(line));
    ASSERT_TRUE(vortest::WaitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0].data, QByteArray("one"));
    EXPECT_EQ(received[2].data, QByteArray("three"));
    EXPECT_EQ(sender.Dropped(), 0u);
}

// What another local user may leave where the program looks for a window: the program's folder as another
// user's, a socket of another user in the program's folder, a socket of the user's whose listener runs as
// another user. Each is refused and logged; nothing reaches it, and no window of the program takes its place.
struct Squat {
    const char* name;
    enum Kind { RuntimeFolderTaken, ForeignFile, ForeignListener } kind;
};

class CopyDataSquatTest : public CopyDataTest, public ::testing::WithParamInterface<Squat> {};

// For each kind of squat, tries every way into the channel: the lookup, the blocking send, the
// queued sender and listening under the title. The helper process counts the bytes it receives, so
// the proof that nothing leaked comes from the other user's side.
TEST_P(CopyDataSquatTest, NothingReachesAnotherUsersSocketAndItIsRefusedAndLogged)
{
    if (!vortest::OtherUser::Possible())
        GTEST_SKIP() << "only root can act as a second local user";
    const Squat squat = GetParam();
    // Folders in the system's shared temporary folder, where the other user can reach them.
    QTemporaryDir runtimeBase(QStringLiteral("/tmp/vorrun-XXXXXX"));
    const EnvironmentValue runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeBase.path()));
    // Computed after XDG_RUNTIME_DIR is set, since the path depends on it. The helper is given
    // this path or its file name, so that it sits exactly where the program will look.
    const std::string path = CopyDataSocketPath(kTitle);
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    const QByteArray base = QFile::encodeName(runtimeBase.path());
    const QByteArray folder = base + "/vorlan";
    QTemporaryDir shared(QStringLiteral("/tmp/vorshared-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // Filled only in the case that needs them, yet declared out here so that the changed
    // environment and the helper last until the end of the test.
    std::optional<EnvironmentValue> noRuntime;
    std::optional<EnvironmentValue> sharedTemp;
    std::optional<vortest::OtherUser> other;
    vortest::LogCapture log;
    switch (squat.kind) {
    case Squat::RuntimeFolderTaken:
        // A null value removes the variable, so the lookup falls back to TMPDIR, where the helper
        // has already been told to occupy the per-user folder.
        noRuntime.emplace("XDG_RUNTIME_DIR", QByteArray());
        sharedTemp.emplace("TMPDIR", QFile::encodeName(shared.path()));
        other.emplace(QStringList{QStringLiteral("mkdir"),
                                  shared.path() + QStringLiteral("/vorlan-%1").arg(::geteuid()),
                                  QStringLiteral("--name"), name});
        break;
    case Squat::ForeignFile:
        // A moment when the folders were open to others was enough.
        ASSERT_EQ(::chmod(base.constData(), 0711), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
        other.emplace(QStringList{QStringLiteral("listen"), QString::fromStdString(path)});
        break;
    case Squat::ForeignListener:
        // Here the socket file belongs to this user and passes the owner check; only the uid of
        // the listening process gives the other user away.
        other.emplace(
            QStringList{QStringLiteral("listen"), QString::fromStdString(path), QStringLiteral("--bind-first")});
        break;
    }
    ASSERT_TRUE(other->Ready());
    // The folders are private again before the checks, so in the two socket cases the refusal has
    // to rest on the file's owner or its listener, not on open modes.
    ASSERT_EQ(::chmod(base.constData(), 0700), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);

    // A foreign listener sits behind a file of this user's own, so nothing is claimed here about
    // what the lookup says in that case.
    if (squat.kind != Squat::ForeignListener)
        EXPECT_FALSE(CopyDataWindowExists(kTitle));
    EXPECT_FALSE(SendCopyData(kTitle, 1, QByteArray("a command link")));
    {
        CCopyDataSender sender(kTitle, 1000);
        sender.Post(2, QByteArray("a trace line"));
    }
    CCopyDataReceiver window([](DWORD, const QByteArray&) { return LRESULT{1}; });
    EXPECT_FALSE(window.Listen(kTitle)) << "the squatter's file stays and takes nothing of the program";
    // The helper's reply has three fields separated by spaces; the third is the number of bytes it
    // received.
    const QList<QByteArray> count = other->Count().split(' ');
    ASSERT_EQ(count.size(), 3);
    EXPECT_EQ(count[2], "0") << "bytes that reached the other user";
    EXPECT_FALSE(log.lines(QStringLiteral("refused")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachSquat, CopyDataSquatTest,
                         ::testing::Values(Squat{"RuntimeFolderTaken", Squat::RuntimeFolderTaken},
                                           Squat{"ForeignFile", Squat::ForeignFile},
                                           Squat{"ForeignListener", Squat::ForeignListener}),
                         [](const ::testing::TestParamInfo<Squat>& info) { return std::string(info.param.name); });

TEST_F(CopyDataTest, AConnectionOfAnotherUserIsClosedUnread)
{
    if (!vortest::OtherUser::Possible())
        GTEST_SKIP() << "only root can act as a second local user";
    QTemporaryDir runtimeBase(QStringLiteral("/tmp/vorrun-XXXXXX"));
    const EnvironmentValue runtime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeBase.path()));
    int handled = 0;
    CCopyDataReceiver window([&](DWORD, const QByteArray&) {
        ++handled;
        return LRESULT{1};
    });
    // Listening comes before the modes are opened, because a runtime folder that others may enter
    // would not be used.
    ASSERT_TRUE(window.Listen(kTitle));
    const std::string path = CopyDataSocketPath(kTitle);
    // Opened to others, as mistaken modes would leave them.
    ASSERT_EQ(::chmod(QFile::encodeName(runtimeBase.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtimeBase.path() + QStringLiteral("/vorlan")).constData(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    vortest::LogCapture log;
    vortest::OtherUser other({QStringLiteral("connect"), QString::fromStdString(path)});
    // The window's thread takes (and refuses) the connection while the other user waits for an answer.
    QByteArray outcome;
    // Any of the three outcomes ends the wait, so a wrong one shows up as a clear mismatch below
    // instead of a timeout.
    ASSERT_TRUE(vortest::WaitFor([&] {
        outcome = other.WaitLine("", 10);
        return outcome == "CLOSED" || outcome.startsWith("ANSWER") || outcome.startsWith("REFUSED");
    }));
    EXPECT_EQ(outcome, "CLOSED");
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(log.lines(QStringLiteral("refused")).isEmpty());
}

} // namespace
