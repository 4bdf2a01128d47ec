#pragma once

#include "InterfaceColors.h"

#include <QImage>
#include <QPainter>

// Copies (sx, sy, sw, sh) of src into (x, y, w, h) of dst, stretching when the sizes differ,
// and leaves every pixel whose colour is key unchanged in dst.
void DrawTransparentBitmap(QPainter& dst, int x, int y, int w, int h, const QImage& src, int sx, int sy, int sw,
    int sh, COLORREF key);

// Makes dst a (right - left) by (bottom - top) copy of src's pixels from its origin; false when
// the size is empty or too large, or src holds no picture.
bool CopyToMemoryDC(const QImage& src, QImage& dst, int left, int top, int right, int bottom);
