/*
 * Converts between bytes and base64 text, three bytes to four characters. Encoding packs each
 * group into a 24-bit value and cuts it into sextets; the allocating variant sizes a buffer, then
 * runs the plain encoder on it. Decoding goes character by character, carrying only the previous
 * sextet and the place within the group.
 */
#include "m2_base64.h"

#include <cstdlib>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(unsigned char c)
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

int m2_base64_encode(char* dst, const void* src, int n)
{
    if (!dst || !src || n < 1)
        return -1;
    auto in = static_cast<const unsigned char*>(src);
    int out = 0;
    for (int i = 0; i < n; i += 3) {
        int left = n - i;
        unsigned v = in[i] << 16;
        if (left > 1)
            v |= in[i + 1] << 8;
        if (left > 2)
            v |= in[i + 2];
        dst[out++] = kAlphabet[(v >> 18) & 63];
        dst[out++] = kAlphabet[(v >> 12) & 63];
        dst[out++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        dst[out++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
    dst[out] = '\0';
    return out;
}

int m2_base64_encode00(char** text, const void* src, int n)
{
    if (!text || !src || n < 1)
        return -1;
    // Rounds up to whole groups and adds the NUL: n = 4 gives 4 * 2 + 1 = 9. Widening first keeps
    // n + 2 from overflowing int.
    size_t need = 4 * ((static_cast<size_t>(n) + 2) / 3) + 1;
    char* buffer = static_cast<char*>(std::malloc(need));
    if (!buffer)
        return -1;
    *text = buffer;
    return m2_base64_encode(buffer, src, n);
}

int m2_base64_decode(void* dst, const char* src, int size)
{
    if (!dst || !src || size < 1)
        return -1;
    auto out = static_cast<unsigned char*>(dst);
    int written = 0;
    int place = 0;
    unsigned previous = 0;
    for (auto p = reinterpret_cast<const unsigned char*>(src); *p; ++p) {
        int v = sextet(*p);
        // Padding lands here too and leaves the place unchanged, so decoding continues past it.
        if (v < 0)
            continue;
        unsigned byte = 0;
        // Place 0 completes no byte. "TQ" is sextets 19 and 16, so place 1 yields (19 << 2) | (16
        // >> 4) = 77, 'M'.
        switch (place) {
        case 1:
            byte = (previous << 2) | (v >> 4);
            break;
        case 2:
            byte = ((previous & 0x0f) << 4) | (v >> 2);
            break;
        case 3:
            byte = ((previous & 0x03) << 6) | v;
            break;
        }
        if (place > 0 && written < size)
            out[written++] = static_cast<unsigned char>(byte);
        previous = static_cast<unsigned>(v);
        place = (place + 1) % 4;
    }
    return written;
}
