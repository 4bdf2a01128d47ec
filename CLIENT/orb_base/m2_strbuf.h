#pragma once

#include <cstddef>

// A growing NUL-ended text on the _m2_malloc heap. A failed allocation marks the buffer failed
// and every later append is ignored, so a builder checks once at the end.
struct m2_strbuf {
    char* data;
    size_t length;
    size_t capacity;
    bool failed;
};

void m2_strbuf_init(m2_strbuf* b, size_t capacity);
void m2_strbuf_append(m2_strbuf* b, const char* bytes, size_t n);
void m2_strbuf_puts(m2_strbuf* b, const char* text);
void m2_strbuf_putc(m2_strbuf* b, char c);
// "%" and two upper-case hexadecimal digits.
void m2_strbuf_put_escaped(m2_strbuf* b, unsigned char c);
// Hands over the text (null when the buffer failed); the buffer is left empty.
char* m2_strbuf_take(m2_strbuf* b);
void m2_strbuf_free(m2_strbuf* b);
