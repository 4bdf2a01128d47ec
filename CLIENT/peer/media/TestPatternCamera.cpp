/*
 * Draws a moving colour-bar picture in any of the engine's format codes and delivers it as a
 * camera would. TestPatternColour decides the colour of each pixel, the Draw functions lay those
 * colours out as the format asks, and an opened stream passes the result to its grabber. Pictures
 * come either from the stream's own thread or from StepFrame on the caller's thread. In stepped
 * mode the backend keeps a pointer to the running stream, guarded by its mutex, so the backend
 * must outlive the streams it opened.
 */
#include "TestPatternCamera.h"

#include "CaptureThread.h"
#include "VideoFormat.h"
#include "VideoGrabberCallback.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// White must stay first and black last, because the lower quarter of the picture uses entries 0
// and 7.
const PatternColour kBars[] = { { 255, 255, 255 }, { 255, 255, 0 }, { 0, 255, 255 }, { 0, 255, 0 },
                                { 255, 0, 255 },   { 255, 0, 0 },   { 0, 0, 255 },   { 0, 0, 0 } };
constexpr int kPixelsPerFrame = 8;

// Rounds to the nearest whole number before limiting it, so small errors in the sums below do not
// darken a colour.
BYTE Byte(double value)
{
    return static_cast<BYTE>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

struct Yuv {
    BYTE y;
    BYTE u;
    BYTE v;
};

// Video range, as the codec library's conversion expects.
Yuv VideoRange(const PatternColour& c)
{
    return { Byte(16 + (65.481 * c.red + 128.553 * c.green + 24.966 * c.blue) / 255),
             Byte(128 + (-37.797 * c.red - 74.203 * c.green + 112.0 * c.blue) / 255),
             Byte(128 + (112.0 * c.red - 93.786 * c.green - 18.214 * c.blue) / 255) };
}

// Full range, the inverse of the engine's packed converters.
Yuv FullRange(const PatternColour& c)
{
    const double y = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
    return { Byte(y), Byte(128 + (c.blue - y) / 1.732446), Byte(128 + (c.red - y) / 1.370705) };
}

std::vector<BYTE> DrawBgr(int frame, int width, int height)
{
    const int stride = Bgr24Stride(width);
    std::vector<BYTE> out(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // The top line of the pattern goes into the last row of the buffer, which makes the
        // picture bottom-up. Bytes that pad a row stay 0.
        BYTE* row = out.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const PatternColour c = TestPatternColour(frame, x, y, width, height);
            row[3 * x] = c.blue;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.red;
        }
    }
    return out;
}

std::vector<BYTE> DrawPlanar(int frame, int width, int height, bool vFirst)
{
    const std::size_t lumaBytes = static_cast<std::size_t>(width) * height;
    // A quarter is exact only because DrawTestPattern lets no odd width or height through.
    const std::size_t chromaBytes = lumaBytes / 4;
    std::vector<BYTE> out(lumaBytes + 2 * chromaBytes);
    // At 320 x 240 the chroma planes start at bytes 76800 and 96000; I420 has U in the first, YV12
    // has V there.
    BYTE* u = out.data() + lumaBytes + (vFirst ? chromaBytes : 0);
    BYTE* v = out.data() + lumaBytes + (vFirst ? 0 : chromaBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Yuv p = VideoRange(TestPatternColour(frame, x, y, width, height));
            out[static_cast<std::size_t>(y) * width + x] = p.y;
            // Each 2 x 2 block takes its chroma from its top left pixel, with no averaging.
            if (x % 2 == 0 && y % 2 == 0) {
                const std::size_t at = static_cast<std::size_t>(y / 2) * (width / 2) + x / 2;
                u[at] = p.u;
                v[at] = p.v;
            }
        }
    }
    return out;
}

// Byte offsets of Y0, U, Y1 and V in a group of four.
std::vector<BYTE> DrawPacked(int frame, int width, int height, const int (&at)[4])
{
    std::vector<BYTE> out(static_cast<std::size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y) {
        BYTE* row = out.data() + static_cast<std::size_t>(y) * width * 2;
        for (int x = 0; x < width; x += 2) {
            // Both pixels keep their own luma, but the pair's chroma comes from the left one. An
            // even width keeps x + 1 inside the row.
            const Yuv p0 = FullRange(TestPatternColour(frame, x, y, width, height));
            const Yuv p1 = FullRange(TestPatternColour(frame, x + 1, y, width, height));
            BYTE* group = row + 2 * x;
            group[at[0]] = p0.y;
            group[at[1]] = p0.u;
            group[at[2]] = p1.y;
            group[at[3]] = p0.v;
        }
    }
    return out;
}

} // namespace

PatternColour TestPatternColour(int frameIndex, int x, int y, int width, int height)
{
    if (y >= height * 3 / 4)
        return x < width / 2 ? kBars[0] : kBars[7];
    // Adding to x before the remainder moves the bars left and wraps them round. At width 320 a
    // bar is 40 pixels wide, so column 0 is white in frame 0, yellow in frame 5 and white again in
    // frame 40.
    const int shifted = (x + frameIndex * kPixelsPerFrame) % width;
    return kBars[shifted * 8 / width];
}

