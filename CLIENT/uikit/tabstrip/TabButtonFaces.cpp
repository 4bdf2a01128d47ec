/*
 * Paints the scroll buttons' faces and arrows and finds arrow colours in a theme picture. The
 * arrows come from a bit table that GlyphPixel reads one pixel at a time for DrawButtonGlyph.
 * Faces are either the classic system look or a themed picture stretched in nine pieces. FrameRect
 * cuts the four-frame pictures for both the themed face and the colour search, so the two agree on
 * where a frame lies.
 */
#include "TabButtonFaces.h"

#include "DrawHelpers.h"
#include "SystemColors.h"

namespace {

// Four glyphs side by side, 4 bytes a row, most significant bit leftmost; a 0 bit is the arrow.
constexpr unsigned char kGlyphStrip[7][4] = {
    {0xBD, 0xFB, 0xDF, 0xBD},
    {0xB9, 0xF3, 0xCF, 0x9D},
    {0xB1, 0xE3, 0xC7, 0x8D},
    {0xA3, 0xC7, 0xE3, 0xC5},
    {0xB1, 0xE3, 0xC7, 0x8D},
    {0xB9, 0xF3, 0xCF, 0x9D},
    {0xBD, 0xFB, 0xDF, 0xBD},
};

// Source rectangle of frame i in a picture of four frames.
QRect FrameRect(const QImage& image, bool horizontal, int frame)
{
    if (horizontal) {
        const int w = image.width() / 4;
        // Multiplying before dividing spreads the remainder over the frames: at width 70 each
        // frame is 17 wide and frame 3 starts at 210 / 4 = 52, not at 3 * 17 = 51.
        return QRect(image.width() * frame / 4, 0, w, image.height());
    }
    const int h = image.height() / 4;
    return QRect(0, image.height() * frame / 4, image.width(), h);
}

std::optional<COLORREF> FirstColouredPixel(const QImage& image, const QRect& frame, COLORREF transparent,
    bool columnsFirst)
{
    // The outer loop runs over columns or rows as asked, and a and b are turned back into x and y
    // inside. The order matters, since the first hit decides the colour.
    const int outer = columnsFirst ? frame.width() : frame.height();
    const int inner = columnsFirst ? frame.height() : frame.width();
    for (int a = 0; a < outer; ++a) {
        for (int b = 0; b < inner; ++b) {
            const int x = frame.left() + (columnsFirst ? a : b);
            const int y = frame.top() + (columnsFirst ? b : a);
            const COLORREF c = QColorToColorRef(image.pixelColor(x, y));
            if (c != transparent)
                return c;
        }
    }
    return std::nullopt;
}

} // namespace

bool GlyphPixel(TabGlyph glyph, int x, int y)
{
    if (x < 0 || x >= kGlyphWidth || y < 0 || y >= kGlyphHeight)
        return false;
    // x = 0 tests bit 0x80 and x = 7 tests bit 0x01. Only x and y are checked above; glyph must be
    // one of the four enumerators, as it indexes the row directly.
    return (kGlyphStrip[y][glyph] & (0x80 >> x)) == 0;
}

void DrawButtonGlyph(QPainter& p, const QPoint& topLeft, TabGlyph glyph, const QColor& colour)
{
    for (int y = 0; y < kGlyphHeight; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
            if (GlyphPixel(glyph, x, y))
                p.fillRect(topLeft.x() + x, topLeft.y() + y, 1, 1, colour);
        }
    }
}

void DrawClassicButtonFace(QPainter& p, const QRect& rect, bool pushed)
{
    p.fillRect(rect, ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    DrawEdge(p, rect, pushed);
}

void DrawThemedButtonFace(QPainter& p, const QRect& rect, const ThemedFace& face, int frame)
{
    if (face.image.isNull())
        return;
    const QRect src = FrameRect(face.image, face.horizontal, frame);
    const int l = face.margins.cxLeftWidth;
    const int r = face.margins.cxRightWidth;
    const int t = face.margins.cyTopHeight;
    const int b = face.margins.cyBottomHeight;
    // Columns and rows of the nine pieces, in the source and in the target.
    const int sx[4] = {src.left(), src.left() + l, src.left() + src.width() - r, src.left() + src.width()};
    const int sy[4] = {src.top(), src.top() + t, src.top() + src.height() - b, src.top() + src.height()};
    // Four cuts bound three pieces. A target at left 10, 40 wide, with margins 3 and 4 is cut at
    // 10, 13, 46 and 50, so only the middle 33 columns stretch.
    const int dx[4] = {rect.left(), rect.left() + l, rect.left() + rect.width() - r, rect.left() + rect.width()};
    const int dy[4] = {rect.top(), rect.top() + t, rect.top() + rect.height() - b, rect.top() + rect.height()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRect from(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const QRect to(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            // A zero margin gives an empty piece, and a target smaller than its margins a negative
            // one: width 5 with margins 3 and 4 leaves -2 for the middle. Such pieces are left
            // out.
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                p.drawImage(to, face.image, from);
        }
    }
}

std::optional<std::array<COLORREF, 4>> GlyphColoursFromImage(const QImage& image, COLORREF transparent,
    bool horizontal)
{
    if (image.isNull())
        return std::nullopt;
    std::array<COLORREF, 4> colours{};
    for (int i = 0; i < 4; ++i) {
        // The layout flag also sets the search order: side-by-side frames are scanned by columns,
        // stacked ones by rows. One frame without a coloured pixel voids the whole result.
        const auto c = FirstColouredPixel(image, FrameRect(image, horizontal, i), transparent, horizontal);
        if (!c)
            return std::nullopt;
        colours[static_cast<std::size_t>(i)] = *c;
    }
    return colours;
}
