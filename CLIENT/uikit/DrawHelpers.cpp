/*
 * Paints lines, frames, gradients and 3-D edges on a QPainter, mostly as solid filled rectangles
 * rather than pen strokes. Lines and thin frames go through FillSpan, which applies the rule that
 * a line's end point is left out; DrawEdge nests two Draw3dRect boxes. The gradients work out one
 * colour per band, row or column in integer arithmetic. Nothing is kept between calls, and the one
 * function that changes painter settings restores them.
 */
#include "DrawHelpers.h"

#include "SystemColors.h"

namespace {

// Pixels of a GDI line from a to b along one axis, the end point left out.
void FillSpan(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour)
{
    // The start pixel is filled and the end pixel is not, in either direction: from x 5 to x 2,
    // the fill starts at 3 and is 3 wide, covering 3, 4 and 5. A slanted or zero-length line draws
    // nothing.
    if (y0 == y1 && x0 != x1) {
        const int from = x0 < x1 ? x0 : x1 + 1;
        p.fillRect(QRect(from, y0, x0 < x1 ? x1 - x0 : x0 - x1, 1), colour);
    } else if (x0 == x1 && y0 != y1) {
        const int from = y0 < y1 ? y0 : y1 + 1;
        p.fillRect(QRect(x0, from, 1, y0 < y1 ? y1 - y0 : y0 - y1), colour);
    }
}

} // namespace

void DrawGdiLine(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour)
{
    FillSpan(p, x0, y0, x1, y1, colour);
}

namespace {

int Channel(COLORREF c, int shift)
{
    // Shift 0 gives red, 8 green and 16 blue, following the COLORREF layout.
    return static_cast<int>((c >> shift) & 0xFF);
}

} // namespace

void DrawFrameRect(QPainter& p, int left, int top, int right, int bottom, COLORREF colour)
{
    const QColor c = ColorRefToQColor(colour);
    FillSpan(p, left, top, right, top, c);
    FillSpan(p, left, top, left, bottom, c);
    FillSpan(p, left, bottom, right, bottom, c);
    // Runs upwards so that it starts on (right, bottom), the pixel that the bottom line leaves
    // out.
    FillSpan(p, right, bottom, right, top, c);
}

void DrawFrameRectEx(QPainter& p, int left, int top, int right, int bottom, COLORREF colour, int penWidth)
{
    // Widths of zero and below also count as one pixel. With the right line at right - 1, the top
    // line already covers its upper corner, so this outline is closed all round.
    if (penWidth <= 1) {
        const QColor c = ColorRefToQColor(colour);
        FillSpan(p, left, top, right, top, c);
        FillSpan(p, left, top, left, bottom, c);
        FillSpan(p, left, bottom - 1, right - 1, bottom - 1, c);
        FillSpan(p, right - 1, bottom - 1, right - 1, top, c);
        return;
    }
    // The pen and the render hint would otherwise carry over into the caller's later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ColorRefToQColor(colour), penWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(left, top, right, top);
    p.drawLine(left, top, left, bottom);
    p.drawLine(left, bottom - 1, right - 1, bottom - 1);
    p.drawLine(right - 1, bottom - 1, right - 1, top);
    p.restore();
}

COLORREF GradientBandColor(COLORREF start, COLORREF end, int band)
{
    // Scales by 64 first and divides last, so that the fraction is lost only once. From 0 to 255,
    // band 32 gives 8160 >> 6 = 127 and band 63 gives 16065 >> 6 = 251.
    auto step = [band](int from, int to) { return (from * kGradientBandCount + band * (to - from)) >> 6; };
    return MakeColorRef(step(Channel(start, 0), Channel(end, 0)), step(Channel(start, 8), Channel(end, 8)),
        step(Channel(start, 16), Channel(end, 16)));
}

