#pragma once

#include "InterfaceColors.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <vector>

// The plain drawing functions of the owner-drawn menus.

enum GradientBitmapDirection {
    kGradientBottomUp = 0,      // start colour at the bottom
    kGradientDiagonalDown = 1,  // half the table across, the other half down
    kGradientLeftRight = 2,     // start colour at the left
    kGradientDiagonalUp = 3,    // as 1, mirrored left to right
};

constexpr int kMaxGradientSteps = 256;

// The colour table of a gradient: steps entries (at most 256, at least 1) from start to end, as 0x00RRGGBB.
std::vector<QRgb> GradientTable(COLORREF start, COLORREF end, int steps);

// A cx by cy picture filled with the gradient in the given direction; black for an unknown direction.
QImage CreateGradientBitmap(COLORREF start, COLORREF end, int cx, int cy, int direction, int steps);

void FillSolid(QPainter& p, const QRect& rect, COLORREF colour);

// The one-pixel edges the menus draw around icon boxes.
void DrawSunkenEdge(QPainter& p, const QRect& rect);
void DrawRaisedEdge(QPainter& p, const QRect& rect);
// An etched line along the top of rect (a shadow row over a highlight row).
void DrawEtchedTop(QPainter& p, const QRect& rect);

// The disabled look of an icon stretched to rect: its shape in the highlight colour one pixel down
// and right, under its shape in the shadow colour.
void DrawEmbossed(QPainter& p, const QPixmap& icon, const QRect& rect);

// The menu check mark glyph, centred in rect.
void DrawMenuCheck(QPainter& p, const QRect& rect, const QColor& colour);

// The arrow of an entry that opens a submenu, centred in rect, pointing right.
void DrawSubmenuArrow(QPainter& p, const QRect& rect, const QColor& colour);
