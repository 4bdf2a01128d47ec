/*
 * Checks the Fex file transfer table by running tasks on files in a temporary directory, with an
 * in-process peer as its transport. The fixture gives the peer to the table before starting it,
 * and shuts the table down before taking the peer away. Blocks of a sending task reach the peer,
 * which can answer from inside the send call; receiving tasks are fed packets the test builds by
 * hand. The outcome is then polled under one key of kind, peer uid and channel, and compared with
 * the bytes expected. The offline uploads use a main_server.py fixture, whose log shows what
 * arrived.
 */
#include "FexTable.h"
#include "FixtureLog.h"
#include "GbkText.h"
#include "TransferTestFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <endian.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kOwnUid = 10001;
constexpr std::uint32_t kPeerUid = 10002;
// No socket is opened on this port here: it is only the number that a task's spec and the source
// of an incoming packet have to agree on.
constexpr int kPeerPort = 40123;

std::uint32_t Loopback()
{
    // Network byte order, the same form in the spec's address and in the source address given to
    // FexOnDirectPacket, so the two compare equal.
    return htonl(INADDR_LOOPBACK);
}

std::uint32_t Word(const char* bytes, int at)
{
    // Copied out rather than read through a cast pointer, as a word inside a packet buffer need
    // not be aligned.
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + at, 4);
    return le32toh(value);
}

// Six 32-bit words lead the packet, so Word() finds the sender's uid at byte 4, the receiver's at
// 8, the block total at 12, the block index at 16 and the data length at 20. A dataLength of 0 or
// more replaces the true length in the header only, which lets a test claim more data than the
// packet carries.
std::vector<char> Packet(int type, std::uint32_t from, std::uint32_t total, std::uint32_t index,
                         const QByteArray& data, int dataLength = -1)
{
    std::vector<char> packet(FEX_HEADER_SIZE + static_cast<std::size_t>(data.size()));
    const std::uint32_t words[] = { static_cast<std::uint32_t>(type), htole32(from), htole32(kOwnUid), htole32(total),
                                    htole32(index),
                                    htole32(static_cast<std::uint32_t>(dataLength < 0 ? data.size() : dataLength)) };
    std::memcpy(packet.data(), words, sizeof words);
    std::memcpy(packet.data() + FEX_HEADER_SIZE, data.constData(), static_cast<std::size_t>(data.size()));
    return packet;
}

// The peer as the table's packets reach it: it keeps what was sent and, when asked, answers each
// direct data block with its acknowledgement and each relayed one with a signal.
class FakePeer final : public FexTransport {
public:
    int SendDirect(std::uint32_t, int, int, bool fromSender, const char* packet, int length) override
    {
        // The lock stays held while the acknowledgement is handed to the table below. It is not
        // recursive, so nothing that FexOnDirectPacket does on this thread may call back into this
        // object.
        std::lock_guard<std::mutex> lock(m_lock);
        direct.emplace_back(packet, packet + length);
        if (fromSender && answer) {
            // The length word decides how much is file data, not the datagram's length: a direct
            // datagram has the full FEX_PACKET_SIZE even when it carries one byte.
            received.append(packet + FEX_HEADER_SIZE, static_cast<int>(Word(packet, 20)));
            // Total and index are echoed from the block, so the acknowledgement names exactly the
            // block just sent.
            auto ack = Packet(FEX_PACKET_ACK, kPeerUid, Word(packet, 12), Word(packet, 16), {});
            FexOnDirectPacket(ack.data(), static_cast<int>(ack.size()), Loopback(), kPeerPort);
        }
        return 1;
    }

    int SendRelayed(std::uint32_t, std::uint32_t, const char* packet, int length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++relayed;
        if (refuseRelay)
            return 0;
        // A relayed packet ends with its data, so here the length gives the data size. Padding
        // would show up as extra bytes when the test compares received with the file.
        received.append(packet + FEX_HEADER_SIZE, length - FEX_HEADER_SIZE);
        // Kind 0, kPeerUid and channel 1 are the key that Spec() gives a task; a task on another
        // channel would not get this signal.
        FexSignalTask(0, kPeerUid, 1, relayAnswer);
        return 1;
    }

