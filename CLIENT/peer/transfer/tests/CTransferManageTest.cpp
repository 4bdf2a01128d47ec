/*
 * Drives CTransferManage with googletest, either as two managers that send real files to each
 * other or as one manager fed with hand-made records. A whole transfer adds a send item and a
 * receive item under one serial, pumps until their states leave 2, and compares MD5 sums. Item
 * states read 2 while running, 0 when done, 1 when failed and -1 when there is no such item. The
 * long link waits run on CFakeTimerSource, created before a lone manager or in a scope that closes
 * before real pumping starts. What a manager tells its peer is read back from an Outbox as text
 * such as "arrange go p2p".
 */
#include "CTransferManage.h"
#include "FakeTimerSource.h"
#include "FixtureLog.h"
#include "RelayedControl.h"
#include "RelayedPeerHandlers.h"
#include "ServerEvents.h"
#include "TransferReaper.h"
#include "TransferTestFiles.h"
#include "ManagerPair.h"
#include "ReceivedFileWrite.h"
#include "ReceiveBatch.h"
#include "TransferLinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace {

using transfertest::kUidA;
using transfertest::kUidB;
using transfertest::ManagerPair;
using transfertest::Md5;
using transfertest::Outbox;

// The first bytes of from, as a file the user has of an earlier receive.
bool CopyHead(const QString& from, const QString& to, qint64 bytes)
{
    QFile source(from);
    QFile head(to);
    // A source shorter than bytes makes read return less, so the comparison fails and the test
    // stops at its assertion instead of continuing from a wrong offset. Opening with WriteOnly
    // drops whatever the target held before.
    return source.open(QIODevice::ReadOnly) && head.open(QIODevice::WriteOnly)
        && head.write(source.read(bytes)) == bytes;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Builds a control record as if it had come from peer src. sn is the serial both sides know the
// file by; isGo is 1 for a request and 0 for an answer, which the Outbox texts show as "go" and
// "back". Fields not given here keep the record's defaults, so a test that needs offset, status or
// version sets them afterwards.
NtFileRecord Nft(std::uint32_t src, const char* subcmd, std::int32_t sn, const char* mode, int isGo)
{
    NtFileRecord record;
    record.src = src;
    transfertest::Put(record.subcmd, subcmd);
    transfertest::Put(record.mode, mode);
    record.sn = sn;
    record.isGo = isGo;
    return record;
}

// Gives a test a temporary directory of its own, removed with its contents when the fixture is
// destroyed. The managers are locals of the test bodies, so they are gone before the directory is.
// The same class also serves under the alias ManagerTransfer, which gives the whole transfers a
// suite name of their own.
class TransferManageFiles : public ::testing::Test {
protected:
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // The managers take local paths as UTF-8 bytes, which is what toStdString yields. The result
    // is a temporary: its c_str() holds until the end of the call it is passed to.
    std::string Local(const char* name) const { return Path(name).toStdString(); }

private:
    QTemporaryDir m_dir;
};

// ---- Whole transfers ----

using ManagerTransfer = TransferManageFiles;

TEST_F(ManagerTransfer, LossyP2pFileMovesToTcpWhenTheLinkBreaks)
{
    // 20 MiB leaves plenty of file on both sides of the break: the test waits for a third, 6990506
    // bytes, and then cuts the link.
    constexpr std::uint32_t kSize = 20 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 48));
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    ManagerPair pair(relay.port());
    // Held by pointer so that the test can take the path away in the middle of the file. The proxy
    // stands between the two endpoints and drops about 2 in 100 datagrams, with a fixed seed for
    // its choice.
    auto lossy = std::make_unique<vortest::Fixture>(
        "lossy_udp.py", QStringList{ "--a", QString::number(pair.endA.port()), "--b", QString::number(pair.endB.port()),
                                     "--drop", "0.02", "--seed", "48" });
    vortest::FixtureLog lossyLog(*lossy);
    // The proxy has a second port, reported in its output after "PORTB ". That prefix is six
    // characters long, hence the mid(6) that cuts out the number below.
    const QByteArray second = lossyLog.WaitLine("PORTB ");
    ASSERT_FALSE(second.isEmpty());
    // From here each endpoint sends to the proxy and not to the other endpoint. This has to
    // precede adding the items, or the first datagrams would go round the lossy path.
    pair.endA.SetTarget(lossy->port());
    pair.endB.SetTarget(second.mid(6).toInt());

    ASSERT_NE(pair.a.AddSendFile(kUidB, 7, Local("sent.bin").c_str(), 0, 0, 1), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 7, Local("got.bin").c_str(), kSize, 0, 1), 1);
    // Waiting for a third of the file shows that the direct link really carried data, so that the
    // later move to TCP has an offset above zero to go on from.
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileBytesDone(kUidA, 7) > kSize / 3; }, 120000))
        << pair.b.GetRecvFileBytesDone(kUidA, 7);
    EXPECT_EQ(pair.b.GetRecvFileMode(kUidA, 7), TRANSFER_MODE_P2P);

    // The path goes away mid-file; both main windows see the virtual connection close.
    lossy.reset();
    // The endpoints go down before the managers are told, so a manager that asks about the link
    // while handling the loss already finds it down.
    pair.endA.up = false;
    pair.endB.up = false;
    pair.a.OnConnectionLost(kUidB);
    pair.b.OnConnectionLost(kUidA);
    // Both states have to leave 2: the two sides learn of the end separately, and checking one as
    // soon as the other is finished could still find it running.
    ASSERT_TRUE(pair.PumpUntil(
        [&] { return pair.a.GetSendFileState(kUidB, 7) != 2 && pair.b.GetRecvFileState(kUidA, 7) != 2; }, 120000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 7), 0);
    EXPECT_EQ(pair.a.GetSendFileState(kUidB, 7), 0);
    EXPECT_EQ(pair.b.GetRecvFileMode(kUidA, 7), TRANSFER_MODE_TCP);
    // The receiver asks for the change and the sender answers it, which is why the two texts are
    // looked for in different outboxes.
    EXPECT_TRUE(Contains(pair.outB.Sent(), "change go tcp"));
    EXPECT_TRUE(Contains(pair.outA.Sent(), "change back tcp"));
    EXPECT_EQ(Md5(Path("got.bin")), Md5(Path("sent.bin")));
    vortest::FixtureLog relayLog(relay);
    const QByteArray closed = relayLog.WaitLine("CLOSED ");
    // The relay carried only what the direct link had not.
    ASSERT_FALSE(closed.isEmpty());
    // The third word of the relay's "CLOSED" line is the count compared here. Had the transfer
    // begun again at offset 0 after the break, the relay would have carried all 20971520 bytes and
    // the comparison would fail.
    EXPECT_LT(closed.split(' ').value(2).toLongLong(), static_cast<qint64>(kSize));
}

