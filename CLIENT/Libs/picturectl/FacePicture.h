#pragma once

#include "AnimatedImage.h"
#include "WinTypes.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QRect;
struct AnimationTimerEntry;

// What a registered picture steps when its frame is due.
class FacePictureOwner {
public:
    virtual void AdvanceFrame() = 0;

protected:
    ~FacePictureOwner() = default;
};

// The one picture file that a picture control shows: animated (a GIF, stepped by the shared timer) or still.
class FacePicture {
public:
    enum Kind { kNothing = -1, kAnimated = 1, kStill = 2 };
    static constexpr int kInitialWidth = 18;
    static constexpr int kInitialHeight = 19;
    // Frames shorter than this are shown for kShortFrameMs.
    static constexpr int kShortestFrameMs = 40;
    static constexpr int kShortFrameMs = 100;

    FacePicture() = default;
    ~FacePicture();
    FacePicture(const FacePicture&) = delete;
    FacePicture& operator=(const FacePicture&) = delete;

    // True when an animated picture was made, even from a missing or undecodable file (then 0 x 0, no frames).
    bool LoadAnimated(const QString& path);
    // True when the file could be read; undecodable data gives 0 x 0.
    bool LoadStill(const QString& path);
    UINT GetFrameCount() const;
    void NextFrame();
    // Draws at the rectangle's top-left corner, at the picture's own size.
    void Draw(QPainter& painter, const QRect& rect) const;
    // Unregisters from the shared timer and releases the pictures.
    void Clear();

    // The shared timer's callback for a registered picture.
    static int OnAnimationTick(FacePicture* picture);

    Kind GetKind() const { return m_kind; }
    bool IsLoaded() const { return m_loaded; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const AnimatedImage* Animated() const { return m_animated.get(); }

    void SetOwner(FacePictureOwner* owner) { m_owner = owner; }
    void SetTimerEntry(AnimationTimerEntry* entry) { m_timerEntry = entry; }
    AnimationTimerEntry* TimerEntry() const { return m_timerEntry; }

private:
    void RemoveTimerEntry();
    bool StepDue() const;

    std::unique_ptr<AnimatedImage> m_animated;
    QImage m_still;
    Kind m_kind = kNothing;
    bool m_loaded = false;
    int m_width = kInitialWidth;
    int m_height = kInitialHeight;
    FacePictureOwner* m_owner = nullptr;
    std::optional<DWORD> m_lastStep;
    AnimationTimerEntry* m_timerEntry = nullptr;
};
