#include "CScreenShareChannel.h"
#include "ChatRichEd.h"
#include "FakeMeetingHost.h"
#include "PlainWindow.h"
#include "QtScreenEngine.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "ScrnSharePage.h"
#include "ServerEvents.h"
#include "TestSupport.h"
#include "TreeCtrlEx.h"
#include "VideoMeetDlg.h"
#include "WhiteBoardPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

using namespace meettest;

namespace {

constexpr std::uint32_t kHostUid = 10001;
constexpr std::uint32_t kMemberUid = 20002;
constexpr std::uint32_t kOtherUid = 20003;

bool Spin(const std::function<bool()>& done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One member's main window: it writes down what the room asks of it and carries whiteboard slices to the
// other member's room as the server would (with the sender stamped as src).
class LinkedHost : public FakeMeetingHost {
public:
    explicit LinkedHost(std::uint32_t uid) : FakeMeetingHost(uid) { ownName = UserDisplayName(uid); }

    int SendMeetingDataToPeer(DWORD room, DWORD uid, int isPrivate, const char* data, int length, int total,
                              int offset) override
    {
        ++slicesSent;
        if (refuse)
            return 0;
        if (!peer)
            return 1;
        MeetingDataRecord record;
        std::strcpy(record.head.cmd, "swh");
        record.head.mtid = room;
        std::strcpy(record.subcmd, "wbd");
        record.src = OwnUid();
        std::memcpy(record.data, data, static_cast<std::size_t>(length));
        record.totallen = total;
        record.offlen = offset;
        record.isPrivate = isPrivate;
        EXPECT_TRUE(uid == 0 || uid == peer->OwnUidOfRoom());
        peer->room->OnWhiteBoardData(record);
        return 1;
    }
    int AddScreenReceiver(DWORD room, DWORD uid, HWND window, const RECT& rect, DWORD direction) override
    {
        Log("add screen " + Args(room, uid) + " " + std::to_string(direction) + (window ? " page " : " none ") +
            std::to_string(rect.right) + "x" + std::to_string(rect.bottom));
        if (!screens)
            return 0;
        // As the main window registers it at its screen share channel.
        screens->AddPageReceiver(room, uid, window, rect, direction);
        return 0;
    }
    int RemoveScreenReceiver(DWORD room, DWORD uid, DWORD direction) override
    {
        Log("remove screen " + Args(room, uid) + " " + std::to_string(direction));
        if (screens)
            screens->RemoveReceiver(room, uid, direction);
        return 1;
    }
    int SetScreenSource(DWORD room, DWORD uid, const RECT& rect, DWORD direction) override
    {
        Log("screen rect " + Args(room, uid) + " " + std::to_string(direction) + " " + std::to_string(rect.right) +
            "x" + std::to_string(rect.bottom));
        return 1;
    }
    void SetScreenReceiverValue(DWORD room, DWORD uid, DWORD send, DWORD value) override
    {
        Log("screen frame " + Args(room, uid) + " " + std::to_string(send) + " " + std::to_string(value));
    }
    int QueryChunkSender(DWORD room, DWORD uid, int value) override
    {
        Log("screen state " + Args(room, uid) + " " + std::to_string(value));
        return 0;
    }
    int ForwardRecordData(DWORD room, DWORD uid, int on, const char* path, const char* name) override
    {
        Log("record " + Args(room, uid) + " " + std::to_string(on) + " " + path + " " + name);
        return 0;
    }

    struct Member {
        QPointer<CVideoMeetDlg> room;
        LinkedHost* host = nullptr;
        std::uint32_t OwnUidOfRoom() const { return host->OwnUid(); }
    };

    Member* peer = nullptr;
    CScreenShareChannel* screens = nullptr;
    int slicesSent = 0;
    bool refuse = false;
};

MeetingControlRecord Control(std::uint32_t src, const char* subcmd, const char* object, int request, int yes)
{
    MeetingControlRecord record;
    std::strcpy(record.head.cmd, "control");
    record.head.mtid = kRoom;
    std::strcpy(record.subcmd, subcmd);
    record.hasObject = object ? 1 : 0;
    std::strcpy(record.object, object ? object : "");
    record.src = src;
    record.isRequest = request;
    record.resultYes = yes;
    return record;
}

bool IsInk(QRgb c)
{
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Two members of room 801 as two clients see it: the host 10001 (window a) and the attendee 20002
// (window b), with the attendee 20003 listed in both. Whiteboard slices go from one window to the other.
class RoomPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWhiteBoardLibraryPath(WBDRAW_LIBRARY_PATH);
        a.room = MakeRoom(hostA);
        b.room = MakeRoom(hostB);
        ASSERT_TRUE(a.room && b.room);
        a.host = &hostA;
        b.host = &hostB;
        hostA.peer = &b;
        hostB.peer = &a;
        for (CVideoMeetDlg* room : {a.room.data(), b.room.data()}) {
            room->OnMeetingRecord(ListRecord(kHostUid, true).head);
            room->OnMeetingRecord(ListRecord(kMemberUid, false).head);
            room->OnMeetingRecord(ListRecord(kOtherUid, false).head);
        }
        hostA.log.clear();
        hostB.log.clear();
    }
    void TearDown() override
    {
        delete a.room.data();
        delete b.room.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWhiteBoardLibraryPath({});
    }

    static CVideoMeetDlg* MakeRoom(LinkedHost& host)
    {
        CVideoMeetDlg* room = OpenRoom(host);
        if (!room)
            return nullptr;
        room->resize(900, 700);
        room->show();
        return room;
    }

    static QString Text(CVideoMeetDlg& room) { return room.TextView()->toPlainText(); }

    // The drawing surface of a whiteboard page, brought to the front as its view tab does.
    static QWidget* Surface(CWhiteBoardPage* page)
    {
        if (!page)
            return nullptr;
        page->show();
        page->raise();
        const auto boards = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return boards.size() == 1 ? boards.front()->layout()->itemAt(1)->widget() : nullptr;
    }

    static void Drag(QWidget* surface, int y)
    {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, y));
        for (int x = 21; x < 220; ++x)
            QTest::mouseMove(surface, QPoint(x, y));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(220, y));
    }

    static bool InkAt(QWidget* surface, QPoint at) { return IsInk(surface->grab().toImage().pixel(at)); }

    // Clicks the entry of an open menu.
    static void ClickEntry(QMenu* menu, const QString& entry)
    {
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* action : menu->actions()) {
            if (action->text() != entry)
                continue;
            const QPoint at = menu->actionGeometry(action).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QApplication::processEvents();
            return;
        }
        FAIL() << "no entry " << entry.toStdString();
    }

    // Chooses an entry of the room's menu bar with the mouse.
    static void ChooseFromMenu(CVideoMeetDlg& room, const QString& title, const QString& entry)
    {
        QMenuBar* bar = room.MenuBar();
        for (QAction* top : bar->actions()) {
            if (top->text() != title)
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            ClickEntry(top->menu(), entry);
            return;
        }
        FAIL() << "no menu " << title.toStdString();
    }

    // Chooses an entry of the member menu on a member of the tree.
    static void ChooseForMember(CVideoMeetDlg& room, std::uint32_t uid, const QString& entry)
    {
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItem* node : {room.HostNode(), room.AttendeeNode()}) {
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                    item = node->child(i);
            }
        }
        ASSERT_NE(item, nullptr);
        room.ShowMemberMenu(room.MembersTree()->visualItemRect(item).center());
        ClickEntry(room.MemberMenu(), entry);
    }

    vortest::TempHome home;
    CFakeTimerSource timers;
    CScriptedPrompter prompter;
    LinkedHost hostA{kHostUid};
    LinkedHost hostB{kMemberUid};
    LinkedHost::Member a;
    LinkedHost::Member b;
};

