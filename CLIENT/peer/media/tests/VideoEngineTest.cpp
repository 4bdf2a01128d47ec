/*
 * Runs the video engine end to end: test-pattern cameras produce numbered pictures, the engine
 * encodes them for a recording sink, and the tests feed those frames back as a remote peer's and
 * grab the window they are drawn in. Pictures are compared with the pattern by mean colour
 * difference, with more tolerance for coded pictures than for local ones. The fixture installs
 * cameras and sink before each test and detaches them afterwards, since it does not own the
 * engine. Most tests step the camera by hand, which makes frame numbers and key frames
 * predictable.
 */
#include "FakeTimerSource.h"
#include "PictureCompare.h"
#include "PixelConvert.h"
#include "Registry.h"
#include "RemoteVideoContext.h"
#include "TestPatternCamera.h"
#include "TestSupport.h"
#include "VideoCore.h"
#include "VideoEngine.h"
#include "VideoFormat.h"
#include "VideoFrameHeader.h"
#include "VideoTestWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
constexpr const char* kKey = "SOFTWARE\\vorlan\\im_call";

// Keeps what the engine hands its sink, from whichever thread.
class CSinkRecorder final : public IVideoSink {
public:
    void OnEncodedFrame(const BYTE* bytes, int length, int reserved) override
    {
        // Frames may come from the camera's thread while the test reads, so both sides lock and
        // the readers get copies.
        std::lock_guard lock(m_mutex);
        m_frames.emplace_back(bytes, bytes + length);
        m_reserved.push_back(reserved);
        m_threads.push_back(std::this_thread::get_id());
    }

    void OnLocalFrame(const BYTE* picture) override
    {
        std::lock_guard lock(m_mutex);
        // The callback passes no length, so a test must set pictureBytes before starting; at 0 the
        // recorded pictures are empty.
        m_pictures.emplace_back(picture, picture + pictureBytes);
        // Called with the mutex held: a callback that asks this recorder for its frames, pictures
        // or threads would deadlock.
        if (onPicture)
            onPicture(picture);
    }

    std::vector<Bytes> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<Bytes> Pictures()
    {
        std::lock_guard lock(m_mutex);
        return m_pictures;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    std::size_t pictureBytes = 0;
    std::function<void(const BYTE*)> onPicture;
    // Read without the lock, so it suits only tests whose camera is stepped by hand.
    std::vector<int> m_reserved;

private:
    std::mutex m_mutex;
    std::vector<Bytes> m_frames;
    std::vector<Bytes> m_pictures;
    std::vector<std::thread::id> m_threads;
};

class VideoEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = SetVideoCameraBackend(m_cameras);
        engine->SetSink(&sink);
    }

    void TearDown() override
    {
        // Stopped first, so that no frame is on its way to the sink when it is detached and then
        // destroyed with the fixture.
        engine->StopCapture();
        engine->SetSink(nullptr);
        SetVideoCameraBackend(m_previous);
    }

    void UseCameras(std::shared_ptr<CTestPatternCameras> cameras)
    {
        m_cameras = std::move(cameras);
        // The returned backend is dropped on purpose: m_previous must keep the one from before the
        // test, for TearDown to restore.
        SetVideoCameraBackend(m_cameras);
    }

    // Draws a received frame over the whole window.
    void Show(RemoteVideoContext* context, CVideoTestWindow& window, const Bytes& frame)
    {
        engine->ShowRemoteFrame(context, window.hwnd(), RECT{ 0, 0, window.width(), window.height() }, frame.data(),
                                static_cast<int>(frame.size()), 0);
    }

    void StoreWidth(const char* width) { ASSERT_TRUE(RegSetString(RegHive::LocalMachine, kKey, "VideoWidth", width)); }

    // Starts the camera at width (a stored VideoWidth) and takes frames pictures from it.
    std::vector<Bytes> Capture(const char* width, int frames)
    {
        // The start call below passes zeros, so the size comes from the stored width: 176 gives
        // 176 x 144 and 320 gives 320 x 240.
        StoreWidth(width);
        EXPECT_EQ(engine->StartCapture(0, 0, 0, 0, 0), 1);
        for (int i = 0; i < frames; ++i)
            EXPECT_TRUE(m_cameras->StepFrame());
        // The camera is left running until TearDown or an explicit stop, and the result holds all
        // frames recorded so far, not just the new ones.
        return sink.Frames();
    }

    // Declared first, so it is in place before the engine is fetched and is the last member to go.
    vortest::TempHome home;
    IVideoEngine* engine = VideoEngineGet();
    CSinkRecorder sink;
    std::shared_ptr<CTestPatternCameras> m_cameras =
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped);

