/*
 * Compiles a wildcard pattern into a form that can be matched repeatedly. Compiling normalises the
 * text, derives the lengths it can accept and picks a kind: plain head, tail and exact comparisons
 * skip the wildcard walk, and the rest go through globMatch, forwards or backwards. Matching
 * rejects on length first and then acts on the kind. A pattern owns its text and is not changed by
 * matching; the simple variants compile, match and free in one call.
 */
#include "m2_pattern.h"

#include "m2_alloc.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kUnbounded = 0xffffffffu;

// Collapses runs of "*" and moves the "?"s of a wildcard run behind its "*".
int normalise(const char* in, char* out)
{
    int n = 0;
    for (size_t i = 0; in[i];) {
        if (in[i] != '*' && in[i] != '?') {
            out[n++] = in[i++];
            continue;
        }
        int questions = 0;
        bool star = false;
        for (; in[i] == '*' || in[i] == '?'; ++i) {
            if (in[i] == '*')
                star = true;
            else
                ++questions;
        }
        if (star)
            out[n++] = '*';
        for (int q = 0; q < questions; ++q)
            out[n++] = '?';
    }
    out[n] = 0;
    return n;
}

// Walks both strings and remembers just the latest star. On a mismatch that star takes one more
// byte and the pattern resumes behind it, so no recursion is needed. With "a*bc" on "abbc", "c"
// fails on the second "b", the star takes the first "b", and "bc" then fits.
bool globMatch(const char* pat, int plen, const char* txt, int tlen)
{
    int p = 0, t = 0, starP = -1, starT = 0;
    while (t < tlen) {
        if (p < plen && pat[p] == '*') {
            starP = ++p;
            starT = t;
        } else if (p < plen && (pat[p] == '?' || pat[p] == txt[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up here: trailing stars may match nothing, but anything else left over
    // means failure.
    while (p < plen && pat[p] == '*')
        ++p;
    return p == plen;
}

bool sameBytes(const char* a, const char* b, int n, int caseExact)
{
    return caseExact ? std::memcmp(a, b, static_cast<size_t>(n)) == 0 : strncasecmp(a, b, static_cast<size_t>(n)) == 0;
}

} // namespace

m2_pattern* m2_pattern_make(const char* pattern)
{
    if (!pattern)
        return nullptr;
    auto p = static_cast<m2_pattern*>(_m2_malloc(sizeof(m2_pattern)));
    char* text = static_cast<char*>(_m2_malloc(std::strlen(pattern) + 1));
    if (!p || !text) {
        _m2_free(p);
        _m2_free(text);
        return nullptr;
    }
    int n = normalise(pattern, text);
    int stars = 0, questions = 0, firstWild = -1, lastWild = -1;
    for (int i = 0; i < n; ++i) {
        if (text[i] != '*' && text[i] != '?')
            continue;
        text[i] == '*' ? ++stars : ++questions;
        if (firstWild < 0)
            firstWild = i;
        lastWild = i;
    }
    int ordinary = n - stars - questions;
    p->min_length = static_cast<uint32_t>(ordinary + questions);
    p->max_length = stars ? kUnbounded : static_cast<uint32_t>(ordinary + 4 * questions);
    bool simple = questions == 0 && stars <= 1;
    // A lone "*" also lands here and leaves an empty tail, which fits a text of any length.
    if (simple && stars == 1 && text[0] == '*') {
        p->kind = 3;
        // Moving n bytes from text + 1 brings the terminator along with the n - 1 characters.
        std::memmove(text, text + 1, static_cast<size_t>(n));
        --n;
    } else if (simple && stars == 1 && text[n - 1] == '*') {
        p->kind = 2;
        text[--n] = 0;
    } else if (simple && stars == 0) {
        p->kind = 4;
    } else {
        // The longer fixed end is compared first.
        bool tailLonger = n - 1 - lastWild > firstWild;
        // "a*bcd" has a head of 1 and a tail of 3, so it is stored as "dcb*a" with kind 1, and a
        // wrong ending fails before the star is reached.
        p->kind = tailLonger ? 1 : 0;
        if (tailLonger)
            std::reverse(text, text + n);
    }
    p->length = n;
    p->text = text;
    return p;
}

void m2_pattern_free(m2_pattern* p)
{
    if (!p)
        return;
    _m2_free(p->text);
    _m2_free(p);
}

// Compares compiled forms, so "?*" equals "*?". The kind has to be compared too, because "*a" and
// "a" both store "a". A null pattern equals nothing, not even another null.
int m2_pattern_equal(const m2_pattern* a, const m2_pattern* b)
{
    if (!a || !b)
        return 0;
    return a->kind == b->kind && a->length == b->length && std::strcmp(a->text, b->text) == 0 ? 1 : 0;
}

int m2_pattern_match(const m2_pattern* p, int length, const char* text, const char* reversed, int case_exact)
{
    if (!p || !text || length < 0)
        return 0;
    auto len = static_cast<uint32_t>(length);
    if (len < p->min_length || len > p->max_length)
        return 0;
    switch (p->kind) {
    case 0:
        return globMatch(p->text, p->length, text, length) ? 1 : 0;
    case 1: {
        // A caller that tests one text against several patterns can pass its reversal, of the same
        // length, and save the temporary copy made below. If that copy can't be allocated, the
        // result is "no match".
        if (reversed)
            return globMatch(p->text, p->length, reversed, length) ? 1 : 0;
        char* made = static_cast<char*>(_m2_malloc(static_cast<size_t>(length) + 1));
        if (!made)
            return 0;
        std::reverse_copy(text, text + length, made);
        made[length] = 0;
        int ok = globMatch(p->text, p->length, made, length) ? 1 : 0;
        _m2_free(made);
        return ok;
    }
    case 2:
        return length >= p->length && sameBytes(text, p->text, p->length, case_exact) ? 1 : 0;
    case 3:
        return length >= p->length && sameBytes(text + length - p->length, p->text, p->length, case_exact) ? 1 : 0;
    default:
        return length == p->length && sameBytes(text, p->text, length, case_exact) ? 1 : 0;
    }
}

int m2_pattern_match_string(const m2_pattern* p, const char* text)
{
    return text ? m2_pattern_match(p, static_cast<int>(std::strlen(text)), text, nullptr, 1) : 0;
}

int m2_pattern_match_istring(const m2_pattern* p, const char* text)
{
    return text ? m2_pattern_match(p, static_cast<int>(std::strlen(text)), text, nullptr, 0) : 0;
}

// A null pattern or text, or a failed compile, gives 0.
int m2_pattern_match_simple(const char* pattern, const char* text)
{
    m2_pattern* p = m2_pattern_make(pattern);
    int ok = m2_pattern_match_string(p, text);
    m2_pattern_free(p);
    return ok;
}

int m2_pattern_match_isimple(const char* pattern, const char* text)
{
    m2_pattern* p = m2_pattern_make(pattern);
    int ok = m2_pattern_match_istring(p, text);
    m2_pattern_free(p);
    return ok;
}
