/*
 * Encodes text for URL forms and decodes it again. Both directions make a single pass, reading by
 * index and writing through a moving pointer into a new buffer sized for the worst case
 * beforehand, so the writes need no bounds checks. A null text or a failed allocation gives null.
 */
#include "m2_url.h"

#include "m2_alloc.h"
#include "m2_string.h"

#include <cstddef>

namespace {

bool keeps(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*';
}

// A negative length counts like 0, and the text must then be zero-terminated; a positive length is
// taken as given.
int lengthOf(const char* text, int length)
{
    return length > 0 ? length : m2_strlen(text);
}

} // namespace

int m2_hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char* m2_url_escape_malloc(const char* text, int length)
{
    if (!text)
        return nullptr;
    static const char hex[] = "0123456789ABCDEF";
    int n = lengthOf(text, length);
    // In the worst case each byte becomes three, plus the terminator: "a /" gets 10 bytes and
    // fills 6 of them with "a+%2F" and its zero.
    auto out = static_cast<char*>(_m2_malloc(static_cast<size_t>(n) * 3 + 1));
    if (!out)
        return nullptr;
    char* w = out;
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (keeps(c)) {
            *w++ = static_cast<char>(c);
        } else if (c == ' ') {
            *w++ = '+';
        } else {
            *w++ = '%';
            *w++ = hex[c >> 4];
            *w++ = hex[c & 15];
        }
    }
    *w = 0;
    return out;
}

// A "%" consumes only the hexadecimal digits it uses (one or two), so a following character that
// is no digit is kept and nothing is read past the end.
char* m2_url_unescape_malloc(const char* text, int length)
{
    if (!text)
        return nullptr;
    int n = lengthOf(text, length);
    auto out = static_cast<char*>(_m2_malloc(static_cast<size_t>(n) + 1));
    if (!out)
        return nullptr;
    char* w = out;
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '+') {
            *w++ = ' ';
            continue;
        }
        int high = c == '%' && i + 1 < n ? m2_hex_digit(static_cast<unsigned char>(text[i + 1])) : -1;
        if (high < 0) {
            *w++ = static_cast<char>(c);
            continue;
        }
        int low = i + 2 < n ? m2_hex_digit(static_cast<unsigned char>(text[i + 2])) : -1;
        // "%4G" gives byte 4 and then "G", while "%41" gives 4 * 16 + 1 = 65, an "A". The loop's
        // own ++i steps over the "%", so only the digits are skipped here.
        if (low < 0) {
            *w++ = static_cast<char>(high);
            i += 1;
        } else {
            *w++ = static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    *w = 0;
    return out;
}

void m2_url_escape_free(char* text)
{
    _m2_free(text);
}

void m2_url_unescape_free(char* text)
{
    _m2_free(text);
}