private:
    std::shared_ptr<IVideoCameraBackend> m_previous;
};

RECT Rect(int left, int top, int right, int bottom)
{
    return RECT{ left, top, right, bottom };
}

// The engine's frames as an older peer would have sent them: 24-byte header, picture encoded top-down.
std::vector<Bytes> OlderFrames(int width, int height, int count)
{
    CXvidCodec encoder;
    EXPECT_TRUE(encoder.Init());
    EXPECT_TRUE(encoder.OpenEncoder(width, height));
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        Bytes picture = DrawTestPattern(i, width, height, VIDEO_FORMAT_RGB24);
        // The pattern is drawn bottom-up, so flipping it gives the top-down order of the older
        // format.
        FlipBgr24(picture.data(), width, height);
        const BYTE* bytes = nullptr;
        int length = 0;
        int key = 0;
        EXPECT_TRUE(encoder.Encode(picture.data(), &bytes, &length, &key));
        Bytes frame(kVideoFrameHeaderSize2 + length);
        // The key frame count is written as 1 throughout, so count has to stay within the
        // encoder's first key interval of 10 frames.
        WriteVideoFrameHeader2(frame.data(), key ? 0 : i, 1, width, height, length);
        std::copy(bytes, bytes + length, frame.begin() + kVideoFrameHeaderSize2);
        frames.push_back(frame);
    }
    return frames;
}

void KeepFrame(void* context, const BYTE* bytes, int length)
{
    static_cast<std::vector<Bytes>*>(context)->emplace_back(bytes, bytes + length);
}

// A core of its own, so that its first frame is the first it ever encodes.
TEST_F(VideoEngineTest, EveryEncodedFrameCarriesItsHeaderAndTheCountersGoOnAcrossRestarts)
{
    // A fixed clock value makes the time bytes in the header predictable.
    CFakeTimerSource clock(0x00ABCDEF);
    StoreWidth("320");
    CVideoCore core;
    std::vector<Bytes> frames;
    core.SetFrameCallback(KeepFrame, &frames);
    ASSERT_EQ(core.StartCapture(0), 1);
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(m_cameras->StepFrame());
    ASSERT_EQ(frames.size(), 11u);
    const Bytes& first = frames[0];
    // Numbers are stored low byte first: 0x40, 0x01 is 64 + 256 = 320, 0xF0 is 240, and the
    // clock's 0x00ABCDEF becomes EF CD AB 00. Bytes 13 and 14 hold the low part of the data
    // length, which leaves out the 16 header bytes.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16),
              (Bytes{ 3, 0, 1, 2, 0x40, 0x01, 0xF0, 0x00, 0xEF, 0xCD, 0xAB, 0x00, 11,
                      static_cast<BYTE>(first.size() - 16), static_cast<BYTE>((first.size() - 16) >> 8), 0 }));
    // Byte 1 counts frames since the key frame and byte 2 counts key frames. With a key interval
    // of 10, the eleventh frame starts again at 0 with key count 2.
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(frames[i][1], i) << i;
        EXPECT_EQ(frames[i][2], 1) << i;
    }
    EXPECT_EQ(frames[10][1], 0);
    EXPECT_EQ(frames[10][2], 2);

    // A new start opens a new encoder, whose first frame is a key frame with the next count.
    core.StopCapture();
    ASSERT_EQ(core.StartCapture(0), 1);
    ASSERT_TRUE(m_cameras->StepFrame());
    EXPECT_EQ(frames.back()[1], 0);
    // The count belongs to the core and not to the encoder, so it goes on from 2 to 3 across the
    // restart.
    EXPECT_EQ(frames.back()[2], 3);
}

