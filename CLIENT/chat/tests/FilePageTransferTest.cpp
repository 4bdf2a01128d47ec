/*
 * Moves real files between two transfer engines in one process and checks what the users see and
 * what ends up on disk. The engines of a ManagerPair do the sending while PumpUntil() keeps both
 * sides and the page timers going until a condition holds or a time limit passes. A file is first
 * given to the engines and then to a side page under the same peer and serial, which is how the
 * item finds it. The tests cover an undisturbed transfer, one stopped by its receiver and one over
 * a bad path.
 */
#include "ChatDlgTestSupport.h"
#include "ChatFileTransfers.h"
#include "ChatSubPage.h"
#include "FilePage.h"
#include "FileRequestList.h"
#include "ManagerPair.h"
#include "MyButton.h"
#include "SideTestFakes.h"
#include "TransferReaper.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using transfertest::kUidA;
using transfertest::kUidB;
using transfertest::ManagerPair;

namespace {

// The page keeps a pointer to the owner, so the owner has to outlive it. The peer is the other
// user: A's page is made with B's number and B's page with A's.
std::unique_ptr<CChatSubPage> MakeSidePage(sidetest::FakeOwner& owner, std::uint32_t peer)
{
    auto side = std::make_unique<CChatSubPage>(&owner);
    side->SetPeerUid(peer);
    side->SetPageRect(0, 0, 143, 420);
    side->Create();
    return side;
}

// Counts whole texts that are equal, so a result of 1 shows both that the notice came and that it
// was not repeated. Other notices, such as those about the road, do not disturb the count.
int Count(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Two users' transfer engines move a real file over 127.0.0.1 while each user's file page polls its own,
// once a second: the file is large enough to be still on its way after a poll at a quiet loopback link's
// full rate.
TEST(FilePageTransfer, ALargeFileShowsRisingProgressAndEndsWithOneNotice)
{
    constexpr std::uint32_t kSize = 128 * 1024 * 1024;
    QTemporaryDir dir;
    const QString sent = dir.filePath(QStringLiteral("sent.bin"));
    const QString got = dir.filePath(QStringLiteral("got.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(sent, kSize, 52));

    // Each line depends on the ones above it: engines wrap the pair, owners point to the engines
    // and pages point to the owners. Being destroyed in reverse order, the pages go first.
    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();
    CEngineFileTransfers engineA(pair.a);
    CEngineFileTransfers engineB(pair.b);
    sidetest::FakeOwner ownerA;
    sidetest::FakeOwner ownerB;
    ownerA.transfers = &engineA;
    ownerB.transfers = &engineB;
    auto sideA = MakeSidePage(ownerA, kUidB);
    auto sideB = MakeSidePage(ownerB, kUidA);

    // The engines get the file before the pages do. An item that polls for a file its engine does
    // not know ends at once with a network notice.
    ASSERT_NE(pair.a.AddSendFile(kUidB, 7, sent.toStdString().c_str(), 0, kSize, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 7, got.toStdString().c_str(), kSize, 0, 0), 1);
    sideA->AddSendFile(sent.toStdString().c_str(), kSize, kUidB, 7);
    sideB->AddRecvFile(got.toStdString().c_str(), kSize, kUidA, 7);
    // The item is deleted when its file ends, while the condition below still runs. The QPointer
    // turns null then, where a plain pointer would be left dangling.
    QPointer<CFileTransSubPage> receiving = sideB->FilePage()->DirectItems().at(0);

    std::vector<int> progress;
    const bool ended = pair.PumpUntil(
        [&] {
            // Only changes are noted, so the list holds the steps of the bar and not one entry for
            // each round.
            if (receiving && (progress.empty() || progress.back() != receiving->Progress()))
                progress.push_back(receiving->Progress());
            // The wait is for both pages to be empty, not for the engines to finish, because the
            // notices checked below come when an item takes itself off its page.
            return sideA->GetFileCount() == 0 && sideB->GetFileCount() == 0;
        },
        60000);
    ASSERT_TRUE(ended) << pair.b.GetRecvFileBytesDone(kUidA, 7);

    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The sorted check alone would also accept a bar that jumps from 0 to 100, or one that never
    // moved. At least one value strictly between them has to be seen.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; }))
        << "the bar shows the file on its way";
    EXPECT_EQ(Count(ownerA.notices, "发送文件“sent.bin”成功。\r\n"), 1);
    EXPECT_EQ(Count(ownerB.notices, "接收文件成功，文件已经保存到“" + got.toStdString() + "”。"), 1);
    EXPECT_EQ(ownerB.opened, std::vector<std::string>{got.toStdString()});
    EXPECT_EQ(transfertest::Md5(got), transfertest::Md5(sent));
}

// The receiving user stops a file half way with the item's button: nothing under the file's name, and the
// earlier file of that name is still whole; what arrived waits in the part beside it.
TEST(FilePageTransfer, AReceiveStoppedWithTheButtonLeavesNoHalfFileUnderTheName)
{
    constexpr std::uint32_t kSize = 20 * 1024 * 1024;
    QTemporaryDir dir;
    const QString sent = dir.filePath(QStringLiteral("sent.bin"));
    const QString got = dir.filePath(QStringLiteral("got.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(sent, kSize, 53));
    // A small file already stands under the target name. Its checksum is kept to show that the
    // stopped transfer never touched it.
    ASSERT_TRUE(transfertest::WriteRandomFile(got, 100, 54));
    const QByteArray earlier = transfertest::Md5(got);

    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();
    CEngineFileTransfers engineB(pair.b);
    chattest::FakeTransport transport;
    // Only the transport and the two user numbers are needed for a cancel, so the last two links
    // stay empty. B is the own user here and A the peer.
    CFileRequestList requests{CFileRequestList::Links{&transport, kUidB, kUidA, {}, {}}};
    sidetest::FakeOwner ownerB;
    ownerB.transfers = &engineB;
    ownerB.requests = &requests;
    auto sideB = MakeSidePage(ownerB, kUidA);

    ASSERT_NE(pair.a.AddSendFile(kUidB, 7, sent.toStdString().c_str(), 0, kSize, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 7, got.toStdString().c_str(), kSize, 0, 0), 1);
    sideB->AddRecvFile(got.toStdString().c_str(), kSize, kUidA, 7);
    QPointer<CFileTransSubPage> receiving = sideB->FilePage()->DirectItems().at(0);
    const QString part = got + QStringLiteral(".part");
    // Waits until some bytes are on disk, so that the stop hits a transfer under way. A new
    // QFileInfo is made for each look because an existing one may answer with a size it has
    // cached, and a file that does not exist yet counts as 0.
    ASSERT_TRUE(pair.PumpUntil([&] { return QFileInfo(part).size() > 0; }, 30000));
    // A null pointer here would mean that the file had already ended and there was no button left
    // to press.
    ASSERT_TRUE(receiving);
    QTest::mouseClick(receiving->StopButton(), Qt::LeftButton);
    EXPECT_EQ(Count(ownerB.notices, "您终止接收文件“got.bin”。\r\n"), 1);
    // B's cancel message ends in the fake transport and never reaches A, so A's side has to be
    // stopped by hand.
    pair.a.CancelSendFile(kUidB, 7);
    // Stopped transfers are cleared away in the background. The files are examined only once that
    // work is done, or the part could still be changing.
    ASSERT_TRUE(vortest::WaitFor([] { return ReapIdle(); }, 10000));
    EXPECT_EQ(transfertest::Md5(got), earlier);
    // The part has to hold something but less than the 20 MB of the whole file, which shows that
    // the transfer was really cut off midway.
    EXPECT_GT(QFileInfo(part).size(), 0);
    EXPECT_LT(QFileInfo(part).size(), kSize);
}

// Over a path that loses, repeats and reorders datagrams, the two pages count the same bytes: neither
// count ever goes back or past the file's length, and both end together on the whole file.
TEST(FilePageTransfer, SenderAndReceiverProgressAgreeOverALossyPath)
{
    constexpr std::uint32_t kSize = 3 * 1024 * 1024;
    QTemporaryDir dir;
    const QString sent = dir.filePath(QStringLiteral("sent.bin"));
    const QString got = dir.filePath(QStringLiteral("got.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(sent, kSize, 55));
    ManagerPair pair(transfertest::ClosedPort());
    // The script stands between the two ends and drops, doubles and reorders 5 percent of the
    // datagrams each. The fixed seed keeps its random choices the same from run to run.
    auto lossy = std::make_unique<vortest::Fixture>(
        "lossy_udp.py", QStringList{ "--a", QString::number(pair.endA.port()), "--b", QString::number(pair.endB.port()),
                                     "--drop", "0.05", "--dup", "0.05", "--reorder", "0.05", "--seed", "55" });
    vortest::FixtureLog lossyLog(*lossy);
    // The script has a port for each side and prints the second one on a line of its own. The six
    // characters of "PORTB " are skipped, so "PORTB 40123" gives 40123.
    const QByteArray second = lossyLog.WaitLine("PORTB ");
    ASSERT_FALSE(second.isEmpty());
    // Both ends are pointed at the script before any file is added, so that no datagram takes the
    // undisturbed way.
    pair.endA.SetTarget(lossy->port());
    pair.endB.SetTarget(second.mid(6).toInt());

    ASSERT_NE(pair.a.AddSendFile(kUidB, 7, sent.toStdString().c_str(), 0, kSize, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 7, got.toStdString().c_str(), kSize, 0, 0), 1);
    std::int64_t received = 0;
    std::int64_t acknowledged = 0;
    int wrongLooks = 0;
    const bool ended = pair.PumpUntil(
        [&] {
            // The engines are asked directly, as no page is built in this test. The sender's
            // figure is what the receiver has acknowledged, so the two may differ on the way.
            const std::int64_t nowReceived = pair.b.GetRecvFileBytesDone(kUidA, 7);
            const std::int64_t nowAcknowledged = pair.a.GetSendFileBytesDone(kUidB, 7);
            if (nowReceived < received || nowReceived > kSize || nowAcknowledged < acknowledged ||
                nowAcknowledged > kSize)
                ++wrongLooks;
            // Each look is compared with the highest count so far, not with the last one. After
            // 900, a look at 800 and one at 850 both count as wrong.
            received = std::max(received, nowReceived);
            acknowledged = std::max(acknowledged, nowAcknowledged);
            // State 2 means under way, so the wait also ends when a side fails. That is why both
            // states are compared with 0 afterwards.
            return pair.a.GetSendFileState(kUidB, 7) != 2 && pair.b.GetRecvFileState(kUidA, 7) != 2;
        },
        90000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(pair.b.GetRecvFileState(kUidA, 7), 0);
    EXPECT_EQ(pair.a.GetSendFileState(kUidB, 7), 0);
    // A datagram that came twice must not be counted twice, nor a lost one left out, so both
    // counts have to meet the length exactly.
    EXPECT_EQ(pair.a.GetSendFileBytesDone(kUidB, 7), kSize);
    EXPECT_EQ(pair.b.GetRecvFileBytesDone(kUidA, 7), kSize);
    EXPECT_EQ(wrongLooks, 0) << "a count went back or past the file's length";
    EXPECT_EQ(transfertest::Md5(got), transfertest::Md5(sent));
}

} // namespace
