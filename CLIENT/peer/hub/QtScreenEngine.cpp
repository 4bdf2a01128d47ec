/*
 * Shares the primary screen as JPEG frames and draws the frames that are received. StartCapture
 * gives out a capture id and starts a timer; SetFrameSink must then name that id, so that
 * CaptureNow has a channel to deliver to. A grab is scaled, compressed below the channel's limit
 * and handed over within the same call. Displays are owned by a map keyed by their address, which
 * callers hold as the handle.
 */
#include "QtScreenEngine.h"

#include "VideoDisplay.h"
#include "VideoFormat.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstring>
#include <vector>

struct ScreenDisplay {
    HWND window = 0;
    RECT rect{};
    CVideoDisplay display;
};

namespace {

constexpr int kFirstQuality = 80;
constexpr int kQualityStep = 15;
constexpr int kLowestQuality = 5;

// Bottom-up BGR rows of whole 32-bit words, as the video display draws them.
std::vector<BYTE> BottomUpBgr(const QImage& image)
{
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const int stride = Bgr24Stride(bgr.width());
    std::vector<BYTE> picture(static_cast<size_t>(stride) * bgr.height());
    // Row 0 of the image becomes the last row: of 3 rows, y = 0 goes to row 2. Only width * 3
    // bytes are copied, so padding at the end of a row stays zero.
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(picture.data() + static_cast<size_t>(bgr.height() - 1 - y) * stride, bgr.constScanLine(y),
                    static_cast<size_t>(bgr.width()) * 3);
    return picture;
}

} // namespace

QByteArray ScreenFrameJpeg(const QImage& image, int limit)
{
    // Tries 80, 65, 50, 35, 20 and 5 in turn; a result of exactly limit bytes still counts as too
    // large.
    for (int quality = kFirstQuality; quality >= kLowestQuality; quality -= kQualityStep) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", quality))
            return {};
        if (bytes.size() < limit)
            return bytes;
    }
    return {};
}

CQtScreenEngine::CQtScreenEngine(int intervalMs) : m_intervalMs(intervalMs) {}

// Defined here, where QTimer and ScreenDisplay are complete types, as deleting them requires.
CQtScreenEngine::~CQtScreenEngine() = default;

void CQtScreenEngine::SetFrameSink(int capture, CScreenShareChannel* channel)
{
    // A sink meant for a capture that has since been replaced is ignored.
    if (capture == m_capture)
        m_sink = channel;
}

int CQtScreenEngine::StartCapture(HWND, const RECT& area)
{
    if (QGuiApplication::primaryScreen() == nullptr)
        return 0;
    m_area = area;
    // Ids start at 1, because 0 stands for no capture and is also the failure result.
    m_capture = ++m_nextCapture;
    // The assignment destroys the timer of a capture still running, so one engine runs at most one
    // timer.
    m_timer = std::make_unique<QTimer>();
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { CaptureNow(); });
    m_timer->start(m_intervalMs);
    return m_capture;
}

bool CQtScreenEngine::CaptureNow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (m_capture == 0 || m_sink == nullptr || screen == nullptr)
        return false;
    const QImage grabbed = screen->grabWindow(0).toImage();
    if (grabbed.isNull())
        return false;
    // Only the size of the area matters, not its position: a 1920x1080 screen in a 640x640 area
    // becomes 640x360.
    const QImage scaled = grabbed.scaled(m_area.right - m_area.left, m_area.bottom - m_area.top, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    const QByteArray jpeg = ScreenFrameJpeg(scaled, SCREEN_FRAME_MAX);
    if (jpeg.isEmpty())
        return false;
    // The bytes belong to the local jpeg and are gone once this method returns.
    m_sink->OnScreenFrame(reinterpret_cast<const BYTE*>(jpeg.constData()), static_cast<int>(jpeg.size()), 0);
    return true;
}

void CQtScreenEngine::StopCapture(int capture, HWND)
{
    // A late stop for an older id must not end the newer capture.
    if (capture != m_capture)
        return;
    m_timer.reset();
    m_capture = 0;
    m_sink = nullptr;
}

ScreenDisplay* CQtScreenEngine::OpenDisplay(HWND window, const RECT& rect)
{
    auto display = std::make_unique<ScreenDisplay>();
    display->window = window;
    display->rect = rect;
    // Taken before the move below, which leaves display empty.
    ScreenDisplay* handle = display.get();
    m_displays.emplace(handle, std::move(display));
    return handle;
}

void CQtScreenEngine::MoveDisplay(ScreenDisplay* display, const RECT& rect)
{
    if (display != nullptr)
        display->rect = rect;
}

void CQtScreenEngine::ShowFrame(ScreenDisplay* display, HWND window, const BYTE* bytes, int length, const RECT& rect)
{
    // Looks the handle up by address without dereferencing it, so a frame for a closed display is
    // dropped.
    if (m_displays.count(display) == 0)
        return;
    QImage image;
    if (!image.loadFromData(bytes, length, "JPEG"))
        return;
    const std::vector<BYTE> picture = BottomUpBgr(image);
    display->display.Draw(window, rect, picture.data(), image.width(), image.height(), false);
}

void CQtScreenEngine::CloseDisplay(ScreenDisplay* display)
{
    m_displays.erase(display);
}

int CQtScreenEngine::Query(ScreenDisplay*, int)
{
    return 0;
}
