/*
 * Compares, copies, searches and edits NUL-ended strings and byte ranges, and converts IPv4 and
 * integer text. The comparisons read a null pointer as an empty string, while the copying and
 * searching functions answer a null argument with null or -1. New buffers are sized before they
 * are allocated and end in a NUL. The in-place edits check the whole result against the capacity
 * before the first byte moves, so a refused edit leaves the buffer as it was.
 */
#include "m2_string.h"

#include "m2_alloc.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <thread>

namespace {

const char* orEmpty(const char* s)
{
    return s ? s : "";
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Measures the parts first, then fills one allocation of the exact size. A single null part makes
// the whole result null, so m2_strdup2 and m2_strdup3 do not treat an absent part as an empty one.
char* joined(const char* const* parts, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (!parts[i])
            return nullptr;
        total += std::strlen(parts[i]);
    }
    auto out = static_cast<char*>(_m2_malloc(total + 1));
    if (!out)
        return nullptr;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        size_t len = std::strlen(parts[i]);
        std::memcpy(out + at, parts[i], len);
        at += len;
    }
    out[at] = '\0';
    return out;
}

} // namespace

void m2_strncpy(char* dst, const char* src, int n)
{
    if (!dst)
        return;
    // strnlen stops at n, so src needs no NUL within its first n bytes. A null src or an n below 1
    // gives length 0, and dst still receives its NUL.
    size_t len = src && n > 0 ? strnlen(src, static_cast<size_t>(n)) : 0;
    if (len)
        std::memcpy(dst, src, len);
    dst[len] = '\0';
}

int m2_strlen(const char* s)
{
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

// Null and "" compare equal. The result is cut to -1, 0 or 1, while the other comparisons pass on
// whatever value the library returns.
int m2_strcmp(const char* a, const char* b)
{
    if (a == b)
        return 0;
    return sign(std::strcmp(orEmpty(a), orEmpty(b)));
}

int m2_stricmp(const char* a, const char* b)
{
    if (a == b)
        return 0;
    return strcasecmp(orEmpty(a), orEmpty(b));
}

int m2_strncmp(const char* a, const char* b, int n)
{
    if (a == b || n <= 0)
        return 0;
    return std::strncmp(orEmpty(a), orEmpty(b), static_cast<size_t>(n));
}

int m2_strnicmp(const char* a, const char* b, int n)
{
    if (a == b || n <= 0)
        return 0;
    return strncasecmp(orEmpty(a), orEmpty(b), static_cast<size_t>(n));
}

char* m2_strdup(const char* s)
{
    return s ? joined(&s, 1) : nullptr;
}

// Reserves and clears n + 1 bytes however short s is: "ab" with n = 5 gives six bytes, the last
// four of them zero.
char* m2_strndup(const char* s, int n)
{
    if (!s || n < 0)
        return nullptr;
    auto out = static_cast<char*>(_m2_malloc(static_cast<size_t>(n) + 1));
    if (!out)
        return nullptr;
    std::memset(out, 0, static_cast<size_t>(n) + 1);
    m2_strncpy(out, s, n);
    return out;
}

char* m2_strdup2(const char* a, const char* b)
{
    const char* parts[] = {a, b};
    return joined(parts, 2);
}

char* m2_strdup3(const char* a, const char* b, const char* c)
{
    const char* parts[] = {a, b, c};
    return joined(parts, 3);
}

// Copies n raw bytes, zeros included, and adds a NUL so that the copy can also be read as text.
// With n = 0 the result is a one-byte buffer, not null.
void* m2_memdup(const void* p, int n)
{
    if (!p || n < 0)
        return nullptr;
    auto out = static_cast<char*>(_m2_malloc(static_cast<size_t>(n) + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, p, static_cast<size_t>(n));
    out[n] = '\0';
    return out;
}

// Looking for 0 finds nothing, unlike strchr, because the loop ends at the NUL without comparing
// it.
char* m2_strchr(const char* s, int ch)
{
    if (!s || !*s)
        return nullptr;
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) == static_cast<unsigned char>(ch))
            return const_cast<char*>(s);
    return nullptr;
}

char* m2_strichr(const char* s, int ch)
{
    if (!s || !*s)
        return nullptr;
    int want = std::tolower(static_cast<unsigned char>(ch));
    for (; *s; ++s)
        if (std::tolower(static_cast<unsigned char>(*s)) == want)
            return const_cast<char*>(s);
    return nullptr;
}

char* m2_strstr(const char* s, const char* sub)
{
    if (!s || !sub)
        return nullptr;
    return const_cast<char*>(std::strstr(s, sub));
}

