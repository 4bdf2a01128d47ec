#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

// The frames of a picture file and their delays, and the drawing of the selected frame. A file that cannot
// be read or decoded gives no frames: nothing is drawn and nothing advances.
class CGdiPlusFrameImage {
public:
    static constexpr int kDefaultDelayMs = 50;

    explicit CGdiPlusFrameImage(const QString& fullPath);

    void SetStretch(int width, int height, bool stretch);
    // Draws the selected frame at its own size at the rectangle's top-left corner, or scaled to the target
    // size while the stretch flag is set.
    void DrawFrame(QPainter* dc, const QRect& rect) const;
    // Selects the frame at the frame index, takes its delay and moves the index on. Only for pictures of at
    // least two frames with delays; a frame without a delay of its own keeps the default.
    void NextFrame();

    unsigned FrameCount() const { return static_cast<unsigned>(m_frames.size()); }
    unsigned FrameIndex() const { return m_frameIndex; }
    unsigned ActiveFrame() const { return m_activeFrame; }
    int FrameDelay() const { return m_frameDelay; }
    bool Stretched() const { return m_stretch; }
    QSize TargetSize() const { return {m_targetWidth, m_targetHeight}; }

private:
    void ReadFrames(const QString& fullPath);
    bool HasDelays() const;

    int m_frameDelay = kDefaultDelayMs;
    bool m_stretch = false;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    std::vector<QImage> m_frames;
    unsigned m_frameIndex = 0;
    unsigned m_activeFrame = 0;
    // In hundredths of a second, by frame; may be shorter than the frames or have gaps.
    std::vector<std::optional<int>> m_delays;
};
