/*
 * Runs the local side of a video call: it opens the camera and encoder, and turns each captured
 * picture into an encoded frame with a header. A picture arrives on the capture's thread in
 * OnCapturedFrame, is converted to bottom-up BGR, offered to the picture callback, then encoded,
 * numbered and passed to the frame callback. That whole path runs under m_mutex, which
 * StartCapture also takes while it replaces the encoder and the picture buffer.
 */
#include "VideoCore.h"

#include "PixelConvert.h"
#include "TimerSource.h"
#include "VideoFormat.h"
#include "VideoFrameHeader.h"
#include "VideoSettings.h"

#include <xvid.h>

#include <cstring>

CVideoCore::~CVideoCore()
{
    StopCapture();
}

void CVideoCore::SetFrameCallback(FrameCallback callback, void* context)
{
    // The context is stored before the callback, and the capture thread reads them the other way
    // round, so once it sees a first callback the context is there too.
    m_frameContext = context;
    m_frameCallback = callback;
}

void CVideoCore::SetPictureCallback(PictureCallback callback, void* context)
{
    m_pictureContext = context;
    m_pictureCallback = callback;
}

int CVideoCore::StartCapture(HWND parent)
{
    if (m_capture)
        return 0;
    int width = 320;
    int height = 240;
    int rate = 3;
    int device = 0;
    int codec = CXvidCodec::kCodecId;
    ReadVideoSettings(&width, &height, &rate, &device, &codec);

    m_capture = std::make_unique<CVideoCapture>();
    m_capture->SetSize(width, height, 11, rate);
    m_capture->SetDevice(device, parent);
    m_capture->SetFrameHandler(&CVideoCore::OnCapturedFrame, this);
    if (!m_capture->BuildGraph())
        return 0;
    {
        // The camera is open but not started yet. Size, encoder and buffer are all set here, so
        // the first picture finds them ready.
        std::lock_guard lock(m_mutex);
        m_width = m_capture->GetWidth();
        m_height = m_capture->GetHeight();
        m_format = m_capture->GetFormat();
        // A new start gets a new encoder, so its first frame is a key frame.
        m_encoder.reset();
        auto encoder = std::make_unique<CXvidCodec>(codec);
        if (!encoder->Init() || !encoder->OpenEncoder(m_width, m_height))
            return 0;
        m_encoder = std::move(encoder);
        m_picture.assign(static_cast<std::size_t>(Bgr24Stride(m_width)) * m_height, 0);
    }
    // Started only after the lock is released, because a picture may come at once and LocalFrame
    // needs the same mutex.
    if (!m_capture->Start(parent, RECT{}))
        return 0;
    m_running = true;
    return 1;
}

void CVideoCore::StopCapture()
{
    // Cleared before the capture is stopped, so ShowLocal draws nothing more from here on.
    m_running = false;
    if (!m_capture)
        return;
    // Stopping waits for a picture on its way; the lock is not held meanwhile.
    m_capture->Stop();
    m_capture.reset();
    // A stopped camera leaves no frozen last picture in the tile.
    m_localDisplay.Clear();
}

int CVideoCore::ProbeDevice()
{
    if (!m_deviceList) {
        // This second capture only lists cameras and opens none, so probing leaves a running
        // capture alone. The list is kept, and cameras plugged in later are not counted.
        m_deviceList = std::make_unique<CVideoCapture>();
        m_deviceList->ListDevices();
    }
    std::string name;
    int count = 0;
    while (m_deviceList->GetDeviceName(&name, count))
        ++count;
    return count;
}

void CVideoCore::ShowLocal(const BYTE* picture, HWND window, const RECT& rect)
{
    if (!m_running || !picture || !window)
        return;
    m_localDisplay.Draw(window, rect, picture, m_width, m_height, false);
}

void CVideoCore::OnCapturedFrame(void* context, double, BYTE* buffer, long length)
{
    if (context)
        static_cast<CVideoCore*>(context)->LocalFrame(buffer, length);
}