char* m2_stristr(const char* s, const char* sub)
{
    if (!s || !sub)
        return nullptr;
    size_t n = std::strlen(sub);
    // Comparing before testing for the end lets an empty sub match at once, even when s is empty
    // too, which agrees with m2_strstr.
    for (const char* p = s;; ++p) {
        if (strncasecmp(p, sub, n) == 0)
            return const_cast<char*>(p);
        if (!*p)
            return nullptr;
    }
}

int m2_FindKey(const char* key, const char* text)
{
    if (!key || !*key || !text || !*text)
        return -1;
    const char* at = std::strstr(text, key);
    return at ? static_cast<int>(at - text) : -1;
}

// Reverses at most the first n bytes into a new buffer: "abcd" with n = 3 gives "cba". Nothing to
// reverse gives null, not an empty string.
char* m2_strreverse(const char* s, int n)
{
    if (n < 1)
        return nullptr;
    size_t count = s ? strnlen(s, static_cast<size_t>(n)) : 0;
    if (count == 0)
        return nullptr;
    auto out = static_cast<char*>(_m2_malloc(count + 1));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        out[i] = s[count - 1 - i];
    out[count] = '\0';
    return out;
}

int m2_strreplace(int offset, char* s, size_t capacity, int old_len, const char* new_text, int new_len)
{
    if (!s || offset < 0 || old_len < 0 || new_len < 0 || (new_len > 0 && !new_text))
        return 0;
    size_t len = strnlen(s, capacity);
    // A length equal to capacity means no NUL was found inside the buffer, so its contents cannot
    // be treated as a string.
    if (len == capacity || static_cast<size_t>(offset) + old_len > len)
        return 0;
    size_t result = len - old_len + new_len;
    if (result + 1 > capacity)
        return 0;
    // The tail counts the NUL. Replacing 2 bytes at offset 2 of "abcdef" with "XYZ" moves 3 bytes
    // ("ef" and the NUL) from 4 to 5, giving "abXYZef", which needs a capacity of 8.
    size_t tail = len - offset - old_len + 1;
    std::memmove(s + offset + new_len, s + offset + old_len, tail);
    if (new_len)
        std::memcpy(s + offset, new_text, static_cast<size_t>(new_len));
    return 1;
}

int m2_strreplace1(int offset, char* s, size_t capacity, int old_len, const char* new_text)
{
    return m2_strreplace(offset, s, capacity, old_len, new_text, m2_strlen(new_text));
}

int m2_memreplace(void* buffer, int length, size_t capacity, int start, int end, const void* new_bytes,
                  int new_len)
{
    if (new_len < 1 || !buffer || !new_bytes || length < 0)
        return 0;
    // Out-of-range bounds are clamped, not refused. With length 10, start -3 becomes 0 and end 99
    // becomes 10; an end before start becomes start, which makes the call a pure insertion.
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < start ? start : (end > length ? length : end);
    size_t result = static_cast<size_t>(length) - (end - start) + new_len;
    if (result > capacity)
        return 0;
    auto bytes = static_cast<char*>(buffer);
    std::memmove(bytes + start + new_len, bytes + end, static_cast<size_t>(length - end));
    std::memcpy(bytes + start, new_bytes, static_cast<size_t>(new_len));
    return new_len;
}

// The array must already be ascending under cmp. Among equal elements whichever the halving meets
// first is reported, and out_index stays untouched when nothing matches.
int m2_SortFind(const void* array, size_t element_size, int count, const void* key,
                int (*cmp)(const void* element, const void* key), int* out_index)
{
    if (!array || !cmp || count < 1)
        return 0;
    auto base = static_cast<const char*>(array);
    int low = 0, high = count - 1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        int c = cmp(base + static_cast<size_t>(mid) * element_size, key);
        if (c == 0) {
            if (out_index)
                *out_index = mid;
            return 1;
        }
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

int m2_isGB2312(const char*)
{
    return 0;
}

int m2_IP_to_32bits(uint32_t* out, const char* text)
{
    if (!out || !text)
        return 0;
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        int digits = 0, number = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 3) {
            number = number * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0 || number > 255)
            return 0;
        bool last = part == 3;
        if (!last && *p != '.')
            return 0;
        // The fourth part may be followed by a dot, and whatever stands behind that dot is not
        // read.
        if (last && *p != '\0' && *p != '.')
            return 0;
        if (!last)
            ++p;
        value = (value << 8) | static_cast<uint32_t>(number);
    }
    *out = value;
    return 1;
}

// strtoll skips leading blanks, stops at the first non-digit and clamps to the limits of long
// long; text without digits gives 0.
long long m2_str_to_longlong(const char* text)
{
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

void m2_longlong_to_str(long long value, char* buffer, size_t size)
{
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%lld", value);
}

void m2_sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