TEST_F(VideoEngineTest, TheSinkGetsEveryFrameWithItsReservedValueZero)
{
    const std::vector<Bytes> frames = Capture("176", 3);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(sink.m_reserved, std::vector<int>(3, 0));
}

TEST_F(VideoEngineTest, ASecondStartFailsAndSizesComeFromTheStoredSettings)
{
    ASSERT_EQ(engine->StartCapture(0, 0, 0, 0, 0), 1);
    // The refused start leaves the first capture running, as the frame stepped next shows.
    EXPECT_EQ(engine->StartCapture(0, 0, 0, 0, 0), 0);
    ASSERT_TRUE(m_cameras->StepFrame());
    VideoFrameInfo info;
    Bytes frame = sink.Frames().back();
    ASSERT_TRUE(ReadVideoFrameHeader(frame.data(), static_cast<int>(frame.size()), info, nullptr));
    // Without the key: 320 x 240.
    EXPECT_EQ(info.width, 320);
    engine->StopCapture();

    // With the key but no size: 176 x 144.
    ASSERT_TRUE(RegSetString(RegHive::LocalMachine, kKey, "VideoFrames", "6"));
    ASSERT_EQ(engine->StartCapture(640, 480, 15, 0, 0), 1);
    ASSERT_TRUE(m_cameras->StepFrame());
    frame = sink.Frames().back();
    ASSERT_TRUE(ReadVideoFrameHeader(frame.data(), static_cast<int>(frame.size()), info, nullptr));
    EXPECT_EQ(info.width, 176);
    EXPECT_EQ(info.height, 144);
}

TEST_F(VideoEngineTest, TheTestPatternComesThroughEncoderAndDecoderIntoTheWindow)
{
    const std::vector<Bytes> frames = Capture("320", 1);
    ASSERT_EQ(frames.size(), 1u);
    CVideoTestWindow window(400, 300);
    RemoteVideoContext* context = engine->OpenRemote(320, 240, 0, window.hwnd());
    ASSERT_NE(context, nullptr);
    // The target is exactly 320 x 240, so nothing is scaled and the remaining difference comes
    // from coding.
    engine->ShowRemoteFrame(context, window.hwnd(), Rect(40, 30, 360, 270), frames[0].data(),
                            static_cast<int>(frames[0].size()), 0);
    const QImage shown = window.Grab();
    EXPECT_LT(PatternDifference(shown, QRect(40, 30, 320, 240), 320, 240, 0), 4.0);
    // One pixel outside each corner. Right and bottom are exclusive, so (360, 270) already belongs
    // to the background.
    EXPECT_EQ(shown.pixelColor(39, 29), CVideoTestWindow::Background());
    EXPECT_EQ(shown.pixelColor(360, 270), CVideoTestWindow::Background());

    engine->CloseRemote(context);
    EXPECT_TRUE(window.ShowsBackgroundAt(200, 150));
}

