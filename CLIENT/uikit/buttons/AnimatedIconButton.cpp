/*
 * Steps through a picture list, driven by one timer whose expiry calls ShowFrame. That method
 * shows the current frame and then moves the index on, so after each call m_frame already names
 * the next frame to show.
 */
#include "AnimatedIconButton.h"

CAnimatedIconButton::CAnimatedIconButton(QWidget* parent)
    : CIconTextButton(parent), m_timers(*this, [this](UINT_PTR id) {
          if (id == kFrameTimer)
              ShowFrame();
      })
{
}

void CAnimatedIconButton::SetImageList(const QList<QPixmap>& images, int count)
{
    m_images = images;
    m_frameCount = count == -1 ? static_cast<int>(images.size()) : count;
    // A new list may log its own missing picture once.
    m_warned = false;
    ShowFrame();
}

void CAnimatedIconButton::StartAnimation()
{
    m_timers.Start(kFrameTimer, kFramePeriodMs);
    ShowFrame();
}

void CAnimatedIconButton::StopAnimation(int frame)
{
    m_frame = frame;
    ShowFrame();
    m_timers.Stop(kFrameTimer);
}

void CAnimatedIconButton::ShowFrame()
{
    const QPixmap icon = m_frame >= 0 && m_frame < m_images.size() ? m_images.at(m_frame) : QPixmap();
    if (icon.isNull() && !m_warned) {
        qWarning("animated icon button: no picture for frame %d of %lld", m_frame,
            static_cast<long long>(m_images.size()));
        m_warned = true;
    }
    // With 3 frames, showing frame 2 raises the index to 3, which wraps to 0.
    SetIcon(icon);
    // A count of 0 or 1 keeps frame 0.
    if (m_frame < 0 || ++m_frame >= m_frameCount)
        m_frame = 0;
}
