#include "BinaryDatagram.h"
#include "CTcpSwhAv.h"
#include "CAvRelay.h"
#include "CameraBackend.h"
#include "FixtureLog.h"
#include "MediaHubLink.h"
#include "PeerLinkDatagram.h"
#include "PeerUdpChannel.h"
#include "ServerEvents.h"
#include "PictureCompare.h"
#include "RelayTestClient.h"
#include "PlainWindow.h"
#include "TestPatternCamera.h"
#include "TestSupport.h"
#include "TestVoiceDevices.h"
#include "UdpTestPeer.h"
#include "VideoEngine.h"
#include "VideoFormat.h"
#include "VideoTestWindow.h"
#include "VirConnApi.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

using peertest::Loopback;

namespace {

constexpr std::uint32_t kUidA = 30001;
constexpr std::uint32_t kUidB = 30002;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// B only shows what A sends: the process's one engine decodes and draws for it, while the camera and the
// engine's sink stay A's. Counts the frames it was asked to draw (any thread).
class ShowingEngine final : public IVideoEngine {
public:
    void SetSink(IVideoSink*) override {}
    int StartCapture(int, int, int, int, HWND) override { return 0; }
    RemoteVideoContext* OpenRemote(int width, int height, int codec, HWND window) override
    {
        return m_engine->OpenRemote(width, height, codec, window);
    }
    void CloseRemote(RemoteVideoContext* context) override { m_engine->CloseRemote(context); }
    void StopCapture() override {}
    void ShowLocal(const BYTE*, HWND, const RECT&) override {}
    int ProbeDevice() override { return 0; }
    void ShowRemoteFrame(RemoteVideoContext* context, HWND window, const RECT& rect, const BYTE* bytes, int length,
                         int keepAspect) override
    {
        m_engine->ShowRemoteFrame(context, window, rect, bytes, length, keepAspect);
        ++shown;
    }
    void Reserved(int, int, int, int) override {}

    std::atomic<int> shown{0};

private:
    IVideoEngine* m_engine = VideoEngineGet();
};

// What a client's main window does with a datagram of the peer's link once the peer was greeted: the
// datagram is the peer's whatever uid its header claims (both clients share this process's own uid).
void DrainLink(std::uint32_t connId, std::uint32_t peerUid, CMediaHubLink& link)
{
    char buffer[1024];
    int length = 0;
    while ((length = VirConnReceive(connId, buffer, sizeof buffer)) > 0) {
        if (length < BINARY_HEADER_LEN)
            continue;
        PeerLinkDatagram datagram;
        datagram.type = static_cast<unsigned char>(buffer[0]);
        datagram.uid = peerUid;
        datagram.payload = buffer + BINARY_HEADER_LEN;
        datagram.length = length - BINARY_HEADER_LEN;
        link.OnLinkDatagram(datagram);
    }
}

// What a client's main window publishes for its one peer: a contact with an open chat window, reached on a
// connected direct link, or through the relay when conn is 0.
void PublishPeer(CMediaHubLink& link, std::uint32_t peer, std::uint32_t conn)
{
    MediaRouteSnapshot routes;
    routes.signedIn = true;
    routes.users[peer] = MediaPeerRoute{conn != 0, true, conn, conn != 0};
    link.Routes().Publish(std::move(routes));
}

// Peak of the last second a recording speaker played.
int LastSecondPeak(const CTestVoiceDevices& devices)
{
    const std::vector<std::int16_t> all = devices.Recording()->Samples();
    const std::size_t take = std::min<std::size_t>(all.size(), kVoiceSampleRate);
    int peak = 0;
    for (std::size_t i = all.size() - take; i < all.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(all[i])));
    return peak;
}

// Two clients in this process, A and B, each with its media hub link, stepped voice kit (A silent, B a
// 440 Hz tone) and, for A, the stepped test pattern camera.
class MediaHubLinkTest : public ::testing::Test {
protected:
    void SetUp() override { m_previousCameras = SetVideoCameraBackend(m_cameras); }

    void TearDown() override
    {
        linkA.Delete();
        linkB.Delete();
        SetVideoCameraBackend(m_previousCameras);
    }

    void StartHubs()
    {
        linkA.SetOwnUid(kUidA);
        linkB.SetOwnUid(kUidB);
        linkA.Init(0, nullptr, &kitA);
        linkB.Init(0, &engineB, &kitB);
    }