    std::size_t DirectCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return direct.size();
    }

    // Returns a copy, since a later send may make the vector move its elements once the lock is
    // released.
    std::vector<char> Direct(std::size_t at)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return direct.at(at);
    }

    // The send calls read these switches, so a test sets them before it adds the task.
    bool answer = true;
    bool refuseRelay = false;
    int relayAnswer = 1;
    int relayed = 0;
    QByteArray received;

private:
    std::mutex m_lock;
    std::vector<std::vector<char>> direct;
};

class FexTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        FexSetTransport(&peer);
        ASSERT_EQ(FexInit(kOwnUid), 1);
    }

    void TearDown() override
    {
        // The table goes down while the peer is still set, so that ending tasks do not lose their
        // transport halfway. Some tests have already shut the table down, so a second shutdown
        // must be harmless.
        FexShutdown();
        FexSetTransport(nullptr);
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QByteArray MakeFile(const char* name, qint64 size)
    {
        EXPECT_TRUE(transfertest::WriteRandomFile(Path(name), size, static_cast<unsigned>(size)));
        QFile file(Path(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Direction 1 sends and 0 receives. WaitState() and BytesDone() look up the same kind, peer
    // and channel, so a test that changes one of these cannot follow its task with them.
    FexTaskSpec Spec(const char* name, std::uint32_t size, int mode, int direction)
    {
        FexTaskSpec spec;
        spec.kind = 0;
        spec.peerUid = kPeerUid;
        spec.channel = 1;
        spec.mode = mode;
        spec.path = Path(name).toStdString();
        spec.size = size;
        spec.direction = direction;
        spec.address = Loopback();
        spec.port = kPeerPort;
        return spec;
    }

    // The final state, or -1 when the task still runs after timeoutMs.
    int WaitState(int timeoutMs = 10000)
    {
        int state = FEX_STATE_RUNNING;
        vortest::WaitFor(
            [&] {
                std::uint32_t done = 0;
                // The return value is not looked at, and an absent task reads as
                // FEX_STATE_SEND_FAILED (see RefusesWhatCannotRun). Tests therefore assert that
                // FexAddTask returned 1 first; otherwise a refused task would pass for one that
                // ran and failed.
                FexGetTaskResult(0, kPeerUid, 1, &done, &state);
                return state != FEX_STATE_RUNNING;
            },
            timeoutMs);
        return state;
    }

    std::uint32_t BytesDone()
    {
        std::uint32_t done = 0;
        int state = 0;
        FexGetTaskResult(0, kPeerUid, 1, &done, &state);
        return done;
    }

    QByteArray Contents(const char* name)
    {
        QFile file(Path(name));
        // The marker keeps a file that was not created apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Waits until the table sent its count-th direct datagram.
    bool WaitDirect(std::size_t count)
    {
        return vortest::WaitFor([&] { return peer.DirectCount() >= count; }, 5000);
    }

    FakePeer peer;

private:
    QTemporaryDir m_dir;
};

// ---- Sending ----

class FexDirectSend : public FexTableTest, public ::testing::WithParamInterface<int> {};

TEST_P(FexDirectSend, EveryBlockArrivesOnce)
{
    const int size = GetParam();
    const QByteArray bytes = MakeFile("out.bin", size);
    ASSERT_EQ(FexAddTask(Spec("out.bin", static_cast<std::uint32_t>(size), FEX_MODE_DIRECT, 1)), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_SENT);
    // The peer appends every block it is sent, so a repeated or reordered block would also break
    // this comparison.
    EXPECT_EQ(peer.received, bytes);
    EXPECT_EQ(peer.DirectCount(), static_cast<std::size_t>((size - 1) / FEX_BLOCK_SIZE + 1));
    EXPECT_EQ(peer.Direct(0).size(), static_cast<std::size_t>(FEX_PACKET_SIZE));
    EXPECT_EQ(BytesDone(), static_cast<std::uint32_t>(size));
}

// The sizes sit around the 700-byte block edge: 1 and 700 need one datagram, 701 needs (701 - 1) /
// 700 + 1 = 2, and 1401 needs 3.
INSTANTIATE_TEST_SUITE_P(Sizes, FexDirectSend, ::testing::Values(1, 700, 701, 1401));

TEST_F(FexTableTest, RelayedSendPacesThroughTheServer)
{
    const QByteArray bytes = MakeFile("out.bin", 1500);
    ASSERT_EQ(FexAddTask(Spec("out.bin", 1500, FEX_MODE_RELAYED, 1)), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_SENT);
    EXPECT_EQ(peer.received, bytes);
    // 1500 bytes go out as 700 + 700 + 100.
    EXPECT_EQ(peer.relayed, 3);
}

// With refuse set, SendRelayed returns 0 before any signal, so answer plays no part; otherwise the
// packet is taken and answer is what the signal reports.
struct RelayFailure {
    bool refuse;
    int answer;
    int state;
};

class FexRelayFailure : public FexTableTest, public ::testing::WithParamInterface<RelayFailure> {};

TEST_P(FexRelayFailure, EndsWithItsState)
{
    MakeFile("out.bin", 900);
    peer.refuseRelay = GetParam().refuse;
    peer.relayAnswer = GetParam().answer;
    ASSERT_EQ(FexAddTask(Spec("out.bin", 900, FEX_MODE_RELAYED, 1)), 1);
    EXPECT_EQ(WaitState(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Answers, FexRelayFailure,
                         ::testing::Values(RelayFailure{ true, 1, FEX_STATE_RELAY_REFUSED },
                                           RelayFailure{ false, 0, FEX_STATE_RELAY_NOT_ACKED }));

// The program's own road: without a main connection the block never reaches the server.
TEST_F(FexTableTest, RelayedBlockWithoutAServerConnectionReadsRefused)
{
    MakeFile("out.bin", 900);
    FexSetTransport(nullptr);
    ASSERT_EQ(FexAddTask(Spec("out.bin", 900, FEX_MODE_RELAYED, 1)), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_RELAY_REFUSED);
}

TEST_F(FexTableTest, MissingFileFailsTheSend)
{
    // The add succeeds although the file is absent: the failure shows only in the task's state.
    ASSERT_EQ(FexAddTask(Spec("absent.bin", 10, FEX_MODE_DIRECT, 1)), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_SEND_FAILED);
}

TEST_F(FexTableTest, StopValueThreeReadsCancelled)
{
    MakeFile("out.bin", 5000);
    // Without acknowledgements the transfer cannot finish, so the task is still running when the
    // stop value arrives.
    peer.answer = false;
    ASSERT_EQ(FexAddTask(Spec("out.bin", 5000, FEX_MODE_DIRECT, 1)), 1);
    ASSERT_TRUE(WaitDirect(1));
    FexSetTaskValue(0, kPeerUid, 1, FEX_STOP_CANCELLED);
    EXPECT_EQ(WaitState(), FEX_STATE_CANCELLED);
}

// ---- Receiving ----

TEST_F(FexTableTest, DirectReceiveWritesAcknowledgesAndIgnoresForgeries)
{
    // The first block is 700 'x', the second 300 'x' and 400 'y', so blocks written in each
    // other's place would change the file.
    const QByteArray bytes = QByteArray(1000, 'x') + QByteArray(400, 'y');
    ASSERT_EQ(FexAddTask(Spec("in.bin", 1400, FEX_MODE_DIRECT, 0)), 1);
    const auto first = Packet(FEX_PACKET_DATA, kPeerUid, 2, 0, bytes.left(700));
    // The same uid from another socket, a block past the total, a length above 700 or past the packet.
    const auto forged = Packet(FEX_PACKET_DATA, kPeerUid, 2, 0, QByteArray(700, 'F'));
    EXPECT_EQ(FexOnDirectPacket(forged.data(), static_cast<int>(forged.size()), Loopback(), kPeerPort + 1), 0);
    const auto pastTotal = Packet(FEX_PACKET_DATA, kPeerUid, 2, 2, bytes.left(700));
    const auto tooLong = Packet(FEX_PACKET_DATA, kPeerUid, 2, 0, QByteArray(701, 'L'));
    // The header claims 600 bytes while only 10 follow it.
    const auto pastPacket = Packet(FEX_PACKET_DATA, kPeerUid, 2, 0, QByteArray(10, 'P'), 600);
    for (const auto* bad : { &pastTotal, &tooLong, &pastPacket })
        EXPECT_EQ(FexOnDirectPacket(bad->data(), static_cast<int>(bad->size()), Loopback(), kPeerPort), 0);
    EXPECT_EQ(FexOnDirectPacket(first.data(), static_cast<int>(first.size()), Loopback(), kPeerPort), 1);
    ASSERT_TRUE(WaitDirect(1));
    EXPECT_EQ(Word(peer.Direct(0).data(), 16), 0u);
    const auto second = Packet(FEX_PACKET_DATA, kPeerUid, 2, 1, bytes.mid(700));
    EXPECT_EQ(FexOnDirectPacket(second.data(), static_cast<int>(second.size()), Loopback(), kPeerPort), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_RECEIVED);
    EXPECT_EQ(Contents("in.bin"), bytes);
    EXPECT_EQ(BytesDone(), 1400u);
}

TEST_F(FexTableTest, CancelRecordEndsTheReceive)
{
    ASSERT_EQ(FexAddTask(Spec("in.bin", 1400, FEX_MODE_DIRECT, 0)), 1);
    const auto cancel = Packet(FEX_PACKET_CANCEL, kPeerUid, 0, 0, {});
    EXPECT_EQ(FexOnDirectPacket(cancel.data(), static_cast<int>(cancel.size()), Loopback(), kPeerPort), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_CANCELLED);
}

TEST_F(FexTableTest, RelayedReceiveTakesOnlyTheVouchedSender)
{
    ASSERT_EQ(FexAddTask(Spec("in.bin", 800, FEX_MODE_RELAYED, 0)), 1);
    const auto first = Packet(FEX_PACKET_DATA, kPeerUid, 2, 0, QByteArray(700, 'a'));
    const auto second = Packet(FEX_PACKET_DATA, kPeerUid, 2, 1, QByteArray(100, 'b'));
    // The packet's own header still names kPeerUid; only the uid passed beside it differs, and
    // that alone must get it refused.
    EXPECT_EQ(FexOnRelayedPacket(kPeerUid + 1, first.data(), static_cast<int>(first.size())), 0);
    EXPECT_EQ(FexOnRelayedPacket(kPeerUid, first.data(), static_cast<int>(first.size())), 1);
    EXPECT_EQ(FexOnRelayedPacket(kPeerUid, second.data(), static_cast<int>(second.size())), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_RECEIVED);
    EXPECT_EQ(Contents("in.bin"), QByteArray(700, 'a') + QByteArray(100, 'b'));
}

TEST_F(FexTableTest, ResumedReceiveKeepsWhatIsThere)
{
    QFile file(Path("in.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300, 'k'));
    file.close();
    FexTaskSpec spec = Spec("in.bin", 400, FEX_MODE_DIRECT, 0);
    // 300 of the 400 bytes are already there, so the rest is a single block. Its index is 0 and
    // its total 1: blocks count from the start offset, not from the start of the file.
    spec.startOffset = 300;
    ASSERT_EQ(FexAddTask(spec), 1);
    const auto block = Packet(FEX_PACKET_DATA, kPeerUid, 1, 0, QByteArray(100, 'n'));
    EXPECT_EQ(FexOnDirectPacket(block.data(), static_cast<int>(block.size()), Loopback(), kPeerPort), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_RECEIVED);
    EXPECT_EQ(Contents("in.bin"), QByteArray(300, 'k') + QByteArray(100, 'n'));
}

// ---- The table ----

TEST_F(FexTableTest, RefusesWhatCannotRun)
{
    FexTaskSpec spec = Spec("x.bin", 10, FEX_MODE_DIRECT, 1);
    spec.peerUid = 999;
    EXPECT_EQ(FexAddTask(spec), 0);
    // The spec is rebuilt for each case so that just one thing is wrong at a time.
    spec = Spec("x.bin", 0, FEX_MODE_DIRECT, 1);
    EXPECT_EQ(FexAddTask(spec), 0);
    // Unlike the offline uploads further down, this one sets no announcedName.
    spec = Spec("x.bin", 10, FEX_MODE_OFFLINE, 1);
    EXPECT_EQ(FexAddTask(spec), 0);
    spec = Spec("x.bin", 10, FEX_MODE_DIRECT, 1);
    spec.channel = -1;
    EXPECT_EQ(FexAddTask(spec), 0);
    // Starts at 7 so that the 0 expected below proves the call wrote it, even though it found no
    // task.
    std::uint32_t done = 7;
    int state = 0;
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(state, FEX_STATE_SEND_FAILED);
    FexShutdown();
    // Nothing is wrong with this spec; it is refused because the table is down.
    EXPECT_EQ(FexAddTask(Spec("x.bin", 10, FEX_MODE_DIRECT, 1)), 0);
    EXPECT_EQ(FexInit(999), 0);
    ASSERT_EQ(FexInit(kOwnUid), 1);
}

TEST_F(FexTableTest, ShutdownAndRemoveEndRunningWorkers)
{
    ASSERT_EQ(FexAddTask(Spec("in.bin", 1400, FEX_MODE_DIRECT, 0)), 1);
    FexRemoveTask(0, kPeerUid, 1);
    std::uint32_t done = 0;
    int state = 0;
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 0);
    MakeFile("out.bin", 5000);
    peer.answer = false;
    ASSERT_EQ(FexAddTask(Spec("out.bin", 5000, FEX_MODE_DIRECT, 1)), 1);
    FexTaskSpec second = Spec("in.bin", 1400, FEX_MODE_RELAYED, 0);
    // A second channel gives this task its own key beside the send on channel 1. Neither can
    // finish, one lacking acknowledgements and the other data, so the shutdown has to end both
    // while they run.
    second.channel = 2;
    ASSERT_EQ(FexAddTask(second), 1);
    FexShutdown();
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 0);
}

// ---- Offline upload ----

TEST_F(FexTableTest, OfflineUploadReachesTheServer)
{
    const QByteArray bytes = MakeFile("out.bin", 1500);
    vortest::Fixture server("main_server.py", { "--ofl" });
    ASSERT_TRUE(server.started());
    vortest::FixtureLog log(server);
    // The fixture logs "OFL " and its port; mid(4) drops the prefix. A missing line gives 0, which
    // the next check catches.
    const int port = log.WaitLine("OFL ").mid(4).toInt();
    ASSERT_GT(port, 0);
    FexTaskSpec spec = Spec("out.bin", 1500, FEX_MODE_OFFLINE, 1);
    spec.port = port;
    // The name is GBK on the wire; the second byte of "乗" (0x81 0x5C) is no separator.
    spec.announcedName = Utf8ToGbk("../secret/乗报告.bin");
    ASSERT_EQ(FexAddTask(spec), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_SENT);
    // The server sees the announced name without its directories, and not the local name out.bin.
    EXPECT_EQ(log.WaitLine("OFLSTART "), QByteArray("OFLSTART 10001 10002 乗报告.bin 1500"));
    EXPECT_EQ(log.WaitLine("OFLDONE "),
              "OFLDONE 1500 " + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

TEST_F(FexTableTest, OfflineUploadRefusedWith602)
{
    MakeFile("out.bin", 100);
    vortest::Fixture server("main_server.py", { "--ofl", "--ofl-nak", "602" });
    vortest::FixtureLog log(server);
    const int port = log.WaitLine("OFL ").mid(4).toInt();
    FexTaskSpec spec = Spec("out.bin", 100, FEX_MODE_OFFLINE, 1);
    spec.port = port;
    spec.announcedName = "a.bin";
    ASSERT_EQ(FexAddTask(spec), 1);
    // A server that answers with a refusal has its own state, apart from the FEX_STATE_SEND_FAILED
    // of the next test, where no server is started.
    EXPECT_EQ(WaitState(), FEX_STATE_OFFLINE_REFUSED);
}

TEST_F(FexTableTest, OfflineUploadWithoutServerFails)
{
    MakeFile("out.bin", 100);
    FexTaskSpec spec = Spec("out.bin", 100, FEX_MODE_OFFLINE, 1);
    spec.port = transfertest::ClosedPort();
    spec.announcedName = "a.bin";
    ASSERT_EQ(FexAddTask(spec), 1);
    EXPECT_EQ(WaitState(), FEX_STATE_SEND_FAILED);
}

} // namespace
