/*
 * Tests the relay that sends local video to peers, joins and draws the video received from them,
 * and starts and stops the camera and sound as streams come and go. The Hub fixture wires a
 * CAvRelay to a fake engine, a fake owner and a voice kit on test devices. Outgoing frames enter
 * through OnEncodedFrame and are read back from the owner as slices; incoming slices enter through
 * Receive and are read back from the engine as drawn pictures. Tests of sending wait for the
 * expected slices before they check them.
 */
#include "CAvRelay.h"
#include "HubFakes.h"
#include "TestSupport.h"

#include "TestVoiceDevices.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD OWN_UID = 100;

// The preview flag follows local, so an entry for the own camera also previews it. Display and
// frame buffer stay unset; a test that receives video adds them, as ShowPeer does.
std::unique_ptr<AvVideoEntry> VideoEntry(DWORD room, DWORD peer, DWORD local, DWORD send, HWND window = 5)
{
    auto entry = std::make_unique<AvVideoEntry>();
    entry->roomId = room;
    entry->peerUid = peer;
    entry->local = local;
    entry->send = send;
    entry->preview = local;
    entry->window = window;
    return entry;
}

std::vector<BYTE> Frame(int length)
{
    std::vector<BYTE> frame(static_cast<size_t>(length));
    // The bytes count 1, 2, ... 255, 0, 1 and so on. Slices of 600 bytes thus start with different
    // values, 1, 89 and 177, and a joined frame with swapped slices would not compare equal.
    std::iota(frame.begin(), frame.end(), BYTE{1});
    return frame;
}

std::vector<BYTE> Slice(BYTE id, BYTE count, BYTE index, std::vector<BYTE> payload)
{
    // The header is the frame id, the number of slices, the index of this slice and a zero byte.
    // Values are not checked, so tests can also build impossible headers.
    std::vector<BYTE> bytes{id, count, index, 0};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A hub over fake engine and owner and a voice kit on test devices; waits return at once.
struct Hub {
    Hub()
        : devices(std::make_shared<CTestVoiceDevices>(440.0, 8000)), kit(devices, CVoiceKit::Clock::Stepped),
          owner(OWN_UID), hub([](int) {})
    {
        // The relay is given the addresses of the members, so a Hub must stay where it was built.
        hub.Init(&owner, &engine, &kit);
    }

    // A peer's stream shown in a window, with a display and reassembly buffer as the main window builds it.
    void ShowPeer(DWORD room, DWORD peer, HWND window = 7)
    {
        auto entry = VideoEntry(room, peer, 0, 0, window);
        // Without a display the relay would drop the peer's slices instead of drawing them.
        entry->display = hub.OpenRemoteVideo(320, 240, window);
        entry->frame = std::make_unique<AvFrameAssembler>(AV_VIDEO_FRAME_MAX);
        hub.AddVideoReceiver(std::move(entry));
    }

    void Receive(DWORD peer, const std::vector<BYTE>& bytes)
    {
        hub.OnReceivedVideo(peer, bytes.data(), static_cast<int>(bytes.size()));
    }

    // The order of the members matters: devices comes before the kit built from it, and hub comes
    // last, so it is destroyed before the owner, engine and kit it was given.
    std::shared_ptr<CTestVoiceDevices> devices;
    CVoiceKit kit;
    FakeVideoEngine engine;
    FakeHubOwner owner;
    CAvRelay hub;
};

} // namespace

