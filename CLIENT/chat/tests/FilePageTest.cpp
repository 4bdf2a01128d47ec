/*
 * Drives the side page of a chat window through its handling of file items, with fakes for the
 * window, the engine, the peer connection and the clock. A test puts a file's state into the fake
 * engine, adds an item with the same peer, serial and direction, then advances the clock. The item
 * polls the engine and leaves its notices, records and opened paths in the fake owner, while
 * cancels for the peer go through the request list into the fake transport. The last tests leave
 * the engine out: their items follow a session object or a running exchange task.
 */
#include "ChatDlgTestSupport.h"
#include "ChatSubPage.h"
#include "DirectTransferSession.h"
#include "FexTable.h"
#include "FixtureLog.h"
#include "FilePage.h"
#include "MyButton.h"
#include "SideTestFakes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <mutex>

using chattest::FakeTransport;
using sidetest::FakeOwner;
using sidetest::FakeTransfers;

namespace {

constexpr std::uint32_t kPeer = 10002;

// A side page of its own size with a fake chat window and engine; time moves only when told.
class FilePageTest : public ::testing::Test {
protected:
    // The owner gets its engine and request list before the page exists, and the page gets its
    // peer and size before Create(), so items added later find all of them in place.
    void SetUp() override
    {
        owner.transfers = &engine;
        owner.requests = &requests;
        side = std::make_unique<CChatSubPage>(&owner);
        side->SetPeerUid(kPeer);
        side->SetPageRect(0, 0, 143, 420);
        side->Create();
    }
    // Items that leave the page may be deleted later through the event loop, which these tests
    // mostly do not run. The pending deletes are therefore carried out here, while the fakes the
    // items refer to are still alive.
    void TearDown() override
    {
        side.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CFilePage& Page() { return *side->FilePage(); }
    // The index is the place in the list, so it shifts when an item above is removed; a test that
    // follows one item across a removal keeps the pointer instead. An index past the end throws
    // from at().
    CFileTransSubPage* Item(int index) { return Page().DirectItems().at(static_cast<std::size_t>(index)); }
    // Files are set as a brace list in the order state, speed, mode, length, bytes done, error
    // and, if wanted, a reason. State 2 is under way, 0 finished and 1 failed. The last argument
    // of Of() keeps a sending file apart from a receiving one with the same serial.
    FakeTransfers::File& Sending(std::int32_t serial) { return engine.Of(kPeer, serial, true); }
    FakeTransfers::File& Receiving(std::int32_t serial) { return engine.Of(kPeer, serial, false); }
    // Advances by exactly one poll interval, so a change made in the engine shows on the item only
    // after this call.
    void Second() { clock.Advance(CFileTransSubPage::kPollMs); }

    // The serial source and the engine lookup are left unset, since the tests here use the list
    // only to send cancels.
    CFileRequestList::Links Links()
    {
        CFileRequestList::Links links;
        links.transport = &transport;
        links.ownUid = 10001;
        links.peerUid = kPeer;
        return links;
    }

    // The order of the members matters. Links() takes the address of transport while requests is
    // being built, and side comes last so that it is destroyed before the fakes it points to.
    CFakeTimerSource clock{1000};
    FakeTransport transport;
    FakeTransfers engine;
    CFileRequestList requests{Links()};
    FakeOwner owner;
    std::unique_ptr<CChatSubPage> side;
};

// The numbers on the item are in binary units: 2048000 bytes are 1.95 MB, shown as 2.0, and
// 1024000 are 0.98 MB, shown as 1.0. A speed of 51200 gives 50.0 KB/s, and the unknown speed of -1
// reads as 0.0.
TEST_F(FilePageTest, ASentFileShowsItsProgressAndEndsWithOneNotice)
{
    Sending(7) = {2, -1, 0, 2048000, 0, 0};
    side->AddSendFile(chattest::Gbk("/home/u/报价.xls").c_str(), 2048000, kPeer, 7);
    EXPECT_EQ(side->CurrentTab(), 1) << "a new file shows the file tab";
    EXPECT_TRUE(Page().isVisible());
    CFileTransSubPage* item = Item(0);
    EXPECT_EQ(item->NameText(), QStringLiteral("报价.xls"));
    EXPECT_EQ(item->SizesText(), QStringLiteral("0.0/2.0 MB"));
    EXPECT_EQ(item->SpeedText(), QStringLiteral("0.0 KB/s"));

    Sending(7).done = 1024000;
    Sending(7).speed = 51200;
    Second();
    EXPECT_EQ(item->Progress(), 50);
    EXPECT_EQ(item->SizesText(), QStringLiteral("1.0/2.0 MB"));
    EXPECT_EQ(item->SpeedText(), QStringLiteral("50.0 KB/s ")) << "a sending item's speed ends with a blank";

    Sending(7).done = 2048000;
    Sending(7).state = 0;
    Second();
    EXPECT_EQ(owner.notices, std::vector<std::string>{"发送文件“报价.xls”成功。\r\n"});
    // The notice names the bare file, the record keeps the full path. A record starts with 2 for a
    // sent file and with 1 for a received one.
    EXPECT_EQ(owner.records, std::vector<std::string>{"2 发送文件“/home/u/报价.xls”成功。\r\n"});
    EXPECT_EQ(Page().GetCount(), 0);
    EXPECT_EQ(engine.cancelled.size(), 1u) << "the engine forgets the finished file";
    EXPECT_EQ(engine.dropped.size(), 1u);
    EXPECT_EQ(side->CurrentTab(), 0) << "the last file gone, the video tab comes back";
}

// In mode 1 with no bytes yet, the item can only say that it is trying the direct link. The first
// mode poll says so and the next five must not repeat it.
TEST_F(FilePageTest, AReceivedFileOffersItsPathOnce)
{
    Receiving(3) = {2, 1000, 1, 10, 0, 0};
    side->AddRecvFile("/tmp/in/a.txt", 10, kPeer, 3);
    clock.Advance(CFileTransSubPage::kModePollMs);
    EXPECT_EQ(owner.notices, std::vector<std::string>{"正在尝试与对方建立UDP直连 ......\r\n"});
    clock.Advance(CFileTransSubPage::kModePollMs * 5);
    EXPECT_EQ(owner.notices.size(), 1u) << "the transport is told once";

    // The first bytes and the end arrive in the same poll. The item must still report the link
    // before the success, otherwise a small file would finish with the attempt left open.
    Receiving(3).state = 0;
    Receiving(3).done = 10;
    Second();
    ASSERT_EQ(owner.notices.size(), 3u);
    EXPECT_EQ(owner.notices[1], "建立UDP直连成功，开始接收文件。\r\n");
    EXPECT_EQ(owner.notices[2], "接收文件成功，文件已经保存到“/tmp/in/a.txt”。");
    EXPECT_EQ(owner.opened, std::vector<std::string>{"/tmp/in/a.txt"});
    EXPECT_EQ(owner.records, std::vector<std::string>{"1 接收文件成功，文件已经保存到“/tmp/in/a.txt”。"});
}

// The direct road is only tried until bytes come over it; a file that falls back to the relay says so
// instead of claiming a direct link it never had.
TEST_F(FilePageTest, TheRoadOfAFileIsToldAsItIsFound)
{
    // What the engine reports after the attempt was announced, and the one notice that has to
    // follow from it.
    struct Case {
        int laterMode;
        std::int64_t laterDone;
        const char* told;
    };
    // In the first case the mode stays 1 and the count rises above the 600 bytes it began with,
    // which proves the direct link. In the second the mode turns to 3 while no new bytes have
    // come, so the change of mode alone must bring the relay notice.
    const Case cases[] = {
        {1, 653 + 600, "建立UDP直连成功，开始接收文件。\r\n"},
        {3, 0, "UDP直连没有成功，改用服务器中转接收文件。\r\n"},
    };
    std::int32_t serial = 20;
    // Neither file is ever finished, so the item of the first case is still on the page and
    // polling during the second. A fresh serial keeps the two apart, and the first item has
    // already told its road, so it adds nothing to the cleared notices.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        owner.notices.clear();
        // A continued file: 600 bytes were there before.
        Receiving(++serial) = {2, 0, 1, 1000, 600, 0};
        side->AddRecvFile("/tmp/in/b.bin", 1000, kPeer, serial);
        clock.Advance(CFileTransSubPage::kModePollMs * 3);
        EXPECT_EQ(owner.notices, std::vector<std::string>{"正在尝试与对方建立UDP直连 ......\r\n"});
        // Three polls have passed by now with the count at 600. Bytes left from an earlier attempt
        // must not pass for bytes that came over the new link.
        Receiving(serial).mode = c.laterMode;
        Receiving(serial).done = c.laterDone;
        clock.Advance(CFileTransSubPage::kModePollMs * 3);
        EXPECT_EQ(owner.notices, (std::vector<std::string>{"正在尝试与对方建立UDP直连 ......\r\n", c.told}));
    }
}

// With a length of 0 there is no share to compute, as the division would be by zero. The item
// reads 100 both before its first poll and after it, although the engine still reports state 2.
TEST_F(FilePageTest, AnEmptyFileReadsWholeAtOnce)
{
    Sending(4) = {2, 0, 3, 0, 0, 0};
    side->AddSendFile("/tmp/empty", 0, kPeer, 4);
    EXPECT_EQ(Item(0)->Progress(), 100);
    Second();
    EXPECT_EQ(Item(0)->Progress(), 100);
}

TEST_F(FilePageTest, FailuresTellTheirErrorWhenItHasANotice)
{
    // A null notice means that the item leaves without a word about the error. The reason is the
    // engine's own text for the cause, and cases that leave it out get a text chosen by the error
    // code and direction.
    struct FailureCase {
        int error;
        bool sending;
        const char* notice;
        const char* reason = "";
    };
    // A given reason takes precedence over the text of the code: error 1 alone reports a sharing
    // conflict, but with a reason it names that reason instead. Error 2 also adds that the
    // unfinished file was deleted.
    const FailureCase cases[] = {
        {1, true, "发送文件“f.bin”错误，打开文件时发生共享冲突。\r\n"},
        {3, false, "接收文件“f.bin”失败，与对方建立链接不成功。\r\n"},
        {4, true, nullptr},
        {8, false, "接收文件“f.bin”错误，网络故障，您已经离线或网络已经断开。\r\n"},
        {9, true, "发送文件“f.bin”错误，网络连接失败，出现此问题可能是由于文件服务器忙或本地防火墙限定。\r\n"},
        {12, true, nullptr},
        // The file could not be written here, and the peer's side of such a file.
        {2, false, "接收文件“f.bin”失败，磁盘空间不足，未完成的文件已删除。\r\n", "磁盘空间不足"},
        {2, false, "接收文件“f.bin”失败，Input/output error，未完成的文件已删除。\r\n", "Input/output error"},
        // A file that could not be made or read here: the real cause, no sharing conflict.
        {1, false, "接收文件“f.bin”失败，保存文件的文件夹不存在。\r\n", "保存文件的文件夹不存在"},
        {1, true, "发送文件“f.bin”失败，文件已经不存在。\r\n", "文件已经不存在"},
        {10, true, "发送文件“f.bin”失败，对方没能保存文件。\r\n"},
    };
    std::int32_t serial = 20;
    for (const FailureCase& c : cases) {
        owner.notices.clear();
        ++serial;
        // The file has already failed when its item is added, with mode 3 and 5 of 100 bytes done.
        // The one poll below has to tell the road first, then the error, and then take the item
        // away.
        engine.Of(kPeer, serial, c.sending) = {1, 0, 3, 100, 5, c.error, c.reason};
        if (c.sending)
            side->AddSendFile("/d/f.bin", 100, kPeer, serial);
        else
            side->AddRecvFile("/d/f.bin", 100, kPeer, serial);
        Second();
        std::vector<std::string> expected{c.sending ? "使用TCP连接发送文件。\r\n" : "使用TCP连接接收文件。\r\n"};
        if (c.notice)
            expected.emplace_back(c.notice);
        EXPECT_EQ(owner.notices, expected) << c.error;
        // The item has to go even when its error has no notice, or it would stay on the page for
        // good.
        EXPECT_EQ(Page().GetCount(), 0) << c.error;
    }
}

// A file the engine no longer knows is treated as a network failure, with the same words as error
// 8. No road notice comes before it, because mode 0 means that no road has been found yet.
TEST_F(FilePageTest, AFileWhoseTransportVanishedFailsWithANotice)
{
    Sending(5) = {2, 0, 0, 100, 10, 0};
    side->AddSendFile("/d/gone.bin", 100, kPeer, 5);
    engine.files.clear();
    Second();
    EXPECT_EQ(owner.notices, std::vector<std::string>{"发送文件“gone.bin”错误，网络故障，您已经离线或网络已经断开。\r\n"});
    EXPECT_EQ(Page().GetCount(), 0);

    owner.notices.clear();
    Receiving(6) = {2, 0, 0, 100, 10, 0};
    side->AddRecvFile("/d/late.bin", 100, kPeer, 6);
    // The engine is taken away after the item was added, so this passes only if the item asks the
    // owner for the engine again when it polls instead of keeping the first answer.
    owner.transfers = nullptr;
    Second();
    EXPECT_EQ(owner.notices, std::vector<std::string>{"接收文件“late.bin”错误，网络故障，您已经离线或网络已经断开。\r\n"});
    EXPECT_EQ(Page().GetCount(), 0) << "no engine: the item does not poll forever";
}

// Items stand one step apart, a step being the item height plus 2, and the first begins at 1. The
// third is thus at 2 * step + 1 and moves to step + 1 when the first one goes.
TEST_F(FilePageTest, RemovingAnItemMovesTheOnesBelowUp)
{
    for (std::int32_t serial : {1, 2, 3}) {
        Sending(serial) = {2, 0, 0, 100, 0, 0};
        side->AddSendFile("/d/x", 100, kPeer, serial);
    }
    const int step = CFileTransSubPage::kHeight + 2;
    ASSERT_EQ(Page().GetCount(), 3);
    EXPECT_EQ(Item(2)->y(), 2 * step + 1);
    // Both pointers are taken before the removal, because afterwards Item(1) is the former third
    // item.
    CFileTransSubPage* second = Item(1);
    CFileTransSubPage* third = Item(2);

    side->RemoveSendFile(kPeer, 1);
    ASSERT_EQ(Page().GetCount(), 2);
    EXPECT_EQ(second->y(), 1);
    EXPECT_EQ(third->y(), step + 1);
    EXPECT_EQ(side->CurrentTab(), 1);
    side->RemoveSendFile(kPeer, 2);
    side->RemoveSendFile(kPeer, 3);
    EXPECT_EQ(side->CurrentTab(), 0) << "removing the last item selects the video tab";
}

// The height leaves room for two steps besides 22 pixels for the rest of the page. The third item
// is in the list but hidden, and a removal has to lay out the others again so that it appears.
TEST_F(FilePageTest, ItemsThatDoNotFitStayHidden)
{
    side->resize(143, 22 + 2 * (CFileTransSubPage::kHeight + 2));
    for (std::int32_t serial : {1, 2, 3}) {
        Sending(serial) = {2, 0, 0, 100, 0, 0};
        side->AddSendFile("/d/x", 100, kPeer, serial);
    }
    EXPECT_TRUE(Item(0)->isVisible());
    EXPECT_TRUE(Item(1)->isVisible());
    EXPECT_FALSE(Item(2)->isVisible());
    side->RemoveSendFile(kPeer, 1);
    EXPECT_TRUE(Item(1)->isVisible()) << "moved up, it fits now";
}

// One click has four effects: a notice here, a cancel to the peer, a cancel in the engine and the
// removal of the item. The cancel carries the serial and the status "recv", which tells the peer
// that the receiving side stopped.
TEST_F(FilePageTest, TheStopButtonEndsTheFileAndTellsThePeer)
{
    Receiving(9) = {2, 0, 0, 100, 10, 0};
    side->AddRecvFile("/d/stop.bin", 100, kPeer, 9);
    QTest::mouseClick(Item(0)->StopButton(), Qt::LeftButton);
    EXPECT_EQ(owner.notices, std::vector<std::string>{"您终止接收文件“stop.bin”。\r\n"});
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(chattest::Field(transport.sent[0], "subcmd"), "cancel");
    EXPECT_EQ(chattest::Field(transport.sent[0], "sn"), "9");
    EXPECT_EQ(chattest::Field(transport.sent[0], "status"), "recv");
    EXPECT_EQ(Page().GetCount(), 0);
    EXPECT_EQ(engine.cancelled.size(), 1u);
}

// This is the quiet way out: each peer message still goes out with the status of its own
// direction, but the user gets no notice. The poll at the end would bring one if a stopped item
// were still asking the engine about its file.
TEST_F(FilePageTest, CancellingAllStopsEveryFileWithoutANotice)
{
    Sending(1) = {2, 0, 0, 100, 0, 0};
    Receiving(2) = {2, 0, 0, 100, 0, 0};
    side->AddSendFile("/d/a", 100, kPeer, 1);
    side->AddRecvFile("/d/b", 100, kPeer, 2);
    side->CancelAllFiles();
    EXPECT_EQ(side->GetFileCount(), 0);
    EXPECT_TRUE(owner.notices.empty());
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(chattest::Field(transport.sent[0], "status"), "send");
    EXPECT_EQ(chattest::Field(transport.sent[1], "status"), "recv");
    Second();
    EXPECT_TRUE(owner.notices.empty()) << "stopped items poll no more";
}

} // namespace

