/*
 * Implements a text link that changes colour and cursor under the mouse and shortens its text to
 * fit. The first mouse move starts the hover and saves the normal colour; EndHover() restores it.
 * Painting converts the text to GBK once, then has LinkLabelShownText() decide how much of it
 * fits.
 */
#include "ParaLinkLabel.h"

#include "GbkText.h"
#include "HoverLabel.h"
#include "InterfaceColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CParaLinkLabel::CParaLinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Without tracking, moves arrive only while a button is held, and the hover starts from a
    // move.
    setMouseTracking(true);
    if (parent)
        setFont(parent->font());
}

void CParaLinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_hovering) {
        m_hovering = true;
        if (m_colourOnHover) {
            m_savedColour = m_textColour;
            m_textColour = kHoverColour;
        }
        setCursor(Qt::PointingHandCursor);
        update();
    } else if (!rect().contains(event->position().toPoint())) {
        // While a button is held the label keeps receiving moves from outside its area, so the
        // hover can end here before any leave event.
        EndHover();
    }
    QLabel::mouseMoveEvent(event);
}

void CParaLinkLabel::leaveEvent(QEvent* event)
{
    EndHover();
    QLabel::leaveEvent(event);
}

void CParaLinkLabel::EndHover()
{
    if (!m_hovering)
        return;
    m_hovering = false;
    if (m_colourOnHover)
        m_textColour = m_savedColour;
    unsetCursor();
    update();
}

void CParaLinkLabel::mousePressEvent(QMouseEvent* event)
{
    update();
    QLabel::mousePressEvent(event);
    // The click is sent on the press, without waiting for the release.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

namespace {

constexpr int kTextLeft = 4;
const QString kDots = QStringLiteral("...");

} // namespace

std::string LinkLabelShownText(std::string_view gbk, const QFontMetrics& metrics, int width, bool* cut)
{
    *cut = metrics.horizontalAdvance(GbkToQString(gbk)) > width - kTextLeft;
    if (!*cut)
        return std::string(gbk);
    // With width 100 and dots 12 wide, dotsLeft is 88 and the text gets 84 pixels; drawn from x =
    // 4, it ends where the dots begin.
    const int dotsLeft = width - metrics.horizontalAdvance(kDots);
    const std::size_t fitting = FitGbkPrefix(gbk, metrics, dotsLeft - kTextLeft);
    const std::size_t shown = GbkSafeLength(gbk.data(), std::min(fitting, gbk.size()), CParaLinkLabel::kMaxShownBytes);
    return std::string(gbk.substr(0, shown));
}

void CParaLinkLabel::paintEvent(QPaintEvent*)
{
    if (!m_keptValid) {
        m_keptText = QStringToGbk(text());
        m_keptValid = true;
    }
    if (m_keptText.empty())
        return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(ColorRefToQColor(m_textColour));
    const QFontMetrics metrics(font());
    // drawText at a point takes the baseline: height 20, font height 14 and ascent 11 give 3 + 11
    // = 14.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    bool cut = false;
    const std::string shown = LinkLabelShownText(m_keptText, metrics, width(), &cut);
    if (cut)
        p.drawText(width() - metrics.horizontalAdvance(kDots), baseline, kDots);
    p.drawText(kTextLeft, baseline, GbkToQString(shown));
}