TEST(CAvRelay, LocalFrameGoesToEveryReceivingPeerInSlices)
{
    struct Case {
        int length;
        std::vector<int> sliceLengths;
    };
    // A frame of 601 bytes needs a second slice for its last byte, while 1200 bytes fill two
    // slices exactly.
    for (const Case& c : {Case{600, {600}}, Case{601, {600, 1}}, Case{1200, {600, 600}}}) {
        SCOPED_TRACE(c.length);
        Hub h;
        h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1));
        const auto frame = Frame(c.length);
        h.hub.OnEncodedFrame(frame.data(), c.length, 0);
        const auto sent = h.owner.WaitForSlices(c.sliceLengths.size());
        ASSERT_EQ(sent.size(), c.sliceLengths.size());
        std::vector<BYTE> joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].peerUid, 7u);
            // The first frame a relay sends has id 1, not 0.
            EXPECT_EQ(sent[i].datagram[0], 1);
            EXPECT_EQ(sent[i].datagram[1], sent.size());
            EXPECT_EQ(sent[i].datagram[2], i);
            EXPECT_EQ(static_cast<int>(sent[i].datagram.size()) - 4, c.sliceLengths[i]);
            joined.insert(joined.end(), sent[i].datagram.begin() + 4, sent[i].datagram.end());
        }
        EXPECT_EQ(joined, frame);
        // Payload alone is counted, 601 bytes and not 609 with the two headers, and taking the
        // count resets it, so the second call gives 0.
        EXPECT_EQ(h.hub.TakeVideoBytes(0, OWN_UID, 1), static_cast<DWORD>(c.length));
        EXPECT_EQ(h.hub.TakeVideoBytes(0, OWN_UID, 1), 0u);
    }
}

TEST(CAvRelay, RoomServedAsWholeSkipsItsMembersAndEachPeerGetsAFrameOnce)
{
    Hub h;
    // Peer 0 stands for the whole of room 5, so member 7 of that room gets no copy of its own.
    // Peer 9 is listed in two rooms but served only through the first entry, and the own uid is
    // not served at all.
    h.hub.AddVideoReceiver(VideoEntry(5, 0, 1, 1));
    h.hub.AddVideoReceiver(VideoEntry(5, 7, 1, 1));
    h.hub.AddVideoReceiver(VideoEntry(0, 9, 1, 1));
    h.hub.AddVideoReceiver(VideoEntry(3, 9, 1, 1));
    h.hub.AddVideoReceiver(VideoEntry(0, OWN_UID, 1, 1));
    const auto frame = Frame(100);
    h.hub.OnEncodedFrame(frame.data(), 100, 0);
    h.hub.OnEncodedFrame(frame.data(), 100, 0);
    // Two targets remain, and two frames of one slice each make 4 slices.
    const auto sent = h.owner.WaitForSlices(4);
    ASSERT_EQ(sent.size(), 4u);
    std::set<std::pair<DWORD, DWORD>> targets;
    for (const auto& s : sent)
        targets.insert({s.roomId, s.peerUid});
    EXPECT_EQ(targets, (std::set<std::pair<DWORD, DWORD>>{{5, 0}, {0, 9}}));
}

TEST(CAvRelay, AtMostThirtyPeersAreServedPerFrame)
{
    Hub h;
    for (DWORD uid = 1; uid <= 31; ++uid)
        h.hub.AddVideoReceiver(VideoEntry(0, uid, 1, 1));
    const auto frame = Frame(10);
    h.hub.OnEncodedFrame(frame.data(), 10, 0);
    EXPECT_EQ(h.owner.WaitForSlices(30).size(), 30u);
    // The count may be updated only after the thirtieth slice is out, so this polls for up to 100
    // * 5 ms = 500 ms.
    for (int i = 0; i < 100 && h.hub.Counters().unservedPeers == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(h.hub.Counters().unservedPeers, 1u);
}

TEST(CAvRelay, OversizedFramesAndFramesWithoutLocalUsersAreNotSent)
{
    Hub h;
    const auto big = Frame(AV_VIDEO_FRAME_MAX);
    // Nobody uses the local camera yet, so this frame is skipped without being counted as dropped.
    h.hub.OnEncodedFrame(big.data(), 100, 0);
    h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1));
    // A frame of exactly the maximum is already too large; the one 40 bytes shorter goes out in 17
    // slices.
    h.hub.OnEncodedFrame(big.data(), AV_VIDEO_FRAME_MAX, 0);
    h.hub.OnEncodedFrame(big.data(), AV_VIDEO_FRAME_MAX - 40, 0);
    const auto sent = h.owner.WaitForSlices(17);
    ASSERT_EQ(sent.size(), 17u);
    // The frames that were not sent used up no id.
    EXPECT_EQ(sent[0].datagram[0], 1);
    EXPECT_EQ(h.hub.Counters().droppedFrames, 1u);
}

