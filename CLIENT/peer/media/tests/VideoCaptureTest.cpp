/*
 * Tests the way from a camera to packed picture bytes: choosing among offered formats, building,
 * starting and stopping a capture, and packing Qt frames. Test-pattern cameras stand in for real
 * ones through the replaceable camera backend. With stepped pacing a test asks for each frame
 * itself; otherwise the cameras deliver from a thread of their own. Record notes lengths and
 * threads without a lock, so its results are read only once frames can no longer arrive.
 */
#include "CameraFramePacking.h"
#include "CaptureFormat.h"
#include "TestPatternCamera.h"
#include "VideoCapture.h"
#include "VideoFormat.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QVideoFrame>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Installs a set of test-pattern cameras for the lifetime of the object.
class CCamerasInstalled {
public:
    explicit CCamerasInstalled(std::shared_ptr<CTestPatternCameras> cameras) : m_cameras(std::move(cameras))
    {
        // Setting a backend returns the one it replaces, which the destructor puts back. Declaring
        // this object before a capture makes it outlive the capture.
        m_previous = SetVideoCameraBackend(m_cameras);
    }
    ~CCamerasInstalled() { SetVideoCameraBackend(m_previous); }
    CTestPatternCameras& operator*() { return *m_cameras; }
    CTestPatternCameras* operator->() { return m_cameras.get(); }

private:
    std::shared_ptr<CTestPatternCameras> m_cameras;
    std::shared_ptr<IVideoCameraBackend> m_previous;
};

struct Received {
    std::vector<long> lengths;
    std::vector<std::thread::id> threads;
};

void Record(void* context, double, BYTE*, long length)
{
    auto* received = static_cast<Received*>(context);
    received->lengths.push_back(length);
    received->threads.push_back(std::this_thread::get_id());
}

TEST(CaptureFormatChoice, TwentyFourBitRgbOfAnySizeComesFirst)
{
    const std::vector<CaptureFormat> offered = { { 320, 240, 2 }, { 640, 480, 11 }, { 320, 240, 1 } };
    // The result is an index into the offered list. The middle entry wins although its size is
    // wrong and both others match: format outranks size.
    EXPECT_EQ(ChooseCaptureFormat(offered, 320, 240), 1);
}

TEST(CaptureFormatChoice, WithinAFormatTheWantedSizeComesFirst)
{
    const std::vector<CaptureFormat> offered = { { 640, 480, 2 }, { 320, 240, 2 }, { 320, 240, 41 } };
    EXPECT_EQ(ChooseCaptureFormat(offered, 320, 240), 1);
    // With no entry of the wanted size, the first one of the best format is taken.
    EXPECT_EQ(ChooseCaptureFormat(offered, 176, 144), 0);
}

TEST(CaptureFormatChoice, FormatsFollowTheirOrderAndUnknownOnesAreNotChosen)
{
    // These two lines fix the order 1 before 4 before 3, whatever the position in the list.
    EXPECT_EQ(ChooseCaptureFormat({ { 320, 240, 3 }, { 320, 240, 4 }, { 320, 240, 1 } }, 320, 240), 2);
    EXPECT_EQ(ChooseCaptureFormat({ { 320, 240, 3 }, { 320, 240, 4 } }, 320, 240), 1);
    // Neither an unknown code nor an empty list has anything to choose, which gives -1.
    EXPECT_EQ(ChooseCaptureFormat({ { 320, 240, 77 } }, 320, 240), -1);
    EXPECT_EQ(ChooseCaptureFormat({}, 320, 240), -1);
}

TEST(VideoCapture, OnlyTheFirstTenCamerasAreKept)
{
    // The first 11 is the pixel format, the second the number of cameras, one more than the
    // capture keeps.
    CCamerasInstalled cameras(std::make_shared<CTestPatternCameras>(11, CTestPatternCameras::Pacing::Stepped, 11));
    CVideoCapture capture;
    EXPECT_EQ(capture.ListDevices(), 10);
    std::string name;
    EXPECT_EQ(capture.GetDeviceName(&name, 0), 1);
    EXPECT_EQ(name, "Test pattern");
    EXPECT_EQ(capture.GetDeviceName(&name, 9), 1);
    EXPECT_EQ(name, "Test pattern 10");
    // Index 10 is the eleventh camera, dropped from the list, so it is refused just like a
    // negative index.
    EXPECT_EQ(capture.GetDeviceName(&name, 10), 0);
    EXPECT_EQ(capture.GetDeviceName(&name, -1), 0);
}