namespace {

// Runs only when the variable names a folder, which has to exist already, as saving does not
// create it. The two items stand at 65 and 25 percent: 3407872 of 5242880 bytes and 512000 of
// 2048000.
TEST_F(FilePageTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    Sending(1) = {2, 182000, 1, 5242880, 3407872, 0};
    Receiving(2) = {2, 96000, 3, 2048000, 512000, 0};
    side->AddSendFile(chattest::Gbk("/home/u/春季样衣.zip").c_str(), 5242880, kPeer, 1);
    side->AddRecvFile(chattest::Gbk("/home/u/面料报价.xls").c_str(), 2048000, kPeer, 2);
    Second();
    QCoreApplication::processEvents();
    ASSERT_TRUE(side->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-side-files.png")));
}

} // namespace

namespace {

// The older paths' items stack, only the newest showing; a session item never reads 100.
TEST_F(FilePageTest, ASessionItemStopsAt99AndItsStopButtonEndsItWithCode14)
{
    // The item reads this object at each poll, so the session has to stay alive until the item is
    // gone. The stop click below removes it before the test returns.
    DirectTransferSession session;
    session.peerUid = kPeer;
    std::vector<std::string> sent;
    DirectTransferSetSender(&session, [&sent](const DirectTransferMessage& m) {
        sent.push_back(m.subcmd);
        return 1;
    });
    DirectTransferSetFile(&session, "/d/s.bin", 1000, 0, DTS_DIRECTION_SEND);
    side->AddTransferItem(&session, 11);
    EXPECT_EQ(side->CurrentTab(), 1);
    CFileTransSubPage* item = Page().CurrentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->NameText(), QStringLiteral("s.bin"));

