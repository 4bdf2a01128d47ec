/*
 * Drives one camera stream through its life: the settings come first, then BuildGraph opens the
 * stream, Start lets pictures flow to the grabber, and Stop closes it. After Stop the graph must
 * be built again before another Start. The backend is chosen once, when the object is made.
 */
#include "VideoCapture.h"

#include "VideoFormat.h"

CVideoCapture::CVideoCapture() : m_backend(CurrentVideoCameraBackend()) {}

CVideoCapture::~CVideoCapture()
{
    Stop();
}

void CVideoCapture::SetSize(int width, int height, int formatCode, int rate)
{
    m_width = width;
    m_height = height;
    m_formatCode = formatCode;
    m_rate = rate < 1 ? 3 : rate;
}

void CVideoCapture::SetDevice(int deviceIndex, HWND ownerWindow)
{
    m_deviceIndex = deviceIndex;
    m_ownerWindow = ownerWindow;
}

void CVideoCapture::SetFrameHandler(VideoFrameHandler handler, void* context)
{
    m_grabber.SetHandler(handler, context);
}

int CVideoCapture::ListDevices()
{
    m_deviceNames = m_backend->DeviceNames();
    if (m_deviceNames.size() > kMostDevices)
        m_deviceNames.resize(kMostDevices);
    m_deviceCount = static_cast<int>(m_deviceNames.size());
    return m_deviceCount;
}

int CVideoCapture::GetDeviceName(std::string* name, int index) const
{
    // The count is 0 until ListDevices has run, so before that no index is accepted.
    if (!name || index < 0 || index >= m_deviceCount)
        return 0;
    *name = m_deviceNames[index];
    return 1;
}

int CVideoCapture::BuildGraph()
{
    if (m_graphBuilt)
        return 0;
    const int count = ListDevices();
    if (count <= 0)
        return 0;
    const int device = (m_deviceIndex < 0 || m_deviceIndex >= count) ? 0 : m_deviceIndex;
    m_stream = m_backend->Open(device, m_width, m_height, m_rate, m_grabber);
    if (!m_stream)
        return 0;
    // The stream may differ from what was asked for, so its real size and format replace the
    // wanted ones and the bit depth follows from them.
    m_width = m_stream->Width();
    m_height = m_stream->Height();
    m_formatCode = m_stream->FormatCode();
    m_bitCount = VideoFormatBits(m_formatCode);
    m_graphBuilt = true;
    return 1;
}

int CVideoCapture::Start(HWND ownerWindow, const RECT& rect)
{
    if (m_running)
        return 1;
    if (!m_graphBuilt || !m_stream)
        return 0;
    m_ownerWindow = ownerWindow;
    m_videoRect = rect;
    if (!m_stream->Start()) {
        m_stream->Stop();
        return 0;
    }
    m_running = true;
    return 1;
}

void CVideoCapture::Stop()
{
    // The stream is stopped before it is destroyed, and stopping without one is harmless.
    if (m_stream)
        m_stream->Stop();
    m_stream.reset();
    m_running = false;
    m_graphBuilt = false;
}