TEST(CAvRelay, SameStreamTwiceIsListedOnceAndOneRemovalStopsTheCamera)
{
    Hub h;
    EXPECT_EQ(h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1)), 1);
    // Adding a stream that is already listed succeeds but neither lists it again nor starts the
    // camera again, so a single removal is enough to stop it.
    EXPECT_EQ(h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1)), 1);
    EXPECT_EQ(h.hub.VideoEntryCount(), 1u);
    EXPECT_EQ(h.hub.LocalVideoUsers(), 1);
    EXPECT_EQ(h.engine.starts, 1);
    h.hub.RemoveVideoReceiver(0, 7, 1);
    EXPECT_EQ(h.engine.stops, 1);
    EXPECT_EQ(h.hub.LocalVideoUsers(), 0);
    // Removing a stream that is no longer listed must not stop the camera a second time.
    h.hub.RemoveVideoReceiver(0, 7, 1);
    EXPECT_EQ(h.engine.stops, 1);
    h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1));
    EXPECT_EQ(h.engine.starts, 2);
}

TEST(CAvRelay, FailedCameraStartIsReportedAndTheStreamStaysListed)
{
    Hub h;
    h.engine.startResult = 0;
    // A result of 0 reports the camera, not the list: the entry stays and keeps the relay busy.
    EXPECT_EQ(h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1)), 0);
    EXPECT_EQ(h.hub.VideoEntryCount(), 1u);
    EXPECT_TRUE(h.hub.IsBusy());
}

TEST(CAvRelay, ReceivedSlicesAreJoinedInAnyOrderAndDrawnInEveryWindowOfThePeer)
{
    Hub h;
    h.ShowPeer(0, 7, 21);
    h.ShowPeer(3, 7, 22);
    const auto frame = Frame(1500);
    const std::vector<BYTE> a(frame.begin(), frame.begin() + 600), b(frame.begin() + 600, frame.begin() + 1200),
        c(frame.begin() + 1200, frame.end());
    // The last slice comes first and slice 0 comes twice; the picture is drawn when slice 1 fills
    // the gap.
    h.Receive(7, Slice(1, 3, 2, c));
    h.Receive(7, Slice(1, 3, 0, a));
    h.Receive(7, Slice(1, 3, 0, a));
    h.Receive(7, Slice(1, 3, 1, b));
    ASSERT_EQ(h.engine.drawn.size(), 2u);
    EXPECT_EQ(h.engine.drawn[0].window, 21u);
    EXPECT_EQ(h.engine.drawn[1].window, 22u);
    EXPECT_EQ(h.engine.drawn[0].bytes, frame);
    EXPECT_EQ(h.engine.drawn[1].bytes, frame);
    // Both windows collect their own copy of the frame, so the one repeated slice is refused
    // twice.
    EXPECT_EQ(h.hub.Counters().droppedSlices, 2u);
    // The repeated slice still counts as received: 300 + 600 + 600 + 600 = 2100 bytes for this
    // stream.
    EXPECT_EQ(h.hub.TakeVideoBytes(0, 7, 0), 1500u + 600u);
}

TEST(CAvRelay, FrameIdsOrderFramesAcrossTheWrap)
{
    struct Case {
        BYTE current;
        BYTE id;
        bool drawn;
    };
    // From 250, id 3 is newer across the wrap while 100 is late. From 0, ids 240 and 255 are late
    // but 239 is already taken as new. The current id itself is accepted again.
    for (const Case& c : {Case{250, 3, true}, Case{250, 100, false}, Case{0, 240, false}, Case{0, 255, false},
                          Case{0, 239, true}, Case{10, 10, true}, Case{255, 0, true}}) {
        SCOPED_TRACE(testing::Message() << int(c.current) << " -> " << int(c.id));
        Hub h;
        h.ShowPeer(0, 7);
        // A new stream is at id 0: it gets to high ids in steps shorter than the window.
        if (c.current > 200)
            h.Receive(7, Slice(200, 1, 0, {1}));
        if (c.current != 0)
            h.Receive(7, Slice(c.current, 1, 0, {1}));
        // Forgets the pictures of the steps above, so that only the tested id decides the result.
        h.engine.drawn.clear();
        h.Receive(7, Slice(c.id, 1, 0, {2}));
        EXPECT_EQ(h.engine.drawn.size(), c.drawn ? 1u : 0u);
    }
}