TEST_F(ManagerTransfer, ReceiverWithoutLinkAsksForTcpAndTheFileGoesThroughTheRelay)
{
    constexpr std::uint32_t kSize = 300001;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 5));
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    ManagerPair pair(relay.port());
    pair.endA.up = false;
    pair.endB.up = false;
    {
        // Only the link wait runs on the fake clock; it is over before the transports start.
        CFakeTimerSource clock(1000);
        // The sender's item has to exist before the receiver's is added, because adding the
        // receive item sends "arrange go p2p" at once and an arrange for an unknown serial changes
        // nothing.
        ASSERT_NE(pair.a.AddSendFile(kUidB, 3, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
        ASSERT_EQ(pair.b.AddRecvFile(kUidA, 3, Local("got.bin").c_str(), kSize, 0, 0), 1);
        // The wait is checked every 150 ms and gives up on the direct link once more than 15000 ms
        // have passed, so the tick at 15150 is the first that asks for TCP.
        clock.Advance(15150);
        ASSERT_EQ(clock.ActiveTimers(), 0u);
    }
    EXPECT_EQ(pair.outB.Sent(), (std::vector<std::string>{ "arrange go p2p", "arrange go tcp" }));
    // The fake clock is out of scope by now, so the relay transfer runs on real time, with 30000
    // ms as the limit for a stuck one.
    ASSERT_TRUE(pair.PumpUntil(
        [&] { return pair.a.GetSendFileState(kUidB, 3) != 2 && pair.b.GetRecvFileState(kUidA, 3) != 2; }, 30000));
    EXPECT_EQ(pair.a.GetSendFileMode(kUidB, 3), TRANSFER_MODE_TCP);
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 3), 0);
    EXPECT_EQ(pair.b.GetRecvFileBytesDone(kUidA, 3), kSize);
    EXPECT_EQ(Md5(Path("got.bin")), Md5(Path("sent.bin")));
}

TEST_F(ManagerTransfer, DirectFilesWhoseSerialsNeedAllSixteenBitsArriveWhole)
{
    constexpr std::uint32_t kSize = 200001;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 11));
    // The relay port comes from ClosedPort, so a file that fell back to TCP could not arrive; what
    // completes here has gone over the direct link.
    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();
    // A datagram carries the low 16 bits of the serial. These values have the top bit set, so
    // reading them as signed would turn 32768 into -32768, 40000 into -25536 and 65535 into -1,
    // and the item would not be found.
    for (const std::int32_t serial : { 32768, 40000, 65535 }) {
        SCOPED_TRACE(serial);
        const std::string got = Local("got.bin") + std::to_string(serial);
        ASSERT_NE(pair.a.AddSendFile(kUidB, serial, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
        ASSERT_EQ(pair.b.AddRecvFile(kUidA, serial, got.c_str(), kSize, 0, 0), 1);
        ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileState(kUidA, serial) != 2; }, 30000))
            << pair.b.GetRecvFileBytesDone(kUidA, serial);
        EXPECT_EQ(pair.b.GetRecvFileState(kUidA, serial), 0);
        EXPECT_EQ(pair.b.GetRecvFileMode(kUidA, serial), TRANSFER_MODE_P2P);
        EXPECT_EQ(Md5(QString::fromStdString(got)), Md5(Path("sent.bin")));
        // The receiver may be done before its last word has reached the sender, so the sender's
        // end is waited for on its own before the next serial starts.
        ASSERT_TRUE(pair.PumpUntil([&] { return pair.a.GetSendFileState(kUidB, serial) != 2; }, 30000));
        EXPECT_EQ(pair.a.GetSendFileState(kUidB, serial), 0);
    }
}

