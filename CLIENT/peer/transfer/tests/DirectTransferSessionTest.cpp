/*
 * Runs a sending and a receiving transfer session against each other in one process and checks the
 * state codes, control messages and files that result. RelayedPair wires the two together: what
 * one session sends is recorded, queued on the application's event loop and handed to the other's
 * DirectTransferOnControl, while file bytes pass through a relay fixture process. Tests that need
 * a whole transfer start it with DirectTransferRequest on the sender and wait for codes; the
 * others hand-craft a control record and look at the state straight after the call. Sessions
 * report from their own threads, so the recorded codes and messages share one mutex.
 */
#include "DirectTransferSession.h"
#include "ReceivedFileWrite.h"
#include "FixtureLog.h"
#include "RelayedControl.h"
#include "ServerEvents.h"
#include "TransferReaper.h"
#include "TransferTestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using transfertest::ClosedPort;
using transfertest::Md5;
using transfertest::ToRecord;

// Returns void because gtest's ASSERT macros leave the function with a plain return. A failure
// therefore ends this helper only, and the calling test runs on with the failure recorded.
void WriteRandomFile(const QString& path, qint64 size)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(path, size, static_cast<unsigned>(size)));
}

constexpr std::uint32_t kSenderUid = 10001;
constexpr std::uint32_t kReceiverUid = 10002;


// Two sessions whose control messages reach each other on this thread's event loop, as the server
// relays them to the main window; the file goes through relay_server.py.
class RelayedPair {
public:
    // A receiverLength of 0 means both sides are told the same length; another value makes the
    // receiver expect a different size than the sender announces. The pairing text is made on the
    // sender only, and tests read it back from there to build matching records.
    RelayedPair(const QString& from, const QString& to, std::uint32_t length, std::uint32_t resume, int relayPort,
                std::uint32_t receiverLength = 0)
    {
        // Made before the Switch calls below, because the functions they return copy this pointer.
        m_alive = std::make_shared<bool>(true);
        Init(&sender, kSenderUid, kReceiverUid, from, length, resume, DTS_DIRECTION_SEND, m_senderCodes);
        Init(&receiver, kReceiverUid, kSenderUid, to, receiverLength ? receiverLength : length, resume,
             DTS_DIRECTION_RECV, m_receiverCodes);
        DirectTransferMakeRandom(&sender, nullptr, kSenderUid, kReceiverUid);
        DirectTransferSetServer(&sender, "127.0.0.1", relayPort);
        // The receiver knows the relay from its own server, as the sender does.
        DirectTransferSetServer(&receiver, "127.0.0.1", relayPort);
        // Crossed on purpose: what the sender sends is delivered to the receiver, and the other
        // way round.
        DirectTransferSetSender(&sender, Switch(&receiver));
        DirectTransferSetSender(&receiver, Switch(&sender));
    }

    // Deliveries still queued on the event loop hold raw session pointers, so the flag is cleared
    // first to turn them into no-ops. The callbacks are then removed because they write into this
    // object's vectors. Only after this body do the members go away, the sessions before the rest.
    ~RelayedPair()
    {
        *m_alive = false;
        DirectTransferSetStateCallback(&sender, {}, nullptr);
        DirectTransferSetStateCallback(&receiver, {}, nullptr);
    }

    std::vector<int> SenderCodes() { return Codes(m_senderCodes); }
    std::vector<int> ReceiverCodes() { return Codes(m_receiverCodes); }
    std::vector<DirectTransferMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

