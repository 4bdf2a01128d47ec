/*
 * Adapts the shared drawing helpers to QRect and paints the library's window icon in code, so no
 * picture file has to be loaded for it.
 */
#include "ParaDrawing.h"

#include "DrawHelpers.h"
#include "InterfaceColors.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

void DrawGradientBar(QPainter& painter, const QRect& rect, COLORREF start, COLORREF end, int direction)
{
    FillGradientBands(painter, rect, start, end, direction);
}

void DrawBorderLines(QPainter& painter, const QRect& rect, COLORREF colour, int penWidth)
{
    // GDI rectangles end just outside: right and bottom are one past the last pixel.
    DrawFrameRectEx(painter, rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height(), colour,
                    penWidth);
}

QIcon LoadParaIcon()
{
    QIcon icon;
    // All measures scale with the size, so both pictures show the same face: the outline is 1
    // pixel wide at 16 and 2 at 32.
    for (const int size : {16, 32}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(57, 142, 206), size / 16.0));
        p.setBrush(QColor(255, 214, 90));
        p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
        p.setBrush(QColor(40, 40, 40));
        p.setPen(Qt::NoPen);
        const double eye = size / 10.0;
        p.drawEllipse(QPointF(size * 0.35, size * 0.4), eye, eye);
        p.drawEllipse(QPointF(size * 0.65, size * 0.4), eye, eye);
        p.setPen(QPen(QColor(40, 40, 40), size / 14.0));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, and a negative span runs clockwise: from -20
        // to -160 degrees through the bottom, which makes a smile.
        p.drawArc(QRectF(size * 0.28, size * 0.35, size * 0.44, size * 0.38), -20 * 16, -140 * 16);
        icon.addPixmap(picture);
    }
    return icon;
}
