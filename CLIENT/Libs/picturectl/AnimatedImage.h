#pragma once

#include "WinTypes.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPoint;

// An animated picture decoded from a memory copy of its file. The frames are kept decoded while they fit
// in the cache budget; a bigger animation is decoded again frame by frame as it plays, so a huge picture
// from a peer cannot exhaust memory.
class AnimatedImage {
public:
    static constexpr int kFirstDelayMs = 50;
    static constexpr int kLastFrameDelayMs = 400;
    static constexpr qsizetype kDefaultFrameCacheBytes = 32 * 1024 * 1024;

    explicit AnimatedImage(const QString& path, qsizetype frameCacheBytes = kDefaultFrameCacheBytes);
    AnimatedImage(const AnimatedImage&) = delete;
    AnimatedImage& operator=(const AnimatedImage&) = delete;

    bool IsLoaded() const { return m_frameCount > 0; }
    int Width() const { return m_size.width(); }
    int Height() const { return m_size.height(); }
    UINT FrameCount() const { return m_frameCount; }
    UINT FrameIndex() const { return m_frameIndex; }
    // Milliseconds until the next step is due.
    int CurrentDelay() const { return m_currentDelay; }
    bool FramesCached() const { return !m_frames.empty(); }
    const QImage& ActiveFrame() const { return m_active; }

    // Selects the frame at the frame index; the last frame of the loop stays kLastFrameDelayMs unless
    // that lengthening was switched off, in which case every frame keeps its own delay.
    void NextFrame();
    void SetLengthenLastFrame(bool on) { m_lengthenLastFrame = on; }
    // With stretching on, DrawFrame scales the active frame to the draw size; else it draws it at its own size.
    void SetDrawSize(const QSize& size, bool stretch)
    {
        m_drawSize = size;
        m_stretch = stretch;
    }
    void DrawFrame(QPainter& painter, const QPoint& at) const;

private:
    void ReadFrameInfo(qsizetype frameCacheBytes);
    QImage DecodeFrame(UINT index);

    QByteArray m_source;
    QSize m_size{ 0, 0 };
    UINT m_frameCount = 0;
    UINT m_frameIndex = 0;
    int m_currentDelay = kFirstDelayMs;
    std::vector<int> m_delaysMs;
    std::vector<QImage> m_frames;
    QImage m_active;
    bool m_lengthenLastFrame = true;
    QSize m_drawSize;
    bool m_stretch = false;
    // Sequential decoding when the frames are not cached: GIF frames build on the one before.
    std::unique_ptr<QBuffer> m_streamBuffer;
    std::unique_ptr<QImageReader> m_streamReader;
    UINT m_streamNext = 0;
};