TEST(VideoCapture, PicturesReachTheHandlerBetweenStartAndStop)
{
    CCamerasInstalled cameras(
        std::make_shared<CTestPatternCameras>(VIDEO_FORMAT_YUY2, CTestPatternCameras::Pacing::Stepped, 2));
    Received received;
    CVideoCapture capture;
    capture.SetSize(176, 144, 11, 0);
    capture.SetDevice(5, 0);
    capture.SetFrameHandler(Record, &received);
    // Start is refused until BuildGraph has succeeded, and a second BuildGraph is refused too.
    EXPECT_EQ(capture.Start(0, RECT{}), 0);
    ASSERT_EQ(capture.BuildGraph(), 1);
    EXPECT_EQ(capture.BuildGraph(), 0);
    EXPECT_EQ(capture.GetWidth(), 176);
    EXPECT_EQ(capture.GetHeight(), 144);
    // The camera offers only YUY2, so the capture reports that format and its 16 bits per pixel.
    EXPECT_EQ(capture.GetFormat(), VIDEO_FORMAT_YUY2);
    EXPECT_EQ(capture.GetBitCount(), 16);
    // A built but not started capture takes no frames.
    EXPECT_FALSE(cameras->StepFrame());
    ASSERT_EQ(capture.Start(0, RECT{}), 1);
    // Starting again reports success without adding a second delivery: two steps leave exactly two
    // entries in received.
    EXPECT_EQ(capture.Start(0, RECT{}), 1);
    EXPECT_TRUE(cameras->StepFrame());
    EXPECT_TRUE(cameras->StepFrame());
    capture.Stop();
    EXPECT_FALSE(cameras->StepFrame());
    EXPECT_EQ(received.lengths, (std::vector<long>{ 176 * 144 * 2, 176 * 144 * 2 }));
}

TEST(VideoCapture, ACameraOfItsOwnDeliversOnItsOwnThreadAtOnce)
{
    CCamerasInstalled cameras(std::make_shared<CTestPatternCameras>());
    Received received;
    {
        // The capture lives in an inner scope so that it is gone, and its deliveries with it,
        // before received is read.
        CVideoCapture capture;
        capture.SetSize(176, 144, 11, 3);
        capture.SetFrameHandler(Record, &received);
        ASSERT_EQ(capture.BuildGraph(), 1);
        ASSERT_EQ(capture.Start(0, RECT{}), 1);
        // Ten seconds bound the wait, so a camera that never delivers fails the test instead of
        // hanging it.
        const QDeadlineTimer deadline(10000);
        while (cameras->FramesDelivered() == 0 && !deadline.hasExpired())
            std::this_thread::yield();
    }
    ASSERT_FALSE(received.threads.empty());
    EXPECT_NE(received.threads.front(), std::this_thread::get_id());
    EXPECT_EQ(received.lengths.front(), 176L * 144 * 3);
}

TEST(VideoGrabberCallback, ANullBufferIsRefused)
{
    Received received;
    CVideoGrabberCallback grabber;
    grabber.SetHandler(Record, &received);
    // The null buffer must not reach the handler either: only the later one-byte buffer is
    // recorded.
    EXPECT_EQ(grabber.BufferCB(0.0, nullptr, 10), CVideoGrabberCallback::kInvalidPointer);
    BYTE byte = 0;
    EXPECT_EQ(grabber.BufferCB(0.0, &byte, 1), 0);
    EXPECT_EQ(received.lengths, (std::vector<long>{ 1 }));
}

// A frame in Qt's memory with every plane's rows padded to a wider stride.
QVideoFrame MemoryFrame(QVideoFrameFormat::PixelFormat format, int width, int height, BYTE fill)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), format));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a frame.
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Plane 0 gets fill, plane 1 fill + 1 and so on, so the packed bytes show which plane they
    // came from.
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), fill + plane, static_cast<std::size_t>(frame.mappedBytes(plane)));
    // Unmapped so that the packer can map the frame for reading.
    frame.unmap();
    return frame;
}