void CVideoCore::LocalFrame(const BYTE* buffer, long length)
{
    std::lock_guard lock(m_mutex);
    if (!m_encoder)
        return;
    const BYTE* picture = ConvertPicture(buffer, length);
    if (!picture)
        return;
    // The callback runs with m_mutex held and must not start or stop the capture: starting needs
    // the mutex, and stopping waits for this very picture. The picture is either the camera's
    // buffer or m_picture, which the next frame overwrites, so it has to be copied to be kept.
    if (const PictureCallback callback = m_pictureCallback)
        callback(m_pictureContext, picture, m_width, m_height);
    SendEncoded(picture);
}

// The picture as a bottom-up 24-bit one: 24-bit pictures as delivered, the others converted (rows written
// bottom-up). nullptr for a short buffer or an unknown format.
const BYTE* CVideoCore::ConvertPicture(const BYTE* buffer, long length)
{
    const int width = m_width;
    const int height = m_height;
    const int format = m_format;
    // At 320 x 240 an I420 picture needs 115200 bytes. An unknown format needs 0, so it passes
    // here and ends in the default case.
    if (!buffer || length < VideoFrameBytes(format, width, height))
        return nullptr;
    const int stride = Bgr24Stride(width);
    // Writing starts at the last row and goes back by one stride per line, so the first input line
    // ends up at the bottom of the buffer.
    BYTE* lastRow = m_picture.data() + static_cast<std::size_t>(height - 1) * stride;
    switch (format) {
    case VIDEO_FORMAT_RGB24:
        return buffer;
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_YV12: {
        const int in = format == VIDEO_FORMAT_I420 ? XVID_CSP_I420 : XVID_CSP_YV12;
        // XVID_CSP_VFLIP turns the picture over during the conversion, giving the same bottom-up
        // order as the packed formats.
        if (m_encoder->Convert(m_picture.data(), XVID_CSP_BGR | XVID_CSP_VFLIP, 24, buffer, in, width, height, 12) < 0)
            return nullptr;
        return m_picture.data();
    }
    case VIDEO_FORMAT_YUY2:
        ConvertYuy2ToBgr24(buffer, width, height, lastRow, -stride);
        return m_picture.data();
    case VIDEO_FORMAT_UYVY:
        ConvertUyvyToBgr24(buffer, width, height, lastRow, -stride);
        return m_picture.data();
    case VIDEO_FORMAT_YVYU:
        ConvertYvyuToBgr24(buffer, width, height, lastRow, -stride);
        return m_picture.data();
    default:
        return nullptr;
    }
}

void CVideoCore::SendEncoded(const BYTE* picture)
{
    const BYTE* bytes = nullptr;
    int length = 0;
    int key = 0;
    if (!m_encoder->Encode(picture, &bytes, &length, &key))
        return;
    const FrameCallback callback = m_frameCallback;
    if (!callback)
        return;
    // A key frame is number 0 under a new key-frame count, and the P-frames after it are 1, 2, 3
    // and so on. The receiver uses both numbers to notice a gap.
    if (key) {
        m_framesSinceKey = 0;
        m_keyFrameCount = NextKeyFrameCount(m_keyFrameCount);
    } else {
        ++m_framesSinceKey;
    }
    // One buffer is reused for all frames, so the bytes given to the callback hold only until it
    // returns.
    m_frame.resize(kVideoFrameHeaderSize + static_cast<std::size_t>(length));
    WriteVideoFrameHeader(m_frame.data(), static_cast<int>(m_framesSinceKey), static_cast<int>(m_keyFrameCount),
                          m_width, m_height, GetTickCount(), length);
    std::memcpy(m_frame.data() + kVideoFrameHeaderSize, bytes, static_cast<std::size_t>(length));
    callback(m_frameContext, m_frame.data(), static_cast<int>(m_frame.size()));
}
