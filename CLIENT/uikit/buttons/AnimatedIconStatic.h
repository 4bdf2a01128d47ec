#pragma once

#include "ControlTimers.h"

#include <QLabel>

// A static icon that plays the application's 32 by 32 animation pictures, one frame every 400 ms.
class CAnimatedIconStatic : public QLabel {
    Q_OBJECT

public:
    static constexpr UINT_PTR kFrameTimer = 1001;
    static constexpr UINT kFramePeriodMs = 400;

    explicit CAnimatedIconStatic(QWidget* parent = nullptr);

    // Shows the current frame at once and goes on every 400 ms.
    void StartAnimation();
    // Stops; the last frame stays.
    void StopAnimation();

    int CurrentFrame() const { return m_frame; }

private:
    void ShowFrame();

    int m_frame = 0;
    bool m_warned = false;
    CControlTimers m_timers;
};
