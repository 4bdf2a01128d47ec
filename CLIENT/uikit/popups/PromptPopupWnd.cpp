/*
 * Shows and hides a small toolbar over a video tile by means of three one-shot timers. Popup
 * places the still hidden window, makes the buttons and starts the ready timer; once that has run
 * out, MoveToCursor may show the toolbar at once. NotifyMouseState starts the show or hide timer
 * as the mouse enters or leaves, and OnTimer does the work when they expire. A click hands the
 * button's command to the owner given to Popup.
 */
#include "PromptPopupWnd.h"

#include "BitmapRgnButton.h"

#include <QCursor>
#include <QPainter>

#include <iterator>

namespace {

struct ToolbarButton {
    int id;
    QRect rect;
    UINT normal, pressed, hover;
    const char* tip;
    int command;
};

// The order must match the targets array in CreateButtons, which pairs the two by position.
const ToolbarButton kButtons[] = {
    {CPromptPopupWnd::IDC_STOP, QRect(1, 1, 20, 20), 585, 586, 587, "停止接收视音频", CPromptPopupWnd::kCommandStop},
    {CPromptPopupWnd::IDC_NORMAL, QRect(22, 1, 20, 20), 579, 580, 581, "恢复到普通窗口模式",
        CPromptPopupWnd::kCommandNormal},
    {CPromptPopupWnd::IDC_ZOOM, QRect(43, 1, 20, 20), 725, 726, 727, "放大视频", CPromptPopupWnd::kCommandZoom},
};

} // namespace

CPromptPopupWnd::CPromptPopupWnd()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_timers(*this, [this](UINT_PTR id) { OnTimer(id); })
{
    // Showing the toolbar must not take the focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CPromptPopupWnd::~CPromptPopupWnd() = default;

QRect CPromptPopupWnd::Placement(const QRect& tile) const
{
    // QRect::right() and bottom() lie one pixel inside the edge, so the edges are summed here. A
    // tile at (100, 50) sized 320 by 240 has its corner at (420, 290), which puts the toolbar at
    // (354, 268).
    const int right = tile.left() + tile.width();
    const int bottom = tile.top() + tile.height();
    return QRect(right - kWidth, bottom - kHeight, kWidth, kHeight);
}

int CPromptPopupWnd::Popup(int mode, const QRect& target, IPromptPopupOwner* owner)
{
    if (mode != kToolbarMode)
        return 0;
    m_rcTarget = target;
    m_nMode = mode;
    // Kept as a plain pointer and read at each click, so the owner must outlive the toolbar's use
    // or be replaced by another Popup.
    m_pOwner = owner;
    m_rcPlace = Placement(target);
    setGeometry(m_rcPlace);
    if (!CreateButtons())
        return 0;
    m_timers.Start(kReadyTimer, kReadyDelayMs);
    return 1;
}

bool CPromptPopupWnd::CreateButtons()
{
    // A second Popup reuses the buttons made by the first.
    if (m_btnStop)
        return true;
    CBitmapRgnButton** targets[] = {&m_btnStop, &m_btnNormal, &m_btnZoom};
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        const ToolbarButton& b = kButtons[i];
        auto* button = new CBitmapRgnButton(this);
        button->setObjectName(QString::number(b.id));
        button->setGeometry(b.rect);
        button->setFocusPolicy(Qt::NoFocus);
        button->LoadBitmaps(b.normal, b.pressed, b.hover, b.normal, 0);
        button->SetTooltipText(QString::fromUtf8(b.tip));
        const int command = b.command;
        connect(button, &QPushButton::clicked, this, [this, command] {
            if (m_pOwner)
                m_pOwner->OnTileCommand(command, 0);
        });
        *targets[i] = button;
    }
    return true;
}

CBitmapRgnButton* CPromptPopupWnd::Button(int id) const
{
    switch (id) {
    case IDC_STOP:
        return m_btnStop;
    case IDC_NORMAL:
        return m_btnNormal;
    case IDC_ZOOM:
        return m_btnZoom;
    default:
        return nullptr;
    }
}

void CPromptPopupWnd::MoveToCursor(const QRect& place, const QRect& tile)
{
    if (m_nMode != kToolbarMode)
        return;
    m_rcPlace = place;
    m_rcAnchor = tile;
    // Before the ready timer has run out the position is only remembered; ShowAt works out the
    // place again from the tile.
    if (m_bReady)
        ShowAt(tile);
}

void CPromptPopupWnd::ShowAt(const QRect& tile)
{
    m_rcPlace = Placement(tile);
    setGeometry(m_rcPlace);
    show();
    raise();
    m_bShown = true;
}

int CPromptPopupWnd::NotifyMouseState(int state)
{
    if (m_nMode != kToolbarMode)
        return 0;
    // A delay of 0 or less becomes 1 ms, so hiding still goes through the timer and never happens
    // inside the caller's mouse handling.
    if (state == kMouseLeft && m_bShown)
        m_timers.Start(kHideTimer, m_nHideDelay > 0 ? static_cast<UINT>(m_nHideDelay) : 1);
    else if (state == kMouseEntered && !m_bShown)
        m_timers.Start(kShowTimer, kShowDelayMs);
    return 1;
}

void CPromptPopupWnd::OnTimer(UINT_PTR id)
{
    // Stopping the timer first makes it one-shot, and lets the cases below start another one.
    m_timers.Stop(id);
    switch (id) {
    case kReadyTimer:
        m_bReady = true;
        break;
    case kShowTimer:
        // Until MoveToCursor has named a tile, the one given to Popup is used.
        ShowAt(m_rcAnchor.isNull() ? m_rcTarget : m_rcAnchor);
        if (m_nShowTime > 0)
            m_timers.Start(kHideTimer, static_cast<UINT>(m_nShowTime));
        break;
    case kHideTimer:
        hide();
        m_bShown = false;
        break;
    default:
        break;
    }
}

bool CPromptPopupWnd::IsUnder(const QPoint& global) const
{
    return m_bShown && geometry().contains(global);
}

void CPromptPopupWnd::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_rcAnchor.contains(QCursor::pos()))
        NotifyMouseState(kMouseLeft);
}

void CPromptPopupWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 243, 250));
}
