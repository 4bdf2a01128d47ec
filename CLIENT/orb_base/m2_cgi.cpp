/*
 * Splits a URL-encoded text at "=" and "&", decodes each name and value into its own allocation
 * and keeps the variables as a linked list in text order. m2_cgi_malloc fills the form's table of
 * digit values first, because decoding reads it, and then appends one variable at a time. The two
 * getters walk that list by name, so the first of several variables with one name answers.
 * m2_cgi_free releases the list together with the form.
 */
#include "m2_cgi.h"

#include "m2_alloc.h"
#include "m2_string.h"
#include "m2_url.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

char* emptyText()
{
    return m2_strdup("");
}

// "+" is a blank; "%" and the two characters after it are one byte; a "%" without two
// characters after it is dropped.
char* decode(const m2_cgi* form, const char* text, int n, int32_t* out_len)
{
    // Decoding never lengthens the text, so n bytes and the terminator are enough.
    auto out = static_cast<char*>(_m2_malloc(static_cast<size_t>(n) + 1));
    if (!out)
        return nullptr;
    int w = 0;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '+') {
            out[w++] = ' ';
        } else if (c == '%') {
            if (i + 2 < n) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A; a character that is no hexadecimal
                // digit counts as 0.
                out[w++] = static_cast<char>(form->hex[static_cast<unsigned char>(text[i + 1])] * 16 +
                                             form->hex[static_cast<unsigned char>(text[i + 2])]);
                i += 2;
            } else {
                // This ends the whole text, so a single character behind the "%" is dropped too:
                // "a%4" decodes to "a".
                break;
            }
        } else {
            out[w++] = c;
        }
    }
    out[w] = 0;
    if (out_len)
        *out_len = w;
    return out;
}

void freeVar(m2_cgi_var* v)
{
    _m2_free(v->name);
    _m2_free(v->value);
    for (char* e : v->extra)
        _m2_free(e);
    _m2_free(v);
}

m2_cgi_var* makeVar(const m2_cgi* form, const char* name, int name_len, const char* value, int value_len)
{
    auto v = static_cast<m2_cgi_var*>(_m2_malloc(sizeof(m2_cgi_var)));
    if (!v)
        return nullptr;
    // Zeroing lets freeVar run on a half-built variable, and it ends the list here until another
    // variable is linked behind.
    std::memset(v, 0, sizeof *v);
    v->name = decode(form, name, name_len, nullptr);
    v->value = decode(form, value, value_len, &v->value_len);
    bool ok = v->name && v->value;
    for (char*& e : v->extra) {
        e = emptyText();
        ok = ok && e;
    }
    if (!ok) {
        freeVar(v);
        return nullptr;
    }
    return v;
}

m2_cgi_var* find(m2_cgi* form, const char* name)
{
    if (!form || !name)
        return nullptr;
    for (m2_cgi_var* v = form->vars; v; v = v->next) {
        if (std::strcmp(v->name, name) == 0)
            return v;
    }
    return nullptr;
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

m2_cgi* m2_cgi_malloc(const char* text, int length)
{
    auto form = static_cast<m2_cgi*>(_m2_malloc(sizeof(m2_cgi)));
    if (!form)
        return nullptr;
    std::memset(form, 0, sizeof *form);
    for (int c = 0; c < 256; ++c) {
        int d = m2_hex_digit(static_cast<unsigned char>(c));
        form->hex[c] = static_cast<int8_t>(d < 0 ? 0 : d);
    }
    int n = length > 0 ? length : m2_strlen(text);
    m2_cgi_var** tail = &form->vars;
    int at = 0;
    while (at < n) {
        // For "a=1&b=2" the first round finds "=" at 1 and "&" at 3, takes the value from 2 up to
        // 3 and goes on at 4. Text with no further "=" is left out, so the "b" in "a=1&b" makes no
        // variable.
        auto eq = static_cast<const char*>(std::memchr(text + at, '=', static_cast<size_t>(n - at)));
        if (!eq)
            break;
        int nameLen = static_cast<int>(eq - (text + at));
        int valueAt = at + nameLen + 1;
        auto amp = static_cast<const char*>(std::memchr(text + valueAt, '&', static_cast<size_t>(n - valueAt)));
        int valueEnd = amp ? static_cast<int>(amp - text) : n;
        m2_cgi_var* v = makeVar(form, text + at, nameLen, text + valueAt, valueEnd - valueAt);
        if (!v) {
            m2_cgi_free(form);
            return nullptr;
        }
        *tail = v;
        tail = &v->next;
        at = valueEnd + 1;
    }
    return form;
}

void m2_cgi_free(m2_cgi* form)
{
    if (!form)
        return;
    for (m2_cgi_var* v = form->vars; v;) {
        m2_cgi_var* next = v->next;
        freeVar(v);
        v = next;
    }
    _m2_free(form);
}

int m2_cgi_FormString(m2_cgi* form, const char* name, char* buffer, int size)
{
    m2_cgi_var* v = find(form, name);
    if (!v)
        return 0;
    if (!buffer || size < 1)
        return 1;
    int w = 0;
    // The length bounds the copy, not a zero byte, because a decoded "%00" is part of the value.
    for (int i = 0; i < v->value_len && w < size - 1;) {
        if (!isLineBreak(v->value[i])) {
            buffer[w++] = v->value[i++];
            continue;
        }
        int cr = 0;
        int lf = 0;
        for (; i < v->value_len && isLineBreak(v->value[i]); ++i)
            (v->value[i] == '\r' ? cr : lf)++;
        // "\r\n\r\n" counts two CR and two LF and so becomes two "\n".
        for (int k = 0; k < (cr > lf ? cr : lf) && w < size - 1; ++k)
            buffer[w++] = '\n';
    }
    buffer[w] = 0;
    return 1;
}

int m2_cgi_FormInteger(m2_cgi* form, const char* name, int* value, int default_value)
{
    if (value)
        *value = default_value;
    m2_cgi_var* v = find(form, name);
    if (!v)
        return 0;
    const char* p = v->value;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p == 0)
        return 1;
    if (!(*p >= '0' && *p <= '9') && *p != '+' && *p != '-')
        return 0;
    // Parsing stops at the first character that is no digit, so "12px" stores 12. On overflow
    // strtoll returns its own limit, which the clamp below then brings into the range of int.
    long long n = std::strtoll(p, nullptr, 10);
    if (value)
        *value = n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
    return 1;
}