TEST_F(RoomPairTest, TheHostsStrokeReachesTheMemberOnceTheHostBroadcastsTheWhiteboard)
{
    QWidget* drawA = Surface(a.room->WhiteboardPage(0));
    QWidget* drawB = Surface(b.room->WhiteboardPage(0));
    ASSERT_NE(drawA, nullptr);
    ASSERT_NE(drawB, nullptr);

    // Without the broadcast the drawing stays local and the host is told how to share it.
    Drag(drawA, 40);
    ASSERT_TRUE(Spin([&] { return Text(*a.room).contains(QStringLiteral("如果要使用白板，请先点 广播白板 按钮。")); }));
    EXPECT_EQ(hostA.slicesSent, 0);
    EXPECT_TRUE(InkAt(drawA, {120, 40}));
    EXPECT_FALSE(InkAt(drawB, {120, 40}));

    // The broadcast shows the members the board as the host sees it: what was drawn before comes first.
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播白板"));
    EXPECT_EQ(a.room->wbBroadcasting, 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您现在可以广播您的白板了。")));
    EXPECT_TRUE(Spin([&] { return InkAt(drawB, {120, 40}); })) << "the stroke drawn before the broadcast";
    EXPECT_EQ(a.room->HeldBoardBytes(), 0u);
    b.room->OnWhiteBoardBroadcast(kHostUid, 1);
    EXPECT_TRUE(Text(*b.room).contains(QStringLiteral("user10001 正在广播白板，请点击白板查看。")));
    EXPECT_EQ(b.room->FindMember(kHostUid)->wbBroadcastRight, 1);

    const int sentAtStart = hostA.slicesSent;
    Drag(drawA, 90);
    ASSERT_TRUE(Spin([&] { return InkAt(drawB, {120, 90}); }));
    EXPECT_GT(hostA.slicesSent, sentAtStart);

    // The member has no right: its stroke stays on its own board with the hint.
    const int sentBefore = hostB.slicesSent;
    Drag(drawB, 150);
    ASSERT_TRUE(Spin([&] { return Text(*b.room).contains(QStringLiteral("如果要使用白板，请先向主持人申请广播白板。")); }));
    EXPECT_EQ(hostB.slicesSent, sentBefore);
    EXPECT_TRUE(InkAt(drawB, {120, 150}));
    EXPECT_FALSE(InkAt(drawA, {120, 150}));
}

// A member who comes while the host broadcasts the whiteboard gets what the host drew on it, and only that.
TEST_F(RoomPairTest, AMemberWhoComesLaterSeesTheBoardTheHostBroadcasts)
{
    constexpr std::uint32_t kLateUid = 20004;
    QWidget* drawA = Surface(a.room->WhiteboardPage(0));
    QWidget* drawB = Surface(b.room->WhiteboardPage(0));
    ASSERT_NE(drawA, nullptr);
    ASSERT_NE(drawB, nullptr);
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播白板"));
    Drag(drawA, 40);
    ASSERT_TRUE(Spin([&] { return InkAt(drawB, {120, 40}); }));
    // The member's own drawing reaches the host's board, but it is the member's to give.
    b.room->wbBroadcasting = 1;
    Drag(drawB, 150);
    ASSERT_TRUE(Spin([&] { return InkAt(drawA, {120, 150}); }));

    LinkedHost hostC{kLateUid};
    LinkedHost::Member c;
    c.host = &hostC;
    c.room = MakeRoom(hostC);
    ASSERT_TRUE(c.room);
    for (std::uint32_t uid : {kHostUid, kMemberUid, kOtherUid, kLateUid})
        c.room->OnMeetingRecord(ListRecord(uid, uid == kHostUid).head);
    QWidget* drawC = Surface(c.room->WhiteboardPage(0));
    ASSERT_NE(drawC, nullptr);
    hostA.peer = &c;
    MeetingJoinRecord join;
    std::strcpy(join.head.cmd, "brd");
    join.head.mtid = kRoom;
    join.uid = kLateUid;
    std::strcpy(join.subcmd, "join");
    a.room->OnMeetingRecord(join.head);
    EXPECT_TRUE(Spin([&] { return InkAt(drawC, {120, 40}); })) << "the host's stroke";
    EXPECT_FALSE(InkAt(drawC, {120, 150})) << "the member's stroke is not the host's to send";
    delete c.room.data();
}

TEST_F(RoomPairTest, ALongStrokeArrivesWholeAndOneThatCannotGoOutIsShown)
{
    QWidget* drawA = Surface(a.room->WhiteboardPage(0));
    QWidget* drawB = Surface(b.room->WhiteboardPage(0));
    ASSERT_NE(drawA, nullptr);
    ASSERT_NE(drawB, nullptr);
    a.room->wbBroadcasting = 1;
    // 1750 points of four bytes: a drawing of about 7000 bytes, in twelve pieces of the page.
    const auto point = [](int i) { return QPoint(20 + i % 200, 20 + 3 * (i / 200)); };
    QTest::mousePress(drawA, Qt::LeftButton, {}, point(0));
    for (int i = 1; i < 1750; ++i)
        QTest::mouseMove(drawA, point(i));
    QTest::mouseRelease(drawA, Qt::LeftButton, {}, point(1749));
    ASSERT_TRUE(Spin([&] { return InkAt(drawB, point(1749)); }));
    EXPECT_TRUE(InkAt(drawB, point(0)));
    EXPECT_GE(hostA.slicesSent, 16);

    hostA.refuse = true;
    Drag(drawA, 100);
    ASSERT_TRUE(Spin([&] { return Text(*a.room).contains(QStringLiteral("白板内容没有发送出去，请检查网络连接。")); }));
    EXPECT_FALSE(InkAt(drawB, {120, 100}));
}

TEST_F(RoomPairTest, APrivateWhiteboardOpensAfterAnAgreedShareAndStaysPrivate)
{
    // The host asks the member from the member menu; the member's window answers yes through its link.
    ChooseForMember(*a.room, kMemberUid, QStringLiteral("与对方共享白板"));
    ASSERT_TRUE(a.room->IsRequestPending("CRSWBD", kMemberUid));
    b.room->OnControlRecord(Control(kHostUid, "share", "wbd", 1, 0));
    ASSERT_TRUE(Text(*b.room).contains(QStringLiteral("请求您与对方共享 白板")));
    b.room->OpenPrivateWhiteboard(kHostUid, "user10001", 0);
    a.room->OnControlRecord(Control(kMemberUid, "share", "wbd", 0, 1));

    CWhiteBoardPage* privateA = a.room->WhiteboardPage(kMemberUid);
    CWhiteBoardPage* privateB = b.room->WhiteboardPage(kHostUid);
    ASSERT_NE(privateA, nullptr);
    ASSERT_NE(privateB, nullptr);
    EXPECT_EQ(privateA->Title(), QStringLiteral("白板-user20002"));
    EXPECT_TRUE(privateA->isVisible()) << "the new board comes to the front";

    // No broadcast right is needed between the two, and the room boards stay clean.
    Drag(Surface(privateA), 60);
    ASSERT_TRUE(Spin([&] { return InkAt(Surface(privateB), {120, 60}); }));
    EXPECT_FALSE(InkAt(Surface(b.room->WhiteboardPage(0)), {120, 60}));
    EXPECT_FALSE(Text(*a.room).contains(QStringLiteral("如果要使用白板")));

    // A private slice from a member the local user shares no board with is dropped.
    vortest::LogCapture log;
    LinkedHost stranger(kOtherUid);
    LinkedHost::Member target{b.room, &hostB};
    stranger.peer = &target;
    const QByteArray slice = QByteArray("\x01\x02\x03", 3).toBase64();
    stranger.SendMeetingDataToPeer(kRoom, kMemberUid, 1, slice.constData(), static_cast<int>(slice.size()), 3, 0);
    EXPECT_FALSE(log.lines("has no board here").isEmpty());

    // Ending the share closes the view and its page.
    QPointer<CWhiteBoardPage> closing(privateA);
    a.room->CloseView(CVideoMeetDlg::VIEW_WHITEBOARD, kMemberUid, 1);
    EXPECT_EQ(a.room->WhiteboardPage(kMemberUid), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

TEST_F(RoomPairTest, BadWhiteboardDataIsRefusedAndTheBoardGoesOn)
{
    a.room->wbBroadcasting = 1;
    QWidget* drawB = Surface(b.room->WhiteboardPage(0));
    vortest::LogCapture log;
    struct Row {
        const char* what;
        std::uint32_t src;
        std::uint32_t room;
        const char* data;
        int total;
        int offset;
        const char* trace;
    };
    const Row rows[] = {
        {"no base64", kHostUid, kRoom, "@@not base64@@", 10, 0, "no clean slice"},
        {"empty", kHostUid, kRoom, "", 10, 0, "no clean slice"},
        {"unknown sender", 30009, kRoom, "AQID", 3, 0, "no other member"},
        {"own uid", kMemberUid, kRoom, "AQID", 3, 0, "no other member"},
        {"past the buffer", kHostUid, kRoom, "AQID", 102401, 102399, "whiteboard slice refused"},
        {"past its message", kHostUid, kRoom, "AQID", 4, 2, "whiteboard slice refused"},
        {"garbage for the library", kHostUid, kRoom, "AQID", 3, 0, ""},
    };
    for (const Row& row : rows) {
        MeetingDataRecord record;
        std::strcpy(record.head.cmd, "swh");
        record.head.mtid = row.room;
        std::strcpy(record.subcmd, "wbd");
        record.src = row.src;
        std::strcpy(record.data, row.data);
        record.totallen = row.total;
        record.offlen = row.offset;
        EXPECT_EQ(b.room->OnWhiteBoardData(record), 1) << row.what;
        if (*row.trace)
            EXPECT_FALSE(log.lines(QString::fromUtf8(row.trace)).isEmpty()) << row.what;
    }
    // After all of it the board still takes the host's next stroke.
    Drag(Surface(a.room->WhiteboardPage(0)), 120);
    ASSERT_TRUE(Spin([&] { return InkAt(drawB, {120, 120}); }));
}

TEST_F(RoomPairTest, TheScreenBroadcastRunsAloneAndTheMembersPageIsRegistered)
{
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    EXPECT_EQ(hostA.Count("add screen 801 0 1 none 1x1"), 1);
    EXPECT_EQ(a.room->screenBroadcasting, 1);
    EXPECT_EQ(a.room->screenSendCount, 1);
    EXPECT_EQ(a.room->roomScreenOwner, kHostUid);
    // The hint says what goes out, the whole screen, and names no frame that never shows.
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("系统提示：您正在共享整个屏幕")));
    EXPECT_FALSE(Text(*a.room).contains(QStringLiteral("绿色框")));
    EXPECT_FALSE(Text(*a.room).contains(QStringLiteral("Windows")));

    b.room->OnScreenBroadcast(kHostUid, 1);
    EXPECT_TRUE(Text(*b.room).contains(QStringLiteral("user10001 正在广播屏幕，请点击广播屏幕查看。")));
    EXPECT_EQ(hostB.Count("screen frame 801 0 0 0"), 1);
    EXPECT_EQ(hostB.Count("screen state 801 0 1"), 1);
    EXPECT_EQ(b.room->roomScreenBusy, 1);

    // A second send, to one member, is refused while the broadcast runs.
    a.room->OpenScreenView(kOtherUid, "user20003", 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您同时只能向一个用户发送屏幕。")));
    EXPECT_EQ(hostA.Count("add screen 801 20003 1 none 1x1"), 0);

    // Stopping the broadcast lowers the count; the member hears of it.
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    EXPECT_EQ(hostA.Count("remove screen 801 0 1"), 1);
    EXPECT_EQ(a.room->screenSendCount, 0);
    EXPECT_EQ(a.room->roomScreenBusy, 0);
    b.room->OnScreenBroadcast(kHostUid, 0);
    EXPECT_EQ(b.room->roomScreenBusy, 0);
    EXPECT_TRUE(Text(*b.room).contains(QStringLiteral("user10001 取消了广播屏幕。")));

    // Each room's screen page registers itself as the room's screen target at start-up and leaves with it.
    hostB.log.clear();
    QPointer<CVideoMeetDlg> fresh = MakeRoom(hostB);
    EXPECT_EQ(hostB.Count("add screen 801 0 0 page 600x400"), 1);
    delete fresh.data();
    EXPECT_EQ(hostB.Count("remove screen 801 0 0"), 1);
}

namespace {

void NoWait(int) {}

// Carries the sender channel's slices to the receiving member's channel, as the conference link does.
class ScreenWire final : public IScreenShareOwner {
public:
    int SendDataToPeer(DWORD, DWORD peerUid, const BYTE* bytes, int length, int frameId, int count,
                       int index) override
    {
        std::vector<BYTE> slice{static_cast<BYTE>(frameId), static_cast<BYTE>(count), static_cast<BYTE>(index),
                                peerUid == 0 ? SCREEN_SLICE_ROOM_FLAG : BYTE{0}};
        slice.insert(slice.end(), bytes, bytes + length);
        std::lock_guard lock(mutex);
        slices.push_back(std::move(slice));
        return 1;
    }
    std::vector<std::vector<BYTE>> Take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(slices, {});
    }

    std::mutex mutex;
    std::vector<std::vector<BYTE>> slices;
};

} // namespace

// The host broadcasts its screen from the menu; the member's room screen page shows what the host's screen
// shows.
class ScreenPairTest : public RoomPairTest {
protected:
    void SetUp() override
    {
        sender.SetOwner(&wire, 0);
        sender.SetEngine(&senderEngine);
        receiver.SetEngine(&receiverEngine);
        hostA.screens = &sender;
        hostB.screens = &receiver;
        RoomPairTest::SetUp();
    }
    void TearDown() override
    {
        RoomPairTest::TearDown();
        hostA.screens = nullptr;
        hostB.screens = nullptr;
    }

    CQtScreenEngine senderEngine{60000};
    CQtScreenEngine receiverEngine{60000};
    ScreenWire wire;
    CScreenShareChannel sender{NoWait};
    CScreenShareChannel receiver{NoWait};
};

TEST_F(ScreenPairTest, TheMembersScreenPageShowsTheHostsBroadcastScreen)
{
    CScrnSharePage* page = b.room->ScreenPage(0);
    ASSERT_NE(page, nullptr);
    page->show();
    page->raise();
    const QColor shared(200, 40, 40);
    PlainWindow desk(shared, QGuiApplication::primaryScreen()->geometry());
    desk.raise();
    QCoreApplication::processEvents();

    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    ASSERT_TRUE(sender.Capturing());
    b.room->OnScreenBroadcast(kHostUid, 1);
    ASSERT_TRUE(senderEngine.CaptureNow());
    ASSERT_TRUE(Spin([&] {
        for (const auto& slice : wire.Take())
            receiver.OnSlice(kHostUid, slice.data(), static_cast<int>(slice.size()));
        return Near(page->grab().toImage().pixelColor(100, 100), shared);
    })) << page->grab().toImage().pixelColor(100, 100).name().toStdString();

    // A second send, to one member, is refused while the broadcast runs.
    a.room->OpenScreenView(kOtherUid, "user20003", 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您同时只能向一个用户发送屏幕。")));
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播屏幕"));
    EXPECT_FALSE(sender.Capturing());
}

TEST_F(RoomPairTest, AWatchedScreenFollowsItsPageAndStalePagesRegisterNothing)
{
    b.room->OpenScreenView(kHostUid, "user10001", 0);
    CScrnSharePage* page = b.room->ScreenPage(kHostUid);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Title(), QStringLiteral("屏幕-user10001"));
    EXPECT_EQ(hostB.Count("add screen 801 10001 0 page 600x400"), 1);
    page->resize(320, 240);
    EXPECT_EQ(hostB.Count("screen rect 801 10001 0 320x240"), 1);
    // Opening it again adds nothing.
    b.room->OpenScreenView(kHostUid, "user10001", 0);
    EXPECT_EQ(hostB.Count("add screen 801 10001 0 page 600x400"), 1);

    // A page the window does not list (its member left) is refused with a trace.
    vortest::LogCapture log;
    CScrnSharePage stray(b.room, b.room->GetSafeHwnd(), 30009, QStringLiteral("x"));
    stray.InitPage();
    EXPECT_FALSE(log.lines("of no view here").isEmpty());
    EXPECT_EQ(hostB.Count("add screen 801 30009 0 page 600x400"), 0);

    b.room->CloseView(CVideoMeetDlg::VIEW_SCREEN, kHostUid, 0);
    EXPECT_EQ(hostB.Count("remove screen 801 10001 0"), 1);
}

TEST_F(RoomPairTest, TheHostBroadcastsAudioAndGrantsTheMembersVideoApplication)
{
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播音频"));
    EXPECT_EQ(a.room->audioBroadcasting, 1);
    EXPECT_EQ(hostA.Count("add audio 801 0 1"), 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您现在可以广播音频了。")));
    // The member hears the room audio from the host.
    EXPECT_EQ(b.room->OnAvBroadcast(kHostUid, 1, MEDIA_ROOM_AUDIO), 1);
    EXPECT_EQ(hostB.Count("add audio 801 10001 0"), 1);
    EXPECT_TRUE(Text(*b.room).contains(QStringLiteral("user10001 正在广播音频。")));
    EXPECT_EQ(b.room->FindMember(kHostUid)->recvAudioBroadcast, 1);

    // A grant from an attendee is dropped; the host's starts the member's room video.
    vortest::LogCapture log;
    b.room->OnControlRecord(Control(kOtherUid, "giveVd", nullptr, 0, 1));
    EXPECT_FALSE(log.lines("who is no host").isEmpty());
    EXPECT_EQ(b.room->videoBroadcasting, 0);
    b.room->ShowPendingNotice(2, kHostUid, "video");
    b.room->OnControlRecord(Control(kHostUid, "giveVd", nullptr, 0, 1));
    EXPECT_EQ(b.room->videoBroadcasting, 1);
    EXPECT_EQ(hostB.Count("add video 801 0 110"), 1);
    EXPECT_TRUE(Text(*b.room).contains(QStringLiteral("主持人授予了您 广播视频 的权限，您可以广播视频了.")));

    // Everyone else sees the notice and opens the member's room video.
    EXPECT_EQ(a.room->OnAvBroadcast(kMemberUid, 1, MEDIA_ROOM_VIDEO), 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("user20002 正在广播视频。")));
    EXPECT_EQ(a.room->FindMember(kMemberUid)->recvVideoBroadcast, 1);

    // Notices for strangers change nothing.
    EXPECT_EQ(a.room->OnAvBroadcast(30009, 1, MEDIA_ROOM_VIDEO), 0);
    EXPECT_EQ(a.room->OnScreenBroadcast(30009, 1), 0);
    EXPECT_EQ(a.room->OnWhiteBoardBroadcast(30009, 1), 0);
    EXPECT_EQ(a.room->roomScreenBusy, 0);

    // The host's revocation stops it again.
    b.room->OnControlRecord(Control(kHostUid, "cancelVd", nullptr, 0, 0));
    EXPECT_EQ(b.room->videoBroadcasting, 0);
    EXPECT_EQ(hostB.Count("remove video 801 0 1"), 1);

    // The host's audio-and-video command stops what runs and starts nothing; a second press starts both.
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播视音频"));
    EXPECT_EQ(a.room->audioBroadcasting, 0);
    EXPECT_EQ(a.room->videoBroadcasting, 0);
    ChooseFromMenu(*a.room, QStringLiteral("广播(&B)"), QStringLiteral("广播视音频"));
    EXPECT_EQ(a.room->audioBroadcasting, 1);
    EXPECT_EQ(a.room->videoBroadcasting, 1);
}

TEST_F(RoomPairTest, AScreenRightThatWasNeverAskedForSendsNoScreen)
{
    vortest::LogCapture log;
    b.room->OnControlRecord(Control(kHostUid, "givesrn", nullptr, 0, 1));
    EXPECT_FALSE(log.lines("without an application of ours").isEmpty());
    EXPECT_EQ(b.room->screenBroadcasting, 0);
    EXPECT_EQ(b.room->screenSendCount, 0);

    // Asked for, the host's approval starts the room screen.
    b.room->ShowPendingNotice(2, kHostUid, "scrn");
    b.room->OnControlRecord(Control(kHostUid, "shrscrn", nullptr, 0, 1));
    EXPECT_EQ(b.room->screenBroadcasting, 1);
    EXPECT_EQ(hostB.Count("add screen 801 0 1 none 1x1"), 1);
    EXPECT_TRUE(Text(*b.room).contains(QStringLiteral("主持人批准了您 广播屏幕，您可以广播屏幕了.")));
    // The host takes it back.
    b.room->OnControlRecord(Control(kHostUid, "cancelsrn", nullptr, 0, 0));
    EXPECT_EQ(b.room->screenBroadcasting, 0);
    EXPECT_EQ(b.room->screenSendCount, 0);
}

TEST_F(RoomPairTest, TheHostGrantsAndTakesTheWhiteboardRightFromTheMemberMenu)
{
    ChooseForMember(*a.room, kMemberUid, QStringLiteral("允许其广播白板"));
    EXPECT_EQ(a.room->FindMember(kMemberUid)->wbBroadcastRight, 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("你授予了 user20002 广播白板的权限。")));
    ChooseForMember(*a.room, kMemberUid, QStringLiteral("允许其广播白板"));
    EXPECT_EQ(a.room->FindMember(kMemberUid)->wbBroadcastRight, 0);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("你取消了 user20002 广播白板的权限。")));

    // The member's side of a grant lets it draw for the room.
    b.room->OnControlRecord(Control(kHostUid, "givewdb", nullptr, 0, 1));
    EXPECT_EQ(b.room->wbBroadcasting, 1);
    b.room->OnControlRecord(Control(kHostUid, "cancelwdb", nullptr, 0, 0));
    EXPECT_EQ(b.room->wbBroadcasting, 0);
}