// Inside a receive batch of the channel the datagrams of a file are held, and reach it together at the
// batch's end; what is held of a file that goes is handed to it first, so nothing points into it later,
// and the file is not found again through what held it.
TEST_F(ManagerTransfer, DatagramsOfAReceiveBatchReachTheFileAtItsEnd)
{
    constexpr std::uint32_t kSize = 20000000;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 31));
    QFile sent(Path("sent.bin"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    const QByteArray bytes = sent.readAll();
    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();
    ASSERT_NE(pair.a.AddSendFile(kUidB, 8, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 8, Local("got.bin").c_str(), kSize, 0, 0), 1);
    // A datagram for an item without a transport is refused, so the test lets the first bytes
    // arrive before it hands in a datagram of its own.
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileBytesDone(kUidA, 8) > 0; }, 30000));
    // The file's last datagram, as its sender makes it: it cuts each block of its buffer on its own. Far
    // from the first, so that the sender is far from sending it yet.
    std::uint32_t last = 0;
    std::uint32_t offset = 0;
    int dataLength = 0;
    // Adds up how many datagrams the blocks need; the total is the last one's number, as numbering
    // starts at 1. The division rounds up: with blocks of 10 bytes and at most 4 per datagram, a
    // full block takes (10 + 3) / 4 = 3 datagrams of 4, 4 and 2 bytes, and the last starts at
    // block + 8. After the loop offset and dataLength describe the final datagram of the final
    // block.
    for (std::uint32_t block = 0; block < kSize; block += CP2pTranFile::kBufferSize) {
        const std::uint32_t inBlock = std::min<std::uint32_t>(CP2pTranFile::kBufferSize, kSize - block);
        const std::uint32_t count = (inBlock + P2P_MAX_DATA - 1) / P2P_MAX_DATA;
        last += count;
        offset = block + (count - 1) * P2P_MAX_DATA;
        dataLength = static_cast<int>(inBlock - (count - 1) * P2P_MAX_DATA);
    }
    // Sized for the largest datagram and zeroed, so the header bytes not set below are 0. Bytes 4
    // to 7 take the number, lowest byte first, and bytes 8 and 9 the file's serial.
    std::vector<char> buffer(P2P_HEADER_SIZE + P2P_MAX_DATA, '\0');
    buffer[0] = P2P_ROLE_SENDER;
    buffer[1] = P2P_KIND_DATA;
    for (int i = 0; i < 4; ++i)
        buffer[4 + static_cast<std::size_t>(i)] = static_cast<char>((last >> (8 * i)) & 0xFF);
    buffer[8] = 8;
    std::memcpy(buffer.data() + P2P_HEADER_SIZE, bytes.constData() + offset, static_cast<std::size_t>(dataLength));
    const int length = P2P_HEADER_SIZE + dataLength;
    // Taken after the last pump, with no pumping until the batch has ended, so that the growth
    // measured below comes from this one datagram.
    const std::int64_t before = pair.b.GetRecvFileBytesDone(kUidA, 8);
    {
        // The batch is told which memory the datagrams lie in and lasts until the closing brace.
        // Inside it the datagram is accepted with 1 but not yet counted; the end of the scope
        // delivers it, and the count grows by dataLength.
        const CReceiveBatch batch(buffer.data(), buffer.data() + buffer.size());
        EXPECT_EQ(pair.b.OnTransferDatagram(buffer.data(), length, kUidA), 1);
        EXPECT_EQ(pair.b.GetRecvFileBytesDone(kUidA, 8), before);
    }
    EXPECT_EQ(pair.b.GetRecvFileBytesDone(kUidA, 8), before + dataLength);
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileState(kUidA, 8) != 2; }, 60000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 8), 0);
    EXPECT_EQ(Md5(Path("got.bin")), Md5(Path("sent.bin")));

    ASSERT_NE(pair.a.AddSendFile(kUidB, 9, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 9, Local("again.bin").c_str(), kSize, 0, 0), 1);
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileBytesDone(kUidA, 9) > 0; }, 30000));
    // Changing the serial byte is enough to make the same datagram fit the second transfer, which
    // sends the same file from offset 0.
    buffer[8] = 9;
    {
        const CReceiveBatch batch(buffer.data(), buffer.data() + buffer.size());
        EXPECT_EQ(pair.b.OnTransferDatagram(buffer.data(), length, kUidA), 1);
        // Cancelling while a datagram is held is the delicate case: the held pointer leads into
        // buffer, and the item it was meant for is about to go.
        EXPECT_EQ(pair.b.CancelRecvFile(kUidA, 9), 1);
        // The file that went no longer takes the batch's next datagram for it.
        EXPECT_EQ(pair.b.OnTransferDatagram(buffer.data(), length, kUidA), 0);
        // Overwrites the memory while the batch is still open. If something still referred to the
        // datagram, the end of the batch would read these bytes in place of a header.
        std::fill(buffer.begin(), buffer.end(), 'x');
    }
    EXPECT_EQ(pair.a.CancelSendFile(kUidB, 9), 1);
}

// A receive that stops half way leaves the file the user had under the name untouched and its own bytes
// in the part beside it; continuing from the part ends with the whole file under the name and no part.
TEST_F(ManagerTransfer, ReceivedFileTakesItsNameOnlyWhenWholeAndAStoppedOneContinuesFromItsPart)
{
    constexpr std::uint32_t kSize = 20 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 21));
    // Stands for a file the user already has under the same name. Its sum is kept so the test can
    // tell whether the stopped receive touched it.
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("got.bin"), 1000, 22));
    const QByteArray earlier = Md5(Path("got.bin"));
    const QString part = Path("got.bin.part");
    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();

    ASSERT_NE(pair.a.AddSendFile(kUidB, 5, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 5, Local("got.bin").c_str(), kSize, 0, 0), 1);
    // Watches the part on disk and not the byte counter, since the next step needs bytes that were
    // really written. The state check after it makes sure the file was not finished before the
    // cancel.
    ASSERT_TRUE(pair.PumpUntil([&] { return QFileInfo(part).size() > 0; }, 30000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 5), 2);
    EXPECT_EQ(pair.b.CancelRecvFile(kUidA, 5), 1);
    EXPECT_EQ(pair.a.CancelSendFile(kUidB, 5), 1);
    // A cancelled transfer is wound down in the background. The size of the part is final only
    // after that, and it becomes the offset of the next transfer.
    ASSERT_TRUE(vortest::WaitFor([] { return ReapIdle(); }, 10000));
    EXPECT_EQ(Md5(Path("got.bin")), earlier) << "the earlier file is not overwritten by half of the new one";
    const qint64 kept = QFileInfo(part).size();
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kSize);

    // The assertions above put kept between 0 and kSize, so narrowing it to 32 bits loses nothing.
    // Sender and receiver must be given the same offset, or the bytes would land in the wrong
    // place.
    const auto offset = static_cast<std::uint32_t>(kept);
    ASSERT_NE(pair.a.AddSendFile(kUidB, 6, Local("sent.bin").c_str(), offset, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 6, Local("got.bin").c_str(), kSize, offset, 0), 1);
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileState(kUidA, 6) != 2; }, 60000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 6), 0);
    EXPECT_EQ(Md5(Path("got.bin")), Md5(Path("sent.bin")));
    EXPECT_FALSE(QFile::exists(part));
}

// Continuing a file the user chose (no part of it is there) continues that file and gives it its name
// back only when whole; through the relay too.
TEST_F(ManagerTransfer, AContinuedFileIsAPartUntilWholeThroughTheRelay)
{
    constexpr std::uint32_t kSize = 300001;
    constexpr std::uint32_t kHave = 120000;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 23));
    // Makes a true beginning of the sent file, 120000 of its 300001 bytes. Continuing adds the
    // other 180001, and the sums can match only if these first bytes were kept.
    ASSERT_TRUE(CopyHead(Path("sent.bin"), Path("got.bin"), kHave));
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    ManagerPair pair(relay.port());
    pair.endA.up = false;
    pair.endB.up = false;
    {
        CFakeTimerSource clock(1000);
        ASSERT_NE(pair.a.AddSendFile(kUidB, 3, Local("sent.bin").c_str(), kHave, 0, 0), nullptr);
        ASSERT_EQ(pair.b.AddRecvFile(kUidA, 3, Local("got.bin").c_str(), kSize, kHave, 0), 1);
        // The file loses its name as soon as the receive item is added, before a byte has arrived:
        // it now stands under the .part name at its full earlier length.
        EXPECT_FALSE(QFile::exists(Path("got.bin")));
        EXPECT_EQ(QFileInfo(Path("got.bin.part")).size(), kHave);
        clock.Advance(15150);
    }
    // The sender first: the receiver's item has no transport until the sender's answer arrives.
    ASSERT_TRUE(pair.PumpUntil(
        [&] { return pair.a.GetSendFileState(kUidB, 3) != 2 && pair.b.GetRecvFileState(kUidA, 3) != 2; }, 30000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 3), 0);
    EXPECT_EQ(pair.b.GetRecvFileMode(kUidA, 3), TRANSFER_MODE_TCP);
    EXPECT_EQ(Md5(Path("got.bin")), Md5(Path("sent.bin")));
    EXPECT_FALSE(QFile::exists(Path("got.bin.part")));
}

