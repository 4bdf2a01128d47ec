/*
 * Converts a GUID to its braced 38-character text and back. Reading checks the length and the
 * fixed punctuation first, which keeps the later digit reads inside the text, and fills a local
 * GUID that is copied out only when every group was valid.
 */
#include "ComBase.h"
#include "HexDigit.h"

#include <cstdio>

namespace {

// Reads count hex digits at text[at]; false on anything else.
bool ReadHex(std::string_view text, std::size_t at, int count, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = HexDigitValue(text[at + static_cast<std::size_t>(i)]);
        if (d < 0)
            return false;
        // Shifts in four bits per digit: "3B" gives 3, then 0x3B.
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return true;
}

} // namespace

std::string GuidToString(const GUID& g)
{
    // Room for 38 characters and the terminating zero.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool GuidFromString(std::string_view text, GUID* guid)
{
    if (!guid || text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    GUID g{};
    std::uint64_t v = 0;
    if (!ReadHex(text, 1, 8, v))
        return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(text, 10, 4, v))
        return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 15, 4, v))
        return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Where each byte's two digits start; the step from 22 to 25 skips the dash at 24.
    static constexpr std::size_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytes[i], 2, v))
            return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    *guid = g;
    return true;
}
