#pragma once

#include "PictureHelpers.h"
#include "WinTypes.h"

#include <QIcon>

class QImage;
class QPainter;
class QRect;

// Drawing routines the library's windows share.

// 64 solid bands from start towards end along the direction (kGradientHorizontal 1 or kGradientVertical 2
// of DrawHelpers.h); bands of no width are left out.
void DrawGradientBar(QPainter& painter, const QRect& rect, COLORREF start, COLORREF end, int direction);

// The four border lines of rect (right and bottom one pixel inside) with a pen of the colour and width.
void DrawBorderLines(QPainter& painter, const QRect& rect, COLORREF colour, int penWidth);

// The library's window icon.
QIcon LoadParaIcon();