// Continuing a file the user chose and stopping again leaves it under its name, what came meanwhile added;
// the next continue goes on from there.
TEST_F(ManagerTransfer, AContinuedFileThatStopsAgainKeepsItsName)
{
    constexpr std::uint32_t kSize = 20 * 1024 * 1024;
    constexpr std::uint32_t kHave = 1000;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 26));
    ASSERT_TRUE(CopyHead(Path("sent.bin"), Path("got.bin"), kHave));
    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();

    ASSERT_NE(pair.a.AddSendFile(kUidB, 8, Local("sent.bin").c_str(), kHave, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 8, Local("got.bin").c_str(), kSize, kHave, 0), 1);
    // The part starts out at 1000 bytes, the file the user chose, so a size above kHave means that
    // new data has been added to it.
    ASSERT_TRUE(pair.PumpUntil([&] { return QFileInfo(Path("got.bin.part")).size() > kHave; }, 30000));
    EXPECT_EQ(pair.b.CancelRecvFile(kUidA, 8), 1);
    EXPECT_EQ(pair.a.CancelSendFile(kUidB, 8), 1);
    ASSERT_TRUE(vortest::WaitFor([] { return ReapIdle(); }, 10000));
    // Here the part was the user's own file, so stopping gives it its name back. A receive that
    // began from nothing leaves the .part file in place, as the earlier test checks.
    EXPECT_FALSE(QFile::exists(Path("got.bin.part")));
    const qint64 kept = QFileInfo(Path("got.bin")).size();
    ASSERT_GT(kept, kHave);
    ASSERT_LT(kept, kSize);

    const auto offset = static_cast<std::uint32_t>(kept);
    ASSERT_NE(pair.a.AddSendFile(kUidB, 9, Local("sent.bin").c_str(), offset, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 9, Local("got.bin").c_str(), kSize, offset, 0), 1);
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileState(kUidA, 9) != 2; }, 60000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 9), 0);
    EXPECT_EQ(Md5(Path("got.bin")), Md5(Path("sent.bin")));
}

// A whole file that cannot take its name (the folder went read-only, say) fails with the reason.
TEST_F(ManagerTransfer, AWholeFileThatCannotTakeItsNameFailsWithTheReason)
{
    constexpr std::uint32_t kSize = 1000;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 24));
    // A directory under the wanted name blocks just the last step: the part can be written beside
    // it, but renaming a file onto a directory fails with EISDIR, the reason expected below.
    ASSERT_TRUE(QDir(Path("")).mkdir(QStringLiteral("taken.bin")));
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("taken.bin/inside"), 10, 25));
    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();
    ASSERT_NE(pair.a.AddSendFile(kUidB, 4, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 4, Local("taken.bin").c_str(), kSize, 0, 0), 1);
    ASSERT_TRUE(pair.PumpUntil([&] { return pair.b.GetRecvFileState(kUidA, 4) != 2; }, 30000));
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 4), 1);
    EXPECT_EQ(pair.b.GetRecvFileError(kUidA, 4), P2P_ERROR_WRITE);
    EXPECT_EQ(pair.b.GetFileFailure(kUidA, 4, 0), std::strerror(EISDIR));
    EXPECT_TRUE(QFileInfo(Path("taken.bin")).isDir());
}

// ---- A sender whose link breaks, on the fake clock ----

TEST_F(TransferManageFiles, SenderWhoseReceiverVanishesFailsAt25s)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), 100000, 3));
    CFakeTimerSource clock(7000);
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    // Returning -1 tells the manager that nothing could be sent, so no datagram leaves and the
    // test plays the receiver through control records alone.
    manager.SetSendCallback([](int, const TransferSendRecord&) { return -1; });
    ASSERT_NE(manager.AddSendFile(kUidB, 8, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
    // Request and confirmation come in the receiver's order: "arrange" picks p2p and "begin"
    // follows it, after which the item is in P2P mode and running.
    manager.OnNftMessage(Nft(kUidB, "arrange", 8, "p2p", 1));
    manager.OnNftMessage(Nft(kUidB, "begin", 8, "p2p", 0));
    ASSERT_EQ(manager.GetSendFileMode(kUidB, 8), TRANSFER_MODE_P2P);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 8), 2);

    manager.OnConnectionLost(kUidB);
    // The limit is exclusive. At exactly 25000 ms after the loss the item still runs, and the next
    // millisecond makes it fail.
    clock.Advance(25000);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 8), 2);
    clock.Advance(1);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 8), 1);
    // Said as the network's failure, so the user is told why the file stopped.
    EXPECT_EQ(manager.GetSendFileError(kUidB, 8), P2P_ERROR_TIMEOUT);
    manager.Stop();
    ReapPending();
}

TEST_F(TransferManageFiles, SenderWhoseLinkBrokeStillTakesTheReceiversRelayRequestOrCompletion)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), 100000, 4));
    CFakeTimerSource clock(7000);
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", transfertest::ClosedPort(), &out);
    manager.SetSendCallback([](int, const TransferSendRecord&) { return -1; });
    manager.SetSessionSender([](const DirectTransferMessage&) { return 1; });
    // Two items share the broken link so that both ways out can be checked: serial 1 is asked to
    // move to the relay, serial 2 is told that its file is complete.
    for (const std::int32_t serial : { 1, 2 }) {
        ASSERT_NE(manager.AddSendFile(kUidB, serial, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
        manager.OnNftMessage(Nft(kUidB, "arrange", serial, "p2p", 1));
        manager.OnNftMessage(Nft(kUidB, "begin", serial, "p2p", 0));
    }
    manager.OnConnectionLost(kUidB);
    NtFileRecord change = Nft(kUidB, "change", 1, "tcp", 1);
    transfertest::Put(change.status, "recv");
    // The receiver names the place it wants to go on from, as a receiver that lost the link in the
    // middle of the file would.
    change.offset = 5000;
    manager.OnNftMessage(change);
    EXPECT_EQ(manager.GetSendFileMode(kUidB, 1), TRANSFER_MODE_TCP);
    EXPECT_EQ(out.Sent().back(), "change back tcp");
    // The receiver had every byte before the link went.
    manager.OnNftMessage(Nft(kUidB, "pOk", 2, "", 0));
    // Goes past the 25 s after which a sender left alone fails; the completed item must stay at 0.
    clock.Advance(30000);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 2), 0);
    manager.Stop();
    ReapPending();
}