TEST(CAvRelay, AFrameWhoseIdWrappedDoesNotInheritTheSlicesOfTheLastOne)
{
    Hub h;
    h.ShowPeer(0, 7);
    h.Receive(7, Slice(255, 2, 0, std::vector<BYTE>(600, 1)));
    h.Receive(7, Slice(0, 2, 0, std::vector<BYTE>(600, 2)));
    EXPECT_TRUE(h.engine.drawn.empty());
    h.Receive(7, Slice(0, 2, 1, {3}));
    ASSERT_EQ(h.engine.drawn.size(), 1u);
    // The picture starts with 2, the fill of the first slice sent with id 0, and not with the 1 of
    // id 255.
    EXPECT_EQ(h.engine.drawn[0].bytes[0], 2);
}

TEST(CAvRelay, HostileSliceHeadersAreDroppedAndCounted)
{
    const std::vector<BYTE> full(600, 9);
    // In order: nothing at all, a header without payload, a count of 0, an index equal to the
    // count, three slices past the frame buffer, and two payloads longer than a slice. Index 17
    // starts at 17 * 600 = 10200, so a full slice would end at 10800, beyond the largest frame.
    const std::vector<std::vector<BYTE>> hostile = {
        {},
        {1, 2, 0, 0},
        Slice(1, 0, 0, full),
        Slice(1, 3, 3, full),
        Slice(1, 255, 254, full),
        Slice(1, 255, 17, full),
        Slice(1, 18, 17, full),
        Slice(1, 2, 0, std::vector<BYTE>(601, 9)),
        Slice(1, 2, 0, std::vector<BYTE>(5000, 9)),
    };
    Hub h;
    h.ShowPeer(0, 7);
    for (const auto& bytes : hostile)
        h.Receive(7, bytes);
    // This slice is well formed, but peer 8 has no stream; it is the extra one in the count below.
    h.Receive(8, Slice(1, 1, 0, full));
    EXPECT_TRUE(h.engine.drawn.empty());
    EXPECT_EQ(h.hub.Counters().droppedSlices, hostile.size() + 1);
}

TEST(CAvRelay, SlicesReachOnlyStreamsWithADisplay)
{
    Hub h;
    // This entry is listed for the peer but has neither display nor buffer, so the slice counts as
    // dropped.
    h.hub.AddVideoReceiver(VideoEntry(0, 7, 0, 0));
    h.Receive(7, Slice(1, 1, 0, {1}));
    EXPECT_TRUE(h.engine.drawn.empty());
    EXPECT_EQ(h.hub.Counters().droppedSlices, 1u);
}

// A peer whose video nobody shows sends slices many times a second: one line tells it, then they are counted.
TEST(CAvRelay, APeersDroppedSlicesAreLoggedOnceThenCounted)
{
    Hub h;
    vortest::LogCapture log;
    for (BYTE i = 0; i < 200; ++i)
        h.Receive(7, Slice(i, 1, 0, {1}));
    // The first drop names the peer and the reason; the other 199 add no line of their own.
    EXPECT_EQ(log.lines(QStringLiteral("video slices dropped from 7: no stream")).size(), 1);
    EXPECT_EQ(log.lines(QStringLiteral("video slices")).size(), 1);
    EXPECT_EQ(h.hub.Counters().droppedSlices, 200u);

    h.ShowPeer(0, 7);
    // The first slice that finds a stream ends the run of drops, and only then is the number of
    // repeats logged: 200 - 1 = 199.
    h.Receive(7, Slice(1, 1, 0, {1}));
    ASSERT_EQ(h.engine.drawn.size(), 1u);
    EXPECT_EQ(log.lines(QStringLiteral("video slices dropped from 7: ended, repeats: 199")).size(), 1)
        << log.lines().join(u'\n').toStdString();
}