    // Searches the whole history and not just the latest state, so a code reported before the
    // call, or already followed by another one, still counts. That lets a test wait for the two
    // sides one after the other in either order. Returns false when the time runs out.
    bool WaitCode(bool ofSender, int code, int timeoutMs = 30000)
    {
        return vortest::WaitFor(
            [&] {
                const std::vector<int> codes = ofSender ? SenderCodes() : ReceiverCodes();
                return std::find(codes.begin(), codes.end(), code) != codes.end();
            },
            timeoutMs);
    }

private:
    // Kept apart from the constructor because ASSERT macros cannot be used in one. The codes
    // argument is held by reference in the callback, so it has to be a member that outlives the
    // session.
    void Init(DirectTransferSession* s, std::uint32_t own, std::uint32_t peer, const QString& path,
              std::uint32_t length, std::uint32_t resume, int direction, std::vector<int>& codes)
    {
        const std::string local = path.toStdString();
        ASSERT_EQ(DirectTransferInit(s, own, peer, "utf", local.c_str()), 1);
        DirectTransferSetFile(s, local.c_str(), length, resume, direction);
        // Both sides get the same number, as they describe the same file.
        DirectTransferSetFileSn(s, 3);
        DirectTransferSetStateCallback(
            s,
            [this, &codes](int state, void*) {
                // The callback can run on a session's thread while the test reads the codes.
                std::lock_guard<std::mutex> lock(m_lock);
                codes.push_back(state);
            },
            nullptr);
    }

    // Builds the send function for one session, with the other as target. The message is recorded
    // and converted at once on the calling thread, but handled later on the application's thread,
    // so a session is never re-entered from inside its peer's send call. The result is 1 as soon
    // as the message is queued, before the target has seen it.
    DirectTransferSender Switch(DirectTransferSession* target)
    {
        // The flag is captured by value, so it outlives the pair for as long as a queued delivery
        // still needs to look at it.
        return [this, target, alive = m_alive](const DirectTransferMessage& m) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_messages.push_back(m);
            }
            const DirectTransferRecord record = ToRecord(m);
            QMetaObject::invokeMethod(
                qApp, [target, record, alive] {
                    // This runs on the thread that also destroys the pair, so the flag cannot
                    // change between the test and the call, and a plain bool is enough.
                    if (*alive)
                        DirectTransferOnControl(target, record);
                },
                Qt::QueuedConnection);
            return 1;
        };
    }

    // Hands out a copy made under the lock, so that callers can search it while callbacks go on
    // appending.
    std::vector<int> Codes(const std::vector<int>& codes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return codes;
    }

    std::shared_ptr<bool> m_alive;
    // Guards the two code lists and the message list below.
    std::mutex m_lock;
    std::vector<int> m_senderCodes;
    std::vector<int> m_receiverCodes;
    // Messages of both sides in one list, in the order they were sent; tests tell the sides apart
    // by subcmd, PUT from the sender and GET from the receiver.
    std::vector<DirectTransferMessage> m_messages;

public:
    // Last, so their threads end before the records they report to go away.
    DirectTransferSession sender;
    DirectTransferSession receiver;
};

class DirectTransferTest : public ::testing::Test {
protected:
    // Sets paths only. A test that needs the source file writes it itself, with the size it wants.
    void SetUp() override
    {
        from = dir.filePath("from.bin");
        to = dir.filePath("to.bin");
    }
    // Runs after the test body has returned, so a pair declared in the body is already destroyed
    // here.
    void TearDown() override { ReapPending(); }

    QTemporaryDir dir;
    QString from;
    QString to;
};

TEST_F(DirectTransferTest, TwentyMegabytesArriveThroughTheRelay)
{
    constexpr std::uint32_t kSize = 20 * 1024 * 1024;
    WriteRandomFile(from, kSize);
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    vortest::FixtureLog relayLog(relay);
    RelayedPair pair(from, to, kSize, 0, relay.port());

    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    // Allows 90 seconds instead of the default 30 for the 20971520 bytes. The assertions on size,
    // error and checksum rely on the receiver having finished.
    ASSERT_TRUE(pair.WaitCode(false, DTS_RECEIVED, 90000));
    ASSERT_TRUE(pair.WaitCode(true, DTS_SENT));
    EXPECT_EQ(DirectTransferGetState(&pair.sender), DTS_SENT);
    EXPECT_EQ(DirectTransferGetBytesDone(&pair.receiver), kSize);
    EXPECT_EQ(DirectTransferGetError(&pair.receiver), 0);
    EXPECT_EQ(Md5(to), Md5(from));

    // The relay saw bare names and one pairing text on both openings.
    std::string random;
    DirectTransferGetRandom(&pair.sender, &random);
    EXPECT_FALSE(relayLog.WaitLine("PAIR " + QByteArray::fromStdString(random)).isEmpty());
    const std::vector<DirectTransferMessage> messages = pair.Messages();
    ASSERT_FALSE(messages.empty());
    // The first message recorded has to be the sender's offer, and it must name the relay that the
    // sender was given as its server.
    EXPECT_EQ(messages.front().subcmd, "PUT");
    EXPECT_EQ(messages.front().step, "handshake");
    EXPECT_EQ(messages.front().ip, "127.0.0.1");
    EXPECT_EQ(messages.front().port, relay.port());
}

