#include "AnimatedImage.h"

#include "FileStream.h"

#include <QPainter>

#include <algorithm>

AnimatedImage::AnimatedImage(const QString& path, qsizetype frameCacheBytes)
{
    std::optional<QByteArray> data = OpenFileStream(path);
    if (!data)
        return;
    m_source = std::move(*data);
    ReadFrameInfo(frameCacheBytes);
}

// One pass over the file counts the frames and takes their delays; the frames are kept while they fit.
void AnimatedImage::ReadFrameInfo(qsizetype frameCacheBytes)
{
    QBuffer buffer(&m_source);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    bool caching = true;
    qsizetype cached = 0;
    QImage frame;
    while (reader.read(&frame)) {
        if (m_delaysMs.empty()) {
            m_active = frame;
            m_size = frame.size();
        }
        m_delaysMs.push_back(std::max(reader.nextImageDelay(), 0));
        if (!caching)
            continue;
        cached += frame.sizeInBytes();
        if (cached > frameCacheBytes) {
            caching = false;
            m_frames.clear();
            continue;
        }
        m_frames.push_back(frame);
    }
    m_frameCount = static_cast<UINT>(m_delaysMs.size());
}

QImage AnimatedImage::DecodeFrame(UINT index)
{
    if (!m_frames.empty())
        return m_frames[index];
    if (!m_streamReader || index < m_streamNext) {
        m_streamReader.reset();
        m_streamBuffer = std::make_unique<QBuffer>(&m_source);
        m_streamBuffer->open(QIODevice::ReadOnly);
        m_streamReader = std::make_unique<QImageReader>(m_streamBuffer.get());
        m_streamNext = 0;
    }
    QImage frame;
    while (m_streamNext <= index) {
        if (!m_streamReader->read(&frame))
            return m_active;
        ++m_streamNext;
    }
    return frame;
}

void AnimatedImage::NextFrame()
{
    if (m_frameCount < 2)
        return;
    m_active = DecodeFrame(m_frameIndex);
    m_currentDelay = m_delaysMs[m_frameIndex];
    if (++m_frameIndex >= m_frameCount) {
        m_frameIndex = 0;
        if (m_lengthenLastFrame)
            m_currentDelay = kLastFrameDelayMs;
    }
}

void AnimatedImage::DrawFrame(QPainter& painter, const QPoint& at) const
{
    if (m_active.isNull())
        return;
    if (m_stretch && !m_drawSize.isEmpty())
        painter.drawImage(QRect(at, m_drawSize), m_active);
    else
        painter.drawImage(at, m_active);
}