TEST(CameraFramePacking, PlanarPicturesOfTheWantedSizeKeepTheirPlanes)
{
    Bytes out;
    ASSERT_TRUE(PackCameraFrame(MemoryFrame(QVideoFrameFormat::Format_YUV420P, 16, 8, 10), 16, 8,
                                VIDEO_FORMAT_I420, out));
    // 16 x 8 makes 128 luma bytes and two chroma planes of 8 * 4 = 32, so U starts at 128 and V at
    // 160. Copied row padding would make the size too large.
    ASSERT_EQ(out.size(), 16u * 8 * 3 / 2);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[16 * 8], 11);
    EXPECT_EQ(out[16 * 8 + 32], 12);

    // Interleaved chroma is split into the two planes.
    ASSERT_TRUE(
        PackCameraFrame(MemoryFrame(QVideoFrameFormat::Format_NV12, 16, 8, 20), 16, 8, VIDEO_FORMAT_I420, out));
    // NV12 has a single chroma plane, filled with 21, so both output planes hold that value.
    EXPECT_EQ(out[16 * 8], 21);
    EXPECT_EQ(out[16 * 8 + 32], 21);
}

TEST(CameraFramePacking, OtherPicturesBecomeBottomUpBgrOfTheWantedSize)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(32, 16), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Top half red, bottom half blue (bytes blue, green, red, alpha).
    for (int y = 0; y < 16; ++y) {
        BYTE* row = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < 32; ++x) {
            // The halves meet at row 8, which becomes row 4 after scaling, well away from the
            // first and last rows checked below.
            const bool top = y < 8;
            row[4 * x] = top ? 0 : 255;
            row[4 * x + 1] = 0;
            row[4 * x + 2] = top ? 255 : 0;
            row[4 * x + 3] = 255;
        }
    }
    frame.unmap();
    Bytes out;
    ASSERT_TRUE(PackCameraFrame(frame, 16, 8, VIDEO_FORMAT_RGB24, out));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(Bgr24Stride(16)) * 8);
    // The first row stored is the bottom one.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[2], 0);
    // Row 7 is the last one stored, at 7 * 48 = 336 bytes, and holds the top of the picture.
    const BYTE* top = out.data() + 7 * Bgr24Stride(16);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[2], 255);
}

TEST(CameraFramePacking, YuvPicturesOfAnotherSizeAreConvertedAndScaled)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(32, 16), QVideoFrameFormat::Format_YUV420P));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Y, U and V of video-range red. The whole frame has one colour, so scaling cannot change it
    // and the result must be 0, 0, 254.
    const BYTE red[] = { 81, 90, 240 };
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame.bits(plane), red[plane], static_cast<std::size_t>(frame.mappedBytes(plane)));
    frame.unmap();
    Bytes out;
    ASSERT_TRUE(PackCameraFrame(frame, 16, 8, VIDEO_FORMAT_RGB24, out));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(Bgr24Stride(16)) * 8);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{ 0, 0, 254 }));
}

TEST(CameraFramePacking, APictureThatDoesNotFitItsCodeIsDropped)
{
    Bytes out;
    // For I420 the packer neither scales (32 x 16 offered for 16 x 8) nor converts from YUYV. An
    // empty frame fails even for RGB24, where the tests above do get scaling and conversion.
    EXPECT_FALSE(PackCameraFrame(MemoryFrame(QVideoFrameFormat::Format_YUV420P, 32, 16, 1), 16, 8,
                                 VIDEO_FORMAT_I420, out));
    EXPECT_FALSE(PackCameraFrame(MemoryFrame(QVideoFrameFormat::Format_YUYV, 16, 8, 1), 16, 8,
                                 VIDEO_FORMAT_I420, out));
    EXPECT_FALSE(PackCameraFrame(QVideoFrame(), 16, 8, VIDEO_FORMAT_RGB24, out));
}

} // namespace