// The relay sees bare names in GBK; Chinese names and folders are this machine's UTF-8 paths.
TEST_F(DirectTransferTest, OpeningsCarryBareNamesInGbk)
{
    for (const auto& [source, target] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("from.bin"), QStringLiteral("to.bin")},
             {QStringLiteral("样品资料/报价单 (1).bin"), QStringLiteral("收货/报价单.bin")}}) {
        // The second pair lies in subfolders and has a space in its source name. The relay must
        // still see only the last path component, which is why the log lines are checked by their
        // ending: length 10, then the bare name in UTF-8.
        const QString fromPath = dir.filePath(source);
        const QString toPath = dir.filePath(target);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fromPath).path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(toPath).path()));
        WriteRandomFile(fromPath, 10);
        vortest::Fixture relay("relay_server.py");
        ASSERT_TRUE(relay.started());
        vortest::FixtureLog relayLog(relay);
        RelayedPair pair(fromPath, toPath, 10, 0, relay.port());
        ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
        ASSERT_TRUE(pair.WaitCode(false, DTS_RECEIVED));
        EXPECT_EQ(Md5(toPath), Md5(fromPath));
        // The receiver may reach the relay first.
        QByteArray put = relayLog.WaitLine("OPEN ");
        QByteArray get = relayLog.WaitLine("OPEN ");
        if (put.startsWith("OPEN GET"))
            std::swap(put, get);
        EXPECT_TRUE(put.startsWith("OPEN PUT ") && put.endsWith(" 10 " + QFileInfo(source).fileName().toUtf8()))
            << put.constData();
        EXPECT_TRUE(get.startsWith("OPEN GET ") && get.endsWith(" 10 " + QFileInfo(target).fileName().toUtf8()))
            << get.constData();
    }
}

// One target that cannot be created, with the failure text expected from the receiver.
struct OpenFailureCase {
    const char* name;
    const char* target; // inside the test folder
    const char* reason;
};

class DirectTransferOpenFailure : public DirectTransferTest, public ::testing::WithParamInterface<OpenFailureCase> {};

// The file to receive cannot be made: the receiver fails with the real cause, the sender is told instead of
// counting the file sent, and nothing is left behind.
TEST_P(DirectTransferOpenFailure, FailsBothSidesWithTheCause)
{
    const OpenFailureCase c = GetParam();
    WriteRandomFile(from, 3000);
    // The folder in this path is deliberately not created, unlike in the test of the openings.
    const QString target = dir.filePath(QString::fromUtf8(c.target));
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    RelayedPair pair(from, target, 3000, 0, relay.port());
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(false, DTS_WRITE_FAILED));
    ASSERT_TRUE(pair.WaitCode(true, DTS_PEER_FAILED));
    EXPECT_EQ(DirectTransferGetFailure(&pair.receiver), c.reason);
    EXPECT_EQ(DirectTransferGetState(&pair.sender), DTS_PEER_FAILED);
    // Listing folders as well as files shows that the session neither left a partial file nor
    // created the missing folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"from.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DirectTransferOpenFailure,
    ::testing::Values(
        OpenFailureCase{"NoSuchFolder", "收货/报价单.bin", "保存文件的文件夹不存在"},
        // 100 Chinese characters: 200 bytes of GBK, 300 of UTF-8, more than a name may have here.
        OpenFailureCase{
            "NameTooLong",
            "价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价"
            "价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价价.bin",
            "文件名太长"}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return std::string(info.param.name); });

