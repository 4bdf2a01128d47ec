/*
 * Paints a label's text itself, using its own font and colours instead of the widget's font and
 * palette.
 */
#include "SkinStatic.h"

#include "ToolkitFont.h"

#include <QPainter>

CSkinStatic::CSkinStatic(QWidget* parent)
    : QLabel(parent),
      m_font(ToolkitFont(12))
{
}

CSkinStatic::CSkinStatic(const QString& text, QWidget* parent)
    : CSkinStatic(parent)
{
    setText(text);
}

void CSkinStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // When transparent, nothing is filled and whatever lies behind remains visible.
    if (!m_transparent)
        p.fillRect(rect(), ColorRefToQColor(m_bkColor));
    p.setFont(m_font);
    p.setPen(ColorRefToQColor(m_textColor));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}