    // A sends its camera to B, B shows it in window; both talk.
    void OpenCall(CVideoTestWindow& window)
    {
        auto sending = std::make_unique<AvVideoEntry>();
        sending->peerUid = kUidB;
        sending->local = 1;
        sending->send = 1;
        ASSERT_EQ(linkA.Hub()->AddVideoReceiver(std::move(sending)), 1);

        auto showing = std::make_unique<AvVideoEntry>();
        showing->peerUid = kUidA;
        showing->window = window.hwnd();
        showing->remoteRect = RECT{0, 0, kWidth, kHeight};
        showing->display = linkB.Hub()->OpenRemoteVideo(kWidth, kHeight, window.hwnd());
        ASSERT_NE(showing->display, nullptr);
        showing->frame = std::make_unique<AvFrameAssembler>(AV_VIDEO_FRAME_MAX);
        linkB.Hub()->AddVideoReceiver(std::move(showing));

        for (CMediaHubLink* link : {&linkA, &linkB}) {
            auto voice = std::make_unique<AvAudioEntry>();
            voice->peerUid = link == &linkA ? kUidB : kUidA;
            voice->receive = 1;
            link->Hub()->AddAudioReceiver(std::move(voice));
        }
    }

    // One camera picture at A; true once B was asked to draw a new frame.
    bool StepVideo(int waitMs)
    {
        const int before = engineB.shown;
        m_cameras->StepFrame();
        return vortest::WaitFor([&] { return engineB.shown > before; }, waitMs);
    }

    // Frames of voice, B's kit speaking and A's playing, with the way between them served.
    void StepVoice(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            kitB.ProcessFrame();
            vortest::WaitFor([] { return false; }, 5);
            kitA.ProcessFrame();
        }
    }

    vortest::TempHome home;
    std::shared_ptr<CTestPatternCameras> m_cameras =
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped);
    std::shared_ptr<CTestVoiceDevices> devicesA = std::make_shared<CTestVoiceDevices>(0.0);
    std::shared_ptr<CTestVoiceDevices> devicesB = std::make_shared<CTestVoiceDevices>(440.0);
    CVoiceKit kitA{devicesA, CVoiceKit::Clock::Stepped};
    CVoiceKit kitB{devicesB, CVoiceKit::Clock::Stepped};
    ShowingEngine engineB;
    std::uint32_t connA = 0;
    std::uint32_t connB = 0;
    CMediaHubLink linkA;
    CMediaHubLink linkB;

private:
    std::shared_ptr<IVideoCameraBackend> m_previousCameras;
};

// A's link to B and B's link to A are two virtual connections of this process's one peer channel socket,
// through the lossy path. Its seed drops datagrams 17, 27, 49, ... of the path (at 2%): past the handshakes,
// within the call.
class DirectLinkTest : public MediaHubLinkTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override
    {
        MediaHubLinkTest::SetUp();
        SetUdpChannelBinding(Loopback(), 0);
        ASSERT_EQ(UdpManagerCreate(&m_holder, &m_port, {}), 1);
        m_path = std::make_unique<vortest::Fixture>(
            "lossy_udp.py", QStringList{"--a", QString::number(m_port), "--b", QString::number(m_port), "--drop",
                                        QString::number(GetParam()), "--seed", "5"});
        ASSERT_TRUE(m_path->started());
        m_pathLog = std::make_unique<vortest::FixtureLog>(*m_path);
        const VirConnCallback onEvent = [this](std::uint32_t id, int event, int, int, int) {
            if (event == VIR_CONN_EVENT_ACCEPTED)
                m_accepted = id;
            if (event == VIR_CONN_EVENT_CONNECTED)
                m_connected = id;
            if (event != VIR_CONN_EVENT_DATA)
                return;
            if (id == m_receiveAtA)
                DrainLink(id, kUidB, linkA);
            else if (id == m_receiveAtB)
                DrainLink(id, kUidA, linkB);
        };
        m_listener = VirConnCreate(&m_holder, onEvent, VIR_CONN_KIND_UDP);
        ASSERT_EQ(VirConnBind(m_listener, PEER_LISTEN_SHORT_ID), 1);
        ASSERT_EQ(VirConnListen(m_listener, 5), 0);
        // Only the side that opened a link sends on it: each client opens its own to the other.
        Connect(onEvent, connA, m_receiveAtB);
        Connect(onEvent, connB, m_receiveAtA);
        ASSERT_NE(m_receiveAtA, 0u);
        ASSERT_NE(m_receiveAtB, 0u);
        PublishPeer(linkA, kUidB, connA);
        PublishPeer(linkB, kUidA, connB);
        StartHubs();
    }

    void TearDown() override
    {
        MediaHubLinkTest::TearDown();
        UdpManagerDestroy(&m_holder);
        m_pathLog.reset();
        m_path.reset();
    }

    int PathDropped()
    {
        m_pathLog->Control("COUNTS");
        const QList<QByteArray> counts = m_pathLog->WaitLine("COUNTS ").split(' ');
        return counts.size() == 5 ? counts[2].toInt() : 0;
    }

