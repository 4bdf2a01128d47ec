/*
 * Answers Windows-style colour lookups from the Qt application palette and offers a scaled integer
 * division that rounds. The palette is fetched again at each lookup, so a changed palette shows
 * the next time a caller asks.
 */
#include "SystemColors.h"

#include <QApplication>
#include <QPalette>

#include <cstdint>
#include <cstdlib>

COLORREF GetSysColor(int index)
{
    const QPalette palette = QApplication::palette();
    QColor colour;
    switch (index) {
    case COLOR_MENU:
    case COLOR_WINDOW:
        colour = palette.color(QPalette::Active, QPalette::Base);
        break;
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
        colour = palette.color(QPalette::Active, QPalette::Text);
        break;
    case COLOR_HIGHLIGHT:
        colour = palette.color(QPalette::Active, QPalette::Highlight);
        break;
    case COLOR_HIGHLIGHTTEXT:
        colour = palette.color(QPalette::Active, QPalette::HighlightedText);
        break;
    case COLOR_BTNFACE:
        colour = palette.color(QPalette::Active, QPalette::Button);
        break;
    case COLOR_BTNSHADOW:
        colour = palette.color(QPalette::Active, QPalette::Dark);
        break;
    // Greyed text is the one entry taken from the Disabled group; from the Active group it would
    // equal ordinary text.
    case COLOR_GRAYTEXT:
        colour = palette.color(QPalette::Disabled, QPalette::Text);
        break;
    case COLOR_BTNTEXT:
        colour = palette.color(QPalette::Active, QPalette::ButtonText);
        break;
    case COLOR_BTNHIGHLIGHT:
        colour = palette.color(QPalette::Active, QPalette::Light);
        break;
    case COLOR_3DDKSHADOW:
        colour = palette.color(QPalette::Active, QPalette::Shadow);
        break;
    case COLOR_3DLIGHT:
        colour = palette.color(QPalette::Active, QPalette::Midlight);
        break;
    default:
        colour = Qt::black;
        break;
    }
    return QColorToColorRef(colour);
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Formed in 64 bits because the product of two ints can exceed 32 bits even when the quotient
    // fits.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Works on magnitudes because integer division truncates towards zero; the sign goes back on
    // afterwards. MulDiv(-7, 1, 2) has half 1, so (7 + 1) / 2 = 4 and the result is -4.
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}
