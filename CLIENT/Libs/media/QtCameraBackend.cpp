/*
 * Streams pictures from a Qt camera to a grabber callback at a limited rate. The constructor picks
 * a camera format and joins camera, session and sink; Start runs the camera and then the delivery
 * thread. Qt's side calls Offer, which leaves the newest picture in m_latest, and Deliver takes it
 * from there, packs it with PackCameraFrame and passes it on. The lock of m_thread guards that
 * slot.
 */
#include "QtCameraBackend.h"

#include "CameraFramePacking.h"
#include "CaptureFormat.h"
#include "CaptureThread.h"
#include "VideoFormat.h"
#include "VideoGrabberCallback.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace {

// Picks the camera format the way a capture chooses it; the code it is delivered in follows.
std::optional<QCameraFormat> ChooseFormat(const QCameraDevice& device, int width, int height, int& code)
{
    // offered and matching grow in step, so the index chosen from one is valid in the other.
    // Formats without a code are left out of both.
    const QList<QCameraFormat> formats = device.videoFormats();
    std::vector<CaptureFormat> offered;
    std::vector<QCameraFormat> matching;
    for (const QCameraFormat& format : formats) {
        const int formatCode = CameraFormatCode(format.pixelFormat());
        if (formatCode < 0)
            continue;
        offered.push_back({ format.resolution().width(), format.resolution().height(), formatCode });
        matching.push_back(format);
    }
    const int chosen = ChooseCaptureFormat(offered, width, height);
    // Without a usable format the camera keeps its own default, and its pictures are converted to
    // 24-bit.
    if (chosen < 0) {
        code = VIDEO_FORMAT_RGB24;
        return std::nullopt;
    }
    const CaptureFormat& picked = offered[chosen];
    // Only a picture of the wanted size keeps its own layout; others are scaled as 24-bit pictures.
    code = (picked.width == width && picked.height == height) ? picked.code : VIDEO_FORMAT_RGB24;
    return matching[chosen];
}

// A running camera. Qt hands pictures on its own threads; the newest one waits in a slot for the stream's
// delivery thread, which passes at most rate pictures a second to the grabber.
class CQtCameraStream final : public IVideoCameraStream {
public:
    // The period is in whole milliseconds: a rate of 30 gives 33. A rate of zero or less counts as
    // 1, which avoids a division by zero.
    CQtCameraStream(const QCameraDevice& device, int width, int height, int rate, CVideoGrabberCallback& grabber)
        : m_camera(device), m_width(width), m_height(height), m_periodMs(1000 / std::max(rate, 1)),
          m_grabber(grabber)
    {
        if (const std::optional<QCameraFormat> format = ChooseFormat(device, width, height, m_code))
            m_camera.setCameraFormat(*format);
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        // The direct connection runs Offer on the thread that emits the signal, so Offer does no
        // more than store the picture and wake the other side.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink,
                         [this](const QVideoFrame& frame) { Offer(frame); }, Qt::DirectConnection);
    }
    ~CQtCameraStream() override { Stop(); }

    bool Start() override
    {
        m_camera.start();
        if (m_camera.error() != QCamera::NoError) {
            qWarning("camera cannot start: %s", qPrintable(m_camera.errorString()));
            return false;
        }
        m_thread.Start([this] { Deliver(); });
        return true;
    }

    // The camera stops first, so that the source of new pictures ends before the thread that
    // consumes them.
    void Stop() override
    {
        m_camera.stop();
        m_thread.Stop();
    }

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    int FormatCode() const override { return m_code; }

private:
    void Offer(const QVideoFrame& frame)
    {
        {
            std::lock_guard lock(m_thread.Mutex());
            // A picture not yet taken is overwritten, so a slow grabber loses pictures instead of
            // building up a queue.
            m_latest = frame;
        }
        m_thread.Wake();
    }

    void Deliver()
    {
        QElapsedTimer since;
        std::vector<BYTE> picture;
        std::unique_lock lock(m_thread.Mutex());
        while (!m_thread.Stopping()) {
            if (!m_latest.isValid()) {
                m_thread.Wait(lock, std::chrono::hours(1), [this] { return m_latest.isValid(); });
                continue;
            }
            if (since.isValid() && since.elapsed() < m_periodMs) {
                // The predicate stays false so that a new picture does not cut the pause short; it
                // just replaces the one waiting. With a period of 33 ms and 20 ms gone, the wait
                // is 13 ms.
                m_thread.Wait(lock, std::chrono::milliseconds(m_periodMs - since.elapsed()), [] { return false; });
                continue;
            }
            // Emptying the slot keeps the same picture from being delivered twice. The lock is
            // then dropped so that packing and the callback do not hold up Offer.
            QVideoFrame frame = std::exchange(m_latest, QVideoFrame());
            lock.unlock();
            if (PackCameraFrame(frame, m_width, m_height, m_code, picture)) {
                // The period starts before the callback, so time spent there counts towards it. A
                // picture that could not be packed does not use up a period.
                since.start();
                // startTime is in microseconds and the callback gets seconds. The buffer is reused
                // for the next picture.
                m_grabber.BufferCB(frame.startTime() / 1e6, picture.data(), static_cast<long>(picture.size()));
            }
            lock.lock();
        }
    }

    // The session goes first: it refers to the camera and the sink.
    QCamera m_camera;
    QVideoSink m_sink;
    QMediaCaptureSession m_session;
    int m_width;
    int m_height;
    int m_code = VIDEO_FORMAT_RGB24;
    qint64 m_periodMs;
    CVideoGrabberCallback& m_grabber;

    QVideoFrame m_latest; // under the thread's lock
    CCaptureThread m_thread;
};

} // namespace

std::vector<std::string> CQtCameraBackend::DeviceNames()
{
    std::vector<std::string> names;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        names.push_back(device.description().toStdString());
    return names;
}

std::unique_ptr<IVideoCameraStream> CQtCameraBackend::Open(int device, int width, int height, int rate,
                                                           CVideoGrabberCallback& grabber)
{
    // The list is read afresh here, so the index counts in the devices present now.
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (device < 0 || device >= devices.size())
        return nullptr;
    return std::make_unique<CQtCameraStream>(devices.at(device), width, height, rate, grabber);
}
