/*
 * Paints the common look of a page: a one-pixel frame, a vertical gradient band along the top and
 * a title on that band. The setters store a colour, font, height or text and ask for a repaint,
 * and Qt merges several such requests into one painting.
 */
#include "ParaPageDlg.h"

#include "DrawHelpers.h"
#include "InterfaceColors.h"
#include "ParaDrawing.h"
#include "ToolkitFont.h"

#include <QPainter>

CParaPageDlg::CParaPageDlg(QWidget* parent)
    : QWidget(parent),
      m_titleColour(RGB(0, 0, 0)),
      m_titleFont(ToolkitFont(15, QFont::Bold)),
      m_frameColour(RGB(115, 121, 131)),
      m_gradientStart(RGB(255, 255, 255)),
      m_gradientEnd(RGB(132, 178, 255))
{
}

void CParaPageDlg::SetTitle(const QString& title)
{
    m_title = title;
    update();
}

void CParaPageDlg::SetTitleColor(COLORREF colour)
{
    m_titleColour = colour;
    update();
}

void CParaPageDlg::SetFrameColor(COLORREF colour)
{
    m_frameColour = colour;
    update();
}

void CParaPageDlg::SetGradientStart(COLORREF colour)
{
    m_gradientStart = colour;
    update();
}

void CParaPageDlg::SetGradientEnd(COLORREF colour)
{
    m_gradientEnd = colour;
    update();
}

void CParaPageDlg::SetBandHeight(int pixels)
{
    m_bandHeight = pixels;
    update();
}

void CParaPageDlg::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    update();
}

QRect CParaPageDlg::BandRect() const
{
    // Starts one pixel in so that the frame stays visible: at width 200 the band covers x = 1 to
    // 198, between the frame lines at 0 and 199.
    return QRect(1, 1, width() - 2, m_bandHeight);
}

void CParaPageDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawBorderLines(p, rect(), m_frameColour, 1);
    const QRect band = BandRect();
    DrawGradientBar(p, band, m_gradientStart, m_gradientEnd, kGradientVertical);
    p.setFont(m_titleFont);
    p.setPen(ColorRefToQColor(m_titleColour));
    // QRect::right() is the last column inside, hence the + 1; the title then ends
    // kTitleRightMargin pixels before the band does.
    const QRect titleRect(kTitleLeft, band.top(), band.right() + 1 - kTitleRightMargin - kTitleLeft, band.height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}