TEST(CAvRelay, RectanglesAndZoomSwitchChangeOnlyThroughTheHub)
{
    Hub h;
    h.ShowPeer(4, 7, 21);
    const RECT rect{1, 2, 30, 40};
    // The window passed here, 99, replaces the 21 the stream was shown with, as the drawn picture
    // confirms below.
    h.hub.SetVideoRect(4, 7, rect, rect, 0, 99);
    EXPECT_TRUE(h.hub.SetVideoKeepAspect(4, 7, 0, 1));
    // No stream of peer 8 is listed in room 4, so there is nothing to change.
    EXPECT_FALSE(h.hub.SetVideoKeepAspect(4, 8, 0, 1));
    h.Receive(7, Slice(1, 1, 0, {1}));
    ASSERT_EQ(h.engine.drawn.size(), 1u);
    EXPECT_EQ(h.engine.drawn[0].window, 99u);
    EXPECT_EQ(h.engine.drawn[0].keepAspect, 1);
}

TEST(CAvRelay, LocalPictureIsDrawnInPreviewingWindowsOnly)
{
    Hub h;
    h.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1, 31));
    // This entry has local 0 and therefore no preview, so window 32 must not get the camera's
    // picture.
    h.ShowPeer(0, 7, 32);
    BYTE picture[3] = {};
    h.hub.OnLocalFrame(picture);
    EXPECT_EQ(h.engine.localShown, std::vector<HWND>{31});
}

TEST(CAvRelay, SuspensionClosesLocalDisplaysAndResumptionRestartsTheCamera)
{
    Hub h;
    auto entry = VideoEntry(0, OWN_UID, 1, 0, 31);
    entry->display = h.hub.OpenRemoteVideo(320, 240, 31);
    h.hub.AddVideoReceiver(std::move(entry));
    // Suspending stops the camera and closes the display but keeps the entry, which is what allows
    // the next call to restore both.
    EXPECT_EQ(h.hub.ReopenDevices(0), 1);
    EXPECT_EQ(h.engine.stops, 1);
    EXPECT_EQ(h.engine.closed, 1);
    EXPECT_EQ(h.hub.ReopenDevices(1), 1);
    // Both totals are 2: one from setting the stream up and one from resuming.
    EXPECT_EQ(h.engine.starts, 2);
    EXPECT_EQ(h.engine.opened, 2);
}

TEST(CAvRelay, VoiceChannelsFollowTwoWayAudioStreams)
{
    Hub h;
    auto sender = std::make_unique<AvAudioEntry>();
    // The peer is left unset in this entry, which only sends; the second one only receives, from
    // peer 7. Only the first counts as a sender.
    sender->send = 1;
    EXPECT_EQ(h.hub.AddAudioReceiver(std::move(sender)), 1);
    auto twoWay = std::make_unique<AvAudioEntry>();
    twoWay->peerUid = 7;
    twoWay->receive = 1;
    h.hub.AddAudioReceiver(std::move(twoWay));
    EXPECT_EQ(h.hub.AudioEntryCount(), 2u);
    EXPECT_EQ(h.hub.AudioSenders(), 1);
    const BYTE packet[20] = {0x80};
    // Peer 7 has a stream and peer 8 has none; no check follows because both calls merely have to
    // return normally.
    h.hub.OnReceivedAudio(7, packet, sizeof packet);
    h.hub.OnReceivedAudio(8, packet, sizeof packet);
    h.hub.RemoveAudioReceiver(0, 7, 0);
    h.hub.RemoveAudioReceiver(0, 0, 1);
    // With both entries removed no sender is left and the relay is no longer busy.
    EXPECT_EQ(h.hub.AudioEntryCount(), 0u);
    EXPECT_EQ(h.hub.AudioSenders(), 0);
    EXPECT_FALSE(h.hub.IsBusy());
}