// The refusal is handed straight to the sender without a request or a relay. It carries the
// sender's own pairing text, without which the record would be ignored.
TEST_F(DirectTransferTest, ReceiverRefusalGives23)
{
    WriteRandomFile(from, 100);
    RelayedPair pair(from, to, 100, 0, ClosedPort());
    std::string random;
    DirectTransferGetRandom(&pair.sender, &random);
    DirectTransferMessage answer;
    answer.own = kReceiverUid;
    answer.peer = kSenderUid;
    answer.kind = "utf";
    answer.subcmd = "GET";
    answer.step = "handshake";
    answer.result = "no";
    answer.random = random;
    EXPECT_EQ(DirectTransferOnControl(&pair.sender, ToRecord(answer)), 0);
    // Read without waiting: the code must have been reported before DirectTransferOnControl
    // returned. Comparing the whole list also shows that it was reported once and that nothing
    // else was.
    EXPECT_EQ(pair.SenderCodes(), std::vector<int>{ DTS_REFUSED });
    EXPECT_EQ(DirectTransferGetState(&pair.sender), DTS_REFUSED);
}

// Nothing listens on the closed port, so the sender fails to connect and tells its peer with a PUT
// connect "no". The receiver turns that message into a code of its own, distinct from the one the
// sender reports.
TEST_F(DirectTransferTest, UnreachableRelayGives25AtThePeer)
{
    WriteRandomFile(from, 100);
    RelayedPair pair(from, to, 100, 0, ClosedPort());
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(true, DTS_NO_RELAY));
    ASSERT_TRUE(pair.WaitCode(false, DTS_PEER_NO_RELAY));
    bool told = false;
    for (const DirectTransferMessage& m : pair.Messages())
        told = told || (m.subcmd == "PUT" && m.step == "connect" && m.result == "no");
    EXPECT_TRUE(told);
}

// The relay cuts the stream: what arrived stays on disk, and a new pair resumes from the bytes done.
TEST_F(DirectTransferTest, CutStreamResumesAtBytesDone)
{
    constexpr std::uint32_t kSize = 300000;
    WriteRandomFile(from, kSize);
    std::uint32_t done = 0;
    {
        // The relay passes on 123457 of the 300000 bytes before it cuts, leaving 176543 for the
        // second pair.
        vortest::Fixture relay("relay_server.py", { "--cut", "123457" });
        ASSERT_TRUE(relay.started());
        RelayedPair pair(from, to, kSize, 0, relay.port());
        ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
        ASSERT_TRUE(pair.WaitCode(false, DTS_CLOSED));
        done = DirectTransferGetBytesDone(&pair.receiver);
        EXPECT_EQ(done, 123457u);
        // The count and the size on disk must agree, because the count becomes the resume offset:
        // a larger one would leave a gap in the file.
        EXPECT_EQ(QFile(to).size(), done);
    }
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    vortest::FixtureLog relayLog(relay);
    // Both sessions get the same offset, so the sender starts reading where the receiver goes on
    // writing. The checksum of the whole file then proves that the first part was kept and the
    // rest put behind it.
    RelayedPair pair(from, to, kSize, done, relay.port());
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(false, DTS_RECEIVED));
    EXPECT_EQ(Md5(to), Md5(from));
    EXPECT_FALSE(relayLog.WaitLine("CLOSED").isEmpty());
}

