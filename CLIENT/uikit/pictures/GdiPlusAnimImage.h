#pragma once

#include "GdiPlusFrameImage.h"
#include "WinTypes.h"

#include <QPainter>
#include <QRect>
#include <QString>

#include <memory>

class QWidget;

// A picture that may have several frames, played by its owner: the owner draws it when it paints and calls
// Tick from its own timer (60 ms in the portrait control), which moves to the next frame once the current
// frame's delay has passed and repaints the rectangle last drawn. No thread of its own.
class CGdiPlusAnimImage {
public:
    // A frame shorter than this stays kShortFrameMs.
    static constexpr int kMinFrameMs = 50;
    static constexpr int kShortFrameMs = 70;

    CGdiPlusAnimImage() = default;
    virtual ~CGdiPlusAnimImage();
    CGdiPlusAnimImage(const CGdiPlusAnimImage&) = delete;
    CGdiPlusAnimImage& operator=(const CGdiPlusAnimImage&) = delete;

    // Takes the picture (a relative path lies under the program folder). False when one is held already;
    // a file that cannot be read still gives true and a picture without frames.
    bool Load(const QString& path);
    void Unload();
    // Remembers the rectangle and draws the current frame into it; stretch scales to the rectangle's size,
    // and a later call without stretch keeps the size set before.
    void Draw(QPainter* dc, const QRect& rect, bool stretch);
    // Advances when the frame's time has come, and repaints the remembered rectangle in window (if any).
    void Tick(QWidget* window);
    void Pause() { m_paused = true; }
    void Resume() { m_paused = false; }

    const CGdiPlusFrameImage* FrameImage() const { return m_frameImage.get(); }
    const QString& Path() const { return m_path; }
    const QRect& Rect() const { return m_rect; }
    bool Paused() const { return m_paused; }

private:
    std::unique_ptr<CGdiPlusFrameImage> m_frameImage;
    DWORD m_lastAdvance = 0;
    QString m_path;
    QRect m_rect;
    bool m_paused = false;
};