TEST(CAvRelay, FramesKeepComingToThePeerWhenSlicesAreLost)
{
    Hub sender;
    Hub receiver;
    receiver.ShowPeer(0, OWN_UID, 21);
    // The fixed seed makes the losses repeatable with a given standard library.
    std::mt19937 random(7);
    std::mutex receiving;
    int lost = 0;
    // Carries the sent slices to the second relay and loses about 2 in 100. The lock guards the
    // random generator, the loss count and the receiver, which the check at the end also reads.
    sender.owner.forward = [&](const FakeHubOwner::Sent& sent) {
        std::lock_guard lock(receiving);
        if (std::uniform_int_distribution<int>(0, 99)(random) < 2) {
            ++lost;
            return;
        }
        receiver.Receive(OWN_UID, sent.datagram);
    };
    sender.hub.AddVideoReceiver(VideoEntry(0, 7, 1, 1));
    constexpr int kFrames = 60;
    const auto frame = Frame(1500);
    for (int i = 0; i < kFrames; ++i) {
        sender.hub.OnEncodedFrame(frame.data(), 1500, 0);
        // A frame of 1500 bytes makes 3 slices, so frame i is out once 3 * (i + 1) have been sent.
        // Waiting for that keeps frames from piling up.
        sender.owner.WaitForSlices(static_cast<size_t>(3 * (i + 1)));
    }
    std::lock_guard lock(receiving);
    // Without a single loss the checks below would prove nothing.
    EXPECT_GT(lost, 0);
    // A lost slice spoils only its own frame, and two losses may hit the same one, so at least 60
    // - lost frames are drawn. As something was lost, fewer than 60 are.
    EXPECT_GE(receiver.engine.drawn.size(), static_cast<size_t>(kFrames - lost));
    EXPECT_LT(receiver.engine.drawn.size(), static_cast<size_t>(kFrames));
    for (const auto& drawn : receiver.engine.drawn)
        EXPECT_EQ(drawn.bytes, frame);
}

namespace {

// The test devices, counting how often the kit asks which devices there are.
class CCountingVoiceDevices final : public IVoiceDevices {
public:
    explicit CCountingVoiceDevices(bool present) : m_present(present) {}
    std::vector<std::string> InputNames() override
    {
        // Only questions for inputs are counted; those for outputs leave the number alone.
        ++asked;
        return m_present ? m_devices.InputNames() : std::vector<std::string>{};
    }
    std::vector<std::string> OutputNames() override
    {
        return m_present ? m_devices.OutputNames() : std::vector<std::string>{};
    }
    std::unique_ptr<IVoiceInput> OpenInput(int index) override { return m_devices.OpenInput(index); }
    std::unique_ptr<IVoiceOutput> OpenOutput(int index) override { return m_devices.OpenOutput(index); }

    int asked = 0;

private:
    bool m_present;
    CTestVoiceDevices m_devices;
};

} // namespace

TEST(CAvRelay, SoundDevicesOpenOnFirstUseAndTellWhenThereAreNone)
{
    // Three ways in which a talk can first need the sound devices; each runs on a fresh relay,
    // once with devices and once without.
    const std::function<void(CAvRelay&)> firstUses[] = {
        [](CAvRelay& hub) {
            auto sender = std::make_unique<AvAudioEntry>();
            sender->send = 1;
            hub.AddAudioReceiver(std::move(sender));
        },
        [](CAvRelay& hub) { hub.AudioDeviceTrouble(); },
        [](CAvRelay& hub) { hub.OpenVoice(); },
    };
    for (const bool present : {true, false}) {
        for (std::size_t use = 0; use < std::size(firstUses); ++use) {
            SCOPED_TRACE(testing::Message() << "devices " << present << ", use " << use);
            auto devices = std::make_shared<CCountingVoiceDevices>(present);
            CVoiceKit kit(devices, CVoiceKit::Clock::Stepped);
            FakeVideoEngine engine;
            FakeHubOwner owner(OWN_UID);
            CAvRelay hub([](int) {});
            hub.Init(&owner, &engine, &kit);
            // Setting an option must not open the devices either.
            hub.SetEchoCancel(true);
            EXPECT_EQ(devices->asked, 0) << "nothing is opened before a talk needs it";

            firstUses[use](hub);
            // Remembered to show that the trouble check and the second sender below do not ask
            // again, even when the first attempt found no devices.
            const int asked = devices->asked;
            EXPECT_GT(asked, 0);
            EXPECT_EQ(hub.AudioDeviceTrouble().none, !present);
            auto sender = std::make_unique<AvAudioEntry>();
            sender->send = 1;
            hub.AddAudioReceiver(std::move(sender));
            EXPECT_EQ(devices->asked, asked) << "opened once";
        }
    }
}