// A sender's handshake that names another place than the relay this side's server announced is refused:
// nothing is answered and nothing connects there.
TEST_F(DirectTransferTest, HandshakeNamingAnotherRelayIsRefused)
{
    const int relayPort = ClosedPort();
    RelayedPair pair(from, to, 100, 0, relayPort);
    for (const auto& [host, port] : std::vector<std::pair<std::string, int>>{
             { "127.0.0.1", relayPort + 1 }, { "127.0.0.2", relayPort }, { "localhost", relayPort } }) {
        DirectTransferMessage offer;
        offer.own = kSenderUid;
        offer.peer = kReceiverUid;
        offer.kind = "utf";
        offer.subcmd = "PUT";
        offer.step = "handshake";
        offer.random = "hostile";
        offer.ip = host;
        offer.port = port;
        // The return value is 0 for handled and for refused records alike, so it proves little by
        // itself. The checks after the loop, on messages, codes and state, show that the offers
        // had no effect.
        EXPECT_EQ(DirectTransferOnControl(&pair.receiver, ToRecord(offer)), 0) << host << ":" << port;
    }
    EXPECT_TRUE(pair.Messages().empty());
    EXPECT_TRUE(pair.ReceiverCodes().empty());
    EXPECT_EQ(DirectTransferGetState(&pair.receiver), DTS_CREATED);
}

struct WriteFailureCase {
    const char* name;
    int error;
    const char* reason; // null: the system's text of the error
};

class DirectTransferWriteFailure : public DirectTransferTest, public ::testing::WithParamInterface<WriteFailureCase> {
protected:
    // The fault is set without naming a session, so it would reach later tests too. Clearing it
    // here and not in the test body makes that happen even when an ASSERT ends the body early.
    void TearDown() override
    {
        SetReceivedWriteFault(0, 0);
        DirectTransferTest::TearDown();
    }
};

// The receiver's disk takes only part of the file: the receiver fails with the reason and deletes what it
// wrote, and the sender, told so, fails instead of counting the file sent.
TEST_P(DirectTransferWriteFailure, FailsBothSidesWithTheReasonAndLeavesNoPart)
{
    const WriteFailureCase c = GetParam();
    constexpr std::uint32_t kSize = 300000;
    WriteRandomFile(from, kSize);
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    RelayedPair pair(from, to, kSize, 0, relay.port());
    // Set before the request, so that it is in place when the first bytes arrive. With 100000 of
    // 300000 bytes as the limit, the failure comes in the middle of the file and there is a part
    // to delete.
    SetReceivedWriteFault(c.error, 100000);
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(false, DTS_WRITE_FAILED));
    ASSERT_TRUE(pair.WaitCode(true, DTS_PEER_FAILED));
    EXPECT_EQ(DirectTransferGetState(&pair.receiver), DTS_WRITE_FAILED);
    EXPECT_EQ(DirectTransferGetState(&pair.sender), DTS_PEER_FAILED);
    // A null reason expects the text of strerror, as for EIO; ENOSPC has wording of its own.
    EXPECT_EQ(DirectTransferGetFailure(&pair.receiver), c.reason ? std::string(c.reason) : std::strerror(c.error));
    // Unlike after a cut stream, nothing is kept, so the count has to return to 0: resuming at
    // 100000 would point into a file that no longer exists.
    EXPECT_EQ(DirectTransferGetBytesDone(&pair.receiver), 0u);
    EXPECT_FALSE(QFile::exists(to));
    // The receiver's GET result "no" is what makes the sender end in DTS_PEER_FAILED instead of
    // DTS_SENT.
    bool told = false;
    for (const DirectTransferMessage& m : pair.Messages())
        told = told || (m.subcmd == "GET" && m.step == "result" && m.result == "no");
    EXPECT_TRUE(told);
}

INSTANTIATE_TEST_SUITE_P(Errors, DirectTransferWriteFailure,
                         ::testing::Values(WriteFailureCase{ "FullDisk", ENOSPC, "磁盘空间不足" },
                                           WriteFailureCase{ "InputOutput", EIO, nullptr }),
                         [](const ::testing::TestParamInfo<WriteFailureCase>& info) {
                             return std::string(info.param.name);
                         });

struct RenameCase {
    const char* name;
    const char* target;   // inside the test folder
    const char* blocked;  // folders made first, so these names cannot be opened as files
    const char* expected; // the name the session used
};

