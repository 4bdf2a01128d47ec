/*
 * Paints a one-line label from its own colours and font, while the text itself stays in QLabel.
 * Each setter stores its value and asks for a repaint.
 */
#include "ParaLabel.h"

#include "InterfaceColors.h"
#include "ToolkitFont.h"

#include <QPainter>

CParaLabel::CParaLabel(QWidget* parent)
    : QLabel(parent), m_background(RGB(255, 255, 255)), m_textColour(RGB(0, 0, 0)), m_font(ToolkitFont(12))
{
}

void CParaLabel::SetBackgroundColor(COLORREF colour)
{
    m_background = colour;
    update();
}

void CParaLabel::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    update();
}

void CParaLabel::SetLabelFont(const QFont& font)
{
    // Kept apart from the widget's font, so font() does not report it.
    m_font = font;
    update();
}

void CParaLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorRefToQColor(m_background));
    p.setFont(m_font);
    p.setPen(ColorRefToQColor(m_textColour));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