    // 500 of 1000 bytes give 50 percent, and 0.49 KB is shown as 0.5. With all 1000 bytes there
    // the share would be 100, but it is held at 99 because a full count does not end a session
    // item.
    session.bytesDone = 500;
    Second();
    EXPECT_EQ(item->Progress(), 50);
    EXPECT_EQ(item->SizesText(), QStringLiteral("0.5/1.0 KB"));
    session.bytesDone = 1000;
    Second();
    EXPECT_EQ(item->Progress(), 99) << "the window ends the item when the session says so";

    QTest::mouseClick(item->StopButton(), Qt::LeftButton);
    // The owner is told the item's number 11, then 1 for a sending item, the path and the code 14.
    // The cancel goes through the session's own sender, not through the request list.
    EXPECT_EQ(owner.ended, std::vector<std::string>{"11 1 /d/s.bin 14"});
    EXPECT_EQ(sent, std::vector<std::string>{"cancel"});
    EXPECT_EQ(Page().GetStackedCount(), 0);
}

// Removing the item on top has to bring back one that was hidden, not leave an empty place. Both
// items are removed before the test ends because their sessions are local to it.
TEST_F(FilePageTest, RemovingTheShownStackedItemShowsTheFirstLeft)
{
    DirectTransferSession first;
    DirectTransferSession second;
    DirectTransferSetFile(&first, "/d/one.bin", 10, 0, DTS_DIRECTION_RECV);
    DirectTransferSetFile(&second, "/d/two.bin", 10, 0, DTS_DIRECTION_RECV);
    side->AddTransferItem(&first, 1);
    CFileTransSubPage* one = Page().CurrentItem();
    side->AddTransferItem(&second, 2);
    EXPECT_FALSE(one->isVisible()) << "only the newest shows";
    EXPECT_EQ(Page().GetStackedCount(), 2);
    side->RemoveFileItem(2);
    EXPECT_EQ(Page().CurrentItem(), one);
    EXPECT_TRUE(one->isVisible());
    // An end is reported to the owner when the user stops an item or its task finishes. A removal
    // the window asked for itself must not come back to it as an end.
    EXPECT_TRUE(owner.ended.empty()) << "the window itself removed it";
    side->RemoveFileItem(1);
    EXPECT_EQ(Page().GetStackedCount(), 0);
}

} // namespace

