/*
 * Decodes base64 text by mapping characters to 6-bit values and packing four of them into up to
 * three bytes.
 */
#include "Base64.h"

namespace updater {
namespace {

int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string Base64Decode(std::string_view text)
{
    std::string out;
    // One to three characters left over at the end are ignored.
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = Sextet(text[i + static_cast<size_t>(k)]);
        const uint32_t a = static_cast<uint32_t>(v[0] < 0 ? 0 : v[0]);
        const uint32_t b = static_cast<uint32_t>(v[1] < 0 ? 0 : v[1]);
        // For "TQ==" the values 19 and 16 give 76 | 1 = 77, the letter M.
        out += static_cast<char>((a << 2) | (b >> 4));
        // Padding ends only this group; decoding goes on with the next.
        if (v[2] < 0)
            continue;
        out += static_cast<char>(((b & 0xF) << 4) | (static_cast<uint32_t>(v[2]) >> 2));
        if (v[3] < 0)
            continue;
        out += static_cast<char>(((static_cast<uint32_t>(v[2]) & 0x3) << 6) | static_cast<uint32_t>(v[3]));
    }
    return out;
}

} // namespace updater