std::vector<BYTE> DrawTestPattern(int frameIndex, int width, int height, int formatCode)
{
    // Even sizes are demanded for every format, since 4:2:0 shares chroma over 2 x 2 pixels and
    // the packed formats over pairs.
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0)
        return {};
    switch (formatCode) {
    case VIDEO_FORMAT_RGB24:
        return DrawBgr(frameIndex, width, height);
    case VIDEO_FORMAT_I420:
        return DrawPlanar(frameIndex, width, height, false);
    case VIDEO_FORMAT_YV12:
        return DrawPlanar(frameIndex, width, height, true);
    case VIDEO_FORMAT_YUY2:
        return DrawPacked(frameIndex, width, height, { 0, 1, 2, 3 });
    case VIDEO_FORMAT_UYVY:
        return DrawPacked(frameIndex, width, height, { 1, 0, 3, 2 });
    case VIDEO_FORMAT_YVYU:
        return DrawPacked(frameIndex, width, height, { 0, 3, 2, 1 });
    default:
        return {};
    }
}

// One opened test-pattern camera.
class CTestPatternCameras::CStream final : public IVideoCameraStream {
public:
    CStream(CTestPatternCameras& cameras, int width, int height, int rate, CVideoGrabberCallback& grabber)
        : m_cameras(cameras), m_width(width), m_height(height), m_rate(std::max(rate, 1)), m_grabber(grabber)
    {
    }
    // The thread runs on this object, so it has to end before the members go.
    ~CStream() override { Stop(); }

    bool Start() override
    {
        if (m_cameras.m_pacing == Pacing::Stepped) {
            std::lock_guard lock(m_cameras.m_mutex);
            // One stepped stream is driven at a time: the one started last takes the place of an
            // earlier one.
            m_cameras.m_stepped = this;
            return true;
        }
        m_thread.Start([this] { Run(); });
        return true;
    }

    void Stop() override
    {
        {
            std::lock_guard lock(m_cameras.m_mutex);
            // Only the stream's own registration is removed, so stopping an older stream leaves a
            // newer one running.
            if (m_cameras.m_stepped == this)
                m_cameras.m_stepped = nullptr;
        }
        m_thread.Stop();
    }

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    int FormatCode() const override { return m_cameras.m_formatCode; }

    void DeliverNext()
    {
        std::vector<BYTE> picture = DrawTestPattern(m_frame++, m_width, m_height, m_cameras.m_formatCode);
        const double time = static_cast<double>(m_frame - 1) / m_rate;
        // The picture lives only for this call, so the receiver must copy what it wants to keep.
        m_grabber.BufferCB(time, picture.data(), static_cast<long>(picture.size()));
        ++m_cameras.m_delivered;
    }

private:
    void Run()
    {
        // The constructor keeps the rate at 1 or more, so there is no division by zero. Rate 3
        // gives 333 ms, counted after each delivery, so drawing time comes on top.
        const auto period = std::chrono::milliseconds(1000 / m_rate);
        std::unique_lock lock(m_thread.Mutex());
        while (!m_thread.Stopping()) {
            // The thread's mutex is free while a picture is drawn and handled, and held again to
            // look at the stop flag.
            lock.unlock();
            DeliverNext();
            lock.lock();
            m_thread.Wait(lock, period, [] { return false; });
        }
    }

    CTestPatternCameras& m_cameras;
    int m_width;
    int m_height;
    int m_rate;
    CVideoGrabberCallback& m_grabber;
    int m_frame = 0;
    CCaptureThread m_thread;
};

CTestPatternCameras::CTestPatternCameras(int formatCode, Pacing pacing, int devices)
    : m_formatCode(formatCode), m_pacing(pacing), m_devices(devices)
{
}

CTestPatternCameras::~CTestPatternCameras() = default;

bool CTestPatternCameras::StepFrame()
{
    std::lock_guard lock(m_mutex);
    if (!m_stepped)
        return false;
    // The mutex stays held through the delivery, so Stop cannot let the stream go halfway. The
    // frame handler must therefore not call StepFrame or stop this stream.
    m_stepped->DeliverNext();
    return true;
}

std::vector<std::string> CTestPatternCameras::DeviceNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < m_devices; ++i)
        names.push_back(i == 0 ? std::string("Test pattern") : "Test pattern " + std::to_string(i + 1));
    return names;
}

std::unique_ptr<IVideoCameraStream> CTestPatternCameras::Open(int device, int width, int height, int rate,
                                                              CVideoGrabberCallback& grabber)
{
    // A format code without a known size is refused here, so an opened stream has a picture to
    // draw for each frame.
    const bool drawable = width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0 &&
                          VideoFrameBytes(m_formatCode, width, height) > 0;
    if (device < 0 || device >= m_devices || !drawable)
        return nullptr;
    return std::make_unique<CStream>(*this, width, height, rate, grabber);
}
