/*
 * Drives a CScreenShareChannel between a fake engine and a fake owner in both directions. Frames
 * given to OnScreenFrame leave as slices through the owner; slices given to OnSlice end as whole
 * frames at the engine. Channel wires the three together: Share adds an entry that sends, Show one
 * with a display and an assembler. The owner's record is locked and read through WaitFor, while
 * the engine's is read right after the call, so those tests rely on the channel calling the engine
 * before it returns.
 */
#include "CScreenShareChannel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

class FakeScreenEngine final : public IScreenEngine {
public:
    struct Shown {
        ScreenDisplay* display;
        std::vector<BYTE> bytes;
    };

    void SetFrameSink(int, CScreenShareChannel* channel) override { sink = channel; }
    int StartCapture(HWND, const RECT&) override { return ++starts; }
    ScreenDisplay* OpenDisplay(HWND window, const RECT&) override
    {
        // The address is made from the window, so opening the same window again gives an equal
        // pointer: window 32 gives 0x2020. Tests use this to name the expected display; it must
        // not be dereferenced.
        return reinterpret_cast<ScreenDisplay*>(static_cast<uintptr_t>(0x2000 + window));
    }
    void MoveDisplay(ScreenDisplay*, const RECT& rect) override { moved = rect; }
    void ShowFrame(ScreenDisplay* display, HWND, const BYTE* bytes, int length, const RECT&) override
    {
        // Copied, so the record does not depend on the caller's buffer after the call.
        shown.push_back({display, std::vector<BYTE>(bytes, bytes + length)});
    }
    void StopCapture(int, HWND) override { ++stops; }
    void CloseDisplay(ScreenDisplay*) override { ++closed; }
    int Query(ScreenDisplay*, int value) override { return value + 1; }

    CScreenShareChannel* sink = nullptr;
    int starts = 0;
    int stops = 0;
    int closed = 0;
    RECT moved{};
    std::vector<Shown> shown;
};

class FakeScreenOwner final : public IScreenShareOwner {
public:
    struct Sent {
        DWORD roomId;
        DWORD peerUid;
        int length;
        int count;
        int index;
    };

    int SendDataToPeer(DWORD roomId, DWORD peerUid, const BYTE*, int length, int, int count, int index) override
    {
        std::lock_guard lock(mutex);
        sent.push_back({roomId, peerUid, length, count, index});
        changed.notify_all();
        return 1;
    }

    std::vector<Sent> WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        // On timeout the slices so far are returned, so a missing one fails the caller's size
        // check instead of hanging the test.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return sent.size() >= count; });
        return sent;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sent> sent;
};

void NoWait(int) {}

struct Channel {
    Channel() : channel(NoWait)
    {
        channel.SetOwner(&owner, 1);
        channel.SetEngine(&engine);
    }

    void Show(DWORD room, DWORD peer, HWND window)
    {
        auto entry = std::make_unique<ScreenReceiverEntry>();
        entry->roomId = room;
        entry->peerUid = peer;
        entry->window = window;
        entry->display = channel.OpenDisplay(window, {});
        entry->frame = std::make_unique<AvFrameAssembler>(SCREEN_BUFFER_SIZE);
        channel.AddReceiver(std::move(entry));
    }

    void Share(DWORD room, DWORD peer)
    {
        auto entry = std::make_unique<ScreenReceiverEntry>();
        entry->roomId = room;
        entry->peerUid = peer;
        // A sending entry gets no window, display or assembler, unlike one from Show.
        entry->send = 1;
        channel.AddReceiver(std::move(entry));
    }

    void Receive(DWORD peer, std::vector<BYTE> bytes) { channel.OnSlice(peer, bytes.data(), int(bytes.size())); }

    FakeScreenEngine engine;
    FakeScreenOwner owner;
    // Declared last and so destroyed first, while the engine and owner it points to still exist.
    CScreenShareChannel channel;
};

} // namespace

TEST(CScreenShareChannel, FrameGoesInSlicesToEverySharingReceiver)
{
    Channel c;
    c.Share(0, 7);
    c.Share(5, 0);
    std::vector<BYTE> frame(1200, 3);
    c.channel.OnScreenFrame(frame.data(), 1200, 0);
    // 1200 bytes make two slices of 600, and two receivers make four sends. Each slice goes to
    // both receivers before the next one, so the third send already has index 1.
    const auto sent = c.owner.WaitFor(4);
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& s : sent) {
        EXPECT_EQ(s.length, 600);
        EXPECT_EQ(s.count, 2);
    }
    EXPECT_EQ(sent[0].peerUid, 7u);
    EXPECT_EQ(sent[1].roomId, 5u);
    EXPECT_EQ(sent[2].index, 1);
}

TEST(CScreenShareChannel, FramesOfTheLimitOrMoreAreDropped)
{
    Channel c;
    c.Share(0, 7);
    std::vector<BYTE> frame(SCREEN_FRAME_MAX, 1);
    // The limit itself is already too long. The 10-byte frame after it fits one slice, which
    // accounts for the single send.
    c.channel.OnScreenFrame(frame.data(), SCREEN_FRAME_MAX, 0);
    c.channel.OnScreenFrame(frame.data(), 10, 0);
    EXPECT_EQ(c.owner.WaitFor(1).size(), 1u);
    EXPECT_EQ(c.channel.Counters().droppedFrames, 1u);
}

