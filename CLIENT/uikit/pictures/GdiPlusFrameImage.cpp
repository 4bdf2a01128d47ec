/*
 * Decodes the frames of a picture file into memory at construction and reads the GIF delays from
 * the same bytes separately. NextFrame then pairs the two lists by position, and DrawFrame paints
 * the selected frame.
 */
#include "GdiPlusFrameImage.h"

#include "GifFrameDelays.h"
#include "PictureFile.h"

#include <QBuffer>
#include <QImageReader>

CGdiPlusFrameImage::CGdiPlusFrameImage(const QString& fullPath)
{
    ReadFrames(fullPath);
}

void CGdiPlusFrameImage::ReadFrames(const QString& fullPath)
{
    const std::optional<QByteArray> bytes = ReadFileToStream(fullPath);
    if (!bytes) {
        qWarning("animated picture: cannot read %s", qUtf8Printable(fullPath));
        return;
    }
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes, at 4 bytes per pixel of the largest picture allowed.
    reader.setAllocationLimit(static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024)));
    // The declared size is checked before any pixels are decoded, so an oversized picture costs no
    // memory.
    const QSize declared = reader.size();
    if (declared.isValid() && !PictureSizeAllowed(declared.width(), declared.height())) {
        qWarning("animated picture: %s is too large (%d x %d)", qUtf8Printable(fullPath), declared.width(),
            declared.height());
        return;
    }
    // Frames are kept while their pixels together stay within what one large picture may hold.
    qint64 pixels = 0;
    // Ends at the first frame that fails to decode or goes over a limit; the frames before it are
    // kept.
    for (;;) {
        QImage frame = reader.read();
        if (frame.isNull() || !PictureSizeAllowed(frame.width(), frame.height()))
            break;
        pixels += static_cast<qint64>(frame.width()) * frame.height();
        if (pixels > kMaxPicturePixels)
            break;
        m_frames.push_back(std::move(frame));
    }
    GifFrameDelays gif = ReadGifFrameDelays(*bytes);
    m_delays = std::move(gif.delays);
    if (m_frames.empty())
        qWarning("animated picture: %s holds no frame that can be shown", qUtf8Printable(fullPath));
    else if ((gif.gif && !gif.complete) || m_frames.size() < m_delays.size())
        qWarning("animated picture: %s is damaged; %zu frames can be shown", qUtf8Printable(fullPath),
            m_frames.size());
}

bool CGdiPlusFrameImage::HasDelays() const
{
    for (const std::optional<int>& delay : m_delays) {
        if (delay)
            return true;
    }
    return false;
}

void CGdiPlusFrameImage::SetStretch(int width, int height, bool stretch)
{
    m_targetWidth = width;
    m_targetHeight = height;
    m_stretch = stretch;
}

void CGdiPlusFrameImage::DrawFrame(QPainter* dc, const QRect& rect) const
{
    if (m_frames.empty() || !dc)
        return;
    const QImage& frame = m_frames[m_activeFrame];
    if (!m_stretch) {
        dc->drawImage(rect.topLeft(), frame);
        return;
    }
    // Only the corner comes from the rectangle; the size is the one last given to SetStretch.
    dc->drawImage(QRect(rect.left(), rect.top(), m_targetWidth, m_targetHeight), frame);
}

void CGdiPlusFrameImage::NextFrame()
{
    if (m_frames.size() < 2 || !HasDelays())
        return;
    // The index runs one step ahead of the shown frame. With three frames, successive calls show
    // 0, 1, 2, 0: the first call keeps frame 0 but replaces the default delay with its own. A
    // stored delay of 10 hundredths becomes 100 ms.
    m_activeFrame = m_frameIndex;
    const std::optional<int> delay = m_frameIndex < m_delays.size() ? m_delays[m_frameIndex] : std::nullopt;
    m_frameDelay = delay ? *delay * 10 : kDefaultDelayMs;
    if (++m_frameIndex >= m_frames.size())
        m_frameIndex = 0;
}
