#pragma once

#include "InterfaceColors.h"
#include "ThemeApi.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <array>
#include <optional>

// The arrow glyphs of the scroll buttons, 8 by 7 pixels each.
enum TabGlyph { kGlyphFirst = 0, kGlyphPrevious = 1, kGlyphNext = 2, kGlyphLast = 3 };
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 7;

// Whether pixel (x, y) of glyph belongs to the arrow.
bool GlyphPixel(TabGlyph glyph, int x, int y);
// Draws the glyph in one colour at topLeft; the target keeps its pixels around the arrow.
void DrawButtonGlyph(QPainter& p, const QPoint& topLeft, TabGlyph glyph, const QColor& colour);

// A push-button face in the classic look, sunken when pushed.
void DrawClassicButtonFace(QPainter& p, const QRect& rect, bool pushed);

// A visual-style picture that holds four faces (normal, hot, pressed, disabled) side by side or one above
// the other, and the margins that stay unscaled when a face is stretched.
struct ThemedFace {
    QImage image;
    bool horizontal = false;
    ThemeApi::MARGINS margins;
};
// Draws face frame (0..3) over rect: corners as they are, edges stretched along, the centre both ways.
void DrawThemedButtonFace(QPainter& p, const QRect& rect, const ThemedFace& face, int frame);

// The glyph colour of each of four frames of a glyph picture: the first pixel that is not transparent,
// column by column from the left (side-by-side frames) or row by row from the top. Nothing when a frame has
// no such pixel.
std::optional<std::array<COLORREF, 4>> GlyphColoursFromImage(const QImage& image, COLORREF transparent,
    bool horizontal);
