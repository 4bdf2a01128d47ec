/*
 * Loads one picture into the window's own record, fits it into a framed box and steps its frames
 * on a timer. Loading goes through Clear, which stops the timer and drops the previous picture,
 * and then LoadPath, which starts the timer only for pictures of two or more frames. Painting
 * draws whatever the record holds once ready is set.
 */
#include "FacePreviewWnd.h"

#include "AnimatedImage.h"
#include "DialogKeys.h"
#include "DrawHelpers.h"
#include "InterfaceColors.h"
#include "ParaDrawing.h"
#include "TimerSource.h"

#include <QPainter>

namespace {

constexpr int kInset = 2;

// One axis: a picture smaller than the room keeps its size in the middle, a larger one takes the room.
std::pair<int, int> FitAxis(int picture, int room)
{
    // In the 112 box the room is 108: a picture 50 wide starts at 2 + 29 = 31 and keeps its 50,
    // one 200 wide starts at 2 and gets 108.
    if (picture < room)
        return {kInset + (room - picture) / 2, picture};
    return {kInset, room};
}

} // namespace

CFacePreviewWnd::CFacePreviewWnd(int side, QWidget* parent)
    : QWidget(parent), m_registration(*this, *this)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    // Qt need not erase the background, as paintEvent covers the whole window from its buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CFacePreviewWnd::~CFacePreviewWnd()
{
    StopAnimation();
}

void CFacePreviewWnd::Clear()
{
    StopAnimation();
    m_record.ReleasePictures();
    m_record.ready = 0;
    m_record.path[0] = '\0';
    m_record.tip[0] = '\0';
    m_record.shortcut[0] = '\0';
    update();
}

void CFacePreviewWnd::LoadRecord(const EmoticonRecord* record)
{
    // Clear empties m_record first, so the argument must not be this window's own Shown() record.
    Clear();
    if (!record)
        return;
    m_record.SetTip(record->tip);
    m_record.SetShortcut(record->shortcut);
    LoadPath(record->path);
}

// Expects Clear to have run, since ready is only ever set here. After a failed load it stays 0 and
// the box shows just its frame.
void CFacePreviewWnd::LoadPath(std::string_view path)
{
    m_record.SetPath(path);
    if (m_record.LoadPicture() == EmoticonRecord::LoadResult::kLoaded)
        m_record.ready = 1;
    update();
    if (m_record.ready && m_record.animated && m_record.animated->FrameCount() >= 2)
        StartAnimation();
}

QRect CFacePreviewWnd::FittedRect() const
{
    const int roomW = width() - 2 * kInset;
    const int roomH = height() - 2 * kInset;
    const auto [x, w] = FitAxis(m_record.width, roomW);
    const auto [y, h] = FitAxis(m_record.height, roomH);
    return QRect(x, y, w, h);
}

void CFacePreviewWnd::StartAnimation()
{
    // Counting from now gives the first frame its full delay.
    m_lastStep = ::GetTickCount();
    ::SetTimer(GetSafeHwnd(), kAnimationTimer, kAnimationPeriodMs);
}

void CFacePreviewWnd::StopAnimation()
{
    ::KillTimer(GetSafeHwnd(), kAnimationTimer);
}

void CFacePreviewWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAnimationTimer)
        return;
    AnimatedImage* image = m_record.animated.get();
    if (!m_record.ready || !image) {
        StopAnimation();
        return;
    }
    int delay = image->CurrentDelay();
    if (delay < kShortestFrameMs)
        delay = kShortFrameMs;
    const DWORD now = ::GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. A stored delay of 10 ms was raised to 100 above, so such a frame waits about five ticks.
    if (now - m_lastStep < static_cast<DWORD>(delay))
        return;
    m_lastStep = now;
    image->NextFrame();
    update(FittedRect());
}

LRESULT CFacePreviewWnd::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CFacePreviewWnd::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

// Everything is drawn into an off-screen image first to avoid flicker; the inner block ends its
// painter before the image is copied to the window.
void CFacePreviewWnd::paintEvent(QPaintEvent*)
{
    QImage buffer(size(), QImage::Format_RGB32);
    buffer.fill(Qt::white);
    {
        QPainter p(&buffer);
        DrawBorderLines(p, rect(), kFrameColour, 1);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect fitted = FittedRect();
        if (m_record.ready && m_record.animated) {
            m_record.animated->SetDrawSize(fitted.size(), true);
            m_record.animated->DrawFrame(p, fitted.topLeft());
        } else if (m_record.ready && !m_record.still.isNull()) {
            p.drawImage(fitted, m_record.still);
        }
    }
    QPainter screen(this);
    screen.drawImage(0, 0, buffer);
}

CFacePreviewBox::CFacePreviewBox(QWidget* parent)
    : CFacePreviewWnd(kSide, parent)
{
}

void CFacePreviewBox::LoadFile(std::string_view path)
{
    Clear();
    if (!path.empty())
        LoadPath(path);
}

CFaceHoverPreview::CFaceHoverPreview(QWidget* owner, QWidget* parent)
    : CFacePreviewWnd(kSide, parent), m_owner(owner)
{
}

void CFaceHoverPreview::LoadHovered(const EmoticonRecord* record)
{
    if (!m_owner)
        return;
    LoadRecord(record);
}
