/*
 * Holds one picture, either animated or still, and decides on each timer tick whether its next
 * frame is due. A due step goes to the owner, which calls back into NextFrame, so the owner can
 * notify its container around the change. Clear must come before loading a different picture,
 * since Draw prefers an animated image that is still there.
 */
#include "FacePicture.h"

#include "AnimationTimer.h"
#include "FileStream.h"
#include "TimerSource.h"

#include <QPainter>
#include <QRect>

FacePicture::~FacePicture()
{
    Clear();
}

bool FacePicture::LoadAnimated(const QString& path)
{
    if (path.isEmpty())
        return false;
    RemoveTimerEntry();
    m_animated = std::make_unique<AnimatedImage>(path);
    // With no last step recorded, the first tick steps at once.
    m_lastStep.reset();
    m_kind = kAnimated;
    m_loaded = true;
    m_width = m_animated->Width();
    m_height = m_animated->Height();
    return true;
}

bool FacePicture::LoadStill(const QString& path)
{
    m_still = QImage();
    const std::optional<QByteArray> data = OpenFileStream(path);
    if (!data)
        return false;
    m_still = QImage::fromData(*data);
    m_kind = kStill;
    m_loaded = true;
    m_width = m_still.width();
    m_height = m_still.height();
    return true;
}

UINT FacePicture::GetFrameCount() const
{
    return (m_loaded && m_kind == kAnimated && m_animated) ? m_animated->FrameCount() : 0;
}

void FacePicture::NextFrame()
{
    if (m_loaded && m_kind == kAnimated && m_animated)
        m_animated->NextFrame();
}

void FacePicture::Draw(QPainter& painter, const QRect& rect) const
{
    if (!m_loaded)
        return;
    if (m_animated) {
        m_animated->DrawFrame(painter, rect.topLeft());
        return;
    }
    if (!m_still.isNull())
        painter.drawImage(rect.topLeft(), m_still);
}

void FacePicture::Clear()
{
    RemoveTimerEntry();
    m_animated.reset();
    m_still = QImage();
    m_loaded = false;
}

void FacePicture::RemoveTimerEntry()
{
    if (!m_timerEntry)
        return;
    AnimationTimer::Remove(m_timerEntry);
    m_timerEntry = nullptr;
}

bool FacePicture::StepDue() const
{
    if (!m_lastStep)
        return true;
    // A delay of 0 or 39 ms becomes 100 ms, while 40 ms is kept.
    int delay = m_animated ? m_animated->CurrentDelay() : 0;
    if (delay < kShortestFrameMs)
        delay = kShortFrameMs;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF6 to 90 is 100 ms.
    return GetTickCount() - *m_lastStep >= static_cast<DWORD>(delay);
}

int FacePicture::OnAnimationTick(FacePicture* picture)
{
    if (!picture->m_owner || !picture->m_loaded) {
        picture->RemoveTimerEntry();
        return -1;
    }
    if (!picture->StepDue())
        return 0;
    // The step may release the picture; its timer entry outlives the tick and says so.
    const AnimationTimerEntry* entry = picture->m_timerEntry;
    picture->m_owner->AdvanceFrame();
    // If the entry was removed, the picture may already be destroyed, so it must not be touched.
    if (entry && entry->removed)
        return -1;
    picture->m_lastStep = GetTickCount();
    return 1;
}
