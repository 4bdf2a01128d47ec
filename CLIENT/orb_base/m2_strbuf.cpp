/*
 * Builds a growing, zero-terminated byte string. Appends go through reserve, and the first failed
 * allocation sets a flag that turns later appends into no-ops, so callers can check once, when
 * they take the result.
 */
#include "m2_strbuf.h"

#include "m2_alloc.h"

#include <cstring>

namespace {

bool reserve(m2_strbuf* b, size_t extra)
{
    if (b->failed)
        return false;
    // The extra byte is for the terminator. Length 60 plus 10 more needs 71, so a capacity of 64
    // doubles to 128.
    size_t need = b->length + extra + 1;
    if (need <= b->capacity)
        return true;
    size_t cap = b->capacity ? b->capacity : 64;
    while (cap < need)
        cap *= 2;
    auto grown = static_cast<char*>(_m2_realloc(b->data, cap));
    if (!grown) {
        b->failed = true;
        return false;
    }
    b->data = grown;
    b->capacity = cap;
    return true;
}

} // namespace

void m2_strbuf_init(m2_strbuf* b, size_t capacity)
{
    *b = m2_strbuf{nullptr, 0, 0, false};
    if (reserve(b, capacity))
        b->data[0] = 0;
}

void m2_strbuf_append(m2_strbuf* b, const char* bytes, size_t n)
{
    if (!reserve(b, n))
        return;
    if (n)
        std::memcpy(b->data + b->length, bytes, n);
    b->length += n;
    b->data[b->length] = 0;
}

void m2_strbuf_puts(m2_strbuf* b, const char* text)
{
    if (text)
        m2_strbuf_append(b, text, std::strlen(text));
}

void m2_strbuf_putc(m2_strbuf* b, char c)
{
    m2_strbuf_append(b, &c, 1);
}

void m2_strbuf_put_escaped(m2_strbuf* b, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    // High digit first: 0x2f becomes "%2F".
    const char text[3] = {'%', hex[c >> 4], hex[c & 15]};
    m2_strbuf_append(b, text, 3);
}

// Hands the string to the caller, who must free it, or returns null if an append failed. The
// buffer is empty and reusable afterwards.
char* m2_strbuf_take(m2_strbuf* b)
{
    char* out = b->failed ? nullptr : b->data;
    if (b->failed)
        _m2_free(b->data);
    *b = m2_strbuf{nullptr, 0, 0, false};
    return out;
}

void m2_strbuf_free(m2_strbuf* b)
{
    _m2_free(b->data);
    *b = m2_strbuf{nullptr, 0, 0, false};
}