TEST(CScreenShareChannel, SlicesForTheRoomAreShownInTheRoomsEntry)
{
    Channel c;
    c.Show(5, 7, 31);
    c.Show(5, 0, 32);
    // The header is frame id, slice count, index and flags. With the room flag, peer 7's slice
    // goes to the entry of room 5 with peer 0 (window 32); without it, to peer 7's own entry
    // (window 31).
    c.Receive(7, {1, 1, 0, SCREEN_SLICE_ROOM_FLAG, 9});
    c.Receive(7, {2, 1, 0, 0, 8});
    ASSERT_EQ(c.engine.shown.size(), 2u);
    EXPECT_EQ(c.engine.shown[0].display, c.channel.OpenDisplay(32, {}));
    EXPECT_EQ(c.engine.shown[1].display, c.channel.OpenDisplay(31, {}));
}

TEST(CScreenShareChannel, LargeFramesAreJoinedAndHostileSlicesDropped)
{
    Channel c;
    c.Show(0, 7, 31);
    std::vector<BYTE> frame(61000);
    // The values wrap after 255, and 600 is no multiple of 256, so neighbouring slices start with
    // different bytes and a swap would show.
    std::iota(frame.begin(), frame.end(), BYTE{0});
    // 101 full slices cover 60600 bytes, and a 102nd carries the last 400.
    const int count = AvSliceCount(61000);
    // In turn: a count of zero, an index equal to the count, then two indexes below their count
    // whose bytes would start at 600 * 254 = 152400 and 600 * 171 = 102600. The fifth, added
    // below, carries 696 bytes where a slice holds 600.
    std::vector<std::vector<BYTE>> hostile = {
        {1, 0, 0, 0, 1},
        {1, 200, 200, 0, 1},
        {1, 255, 254, 0, 1},
        {1, 255, 171, 0, 1},
    };
    hostile.push_back(std::vector<BYTE>(700, 1));
    hostile.back()[1] = 2;
    hostile.back()[2] = 0;
    for (auto& bytes : hostile)
        c.Receive(7, bytes);
    // Last slice first, so joining cannot depend on the order of arrival.
    for (int i = count - 1; i >= 0; --i) {
        std::vector<BYTE> slice{5, static_cast<BYTE>(count), static_cast<BYTE>(i), 0};
        slice.insert(slice.end(), frame.begin() + 600 * i, frame.begin() + 600 * i + AvSliceLength(61000, i));
        c.Receive(7, slice);
    }
    ASSERT_EQ(c.engine.shown.size(), 1u);
    EXPECT_EQ(c.engine.shown[0].bytes, frame);
    EXPECT_EQ(c.channel.Counters().droppedSlices, hostile.size());
}

TEST(CScreenShareChannel, FrameIdsOrderFramesAcrossTheWrap)
{
    // Ids are one byte and compared around the wrap: from 252 to 1 is 5 steps forward and counts
    // as newer, from 252 to 100 is 104 steps and is refused.
    for (const auto& [current, id, shown] : {std::tuple{252, 1, true}, std::tuple{252, 100, false}}) {
        Channel c;
        c.Show(0, 7, 31);
        c.channel.SetReceiverFrameId(0, 7, 0, current);
        c.Receive(7, {static_cast<BYTE>(id), 1, 0, 0, 1});
        EXPECT_EQ(c.engine.shown.size(), shown ? 1u : 0u) << current << " -> " << id;
    }
}

TEST(CScreenShareChannel, LastSharingReceiverStopsTheCaptureAndANewOneRestartsIt)
{
    Channel c;
    c.Share(0, 7);
    // The same receiver again: capture is not started twice, and the single removal below is
    // enough to stop it.
    c.Share(0, 7);
    EXPECT_EQ(c.engine.starts, 1);
    EXPECT_TRUE(c.channel.Capturing());
    c.channel.RemoveReceiver(0, 7, 1);
    EXPECT_EQ(c.engine.stops, 1);
    EXPECT_FALSE(c.channel.Capturing());
    c.Share(0, 8);
    EXPECT_EQ(c.engine.starts, 2);
}

// Another member's screen that has no page here arrives slice by slice: one line tells it, then they are
// counted, and the count comes when its screen is shown after all.
TEST(CScreenShareChannel, APeersDroppedSlicesAreLoggedOnceThenCounted)
{
    Channel c;
    vortest::LogCapture log;
    // The ids differ, so no slice is dropped as a repeat of an earlier frame.
    for (BYTE i = 1; i <= 200; ++i)
        c.Receive(7, {i, 1, 0, 0, 1});
    EXPECT_EQ(log.lines(QStringLiteral("screen slices dropped from 7: no display")).size(), 1);
    EXPECT_EQ(log.lines(QStringLiteral("screen slices")).size(), 1);
    EXPECT_EQ(c.channel.Counters().droppedSlices, 200u);

    c.Show(0, 7, 31);
    c.Receive(7, {1, 1, 0, 0, 1});
    ASSERT_EQ(c.engine.shown.size(), 1u);
    // 200 slices were dropped and the first had its own line, which leaves 199 repeats.
    EXPECT_EQ(log.lines(QStringLiteral("screen slices dropped from 7: ended, repeats: 199")).size(), 1)
        << log.lines().join(u'\n').toStdString();
}

TEST(CScreenShareChannel, WithoutAnEngineNothingIsShown)
{
    Channel c;
    c.Show(0, 7, 31);
    c.channel.SetEngine(nullptr);
    c.Receive(7, {1, 1, 0, 0, 1});
    EXPECT_TRUE(c.engine.shown.empty());
    EXPECT_EQ(c.channel.Counters().droppedSlices, 1u);
    // Put back before the channel is destroyed, as its entry still holds a display opened by this
    // engine.
    c.channel.SetEngine(&c.engine);
}
