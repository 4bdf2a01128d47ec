/*
 * Turns decimal yuan text into whole fen and back, so that amounts are held as integers and not as
 * rounded fractions.
 */
#include "ChargeMoney.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A balance above this is no balance the charge server keeps; it also keeps the sums below overflow.
constexpr std::int64_t kMaxFen = 100000000000LL;

} // namespace

bool ParseFen(const char* text, std::int64_t* fen)
{
    if (text == nullptr || fen == nullptr || !std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    std::int64_t whole = 0;
    const char* at = text;
    for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
        whole = whole * 10 + (*at - '0');
        // Tested after each digit, so whole never grows past ten times the limit plus nine and
        // cannot overflow.
        if (whole > kMaxFen)
            return false;
    }
    std::int64_t cents = 0;
    if (*at == '.') {
        ++at;
        int places = 0;
        for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
            if (++places > 2)
                return false;
            cents = cents * 10 + (*at - '0');
        }
        // A single place means tenths: "3.5" leaves cents at 5, which becomes 50, and the result
        // is 350 fen.
        if (places == 1)
            cents *= 10;
    }
    if (*at != '\0')
        return false;
    *fen = whole * 100 + cents;
    return true;
}

std::string FormatFen(std::int64_t fen)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(fen / 100),
                  static_cast<long long>(fen % 100));
    return text;
}
