/*
 * Plays the application's shared animation pictures in a label, with a timer that calls ShowFrame.
 * The picture and the frame count are looked up afresh at each frame, and a missing picture is
 * logged once per control.
 */
#include "AnimatedIconStatic.h"

#include "AppAnimationImages.h"

CAnimatedIconStatic::CAnimatedIconStatic(QWidget* parent)
    : QLabel(parent), m_timers(*this, [this](UINT_PTR id) {
          if (id == kFrameTimer)
              ShowFrame();
      })
{
    setAlignment(Qt::AlignCenter);
}

void CAnimatedIconStatic::StartAnimation()
{
    m_timers.Start(kFrameTimer, kFramePeriodMs);
    ShowFrame();
}

void CAnimatedIconStatic::StopAnimation()
{
    m_timers.Stop(kFrameTimer);
}

void CAnimatedIconStatic::ShowFrame()
{
    const QPixmap icon = AppAnimationImage(m_frame);
    if (icon.isNull() && !m_warned) {
        qWarning("animated icon: the application has no picture for frame %d", m_frame);
        m_warned = true;
    }
    setPixmap(icon);
    if (++m_frame >= AppAnimationFrameCount())
        m_frame = 0;
}