// Does not build on DirectTransferTest, so the test makes its own folder and calls ReapPending
// itself.
class DirectTransferRename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(DirectTransferRename, UnopenableTargetGetsTheNextNumber)
{
    const RenameCase c = GetParam();
    QTemporaryDir dir;
    const QString from = dir.filePath("from.bin");
    WriteRandomFile(from, 5000);
    // A folder of the same name makes opening the target as a file fail. With
    // "name.ext;name(1).ext" two folders are made, so the session has to pass over both names and
    // settle on name(2).ext. For "v1.2/name" mkpath also creates the parent that the received file
    // goes into.
    for (const QString& blocked : QString(c.blocked).split(';', Qt::SkipEmptyParts))
        ASSERT_TRUE(QDir(dir.path()).mkpath(blocked));
    const QString to = dir.filePath(c.target);
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    RelayedPair pair(from, to, 5000, 0, relay.port());
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(false, DTS_RECEIVED));
    // The path is read back from the session because it can differ from the one passed in; whoever
    // opens the file afterwards has to use this one.
    EXPECT_EQ(DirectTransferGetPath(&pair.receiver), dir.filePath(c.expected).toStdString());
    EXPECT_EQ(Md5(dir.filePath(c.expected)), Md5(from));
    ReapPending();
}

// The number goes before the extension, or at the end when there is none. In the last case the
// only dot belongs to the folder, so the result is v1.2/name(1) and the folder name stays
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Names, DirectTransferRename,
    ::testing::Values(RenameCase{ "Extension", "name.ext", "name.ext", "name(1).ext" },
                      RenameCase{ "SecondNumber", "name.ext", "name.ext;name(1).ext", "name(2).ext" },
                      RenameCase{ "NoExtension", "name", "name", "name(1)" },
                      RenameCase{ "DotInFolder", "v1.2/name", "v1.2/name", "v1.2/name(1)" }),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

// The sender's file is longer than the receiver was told: the receiver stops at its length.
TEST_F(DirectTransferTest, BytesBeyondTheLengthAreNotWritten)
{
    WriteRandomFile(from, 1000);
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    // The sender announces and sends 1000 bytes while the receiver was told 600. The receiver
    // counts its own length as complete, so it reports DTS_RECEIVED with 600 bytes on disk.
    RelayedPair pair(from, to, 1000, 0, relay.port(), 600);
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(false, DTS_RECEIVED));
    EXPECT_EQ(QFile(to).size(), 600);
    EXPECT_EQ(DirectTransferGetBytesDone(&pair.receiver), 600u);
}

TEST_F(DirectTransferTest, ReceiverWithTheWholeFileReportsAtOnce)
{
    WriteRandomFile(from, 100);
    QFile::copy(from, to);
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    // Resuming at 100 of 100 leaves no bytes to send. Both sides must still reach their final
    // codes, without waiting for data that will not come.
    RelayedPair pair(from, to, 100, 100, relay.port());
    ASSERT_NE(DirectTransferRequest(&pair.sender), 0);
    ASSERT_TRUE(pair.WaitCode(false, DTS_RECEIVED));
    ASSERT_TRUE(pair.WaitCode(true, DTS_SENT));
    EXPECT_EQ(Md5(to), Md5(from));
}

// The cancel carries only the kind, the subcmd and the pairing text, with no user ids or step, and
// that is enough to reach the session. It works before any request was made, and the source file
// need not exist.
TEST_F(DirectTransferTest, PeerCancelGives9)
{
    RelayedPair pair(from, to, 100, 0, ClosedPort());
    std::string random;
    DirectTransferGetRandom(&pair.sender, &random);
    DirectTransferMessage cancel;
    cancel.kind = "utf";
    cancel.subcmd = "cancel";
    cancel.random = random;
    EXPECT_EQ(DirectTransferOnControl(&pair.sender, ToRecord(cancel)), 0);
    EXPECT_EQ(pair.SenderCodes(), std::vector<int>{ DTS_CANCELLED });
}