void FillGradientBands(QPainter& p, const QRect& rect, COLORREF start, COLORREF end, int direction)
{
    // Any direction other than kGradientHorizontal is painted as vertical.
    const bool horizontal = direction == kGradientHorizontal;
    const int origin = horizontal ? rect.left() : rect.top();
    const int extent = horizontal ? rect.width() : rect.height();
    for (int i = 0; i < kGradientBandCount; ++i) {
        // Each band ends where the next begins, so rounding leaves no gaps, and the last one ends
        // exactly at the extent. For 100 pixels, band 0 covers pixel 0 and band 1 covers pixels 1
        // and 2.
        const int from = origin + ((i * extent) >> 6);
        const int to = origin + (((i + 1) * extent) >> 6);
        // Below 64 pixels some bands round to nothing; at an extent of 10, band 0 runs from 0 to
        // 0.
        if (to <= from)
            continue;
        const QRect band = horizontal ? QRect(from, rect.top(), to - from, rect.height())
                                      : QRect(rect.left(), from, rect.width(), to - from);
        p.fillRect(band, ColorRefToQColor(GradientBandColor(start, end, i)));
    }
}

void FillGradientRows(QPainter& p, const QRect& rect, const QColor& top, const QColor& bottom)
{
    const int h = rect.height();
    if (h <= 0 || rect.width() <= 0)
        return;
    for (int y = 0; y < h; ++y) {
        // y stops at h - 1, so the bottom colour is approached but not reached: from 0 to 100 over
        // four rows gives 0, 25, 50 and 75.
        auto mix = [y, h](int a, int b) { return a + (b - a) * y / h; };
        p.fillRect(QRect(rect.left(), rect.top() + y, rect.width(), 1),
            QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue())));
    }
}

bool FillGradient(QPainter& p, const QRect& rect, int mode, COLORREF start, COLORREF end)
{
    if (mode == GRADIENT_FILL_RECT_V) {
        FillGradientRows(p, rect, ColorRefToQColor(start), ColorRefToQColor(end));
        return true;
    }
    if (mode != GRADIENT_FILL_RECT_H)
        return false;
    const int w = rect.width();
    // An empty rectangle draws nothing, yet the result is still true, because false is kept for an
    // unknown mode.
    for (int x = 0; x < w && rect.height() > 0; ++x) {
        auto mix = [x, w](int shift, COLORREF a, COLORREF b) {
            return Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * x / w;
        };
        p.fillRect(QRect(rect.left() + x, rect.top(), 1, rect.height()),
            QColor(mix(0, start, end), mix(8, start, end), mix(16, start, end)));
    }
    return true;
}

void Draw3dRect(QPainter& p, const QRect& rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const QColor light = ColorRefToQColor(topLeft);
    const QColor dark = ColorRefToQColor(bottomRight);
    // The light lines stop one pixel short of the corners that belong to the dark lines.
    p.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), light);
    p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), light);
    p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), dark);
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), dark);
}

void DrawEdge(QPainter& p, const QRect& rect, bool sunken)
{
    const COLORREF light = GetSysColor(COLOR_3DLIGHT);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF darkShadow = GetSysColor(COLOR_3DDKSHADOW);
    // For a rectangle two pixels wide or high this is empty, and Draw3dRect then skips the inner
    // ring.
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    if (sunken) {
        Draw3dRect(p, rect, shadow, highlight);
        Draw3dRect(p, inner, darkShadow, light);
        return;
    }
    Draw3dRect(p, rect, light, darkShadow);
    Draw3dRect(p, inner, highlight, shadow);
}

void DrawFocusRect(QPainter& p, const QRect& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const QColor dot(Qt::black);
    // Dots are counted from the left edge, so with an even width the last one falls one pixel
    // before the right edge.
    for (int x = r.left(); x <= r.right(); x += 2) {
        p.fillRect(QRect(x, r.top(), 1, 1), dot);
        p.fillRect(QRect(x, r.bottom(), 1, 1), dot);
    }
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        p.fillRect(QRect(r.left(), y, 1, 1), dot);
        p.fillRect(QRect(r.right(), y, 1, 1), dot);
    }
}