TEST_F(RoomPairTest, RecordingsAskBeforeLeavingAndStopWithTheMembersVideo)
{
    prompter.AnswerFile(home.path() + "/member.srb");
    EXPECT_EQ(a.room->RecordMember(kMemberUid, 1), 1);
    EXPECT_EQ(a.room->FindMember(kMemberUid)->recording, 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您正在为用户 user20002 录像。")));
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_TRUE(prompter.Questions().back().text.endsWith(QStringLiteral(".srb")));
    // Twice: the line, no second dialog.
    const std::size_t asked = prompter.Questions().size();
    EXPECT_EQ(a.room->RecordMember(kMemberUid, 1), 1);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您已经在为用户 user20002 录像。")));
    EXPECT_EQ(prompter.Questions().size(), asked);

    // Leaving asks; no keeps the window and the recording.
    prompter.AnswerMessageBox(IDNO);
    a.room->OnClose();
    EXPECT_TRUE(prompter.Questions().back().text.contains(QStringLiteral("您正在为其他会议成员录像")));
    EXPECT_FALSE(a.room.isNull());
    EXPECT_EQ(a.room->closing, 0);
    EXPECT_EQ(a.room->FindMember(kMemberUid)->recording, 1);

    // The member's video closing ends the recording first.
    a.room->StartReceiveMedia(kMemberUid, {}, MEDIA_RECV_VIDEO);
    a.room->StopReceiveMedia(kMemberUid, MEDIA_RECV_VIDEO);
    EXPECT_EQ(a.room->FindMember(kMemberUid)->recording, 0);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("您停止为用户 user20002 录像,录像文件保存为：")));

    // A cancelled file choice starts nothing; the local recording cannot start without a local audio stream.
    EXPECT_EQ(a.room->RecordMember(kOtherUid, 1), 0);
    EXPECT_EQ(a.room->FindMember(kOtherUid)->recording, 0);
    a.room->OnCommand(CVideoMeetDlg::ID_RECORD_LOCAL);
    EXPECT_TRUE(Text(*a.room).contains(QStringLiteral("打开本地视频和音频失败，无法进行录制。")));
    EXPECT_EQ(a.room->localRecording, 0);

    // Recording again, yes leaves and stops it.
    prompter.AnswerFile(home.path() + "/again.srb");
    ASSERT_EQ(a.room->RecordMember(kMemberUid, 1), 1);
    prompter.AnswerMessageBox(IDYES);
    a.room->OnClose();
    EXPECT_EQ(hostA.Count("record 801 20002 0  "), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.room.isNull());
}

TEST_F(RoomPairTest, RefusingToStopARecordingAfterTheConferenceLinkIsLostStillLeavesAndSaysWhy)
{
    prompter.AnswerFile(home.path() + "/member.srb");
    ASSERT_EQ(a.room->RecordMember(kMemberUid, 1), 1);
    a.room->netFailed = 1;
    prompter.AnswerMessageBox(IDNO);
    prompter.AnswerMessageBox(IDOK);
    a.room->OnClose();
    ASSERT_GE(prompter.Questions().size(), 2u);
    EXPECT_TRUE(prompter.Questions()[prompter.Questions().size() - 2].text.contains(QStringLiteral("您正在为其他会议成员录像")));
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("网络故障，点确定后退出教室。"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.room.isNull());
}

} // namespace