// ---- A receiver that cannot write the file ----

struct WriteFault {
    const char* name;
    bool direct;
    int error;
    const char* reason; // null: the system's text of the error
};

class ManagerWriteFailure : public TransferManageFiles, public ::testing::WithParamInterface<WriteFault> {
protected:
    // The fault is set through a free function and so outlives the managers of a test. Clearing it
    // here, even after a failed assertion, keeps it from breaking the receives of later tests.
    void TearDown() override { SetReceivedWriteFault(0, 0); }
};

// Over the direct link and through the relay: the receiver fails with the reason and keeps no part of the
// file, counts only what it wrote, and the sender fails too instead of running on or counting it sent.
TEST_P(ManagerWriteFailure, FailsBothSidesWithTheReasonAndLeavesNoPart)
{
    const WriteFault c = GetParam();
    constexpr std::uint32_t kSize = 300001;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 9));
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    ManagerPair pair(relay.port());
    // The sender hears of the failure only once the receiver's part of the file is gone.
    std::atomic<int> errorsWithPartLeft{0};
    // Looks at the disk at the moment the receiver sends "error". Checking after the transfer
    // would not show the order, because by then the part is gone in either case.
    pair.outB.onSent = [&](const NtFileRecord& record) {
        if (std::strcmp(record.subcmd, "error") == 0 && QFile::exists(Path("got.bin.part")))
            ++errorsWithPartLeft;
    };
    // Lets the receiver write up to 100000 of the 300001 bytes before the error strikes, so there
    // is a part to clean up and a count that must not pass 100000. It has to be set before the
    // receive is added.
    SetReceivedWriteFault(c.error, 100000);
    if (c.direct) {
        pair.Direct();
        ASSERT_NE(pair.a.AddSendFile(kUidB, 3, Local("sent.bin").c_str(), 0, 0, 1), nullptr);
        ASSERT_EQ(pair.b.AddRecvFile(kUidA, 3, Local("got.bin").c_str(), kSize, 0, 1), 1);
    } else {
        pair.endA.up = false;
        pair.endB.up = false;
        // The clock ends with this branch, after the wait has turned to TCP, so the pumping below
        // runs on real time for both roads.
        CFakeTimerSource clock(1000);
        ASSERT_NE(pair.a.AddSendFile(kUidB, 3, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
        ASSERT_EQ(pair.b.AddRecvFile(kUidA, 3, Local("got.bin").c_str(), kSize, 0, 0), 1);
        clock.Advance(15150);
    }
    ASSERT_TRUE(pair.PumpUntil(
        [&] { return pair.a.GetSendFileState(kUidB, 3) != 2 && pair.b.GetRecvFileState(kUidA, 3) != 2; }, 60000));
    EXPECT_EQ(pair.b.GetRecvFileMode(kUidA, 3), c.direct ? TRANSFER_MODE_P2P : TRANSFER_MODE_TCP);
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 3), 1);
    EXPECT_EQ(pair.b.GetRecvFileError(kUidA, 3), P2P_ERROR_WRITE);
    EXPECT_EQ(pair.b.GetFileFailure(kUidA, 3, 0), c.reason ? std::string(c.reason) : std::strerror(c.error));
    EXPECT_LE(pair.b.GetRecvFileBytesDone(kUidA, 3), 100000);
    EXPECT_FALSE(QFile::exists(Path("got.bin")));
    EXPECT_FALSE(QFile::exists(Path("got.bin.part")));
    EXPECT_EQ(errorsWithPartLeft, 0);
    EXPECT_EQ(pair.a.GetSendFileState(kUidB, 3), 1);
    // The sender's own work did not fail, so its error names the peer and not a write.
    EXPECT_EQ(pair.a.GetSendFileError(kUidB, 3), P2P_ERROR_PEER);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ManagerWriteFailure,
    ::testing::Values(WriteFault{ "DirectFullDisk", true, ENOSPC, "磁盘空间不足" },
                      WriteFault{ "RelayFullDisk", false, ENOSPC, "磁盘空间不足" },
                      WriteFault{ "DirectInputOutput", true, EIO, nullptr }),
    [](const ::testing::TestParamInfo<WriteFault>& info) { return std::string(info.param.name); });

// ---- The receiver's link wait, on the fake clock ----

