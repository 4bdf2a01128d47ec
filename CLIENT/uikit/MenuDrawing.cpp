/*
 * Draws the gradients, edges, embossed icons and glyphs of the owner-drawn menus, keeping no state
 * between calls. CreateGradientBitmap takes its colours from GradientTable and then only picks an
 * entry for each pixel, so the table length limits how many colours can appear. Edge and emboss
 * colours are read from GetSysColor on every call, while the tick and the arrow use the colour
 * passed in.
 */
#include "MenuDrawing.h"

#include "DrawHelpers.h"
#include "SystemColors.h"

#include <algorithm>

namespace {

int Channel(COLORREF c, int shift)
{
    return static_cast<int>((c >> shift) & 0xFF);
}

QImage ShapeOf(const QPixmap& icon, const QSize& size, const QColor& colour)
{
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter p(&shape);
    p.drawPixmap(QRect(QPoint(0, 0), size), icon);
    // SourceIn keeps the stretched icon's alpha and replaces its colour, so transparent parts stay
    // transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shape.rect(), colour);
    return shape;
}

} // namespace

std::vector<QRgb> GradientTable(COLORREF start, COLORREF end, int steps)
{
    steps = std::clamp(steps, 1, kMaxGradientSteps);
    std::vector<QRgb> table(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i) {
        int rgb[3];
        for (int c = 0; c < 3; ++c) {
            // COLORREF keeps red in its low byte, so c = 0 reads red, which ends up in bits 16 to
            // 23 of the QRgb. From 0 to 200 in 5 steps a channel runs 0, 50, 100, 150, 200:
            // dividing by steps - 1 makes the last entry exactly the end colour.
            const int from = Channel(start, 8 * c);
            const int to = Channel(end, 8 * c);
            // One step has nowhere to go: it is the start colour.
            rgb[c] = steps == 1 ? from : from + MulDiv(to - from, i, steps - 1);
        }
        table[static_cast<std::size_t>(i)] = static_cast<QRgb>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
    return table;
}

QImage CreateGradientBitmap(COLORREF start, COLORREF end, int cx, int cy, int direction, int steps)
{
    if (cx <= 0 || cy <= 0)
        return {};
    const std::vector<QRgb> table = GradientTable(start, end, steps);
    const int n = static_cast<int>(table.size());
    // The clamp matters at the edges: with a one-entry table the upward diagonal asks for 0 + 0 -
    // 1 = -1 at x = 0 on the bottom row and gets entry 0.
    auto entry = [&table, n](int index) {
        return 0xFF000000u | table[static_cast<std::size_t>(std::clamp(index, 0, n - 1))];
    };
    QImage image(cx, cy, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < cy; ++y) {
        // y counts rows from the bottom, as in a bottom-up bitmap.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(cy - 1 - y));
        // The vertical share of both diagonals. With 256 entries, 100 rows and y = 50 it is 64, so
        // at x = 0 the downward diagonal uses entry 64 and the upward one 128 + 64 - 1 = 191.
        const int offset = MulDiv(n / 2, y, cy);
        for (int x = 0; x < cx; ++x) {
            switch (direction) {
            case kGradientBottomUp:
                row[x] = entry(MulDiv(n, y, cy));
                break;
            case kGradientDiagonalDown:
                row[x] = entry(MulDiv(n / 2 - 1, x, cx) + offset);
                break;
            case kGradientLeftRight:
                row[x] = entry(MulDiv(n, x, cx));
                break;
            case kGradientDiagonalUp:
                row[x] = entry(n / 2 + offset - 1 - MulDiv(n / 2 - 1, x, cx));
                break;
            default:
                return image;
            }
        }
    }
    return image;
}

void FillSolid(QPainter& p, const QRect& rect, COLORREF colour)
{
    p.fillRect(rect, ColorRefToQColor(colour));
}

void DrawSunkenEdge(QPainter& p, const QRect& rect)
{
    Draw3dRect(p, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

void DrawRaisedEdge(QPainter& p, const QRect& rect)
{
    Draw3dRect(p, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void DrawEtchedTop(QPainter& p, const QRect& rect)
{
    if (rect.height() < 1)
        return;
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW)));
    if (rect.height() >= 2)
        p.fillRect(QRect(rect.left(), rect.top() + 1, rect.width(), 1),
            ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
}

void DrawEmbossed(QPainter& p, const QPixmap& icon, const QRect& rect)
{
    if (icon.isNull() || rect.isEmpty())
        return;
    p.drawImage(rect.topLeft() + QPoint(1, 1), ShapeOf(icon, rect.size(), ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT))));
    p.drawImage(rect.topLeft(), ShapeOf(icon, rect.size(), ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW))));
}

void DrawMenuCheck(QPainter& p, const QRect& rect, const QColor& colour)
{
    // A 7 by 7 tick, three pixels thick, as the system menus draw it.
    const int x = rect.left() + (rect.width() - 7) / 2;
    const int y = rect.top() + (rect.height() - 7) / 2;
    for (int i = 0; i < 7; ++i) {
        // The stroke goes down for three columns and up for four: the tops are y + 2, 3, 4, 3, 2,
        // 1, 0.
        const int top = i < 2 ? y + 2 + i : y + 4 - (i - 2);
        p.fillRect(QRect(x + i, top, 1, 3), colour);
    }
}

void DrawSubmenuArrow(QPainter& p, const QRect& rect, const QColor& colour)
{
    // Four columns shrinking from 7 pixels to 1.
    const int x = rect.left() + (rect.width() - 4) / 2;
    const int y = rect.top() + (rect.height() - 7) / 2;
    // Starting one row lower and losing two pixels per column keeps the arrow centred on row y +
    // 3.
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(x + i, y + i, 1, 7 - 2 * i), colour);
}