private:
    void Connect(const VirConnCallback& onEvent, std::uint32_t& sending, std::uint32_t& receiving)
    {
        m_accepted = 0;
        m_connected = 0;
        const std::uint32_t id = VirConnCreate(&m_holder, onEvent, VIR_CONN_KIND_UDP);
        VirConnSetPeer(id, Loopback(), m_path->port(), PEER_LISTEN_SHORT_ID);
        if (!vortest::WaitFor([&] { return m_connected == id && m_accepted != 0; }, 10000))
            return;
        sending = id;
        receiving = m_accepted;
    }

    PeerUdpHolder m_holder;
    int m_port = 0;
    std::unique_ptr<vortest::Fixture> m_path;
    std::unique_ptr<vortest::FixtureLog> m_pathLog;
    std::uint32_t m_listener = 0;
    std::uint32_t m_accepted = 0;
    std::uint32_t m_connected = 0;
    std::uint32_t m_receiveAtA = 0;
    std::uint32_t m_receiveAtB = 0;
};

TEST_P(DirectLinkTest, ThePeersPictureShowsAndItsVoiceIsHeard)
{
    CVideoTestWindow window(kWidth, kHeight);
    OpenCall(window);
    const bool lossy = GetParam() > 0;

    // Each step is one frame; on a lossy path some frames never come whole, but frames keep coming.
    constexpr int kFrames = 30;
    int shown = 0;
    int lastShown = -1;
    for (int i = 0; i < kFrames; ++i) {
        if (StepVideo(lossy ? 600 : 5000)) {
            ++shown;
            lastShown = i;
        }
    }
    if (lossy) {
        EXPECT_GE(shown, kFrames / 2);
        EXPECT_GE(lastShown, kFrames - 5);
        EXPECT_GT(PathDropped(), 0) << "nothing was dropped";
    } else {
        EXPECT_EQ(shown, kFrames);
        // The drawing reaches the window through its event loop.
        EXPECT_TRUE(vortest::WaitFor(
            [&] {
                return PatternDifference(window.Grab(), QRect(0, 0, kWidth, kHeight), kWidth, kHeight, kFrames - 1)
                       < 8.0;
            },
            3000));
        EXPECT_EQ(linkB.Hub()->Counters().droppedSlices, 0u);
    }

    StepVoice(100);
    EXPECT_GT(LastSecondPeak(*devicesA), 1000);
    EXPECT_LT(LastSecondPeak(*devicesB), 50) << "A is silent";
}

// A window of one colour fills A's screen; B's page shows what A shares.
TEST_P(DirectLinkTest, TheSharedScreenShowsOnThePeersPage)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QColor shared(200, 40, 40);
    PlainWindow source(shared, screen->geometry());
    QCoreApplication::processEvents();
    PlainWindow page(QColor(20, 20, 160), QRect(0, 0, kWidth, kHeight));

    auto showing = std::make_unique<ScreenReceiverEntry>();
    showing->peerUid = kUidA;
    showing->window = page.hwnd();
    showing->rect = RECT{0, 0, kWidth, kHeight};
    showing->display = linkB.Screens()->OpenDisplay(page.hwnd(), showing->rect);
    showing->frame = std::make_unique<AvFrameAssembler>(SCREEN_BUFFER_SIZE);
    linkB.Screens()->AddReceiver(std::move(showing));
    auto sharing = std::make_unique<ScreenReceiverEntry>();
    sharing->peerUid = kUidB;
    sharing->send = 1;
    linkA.Screens()->AddReceiver(std::move(sharing));

    // The capture runs every half second; a frame a lossy path broke is followed by the next.
    EXPECT_TRUE(vortest::WaitFor([&] { return Near(page.grab().toImage().pixelColor(160, 120), shared); }, 8000));
    linkA.Screens()->RemoveReceiver(0, kUidB, 1);
    linkB.Screens()->RemoveReceiver(0, kUidA, 0);
}

INSTANTIATE_TEST_SUITE_P(CleanAndLossy, DirectLinkTest, ::testing::Values(0.0, 0.02));