TEST(ManagerLinkWait, SilentPeerTurnsTcpAt15sAndFailsAt25s)
{
    CFakeTimerSource clock(5000);
    Outbox out;
    {
        CTransferManage manager;
        manager.Init(kUidB, "127.0.0.1", 1, &out);
        // No peer answers in this test, so no data comes and the path is not written to. Adding
        // the item sends the first arrange and pings the peer straight away.
        ASSERT_EQ(manager.AddRecvFile(kUidA, 9, "/tmp/never-written.bin", 1000, 0, 0), 1);
        EXPECT_EQ(out.Sent(), std::vector<std::string>{ "arrange go p2p" });
        EXPECT_EQ(out.pinged, std::vector<std::uint32_t>{ kUidA });
        // At exactly 15000 ms nothing has changed, as the limit has to be passed. The tick at
        // 15150 is the first beyond it.
        clock.Advance(15000);
        EXPECT_EQ(out.Sent().size(), 1u);
        clock.Advance(150);
        EXPECT_EQ(out.Sent().back(), "arrange go tcp");
        EXPECT_EQ(manager.GetRecvFileState(kUidA, 9), 2);
        // Brings the total to exactly 25000 ms, counted from when the item was added and not from
        // the turn to TCP. One more millisecond ends the wait.
        clock.Advance(25000 - 15150);
        EXPECT_EQ(manager.GetRecvFileState(kUidA, 9), 2);
        clock.Advance(1);
        EXPECT_EQ(manager.GetRecvFileState(kUidA, 9), 1);
        EXPECT_EQ(manager.GetRecvFileError(kUidA, 9), 3);
        EXPECT_EQ(manager.GetRecvFileSpeed(kUidA, 9), -1);
        EXPECT_EQ(manager.GetRecvFileBytesDone(kUidA, 9), 0);
    }
    // The manager has been destroyed at this point, so a timer still counted here would be one it
    // left behind.
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

// The reachability check gave up on the peer: the file asks for the relay on the next tick instead of
// sitting at nothing for the whole wait; a link that is up all the same still goes direct.
TEST(ManagerLinkWait, PeerTheCheckGaveUpOnTurnsTcpAtOnceUnlessItsLinkIsUp)
{
    for (const bool linkUp : { false, true }) {
        SCOPED_TRACE(linkUp);
        CFakeTimerSource clock;
        Outbox out;
        // Sets the result of the reachability check to "given up"; 1, used in later tests, means
        // that the peer was reached.
        out.reached = -1;
        CTransferManage manager;
        manager.Init(kUidB, "127.0.0.1", 1, &out);
        // Only the question whether the link is up can get a 1, and only in the second round;
        // everything else gets -1, as if nothing could be sent.
        manager.SetSendCallback([linkUp](int event, const TransferSendRecord&) {
            return event == TRANSFER_EVENT_LINK_UP && linkUp ? 1 : -1;
        });
        ASSERT_EQ(manager.AddRecvFile(kUidA, 4, "/tmp/never-written.bin", 10, 0, 0), 1);
        clock.Advance(150);
        // The first entry comes from adding the item, the second from the tick at 150 ms. So the
        // choice of road falls on the first tick, far ahead of the 15 s limit.
        EXPECT_EQ(out.Sent(), (std::vector<std::string>{ "arrange go p2p", linkUp ? "arrange go p2p" : "arrange go tcp" }));
        manager.Stop();
    }
}

TEST(ManagerLinkWait, ReachedPeerAsksForTheLinkThenGoesP2p)
{
    CFakeTimerSource clock;
    Outbox out;
    out.reached = 1;
    CTransferManage manager;
    manager.Init(kUidB, "127.0.0.1", 1, &out);
    ASSERT_EQ(manager.AddRecvFile(kUidA, 4, "/tmp/never-written.bin", 10, 0, 0), 1);
    // Two ticks of 150 ms, and each asks for the link again, hence the same uid twice. The wait
    // goes on asking until the connection is reported.
    clock.Advance(300);
    EXPECT_EQ(out.linkRequests, (std::vector<std::uint32_t>{ kUidA, kUidA }));
    manager.SetPeerConnection(kUidA, 1);
    clock.Advance(150);
    EXPECT_EQ(out.Sent().back(), "arrange go p2p");
    const std::size_t sent = out.Sent().size();
    // 20000 ms more takes the clock well past the 15 s limit. An item that has gone p2p must not
    // ask for TCP afterwards, so the number of messages stays the same.
    clock.Advance(20000);
    EXPECT_EQ(out.Sent().size(), sent);
    manager.Stop();
}

TEST(ManagerLinkWait, LinkReportedUpBySendCallbackGoesP2pAtOnce)
{
    CFakeTimerSource clock;
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidB, "127.0.0.1", 1, &out);
    int asked = 0;
    manager.SetSendCallback([&](int event, const TransferSendRecord& record) {
        // Counts the link questions about this peer and says yes from the second on. The tick at
        // 150 ms gets 0 and sends nothing; the one at 300 ms gets 1 and sends the arrange.
        asked += event == TRANSFER_EVENT_LINK_UP && record.peerUid == kUidA;
        return asked > 1 ? 1 : 0;
    });
    ASSERT_EQ(manager.AddRecvFile(kUidA, 4, "/tmp/never-written.bin", 10, 0, 0), 1);
    clock.Advance(150);
    EXPECT_EQ(out.Sent().size(), 1u);
    clock.Advance(150);
    EXPECT_EQ(out.Sent(), (std::vector<std::string>{ "arrange go p2p", "arrange go p2p" }));
    EXPECT_TRUE(out.linkRequests.empty());
    manager.Stop();
}

TEST(ManagerLinkWait, ReachedPeerWhoseLinkIsAlreadyUpGoesP2pAtOnce)
{
    CFakeTimerSource clock;
    Outbox out;
    out.reached = 1;
    CTransferManage manager;
    manager.Init(kUidB, "127.0.0.1", 1, &out);
    manager.SetSendCallback([](int event, const TransferSendRecord&) { return event == TRANSFER_EVENT_LINK_UP ? 1 : -1; });
    ASSERT_EQ(manager.AddRecvFile(kUidA, 4, "/tmp/never-written.bin", 10, 0, 0), 1);
    clock.Advance(150);
    EXPECT_EQ(out.Sent(), (std::vector<std::string>{ "arrange go p2p", "arrange go p2p" }));
    // With the link already up there is nothing to ask for, even though the peer counts as
    // reached.
    EXPECT_TRUE(out.linkRequests.empty());
    manager.Stop();
}

TEST(ManagerLinkWait, CancelledItemEndsItsWait)
{
    CFakeTimerSource clock;
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidB, "127.0.0.1", 1, &out);
    ASSERT_EQ(manager.AddRecvFile(kUidA, 4, "/tmp/never-written.bin", 10, 0, 0), 1);
    EXPECT_EQ(manager.CancelRecvFile(kUidA, 4), 1);
    // 16000 ms would cover the turn to TCP at 15150, so a wait that outlived the cancel would show
    // up as a second message.
    clock.Advance(16000);
    EXPECT_EQ(out.Sent().size(), 1u);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

// ---- Bad input ----

TEST(ManagerInput, UnknownPeersSerialsAndModesChangeNothing)
{
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    // Given a size of 100, the item is accepted although nothing exists at this path; the input
    // tests need the item and not the file.
    ASSERT_NE(manager.AddSendFile(kUidB, 5, "/tmp/some/file.bin", 0, 100, 0), nullptr);
    const std::size_t sent = out.Sent().size();
    // Each record misses in some way: a foreign peer, serial 6 that has no item, a mode or command
    // that does not fit, or a step the item has not been arranged for. OnNftMessage returns 1 for
    // them all the same, so its result does not say whether a record had an effect.
    const std::vector<NtFileRecord> records = {
        Nft(kUidB + 1, "arrange", 5, "p2p", 1), Nft(kUidB, "arrange", 6, "p2p", 1), Nft(kUidB, "arrange", 5, "udp", 1),
        Nft(kUidB, "arrange", 5, "swh", 1),     Nft(kUidB, "begin", 6, "p2p", 0),   Nft(kUidB, "begin", 5, "xyz", 0),
        Nft(kUidB, "change", 5, "ftp", 1),      Nft(kUidB, "change", 6, "tcp", 0),  Nft(kUidB, "pOk", 6, "", 0),
        Nft(kUidB, "launch", 5, "tcp", 1),      Nft(kUidB, "cancel", 5, "", 0),     Nft(kUidB, "bogus", 5, "tcp", 1),
    };
    for (const NtFileRecord& record : records)
        EXPECT_EQ(manager.OnNftMessage(record), 1);
    EXPECT_EQ(out.Sent().size(), sent);
    EXPECT_EQ(manager.GetSendFileMode(kUidB, 5), 0);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 6), -1);
    EXPECT_EQ(manager.CancelSendFile(kUidB, 6), 0);
    // Serial 5 belongs to a send item. Looking it up among the receives finds nothing, as the two
    // directions are kept apart.
    EXPECT_EQ(manager.GetRecvFileSize(kUidB, 5), -1);
}

