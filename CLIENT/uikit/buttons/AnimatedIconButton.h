#pragma once

#include "ControlTimers.h"
#include "IconTextButton.h"

#include <QList>
#include <QPixmap>

// An icon button that shows the frames of a picture list one after the other, every 250 ms.
class CAnimatedIconButton : public CIconTextButton {
    Q_OBJECT

public:
    static constexpr UINT_PTR kFrameTimer = 1001;
    static constexpr UINT kFramePeriodMs = 250;

    explicit CAnimatedIconButton(QWidget* parent = nullptr);

    // The frames to play; a count of -1 takes the list's own size. Shows the current frame.
    void SetImageList(const QList<QPixmap>& images, int count);
    // Shows the current frame at once and goes on every 250 ms; a second start restarts the one timer.
    void StartAnimation();
    // Shows frame and stops; the next start goes on with the frame after it.
    void StopAnimation(int frame);

    int CurrentFrame() const { return m_frame; }
    int FrameCount() const { return m_frameCount; }

private:
    void ShowFrame();

    QList<QPixmap> m_images;
    int m_frameCount = 0;
    int m_frame = 0;
    bool m_warned = false;
    CControlTimers m_timers;
};
