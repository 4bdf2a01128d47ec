#pragma once

#include <QColor>

#include <cstdint>

// A Windows-style colour value: red in the low byte, then green, then blue.
using COLORREF = std::uint32_t;

constexpr COLORREF MakeColorRef(int r, int g, int b)
{
    return static_cast<COLORREF>(r & 0xFF) | static_cast<COLORREF>(g & 0xFF) << 8
        | static_cast<COLORREF>(b & 0xFF) << 16;
}

inline QColor ColorRefToQColor(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline COLORREF QColorToColorRef(const QColor& c)
{
    return MakeColorRef(c.red(), c.green(), c.blue());
}

// Reads "RGB(r,g,b)": three decimal numbers after the first '(' separated by ',' and closed by ')'.
// Each number is at most 9 characters and converts like atoi. Every out value is written as soon as
// it is read, so a text that fails half-way leaves the first numbers set. Returns false on a missing
// '(', separator or ')', or on a number longer than 9 characters.
bool ParseRgbColor(const char* text, int& r, int& g, int& b);

// Parses a colour text into a COLORREF; false (and out untouched) when the text does not parse.
bool ParseColorRef(const char* text, COLORREF& out);

// The ten interface colours every window reads (frame, backgrounds, selection, emphasis text, links).
// Filled from the built-in texts at start; the configuration loader may replace entries.
class InterfaceColors {
public:
    static constexpr int kCount = 10;

    enum Index {
        kFrame = 0,
        kBackground = 1,
        kTreeSelection = 2,
        kEmphasisText = 3,
        kChatSidePage = 4,
        kLoginBackground = 5,
        kUserCard = 6,
        kChatPanel = 7,
        kSpare = 8,
        kLink = 9,
    };

    // The colour of entry index (0..9); black for an index out of range.
    static COLORREF Get(int index);
    static QColor Color(int index) { return ColorRefToQColor(Get(index)); }

    // Sets entry index; false for an index out of range.
    static bool Set(int index, COLORREF colour);
    // Sets entry index from a text like "RGB(133,162,188)"; a text that does not parse keeps the entry.
    static bool SetFromText(int index, const char* text);

    // The built-in text of entry index, or nullptr out of range.
    static const char* DefaultText(int index);
    // Puts every entry back to its built-in colour.
    static void ResetDefaults();
};
