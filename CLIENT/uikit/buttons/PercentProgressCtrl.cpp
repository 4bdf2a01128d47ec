/*
 * Shows a position within a range as a two-part bar with text over it. SetPos compares the new
 * filled width with the one stored in m_nBarWidth and repaints only on a difference, so frequent
 * small steps cost little. Painting derives everything again from range, position and current
 * size.
 */
#include "PercentProgressCtrl.h"

#include "SystemColors.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A double truncated toward zero into 64 bits, kept within range (a far overshoot must not overflow).
std::int64_t Truncate64(double value)
{
    // Just below the 64-bit limit of about 9.22e18, so the cast stays defined.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

} // namespace

CPercentProgressCtrl::CPercentProgressCtrl(QWidget* parent)
    : QWidget(parent),
      m_clrBar(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrBack(GetSysColor(COLOR_WINDOW)),
      m_clrTextOnBack(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrTextOnBar(GetSysColor(COLOR_WINDOW))
{
}

std::int64_t CPercentProgressCtrl::SetRange(std::int64_t lower, std::int64_t upper)
{
    m_nMin = lower;
    m_nMax = upper;
    return m_nMax;
}

double CPercentProgressCtrl::Fraction() const
{
    // Differences of far-apart ends are taken in floating point, where they cannot overflow.
    return (static_cast<double>(m_nPos) - static_cast<double>(m_nMin))
        / (static_cast<double>(m_nMax) - static_cast<double>(m_nMin));
}

std::int64_t CPercentProgressCtrl::FilledWidth() const
{
    // An empty or reversed range counts as unfilled, which also keeps Fraction from dividing by
    // zero here.
    if (m_nMin >= m_nMax)
        return 0;
    // Position 50 in 0 to 200 on a bar 120 wide gives 0.25 * 120 = 30.
    return Truncate64(Fraction() * width());
}

std::int64_t CPercentProgressCtrl::SetPos(std::int64_t pos)
{
    const std::int64_t previous = m_nPos;
    m_nPos = pos;
    const std::int64_t bar = FilledWidth();
    // With range 0 to 1000 and 100 pixels, positions 500 to 509 all give 50, so moving among them
    // paints nothing.
    if (bar != m_nBarWidth) {
        m_nBarWidth = bar;
        repaint();
    }
    return previous;
}

void CPercentProgressCtrl::SetWindowText(const QString& text)
{
    if (text == m_strText)
        return;
    m_strText = text;
    update();
}

QString CPercentProgressCtrl::ShownText() const
{
    if (!m_strText.isEmpty())
        return m_strText;
    const std::int64_t percent = Truncate64(Fraction() * 100.0);
    return QStringLiteral("%1%").arg(std::clamp<std::int64_t>(percent, INT_MIN, INT_MAX));
}

void CPercentProgressCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stored width belonged to the old size and no longer says what is on screen.
    m_nBarWidth = -1;
}

void CPercentProgressCtrl::paintEvent(QPaintEvent*)
{
    if (m_nMin >= m_nMax)
        return;
    QPainter p(this);
    const QRect r = rect();
    // A position outside the range gives a width below 0 or beyond the bar; the two rectangles
    // need it inside.
    const int filled = static_cast<int>(std::clamp<std::int64_t>(FilledWidth(), 0, r.width()));
    const QRect bar(r.left(), r.top(), filled, r.height());
    const QRect rest(r.left() + filled, r.top(), r.width() - filled, r.height());
    p.fillRect(bar, ColorRefToQColor(m_clrBar));
    p.fillRect(rest, ColorRefToQColor(m_clrBack));
    const QString text = ShownText();
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // The same text is drawn twice at the same place, each time clipped to one part, so a letter
    // on the border changes colour within itself.
    p.setClipRect(bar);
    p.setPen(ColorRefToQColor(m_clrTextOnBar));
    p.drawText(r, flags, text);
    p.setClipRect(rest);
    p.setPen(ColorRefToQColor(m_clrTextOnBack));
    p.drawText(r, flags, text);
}