TEST(ManagerInput, DatagramsWithoutAMatchingItemAreRefused)
{
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    ASSERT_NE(manager.AddSendFile(kUidB, 40000, "/tmp/x/file.bin", 0, 100, 0), nullptr);
    // Starts with the role and kind bytes; the rest is zero. The serial goes into bytes 8 and 9,
    // which the test rewrites for each case.
    char datagram[P2P_HEADER_SIZE + 4] = { 2, 2 };
    // No item's serial has these low 16 bits.
    const std::uint16_t low = 40001;
    std::memcpy(datagram + 8, &low, 2);
    EXPECT_EQ(manager.OnTransferDatagram(datagram, sizeof datagram, kUidB), 0);
    // An item that has no transport yet takes nothing.
    ASSERT_NE(manager.AddSendFile(kUidB, 5, "/tmp/x/other.bin", 0, 100, 0), nullptr);
    const std::uint16_t five = 5;
    std::memcpy(datagram + 8, &five, 2);
    EXPECT_EQ(manager.OnTransferDatagram(datagram, sizeof datagram, kUidB), 0);
    // A changed role byte, a length of 5 that ends before the serial, and a peer without items are
    // each refused with 0.
    datagram[0] = 3;
    EXPECT_EQ(manager.OnTransferDatagram(datagram, sizeof datagram, kUidB), 0);
    EXPECT_EQ(manager.OnTransferDatagram(datagram, 5, kUidB), 0);
    EXPECT_EQ(manager.OnTransferDatagram(datagram, sizeof datagram, kUidB + 9), 0);
    DirectTransferRecord control;
    control.src = kUidB;
    transfertest::Put(control.subcmd, "GET");
    transfertest::Put(control.random, "nothing");
    EXPECT_EQ(manager.ProcessTcpTransPacket(control), 0);
    transfertest::Put(control.subcmd, "PUT");
    transfertest::Put(control.step, "handshake");
    // This serial does have an item, but its transfer was not arranged, so a handshake for it is
    // refused as well.
    control.filesn = 40000;
    EXPECT_EQ(manager.ProcessTcpTransPacket(control), 0);
    control.src = 4242;
    EXPECT_EQ(manager.ProcessTcpTransPacket(control), 0);
}

TEST(ManagerInput, NamesSentToPeersAreBare)
{
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    ASSERT_NE(manager.AddSendFile(kUidB, 1, "/home/u/secret/report.txt", 0, 10, 0), nullptr);
    // The folders of the sender's machine stay out of what the peer reads: from
    // "/home/u/secret/report.txt" just the last part goes out.
    EXPECT_EQ(out.LastName(), "report.txt");
    EXPECT_EQ(manager.SendNftMessage(kUidB, "../../etc/pic.gif"), 1);
    EXPECT_EQ(out.LastName(), "pic.gif");
    // "dir/.." has no usable last part, so nothing is sent. A path ending in a slash likewise
    // yields an empty name, and AddSendFile then refuses it and keeps no item.
    EXPECT_EQ(manager.SendNftMessage(kUidB, "dir/.."), 0);
    EXPECT_EQ(manager.AddSendFile(kUidB, 2, "/home/u/", 0, 10, 0), nullptr);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 2), -1);
}

// Local paths are UTF-8, the names peers read GBK; a name GBK cannot carry is not offered at all.
TEST(ManagerInput, NamesSentToPeersAreGbk)
{
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    ASSERT_NE(manager.AddSendFile(kUidB, 1, "/home/u/样品资料/报价单 (1).xls", 0, 10, 0), nullptr);
    // The expected bytes are the GBK form of the three Chinese characters, two bytes for each; the
    // ASCII rest is the same in both encodings.
    EXPECT_EQ(out.LastName(), "\xB1\xA8\xBC\xDB\xB5\xA5 (1).xls");
    ASSERT_EQ(manager.AddRecvFile(kUidB, 2, "/home/u/收货/图.gif", 10, 0, CTransferManage::kPictureType), 1);
    EXPECT_EQ(out.LastName(), "\xCD\xBC.gif");
    const std::size_t sent = out.Sent().size();
    // The four escaped bytes are one emoji in UTF-8, a character GBK has no code for. The item is
    // refused before the arrange, so the count of messages does not move.
    EXPECT_EQ(manager.AddSendFile(kUidB, 3, "/home/u/报价\xF0\x9F\x98\x80.xls", 0, 10, 0), nullptr);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 3), -1);
    EXPECT_EQ(out.Sent().size(), sent) << "nothing was offered";
}

TEST(ManagerInput, RefusedArrangeLeavesNoItem)
{
    Outbox out;
    // Makes the Outbox turn messages down. The item must go again when its arrange cannot be sent,
    // or the serial would stay taken by a file the peer has not heard of.
    out.refuse = true;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    EXPECT_EQ(manager.AddSendFile(kUidB, 1, "/tmp/a.bin", 0, 10, 0), nullptr);
    EXPECT_EQ(manager.GetSendFileState(kUidB, 1), -1);
}

struct BareNameCase {
    const char* in;
    const char* out;
};

class ManagerBareName : public ::testing::TestWithParam<BareNameCase> {};