TEST_F(VideoEngineTest, ReceivedFramesAreDrawnOrDroppedByTheirHeader)
{
    const Bytes current = Capture("320", 1).at(0);
    const Bytes older = OlderFrames(320, 240, 1).at(0);
    auto withSize = [&](int width) {
        Bytes frame = current;
        // Bytes 4 and 5 hold the width, low byte first: 4000 is stored as 0xA0, 0x0F.
        frame[4] = static_cast<BYTE>(width);
        frame[5] = static_cast<BYTE>(width >> 8);
        return frame;
    };
    Bytes pastData = current;
    // The header still names the full length, one byte more than the frame now has.
    pastData.resize(pastData.size() - 1);
    const struct {
        const char* what;
        Bytes frame;
        bool drawn;
    } cases[] = {
        { "current format", current, true },
        { "format 2, drawn upside down", older, true },
        { "width 0", withSize(0), false },
        { "width 4000", withSize(4000), false },
        { "length past the data", pastData, false },
    };
    for (const auto& c : cases) {
        // Each case gets its own window and context, so neither a drawn picture nor a broken chain
        // carries over to the next.
        CVideoTestWindow window(320, 240);
        RemoteVideoContext* context = engine->OpenRemote(320, 240, 0, window.hwnd());
        Show(context, window, c.frame);
        const QImage shown = window.Grab();
        if (c.drawn) {
            // Upright: the colour bars above, the white and black band below.
            EXPECT_LT(PatternDifference(shown, QRect(0, 0, 320, 240), 320, 240, 0), 4.0) << c.what;
        } else {
            EXPECT_EQ(shown.pixelColor(160, 120), CVideoTestWindow::Background()) << c.what;
            EXPECT_TRUE(context->broken) << c.what;
        }
        engine->CloseRemote(context);
    }
}

TEST_F(VideoEngineTest, WithKeepAspectThePictureFillsTheWindowWidthCentredVertically)
{
    const Bytes frame = Capture("320", 1).at(0);
    CVideoTestWindow window(640, 600);
    RemoteVideoContext* context = engine->OpenRemote(320, 240, 0, window.hwnd());
    // The final 1 asks for the aspect ratio to be kept; the 10 x 10 rectangle then has no effect.
    engine->ShowRemoteFrame(context, window.hwnd(), Rect(0, 0, 10, 10), frame.data(), static_cast<int>(frame.size()),
                            1);
    const QImage shown = window.Grab();
    // 640 wide means 640 * 240 / 320 = 480 high, leaving (600 - 480) / 2 = 60 rows above and
    // below: the picture covers rows 60 to 539.
    EXPECT_EQ(shown.pixelColor(320, 59), CVideoTestWindow::Background());
    EXPECT_NE(shown.pixelColor(320, 60), CVideoTestWindow::Background());
    EXPECT_NE(shown.pixelColor(320, 539), CVideoTestWindow::Background());
    EXPECT_EQ(shown.pixelColor(320, 540), CVideoTestWindow::Background());
    EXPECT_LT(PatternDifference(shown, QRect(0, 60, 640, 480), 320, 240, 0), 4.0);
    engine->CloseRemote(context);
}

TEST_F(VideoEngineTest, AMissedFrameBreaksTheChainUntilTheNextKeyFrame)
{
    // Thirteen frames cover two chains: key frame 0 with frames 1 to 9, then key frame 10 with
    // frames 11 and 12.
    const std::vector<Bytes> frames = Capture("176", 13);
    CVideoTestWindow window(176, 144);
    // Opened at a size the frames do not have, to see the decoder reopened for theirs.
    RemoteVideoContext* context = engine->OpenRemote(320, 240, 0, window.hwnd());
    auto show = [&](const Bytes& frame) { Show(context, window, frame); };
    // A P-frame before any key frame shows nothing.
    show(frames[1]);
    EXPECT_TRUE(context->broken);
    EXPECT_TRUE(window.ShowsBackgroundAt(88, 72));

    show(frames[0]);
    show(frames[1]);
    show(frames[2]);
    EXPECT_FALSE(context->broken);
    EXPECT_EQ(context->lastFrame, 2);
    // The decoder followed the frames' size.
    EXPECT_EQ(context->width, 176);

    // Frame 3 is left out, so frame 4 refers to a picture the decoder never had. Frames 5 to 9
    // build on it and are dropped as well, which leaves lastFrame at 2.
    show(frames[4]);
    EXPECT_TRUE(context->broken);
    for (int i = 5; i < 10; ++i)
        show(frames[i]);
    EXPECT_EQ(context->lastFrame, 2);

    show(frames[10]);
    show(frames[11]);
    EXPECT_FALSE(context->broken);
    EXPECT_EQ(context->keyFrameCount, frames[10][2]);
    // lastFrame is the number within the chain: frame 11 is the first after key frame 10.
    EXPECT_EQ(context->lastFrame, 1);
    EXPECT_LT(PatternDifference(window.Grab(), QRect(0, 0, 176, 144), 176, 144, 11), 4.0);

    // Sixteen bytes are not a frame.
    show(Bytes(frames[12].begin(), frames[12].begin() + 16));
    EXPECT_EQ(context->lastFrame, 1);
    // A P-frame of another key frame's chain is passed over without breaking this one.
    Bytes otherChain = frames[12];
    // Byte 2 is the key frame count, so this frame claims to belong to key frame 9.
    otherChain[2] = 9;
    show(otherChain);
    EXPECT_FALSE(context->broken);
    // The genuine frame still continues the chain, which shows that the foreign one never reached
    // the decoder.
    show(frames[12]);
    EXPECT_EQ(context->lastFrame, 2);
    engine->CloseRemote(context);
}