// Neither client has a direct link: the media of the one-to-one call take the TCP relay.
class RelayPathTest : public MediaHubLinkTest {
protected:
    void SetUp() override
    {
        MediaHubLinkTest::SetUp();
        ASSERT_TRUE(m_server.started());
        m_a = std::make_unique<RelayClient>(kUidA, m_server.port());
        m_b = std::make_unique<RelayClient>(kUidB, m_server.port());
        m_a->peer = m_b.get();
        m_b->peer = m_a.get();
        m_b->link = &linkB;
        StartHubs();
        linkA.SetRelay(&m_a->relay);
        linkB.SetRelay(&m_b->relay);
        PublishPeer(linkA, kUidB, 0);
        PublishPeer(linkB, kUidA, 0);
        ASSERT_EQ(m_a->relay.OpenSession(kUidB), 0);
        linkA.UseRelaySession(kUidB);
        ASSERT_TRUE(vortest::WaitFor([this] { return m_a->complete > 0 && m_b->complete > 0; }, 20000));
    }

    void TearDown() override
    {
        // The sessions stop calling the links before the hubs go.
        m_a->relay.CloseSession(kUidB);
        m_b->relay.CloseSession(kUidA);
        MediaHubLinkTest::TearDown();
        m_a.reset();
        m_b.reset();
    }

private:
    vortest::Fixture m_server{"relay_server.py"};
    std::unique_ptr<RelayClient> m_a;
    std::unique_ptr<RelayClient> m_b;
};

TEST_F(RelayPathTest, ThePeersPictureShowsAndItsVoiceIsHeard)
{
    CVideoTestWindow window(kWidth, kHeight);
    OpenCall(window);
    constexpr int kFrames = 12;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(StepVideo(5000)) << "frame " << i;
    EXPECT_TRUE(vortest::WaitFor(
        [&] {
            return PatternDifference(window.Grab(), QRect(0, 0, kWidth, kHeight), kWidth, kHeight, kFrames - 1) < 8.0;
        },
        3000));
    EXPECT_EQ(linkB.Hub()->Counters().droppedSlices, 0u);

    StepVoice(100);
    EXPECT_GT(LastSecondPeak(*devicesA), 1000);
}

} // namespace

namespace {

TEST_F(MediaHubLinkTest, RelayFramesThatCannotBeASliceOrAVoicePacketAreRefusedBeforeTheHub)
{
    StartHubs();
    const char bytes[AV_SLICE_HEADER_LENGTH + AV_SLICE_PAYLOAD + 1] = {1, 1, 0, 0};
    linkB.OnRelayFrame(kUidA, AVTCP_KIND_VIDEO, bytes, AV_SLICE_HEADER_LENGTH - 1);
    linkB.OnRelayFrame(kUidA, AVTCP_KIND_VIDEO, bytes, static_cast<int>(sizeof bytes));
    linkB.OnRelayFrame(kUidA, AVTCP_KIND_AUDIO, bytes, 0);
    EXPECT_EQ(linkB.Hub()->Counters().droppedSlices, 0u) << "nothing reached the hub";

    linkB.OnRelayFrame(kUidA, AVTCP_KIND_VIDEO, bytes, AV_SLICE_HEADER_LENGTH + 8);
    EXPECT_EQ(linkB.Hub()->Counters().droppedSlices, 1u) << "a slice of no stream reaches the hub, which drops it";
}

// A broadcast that finds no path for minutes writes one line when it starts, one with the count when a path
// comes, and one for a stream that still has none when the link goes; not one line per slice.
TEST_F(MediaHubLinkTest, SlicesWithoutAPathAreToldOnceThenCounted)
{
    constexpr DWORD kRoom = 3001;
    StartHubs();
    MediaRouteSnapshot signedOut;
    linkA.Routes().Publish(signedOut);
    vortest::LogCapture log;
    const BYTE slice[64] = {};
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(linkA.SendMediaToPeer(kRoom, 0, slice, sizeof slice, i & 0xFF, 1, 0), 0);
        EXPECT_EQ(linkA.SendVoiceToPeer(0, kUidB, slice, sizeof slice), 0);
    }
    EXPECT_EQ(log.lines(QStringLiteral("media to 0 in room 3001: no path")).size(), 1);
    EXPECT_EQ(log.lines(QStringLiteral("media to 30002 in room 0: no path")).size(), 1);
    EXPECT_EQ(log.lines(QStringLiteral("no path")).size(), 2);

    // The peer comes within reach of the relay: its run ends with the count.
    PublishPeer(linkA, kUidB, 0);
    linkA.SendVoiceToPeer(0, kUidB, slice, sizeof slice);
    EXPECT_EQ(log.lines(QStringLiteral("media to 30002 in room 0: ended, repeats: 999")).size(), 1)
        << log.lines().join(u'\n').toStdString();
    linkA.Delete();
    EXPECT_EQ(log.lines(QStringLiteral("media to 0 in room 3001: still so at the end, repeats: 999")).size(), 1)
        << log.lines().join(u'\n').toStdString();
}

} // namespace
