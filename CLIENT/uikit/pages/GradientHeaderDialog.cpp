/*
 * Paints a settings page's frame, gradient band and title; SetHeaderText requests the repaint
 * itself.
 */
#include "GradientHeaderDialog.h"

#include "DrawHelpers.h"
#include "ToolkitFont.h"

#include <QPainter>

CGradientHeaderDialog::CGradientHeaderDialog(QWidget* parent)
    : QDialog(parent),
      m_strHeader(QStringLiteral("你沁在地")),
      m_fontHeader(ToolkitFont(16, QFont::Bold))
{
}

void CGradientHeaderDialog::SetHeaderText(const QString& text)
{
    m_strHeader = text;
    update();
}

void CGradientHeaderDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    DrawFrameRectEx(p, r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), m_clrFrame, 1);
    // Starts inside the one-pixel frame so that the gradient does not cover it: a page 200 wide
    // gets a band from x 1, 198 wide.
    const QRect band(r.left() + 1, r.top() + 1, r.width() - 2, m_bandHeight);
    FillGradientBands(p, band, kBandTop, m_bandBottom, kGradientVertical);
    p.setFont(m_fontHeader);
    p.setPen(ColorRefToQColor(m_clrTitle));
    p.drawText(band.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strHeader);
}