TEST_F(VideoEngineTest, GarbageTruncatedAndLoneFramesAreDroppedAndAKeyFrameRecovers)
{
    const std::vector<Bytes> frames = Capture("176", 3);
    CVideoTestWindow window(176, 144);
    RemoteVideoContext* context = engine->OpenRemote(176, 144, 0, window.hwnd());
    auto show = [&](const Bytes& frame) { Show(context, window, frame); };
    // A fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int i = 0; i < 300; ++i) {
        // At least 17 bytes, one more than the header, so that a frame is not turned away for its
        // size alone.
        Bytes junk(17 + random() % 2000);
        for (BYTE& b : junk)
            b = static_cast<BYTE>(random());
        if (i % 2 == 0) {
            // A believable header over random data, flagged as a key frame now and then.
            WriteVideoFrameHeader(junk.data(), i % 4 == 0 ? 0 : 1, 1, 176, 144, 0,
                                  static_cast<int>(junk.size()) - 16);
        }
        show(junk);
        const Bytes& real = frames[i % 3];
        // The length runs from 17 to one less than the whole frame, so the header survives and at
        // least one data byte is missing.
        show(Bytes(real.begin(), real.begin() + 17 + static_cast<long>(random() % (real.size() - 17))));
    }
    // After all that junk, one intact key frame must be enough to bring the decoder back, and the
    // P-frames must follow on it.
    show(frames[0]);
    show(frames[1]);
    show(frames[2]);
    EXPECT_FALSE(context->broken);
    EXPECT_EQ(context->lastFrame, 2);
    EXPECT_LT(PatternDifference(window.Grab(), QRect(0, 0, 176, 144), 176, 144, 2), 4.0);
    engine->CloseRemote(context);
    // Closing a null context has to be accepted.
    engine->CloseRemote(nullptr);
}

TEST_F(VideoEngineTest, EveryCameraFormatBecomesTheSameBottomUpPicture)
{
    StoreWidth("176");
    sink.pictureBytes = static_cast<std::size_t>(Bgr24Stride(176)) * 144;
    for (const int format : { VIDEO_FORMAT_RGB24, VIDEO_FORMAT_I420, VIDEO_FORMAT_YV12, VIDEO_FORMAT_YUY2,
                              VIDEO_FORMAT_UYVY, VIDEO_FORMAT_YVYU }) {
        // New cameras for each format start the pattern again at frame 0, the frame the comparison
        // expects.
        UseCameras(std::make_shared<CTestPatternCameras>(format, CTestPatternCameras::Pacing::Stepped));
        ASSERT_EQ(engine->StartCapture(0, 0, 0, 0, 0), 1) << format;
        ASSERT_TRUE(m_cameras->StepFrame());
        const Bytes picture = sink.Pictures().back();
        // The limit leaves room for YUV rounding and for chroma shared between pixels.
        EXPECT_LT(PatternDifference(picture.data(), 176, 144, 0), 2.0) << format;
        // Needed before the next format, because a start is refused while a capture runs.
        engine->StopCapture();
    }
}

