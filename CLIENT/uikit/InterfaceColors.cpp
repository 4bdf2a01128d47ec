/*
 * Keeps the interface colours in one shared table and turns colour texts into values. The table is
 * built from the default texts on first use, and the class reaches it through Table(), checking
 * the index beforehand. Texts pass from ParseColorRef through ParseRgbColor to ReadNumber, which
 * moves the read position on after each number.
 */
#include "InterfaceColors.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::array<const char*, InterfaceColors::kCount> kDefaultTexts = {
    "RGB(133,162,188)", "RGB(242,247,251)", "RGB(239,243,255)", "RGB(11,91,152)", "RGB(237,223,247)",
    "RGB(214,231,255)", "RGB(239,243,255)", "RGB(222,235,247)", "RGB(181,199,239)", "RGB(0,0,255)",
};

// Nine digits make at most 999999999, which fits a 32-bit int, so atoi cannot overflow.
constexpr std::size_t kMaxNumberChars = 9;

std::array<COLORREF, InterfaceColors::kCount> BuiltInColors()
{
    std::array<COLORREF, InterfaceColors::kCount> colours{};
    for (int i = 0; i < InterfaceColors::kCount; ++i)
        ParseColorRef(kDefaultTexts[i], colours[i]);
    return colours;
}

std::array<COLORREF, InterfaceColors::kCount>& Table()
{
    static std::array<COLORREF, InterfaceColors::kCount> table = BuiltInColors();
    return table;
}

// Reads one number ending at the terminator character; advances text past the terminator.
bool ReadNumber(const char*& text, char terminator, int& out)
{
    const char* end = std::strchr(text, terminator);
    if (!end)
        return false;
    const auto length = static_cast<std::size_t>(end - text);
    if (length > kMaxNumberChars)
        return false;
    // An empty or non-numeric part gives 0 rather than a failure, as atoi does.
    out = std::atoi(std::string(text, length).c_str());
    text = end + 1;
    return true;
}

} // namespace

bool ParseRgbColor(const char* text, int& r, int& g, int& b)
{
    if (!text)
        return false;
    const char* p = std::strchr(text, '(');
    if (!p)
        return false;
    ++p;
    // Evaluated left to right and stopped at the first failure; each call starts where the
    // previous one left p.
    return ReadNumber(p, ',', r) && ReadNumber(p, ',', g) && ReadNumber(p, ')', b);
}

bool ParseColorRef(const char* text, COLORREF& out)
{
    int r = 0;
    int g = 0;
    int b = 0;
    if (!ParseRgbColor(text, r, g, b))
        return false;
    // Only the low eight bits of each number survive, so 300 becomes 44.
    out = MakeColorRef(r, g, b);
    return true;
}

COLORREF InterfaceColors::Get(int index)
{
    if (index < 0 || index >= kCount)
        return 0;
    return Table()[index];
}

bool InterfaceColors::Set(int index, COLORREF colour)
{
    if (index < 0 || index >= kCount)
        return false;
    Table()[index] = colour;
    return true;
}

bool InterfaceColors::SetFromText(int index, const char* text)
{
    // Parsed into a local first, so that a bad text cannot disturb the table.
    COLORREF colour = 0;
    if (index < 0 || index >= kCount || !ParseColorRef(text, colour))
        return false;
    Table()[index] = colour;
    return true;
}

const char* InterfaceColors::DefaultText(int index)
{
    if (index < 0 || index >= kCount)
        return nullptr;
    return kDefaultTexts[index];
}

void InterfaceColors::ResetDefaults()
{
    Table() = BuiltInColors();
}
