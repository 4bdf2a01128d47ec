/*
 * Implements a clickable bar that reports to an owner window by message. Create places the bar and
 * stores the owner; the mouse handlers then keep m_hover and m_pressed, which choose the colours
 * and the caption's offset in paintEvent. A left press followed by its release sends the click
 * message with the button and the state last given to SetSelected.
 */
#include "RoundTabButton.h"

#include "DrawHelpers.h"
#include "SystemColors.h"
#include "ToolkitFont.h"
#include "WindowTable.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The shape of a rounded rectangle with a 3 by 3 corner ellipse: each corner loses its outermost pixel.
QRegion CornerCutRegion(int w, int h)
{
    QRegion region(0, 0, w, h);
    // QRegion sizes are counts, so the last column and row are w - 1 and h - 1.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        region -= QRegion(corner.x(), corner.y(), 1, 1);
    return region;
}

} // namespace

CRoundTabButton::CRoundTabButton(QWidget* parent)
    : QWidget(parent), m_font(ToolkitFont(12))
{
    // Lets hovering be noticed with no button held.
    setMouseTracking(true);
}

bool CRoundTabButton::Create(QWidget* parent, HWND owner, int left, int top, int right, int bottom,
    const QString& caption)
{
    if (!parent)
        return false;
    setParent(parent);
    // A right or bottom edge before its opposite gives an empty size, not a negative one.
    setGeometry(RectLTRB(left, top, std::max(left, right), std::max(top, bottom)));
    m_caption = caption;
    m_owner = owner;
    // Needed even for a bar that was visible before, since setParent hides the widget.
    show();
    return true;
}

void CRoundTabButton::SetSelected(int state)
{
    m_state = state;
    update();
}

void CRoundTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, ColorRefToQColor(m_bkColor));
    const COLORREF c1 = m_hover ? m_hoverColor : m_normalColor;
    const COLORREF c2 = m_hover ? m_hoverGradientEnd : m_normalGradientEnd;
    // A bar 400 wide is solid up to 250 and graded over the last 150. One 100 wide has no solid
    // part, and its gradient rectangle starts at -50, outside the widget.
    const int solidRight = width() - kGradientWidth;
    if (solidRight > 0)
        p.fillRect(RectLTRB(0, 0, solidRight, height()), ColorRefToQColor(c1));
    FillGradientBands(p, RectLTRB(solidRight, 0, width(), height()), c1, c2, kGradientVertical);

    // Pressed, the caption moves one pixel right and down.
    const QRect caption = m_pressed ? RectLTRB(1, 2, width(), height()) : r;
    p.setFont(m_font);
    p.setPen(ColorRefToQColor(m_textColor));
    p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void CRoundTabButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask is tied to the size and has to be rebuilt with it. Pixels outside it are neither
    // shown nor hit by the mouse.
    if (width() > 0 && height() > 0)
        setMask(CornerCutRegion(width(), height()));
    else
        clearMask();
    update();
}

void CRoundTabButton::mouseMoveEvent(QMouseEvent* event)
{
    // While pressed, moves do not bring back the hover look that the press switched off.
    if (!m_pressed && !m_hover) {
        m_hover = true;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CRoundTabButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void CRoundTabButton::mousePressEvent(QMouseEvent* event)
{
    // The press grabs the mouse: the release comes here wherever it happens.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_hover = false;
        update();
    }
    QWidget::mousePressEvent(event);
}

void CRoundTabButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Other buttons, and a left release with no press recorded here, go to the base class without
    // a click message.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    m_hover = true;
    update();
    QWidget::mouseReleaseEvent(event);
    // Last: the owner may act on the click in ways that reach back to this button.
    if (m_owner)
        SendMessage(m_owner, m_clickMessage, reinterpret_cast<WPARAM>(this), m_state);
}