// Both slash and backslash separate parts, whatever the platform, because a name may come from a
// peer on Windows. "C:\docs\a.txt" gives "a.txt", while "x/.." and "x/" give an empty string,
// which callers treat as no name.
TEST_P(ManagerBareName, KeepsOnlyTheLastPart)
{
    EXPECT_EQ(BareFileName(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Names, ManagerBareName,
                         ::testing::Values(BareNameCase{ "a.txt", "a.txt" }, BareNameCase{ "/x/y/a.txt", "a.txt" },
                                           BareNameCase{ "C:\\docs\\a.txt", "a.txt" },
                                           BareNameCase{ "..\\..\\a.txt", "a.txt" }, BareNameCase{ "x/..", "" },
                                           BareNameCase{ "x/", "" }, BareNameCase{ "", "" }));

// ---- Versions and serials ----

struct VersionCase {
    const char* version;
    int expected;
};

class ManagerVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ManagerVersion, ReadsThePeersVersion)
{
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    NtFileRecord record = Nft(kUidB, "version", 0, "", 1);
    transfertest::Put(record.version, GetParam().version);
    manager.OnNftMessage(record);
    EXPECT_EQ(manager.CheckPeerVersion(kUidB), GetParam().expected);
    // The record came with isGo 1, so it is answered even when its version text is empty. The text
    // ends in a space because a version record has no mode.
    EXPECT_EQ(out.Sent().back(), "version back ");
}

INSTANTIATE_TEST_SUITE_P(Versions, ManagerVersion,
                         ::testing::Values(VersionCase{ "v0.01", 0 }, VersionCase{ "v0.02", -1 },
                                           VersionCase{ "v0.00", 1 }, VersionCase{ "v1.00", -1 },
                                           VersionCase{ "v", -1 }, VersionCase{ "", -1 }));

TEST(ManagerVersionSend, KnownVersionIsNotSentAgainUnlessForced)
{
    Outbox out;
    CTransferManage manager;
    manager.Init(kUidA, "127.0.0.1", 1, &out);
    EXPECT_EQ(manager.CheckPeerVersion(kUidB), -1);
    // CheckPeerVersion gives -1 both for a newer peer and for one not heard from, so
    // KnowsPeerVersion is needed to tell the two apart.
    EXPECT_FALSE(manager.KnowsPeerVersion(kUidB));
    EXPECT_EQ(manager.SendVersion(kUidB, 0), 1);
    // isGo 0 makes this the peer's answer. Once its version is stored, SendVersion returns 0 and
    // sends nothing unless the second argument forces it; ClearPeerVersion undoes the storing.
    NtFileRecord record = Nft(kUidB, "version", 0, "", 0);
    transfertest::Put(record.version, "v0.01");
    manager.OnNftMessage(record);
    EXPECT_TRUE(manager.KnowsPeerVersion(kUidB));
    EXPECT_EQ(manager.SendVersion(kUidB, 0), 0);
    EXPECT_EQ(manager.SendVersion(kUidB, 1), 1);
    manager.ClearPeerVersion(kUidB);
    EXPECT_EQ(manager.CheckPeerVersion(kUidB), -1);
    EXPECT_FALSE(manager.KnowsPeerVersion(kUidB));
}

TEST(ManagerSerials, TidsCountUpAndPeerSerialsArePerPeer)
{
    CTransferManage manager;
    EXPECT_EQ(manager.NextTid(), "NFT_1");
    EXPECT_EQ(manager.NextTid(), "NFT_2");
    // Serials start at 1 and run separately for each peer, so the first one for kUidB is 1 again
    // after two for kUidA. Transfer ids, by contrast, come from a single counter.
    EXPECT_EQ(manager.GetPeerEntry(kUidA), 1);
    EXPECT_EQ(manager.GetPeerEntry(kUidA), 2);
    EXPECT_EQ(manager.GetPeerEntry(kUidB), 1);
    EXPECT_EQ(CTransferManage::Instance(), &manager);
}

// ---- Lifetime ----

TEST_F(TransferManageFiles, StopDuringARunningTransferEndsEveryThread)
{
    constexpr std::uint32_t kSize = 8 * 1024 * 1024;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("sent.bin"), kSize, 9));
    // Held by pointer so that the test can destroy both managers while the file is still moving.
    auto pair = std::make_unique<ManagerPair>(transfertest::ClosedPort());
    pair->Direct();
    ASSERT_NE(pair->a.AddSendFile(kUidB, 1, Local("sent.bin").c_str(), 0, 0, 0), nullptr);
    ASSERT_EQ(pair->b.AddRecvFile(kUidA, 1, Local("got.bin").c_str(), kSize, 0, 0), 1);
    ASSERT_TRUE(pair->PumpUntil([&] { return pair->b.GetRecvFileBytesDone(kUidA, 1) > 0; }, 30000));
    // Destroys the pair mid-transfer, with bytes known to have arrived. ReapPending then finishes
    // what the managers left to wind down, before the temporary directory is removed.
    pair.reset();
    ReapPending();
}

// The send callback of the program's peer services: datagrams go only on a connected link, all of a batch
// in one call; whether a link is up follows what the links report.
TEST(TransferLinks, DatagramsGoOnlyOnAConnectedLink)
{
    // Needs no manager: the test calls the send callback directly. Asking about the link gives 1
    // or 0, while a datagram that cannot go gives -1.
    CTransferLinks links;
    const TransferDatagram datagrams[] = {{"one", 3}, {"two", 3}};
    TransferSendRecord record;
    record.peerUid = kUidB;
    record.datagrams = datagrams;
    record.count = 2;
    EXPECT_EQ(links.OnTransferSend(TRANSFER_EVENT_LINK_UP, record), 0);
    EXPECT_EQ(links.OnTransferSend(TRANSFER_EVENT_DATAGRAM, record), -1);
    // A link whose connection is gone already sends nothing.
    links.Set(kUidB, 4242);
    // Set records what was reported, so the link counts as up although no connection with the id
    // 4242 exists. Sending looks for the real connection and still gives -1.
    EXPECT_EQ(links.ConnectedLinkOf(kUidB), 4242u);
    EXPECT_EQ(links.OnTransferSend(TRANSFER_EVENT_LINK_UP, record), 1);
    EXPECT_EQ(links.OnTransferSend(TRANSFER_EVENT_DATAGRAM, record), -1);
    EXPECT_EQ(links.OnTransferSend(3, record), -1);
    // An id of 0 means no link, so the peer is back to where it was before the first Set.
    links.Set(kUidB, 0);
    EXPECT_EQ(links.ConnectedLinkOf(kUidB), 0u);
    EXPECT_EQ(links.OnTransferSend(TRANSFER_EVENT_LINK_UP, record), 0);
}

} // namespace