TEST_F(VideoEngineTest, TheLocalPictureIsDrawnOnlyWhileTheCaptureRuns)
{
    CVideoTestWindow window(200, 160);
    StoreWidth("176");
    sink.pictureBytes = static_cast<std::size_t>(Bgr24Stride(176)) * 144;
    // Runs inside the recorder's lock, so it may draw but must not ask the sink for anything.
    sink.onPicture = [&](const BYTE* picture) { engine->ShowLocal(picture, window.hwnd(), Rect(12, 8, 188, 152)); };
    ASSERT_EQ(engine->StartCapture(0, 0, 0, 0, 0), 1);
    ASSERT_TRUE(m_cameras->StepFrame());
    // Local pictures are not coded: they match closely.
    EXPECT_LT(PatternDifference(window.Grab(), QRect(12, 8, 176, 144), 176, 144, 0), 1.0);
    EXPECT_TRUE(window.ShowsBackgroundAt(11, 7));
    engine->StopCapture();
    EXPECT_TRUE(window.ShowsBackgroundAt(88, 72)) << "the last picture goes with the camera";

    CVideoTestWindow other(200, 160);
    const Bytes picture = sink.Pictures().back();
    // A valid picture passed after the stop must draw nothing, even in a window that never showed
    // one.
    engine->ShowLocal(picture.data(), other.hwnd(), Rect(0, 0, 176, 144));
    EXPECT_TRUE(other.ShowsBackgroundAt(88, 72));
}

TEST_F(VideoEngineTest, CamerasAreCountedOnce)
{
    UseCameras(std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped, 3));
    EXPECT_EQ(engine->ProbeDevice(), 3);
    // The first count is kept: one camera is installed now, yet 3 is still reported. An earlier
    // probe on the same engine would have fixed the count before this test.
    UseCameras(std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_RGB24, CTestPatternCameras::Pacing::Stepped, 1));
    EXPECT_EQ(engine->ProbeDevice(), 3);
}

TEST_F(VideoEngineTest, ARunningCameraFeedsTheSinkOnItsOwnThreadUntilStopped)
{
    UseCameras(std::make_shared<CTestPatternCameras>());
    StoreWidth("176");
    ASSERT_EQ(engine->StartCapture(0, 0, 0, 0, 0), 1);
    const QDeadlineTimer deadline(10000);
    while (sink.Frames().empty() && !deadline.hasExpired())
        std::this_thread::yield();
    engine->StopCapture();
    // Counted after the stop has returned; the pause then gives a stray frame time to arrive and
    // be noticed.
    const std::size_t frames = sink.Frames().size();
    ASSERT_GE(frames, 1u);
    EXPECT_NE(sink.Threads().front(), std::this_thread::get_id());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sink.Frames().size(), frames);
}

TEST_F(VideoEngineTest, FramesShownFromAnotherThreadAppearOnTheInterfaceThread)
{
    const Bytes frame = Capture("320", 1).at(0);
    CVideoTestWindow window(320, 240);
    RemoteVideoContext* context = engine->OpenRemote(320, 240, 0, window.hwnd());
    std::thread relay([&] {
        engine->ShowRemoteFrame(context, window.hwnd(), Rect(0, 0, 320, 240), frame.data(),
                                static_cast<int>(frame.size()), 0);
    });
    // The relay's frame is only queued for the interface thread. No events have run by now, so the
    // window is still empty, and QTRY_VERIFY then processes them until the picture appears.
    relay.join();
    EXPECT_TRUE(window.ShowsBackgroundAt(160, 120));
    QTRY_VERIFY(!window.ShowsBackgroundAt(160, 120));
    EXPECT_LT(PatternDifference(window.Grab(), QRect(0, 0, 320, 240), 320, 240, 0), 4.0);
    engine->CloseRemote(context);
}

} // namespace
