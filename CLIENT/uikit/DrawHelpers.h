#pragma once

#include "InterfaceColors.h"

#include <QPainter>
#include <QRect>

// A 1-pixel horizontal or vertical line from (x0, y0) towards (x1, y1), leaving out the end point.
void DrawGdiLine(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour);

// Outlines (left, top)-(right, bottom) with a 1-pixel line; like GDI line drawing, every end
// point is left out, so the pixel (right, top) stays untouched.
void DrawFrameRect(QPainter& p, int left, int top, int right, int bottom, COLORREF colour);

// As DrawFrameRect with a pen of the given width, with the bottom and right lines one pixel inside.
void DrawFrameRectEx(QPainter& p, int left, int top, int right, int bottom, COLORREF colour, int penWidth);

enum GradientDirection {
    kGradientHorizontal = 1, // bands from left to right
    kGradientVertical = 2,   // bands from top to bottom
};

constexpr int kGradientBandCount = 64;

// Colour of band i (0..63) between start and end; the end colour itself is never reached.
COLORREF GradientBandColor(COLORREF start, COLORREF end, int band);

// Fills rect with 64 solid bands stepping from start towards end.
void FillGradientBands(QPainter& p, const QRect& rect, COLORREF start, COLORREF end, int direction);

// Fills rect with a smooth vertical gradient, one row at a time, from top to bottom colour.
void FillGradientRows(QPainter& p, const QRect& rect, const QColor& top, const QColor& bottom);

enum GradientFillMode {
    GRADIENT_FILL_RECT_H = 0, // start colour at the left, end colour at the right
    GRADIENT_FILL_RECT_V = 1, // start colour at the top, end colour at the bottom
};

// Fills rect with a smooth gradient from start to end; false for a mode that is neither of the two.
bool FillGradient(QPainter& p, const QRect& rect, int mode, COLORREF start, COLORREF end);

// A one-pixel box: top and left lines in topLeft, right and bottom lines (which win at the corners) in
// bottomRight.
void Draw3dRect(QPainter& p, const QRect& rect, COLORREF topLeft, COLORREF bottomRight);

// The 3-D edges of a control: raised (light at the top-left) or sunken (dark at the top-left), two pixels wide.
void DrawEdge(QPainter& p, const QRect& rect, bool sunken);

// A dotted one-pixel outline, every other pixel along the edges, as a focus rectangle is drawn.
void DrawFocusRect(QPainter& p, const QRect& r);
