/*
 * Looks up a field of a message by key and turns its text into a number or compares it with a
 * given text. The readers copy the value into a local buffer, and the numeric ones pass it to one
 * decimal parser that clamps instead of overflowing. A failed lookup returns false and leaves the
 * caller's number as it was.
 */
#include "MessageFields.h"

#include <climits>
#include <cstring>

namespace {

// Value of an optional sign and digits at text, saturated to the 32-bit range given.
long long ParseDecimal(const char* text, long long low, long long high)
{
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Digits stop counting once value has passed high, so any run of them fits in long long:
        // 99999999999 stops at 9999999999 and is then clamped to high.
        if (value <= high)
            value = value * 10 + (*text - '0');
    }
    value = negative ? -value : value;
    return value < low ? low : (value > high ? high : value);
}

} // namespace

std::int32_t ParseAtoi(const char* text)
{
    return static_cast<std::int32_t>(ParseDecimal(text, INT32_MIN, INT32_MAX));
}

std::uint32_t ParseAtoul(const char* text)
{
    // A negative value wraps, as a uid read with atol and stored unsigned does.
    return static_cast<std::uint32_t>(ParseDecimal(text, INT32_MIN, UINT32_MAX));
}

bool ReadIntField(const char* msg, const char* key, std::int32_t& out)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!CommandMessageGetField(msg, key, value, sizeof value))
        return false;
    // A value without digits still counts as read and stores 0.
    out = ParseAtoi(value);
    return true;
}

bool ReadUintField(const char* msg, const char* key, std::uint32_t& out)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!CommandMessageGetField(msg, key, value, sizeof value))
        return false;
    out = ParseAtoul(value);
    return true;
}

bool FieldEquals(const char* msg, const char* key, const char* text)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    return text && CommandMessageGetField(msg, key, value, sizeof value) && std::strcmp(value, text) == 0;
}