struct BadControl {
    const char* name;
    const char* subcmd;
    const char* step;
    // False sends a foreign pairing text; true leaves the step or the subcmd as the only thing
    // wrong with the record.
    bool rightRandom;
};

class DirectTransferBadControl : public ::testing::TestWithParam<BadControl> {};

// Records with another pairing text, an unknown step or subcmd, or meant for the other side change nothing.
TEST_P(DirectTransferBadControl, IsRefused)
{
    const BadControl c = GetParam();
    QTemporaryDir dir;
    // Neither file exists, which does not matter as long as the records are ignored.
    RelayedPair pair(dir.filePath("a"), dir.filePath("b"), 100, 0, ClosedPort());
    std::string random;
    DirectTransferGetRandom(&pair.sender, &random);
    DirectTransferMessage m;
    m.kind = "utf";
    m.subcmd = c.subcmd;
    m.step = c.step;
    m.result = "yes";
    m.random = c.rightRandom ? random : "someone-else";
    // Again 0 says nothing about acceptance; the empty lists and the unchanged DTS_CREATED state
    // do.
    EXPECT_EQ(DirectTransferOnControl(&pair.sender, ToRecord(m)), 0);
    EXPECT_TRUE(pair.SenderCodes().empty());
    EXPECT_EQ(DirectTransferGetState(&pair.sender), DTS_CREATED);
    EXPECT_TRUE(pair.Messages().empty());
}

// The last case is a message the sender itself sends to its peer when it cannot reach the relay.
// Coming back to the sender, it has to be ignored even though its pairing text is right.
INSTANTIATE_TEST_SUITE_P(Records, DirectTransferBadControl,
                         ::testing::Values(BadControl{ "OtherRandom", "GET", "handshake", false },
                                           BadControl{ "OtherRandomResult", "GET", "result", false },
                                           BadControl{ "UnknownStep", "GET", "finish", true },
                                           BadControl{ "UnknownSubcmd", "MOVE", "handshake", true },
                                           BadControl{ "SenderSideStep", "PUT", "connect", true }),
                         [](const ::testing::TestParamInfo<BadControl>& info) { return std::string(info.param.name); });

// One character too many and an empty kind are both refused with 0, while "cht" is accepted just
// as the "utf" used elsewhere.
TEST(DirectTransferInitTest, KindIsThreeCharacters)
{
    DirectTransferSession a;
    EXPECT_EQ(DirectTransferInit(&a, 1, 2, "utfx", "/tmp/x"), 0);
    EXPECT_EQ(DirectTransferInit(&a, 1, 2, "", "/tmp/x"), 0);
    DirectTransferSession b;
    EXPECT_EQ(DirectTransferInit(&b, 1, 2, "cht", "/tmp/x"), 1);
}

// Two calls with the same ids must give different texts, so the ids alone cannot reveal the text.
// The ids form a readable prefix, here "1001-2002-", and the last 50 characters are the random
// part.
TEST(DirectTransferRandom, PairingTextsAreUnpredictable)
{
    DirectTransferSession a;
    std::string first;
    std::string second;
    DirectTransferMakeRandom(&a, &first, 1001, 2002);
    DirectTransferMakeRandom(&a, &second, 1001, 2002);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("1001-2002-", 0), 0u);
    // Has to stop the test, because the subtraction below would wrap around for a text shorter
    // than 50 characters.
    ASSERT_GT(first.size(), 50u);
    EXPECT_LE(first.size(), 155u);
    for (char ch : first.substr(first.size() - 50))
        EXPECT_TRUE(ch >= 'A' && ch < 'A' + 60) << ch;
    std::string stored;
    // The session keeps the latest text only: the second call replaced the first, and the getter
    // returns its length.
    EXPECT_EQ(DirectTransferGetRandom(&a, &stored), static_cast<int>(second.size()));
    EXPECT_EQ(stored, second);
}

} // namespace
