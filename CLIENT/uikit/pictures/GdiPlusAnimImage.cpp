/*
 * Plays a picture by wrapping a frame holder with a clock: Draw records where the picture was
 * painted, and Tick advances the frame and asks the window to repaint that place.
 */
#include "GdiPlusAnimImage.h"

#include "ProgramFolder.h"
#include "TimerSource.h"

#include <QWidget>

CGdiPlusAnimImage::~CGdiPlusAnimImage()
{
    Unload();
}

bool CGdiPlusAnimImage::Load(const QString& path)
{
    // Once a path has been taken, even an unreadable one, Unload must come before another Load.
    if (m_frameImage)
        return false;
    m_frameImage = std::make_unique<CGdiPlusFrameImage>(ResolveProgramPath(path));
    m_path = path;
    return true;
}

void CGdiPlusAnimImage::Unload()
{
    m_frameImage.reset();
    m_path.clear();
}

void CGdiPlusAnimImage::Draw(QPainter* dc, const QRect& rect, bool stretch)
{
    if (!m_frameImage)
        return;
    if (stretch)
        m_frameImage->SetStretch(rect.width(), rect.height(), true);
    m_rect = rect;
    m_frameImage->DrawFrame(dc, rect);
}

void CGdiPlusAnimImage::Tick(QWidget* window)
{
    const DWORD now = GetTickCount();
    if (!m_frameImage || m_paused)
        return;
    const int delay = m_frameImage->FrameDelay();
    const DWORD wait = static_cast<DWORD>(delay < kMinFrameMs ? kShortFrameMs : delay);
    // The unsigned difference stays right when the tick counter wraps to 0.
    if (now - m_lastAdvance < wait)
        return;
    m_lastAdvance = now;
    m_frameImage->NextFrame();
    if (window)
        window->update(m_rect);
}
