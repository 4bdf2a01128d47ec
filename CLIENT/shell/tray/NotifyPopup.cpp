/*
 * Shows one announcement at a time in a small frameless window that slides up at the lower right
 * corner of the work area, stays a while and hides itself. Show() stores the content and starts
 * the slide timer; OnTimer() raises the window step by step, then exchanges that timer for the
 * stay timer. A left click hides the window and passes the content to the handler given at
 * construction. A new Show() during any of this starts over with the new content.
 */
#include "NotifyPopup.h"

#include "DrawHelpers.h"
#include "ToolkitFont.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr COLORREF kGradientLeft = RGB(248, 255, 254);
constexpr COLORREF kGradientRight = RGB(111, 255, 254);
constexpr int kTitleFontHeight = 16;
constexpr int kBodyFontHeight = 12;

// The program's mark, drawn here: a blue disc with a white ring.
void DrawProgramIcon(QPainter& p, const QPoint& at)
{
    // The caller goes on drawing with the same painter, so its pen, brush and hints are put back
    // afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.setBrush(QColor(30, 90, 200));
    p.drawEllipse(QRect(at, QSize(24, 24)).adjusted(1, 1, -1, -1));
    p.restore();
}

QRect WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed area keeps the placing arithmetic valid.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

CNotifyPopup::CNotifyPopup(PopupClickHandler onClick)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_onClick(std::move(onClick))
    , m_titleFont(ToolkitFont(kTitleFontHeight, QFont::Bold))
    , m_bodyFont(ToolkitFont(kBodyFontHeight))
{
    setObjectName(QStringLiteral("notifyPopup"));
    // Together with the no-focus flags this keeps the popup from taking the keyboard from the
    // window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_titleFont.setUnderline(true);
    setFixedSize(kWidth, kHeight);
}

CNotifyPopup::~CNotifyPopup()
{
    StopTimers();
}

LRESULT CNotifyPopup::OnWindowMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void CNotifyPopup::StopTimers()
{
    if (m_slideTimer != 0)
        KillTimer(m_registration.hwnd(), m_slideTimer);
    if (m_stayTimer != 0)
        KillTimer(m_registration.hwnd(), m_stayTimer);
    // Zero means not running, so a second call does nothing.
    m_slideTimer = 0;
    m_stayTimer = 0;
}

void CNotifyPopup::Hide()
{
    StopTimers();
    hide();
}

void CNotifyPopup::Show(const PopupContent& content, bool)
{
    // Timers of an earlier announcement must go first, or its stay timer could hide the new one
    // early. The work area is read afresh for each showing.
    StopTimers();
    m_content = content;
    m_area = WorkArea();
    m_offset = 0;
    PlaceAtOffset();
    m_slideTimer = SetTimer(m_registration.hwnd(), kSlideTimer, kSlidePeriod);
    show();
    raise();
    update();
}

void CNotifyPopup::PlaceAtOffset()
{
    // Starts just below the work area and rises by the offset.
    move(m_area.right() + 1 - kWidth, m_area.bottom() + 1 - m_offset);
}

void CNotifyPopup::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kStayTimer) {
        Hide();
        return;
    }
    if (nIDEvent != kSlideTimer)
        return;
    // Capped at the full height, so a last step that would overshoot cannot lift the window off
    // the area's lower edge.
    m_offset = std::min(m_offset + kSlideStep, kHeight);
    PlaceAtOffset();
    if (m_offset < kHeight)
        return;
    // From here only the stay timer runs, and its first tick hides the popup.
    KillTimer(m_registration.hwnd(), m_slideTimer);
    m_slideTimer = 0;
    m_stayTimer = SetTimer(m_registration.hwnd(), kStayTimer, kStayPeriod);
}

void CNotifyPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FillGradient(p, rect(), GRADIENT_FILL_RECT_H, kGradientLeft, kGradientRight);
    DrawProgramIcon(p, QPoint(8, 12));
    p.setFont(m_titleFont);
    p.setPen(QColor(0, 0, 255));
    // A long title is cut at its rectangle's edge, a long body at the bottom.
    const QRect titleRect(40, 12, width() - 40, 32);
    p.setClipRect(titleRect);
    p.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, m_content.title);
    const QRect bodyRect(16, 50, width() - 8 - 16, kHeight - 8 - 50);
    p.setFont(m_bodyFont);
    p.setPen(QColor(0, 0, 0));
    p.setClipRect(bodyRect);
    p.drawText(bodyRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_content.text);
}

void CNotifyPopup::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Hidden first: what the click opens may announce something new through this popup.
    const PopupContent clicked = m_content;
    // The handler gets the copy because a Show() from inside it overwrites m_content.
    Hide();
    if (m_onClick)
        m_onClick(clicked);
}

std::unique_ptr<INotifyPopup> MakeNotifyPopup(PopupClickHandler onClick)
{
    return std::make_unique<CNotifyPopup>(std::move(onClick));
}