namespace {

// Relayed "FEX" records the file page's exchange items send, from any thread.
class RelayedRecords final : public FexTransport {
public:
    // Reports success and keeps nothing; the exchange below is set to the relayed mode.
    int SendDirect(std::uint32_t, int, int, bool, const char*, int) override { return 1; }
    // The packet is binary and may hold zero bytes, so it is copied by its length. The lock is
    // needed because an exchange may send from its own thread while the test reads.
    int SendRelayed(std::uint32_t, std::uint32_t peerUid, const char* packet, int length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        records.emplace_back(std::to_string(peerUid), std::string(packet, static_cast<std::size_t>(length)));
        return 1;
    }
    // Returns a copy made under the lock, so the caller can look through it while more records
    // arrive.
    std::vector<std::pair<std::string, std::string>> Records()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return records;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::string>> records;
};

TEST_F(FilePageTest, StoppingAnExchangeTellsThePeerAndTheTaskEndsTheItem)
{
    // The transport is set before FexInit(), so the exchange has somewhere to send from its first
    // moment. The number given to FexInit() is the own user number that appears in the cancel
    // record below.
    RelayedRecords relayed;
    FexSetTransport(&relayed);
    ASSERT_EQ(FexInit(10001), 1);
    QTemporaryDir dir;
    FexItemSpec spec;
    spec.firstId = 0;
    spec.peerUid = kPeer;
    spec.serial = 5;
    spec.direction = 0;
    spec.mode = FEX_MODE_RELAYED;
    spec.path = dir.filePath(QStringLiteral("in.bin")).toStdString();
    spec.length = 5000;
    spec.startOffset = 1000;
    side->AddFileItem(spec);
    CFileTransSubPage* item = Page().CurrentItem();
    ASSERT_NE(item, nullptr);
    Second();
    // 1000 bytes are 0.98 KB and 5000 are 4.88 KB, rounded to one decimal. Nothing has arrived
    // yet, so the first number comes from the start offset alone.
    EXPECT_EQ(item->SizesText(), QStringLiteral("1.0/4.9 KB")) << "a resumed exchange counts what was there";

    QTest::mouseClick(item->StopButton(), Qt::LeftButton);
    const auto records = relayed.Records();
    // Exactly one record also means that nothing was relayed before the click.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, "10002");
    const std::string& record = records[0].second;
    // A cancel is 24 bytes long, with its kind in byte 0, the sender's number at offset 4 and the
    // peer's at offset 8. The numbers are copied out with memcpy because the text buffer need not
    // be aligned for them.
    ASSERT_EQ(record.size(), 24u);
    EXPECT_EQ(record[0], FEX_PACKET_CANCEL);
    std::uint32_t own = 0;
    std::uint32_t peer = 0;
    std::memcpy(&own, record.data() + 4, 4);
    std::memcpy(&peer, record.data() + 8, 4);
    EXPECT_EQ(own, 10001u);
    EXPECT_EQ(peer, kPeer);

    // The click only asks the task to stop. The task ends in real time on its own, and the item
    // learns of it in a poll, so the fake clock has to be moved again and again while waiting.
    EXPECT_TRUE(vortest::WaitFor([&] {
        Second();
        return !owner.ended.empty();
    }));
    ASSERT_EQ(owner.ended.size(), 1u);
    // Only the beginning is compared: serial 5, direction 0 and the path. The code at the end is
    // left open and printed if the rest does not match.
    EXPECT_EQ(owner.ended[0].rfind("5 0 " + spec.path + " ", 0), 0u) << owner.ended[0];
    EXPECT_EQ(Page().GetStackedCount(), 0);
    // The exchange is shut down before the transport is taken away, since it might still send
    // through it. Both are undone because they are shared by the whole process and relayed dies
    // with this test.
    FexShutdown();
    FexSetTransport(nullptr);
}

} // namespace
