/*
 * Formats the current time as local and HTTP date texts and turns HTTP-style date texts into
 * seconds. Parsing runs in two steps: scan tries fixed patterns until one fills Fields and its
 * names are found through lookup, then m2_DateParse widens the year and converts the fields as
 * UTC. The name tables serve both as vocabulary and as the check that rejects a pattern which
 * matched only by shape.
 */
#include "m2_date.h"

#include "m2_alloc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Name {
    const char* name;
    int value;
};

// Names must be lower case, because lookup lowers only the text it searches for. Their order is
// free, as lookup sorts a copy.
const Name kMonths[] = {{"jan", 0},       {"january", 0},  {"feb", 1},      {"february", 1}, {"mar", 2},
                        {"march", 2},     {"apr", 3},      {"april", 3},    {"may", 4},      {"jun", 5},
                        {"june", 5},      {"jul", 6},      {"july", 6},     {"aug", 7},      {"august", 7},
                        {"sep", 8},       {"september", 8}, {"oct", 9},     {"october", 9},  {"nov", 10},
                        {"november", 10}, {"dec", 11},     {"december", 11}};
const Name kWeekdays[] = {{"sun", 0},    {"sunday", 0},   {"mon", 1},      {"monday", 1}, {"tue", 2},
                          {"tuesday", 2}, {"wed", 3},     {"wednesday", 3}, {"thu", 4},   {"thursday", 4},
                          {"fri", 5},    {"friday", 5},   {"sat", 6},      {"saturday", 6}};
// Indexed by tm_wday, where 0 is Sunday. Fixed English names keep the HTTP date independent of the
// process locale.
const char* const kDayAbbr[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthAbbr[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Case-blind lookup by binary search over a table sorted once.
template <size_t N>
int lookup(const Name (&table)[N], const char* text)
{
    // One sorted copy exists per table length N, not per table. This works because the two tables
    // differ in length (23 and 14 entries); another table of equal length would get the copy of
    // whichever was looked up first.
    static const auto sorted = [&] {
        std::array<Name, N> copy{};
        std::copy(std::begin(table), std::end(table), copy.begin());
        std::sort(copy.begin(), copy.end(), [](const Name& a, const Name& b) { return std::strcmp(a.name, b.name) < 0; });
        return copy;
    }();
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, hence the cast.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // lower_bound yields the first name not below the key, so equality must still be checked: "ma"
    // lands on "mar" and gives -1.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), lower,
                               [](const Name& n, const std::string& key) { return std::strcmp(n.name, key.c_str()) < 0; });
    return it != sorted.end() && lower == it->name ? it->value : -1;
}

// 401 is the scan width of 400 plus the terminator; change both together.
struct Fields {
    char weekday[401] = {};
    char month[401] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
};

// A failed try may leave some fields written; the accepted pattern overwrites them all, except
// that weekday matters only to the named forms. A GMT at the very end of a pattern does not affect
// the count, while one in the middle must be present.
bool scan(const char* s, Fields& f)
{
    if (std::sscanf(s, "%d-%400[a-zA-Z]-%d %d:%d:%d GMT", &f.day, f.month, &f.year, &f.hour, &f.minute, &f.second) == 6 &&
        lookup(kMonths, f.month) >= 0)
        return true;
    if (std::sscanf(s, "%d %400[a-zA-Z] %d %d:%d:%d GMT", &f.day, f.month, &f.year, &f.hour, &f.minute, &f.second) == 6 &&
        lookup(kMonths, f.month) >= 0)
        return true;
    if (std::sscanf(s, "%d:%d:%d GMT %d-%400[a-zA-Z]-%d", &f.hour, &f.minute, &f.second, &f.day, f.month, &f.year) == 6 &&
        lookup(kMonths, f.month) >= 0)
        return true;
    if (std::sscanf(s, "%d:%d:%d GMT %d %400[a-zA-Z] %d", &f.hour, &f.minute, &f.second, &f.day, f.month, &f.year) == 6 &&
        lookup(kMonths, f.month) >= 0)
        return true;
    auto named = [&] { return lookup(kMonths, f.month) >= 0 && lookup(kWeekdays, f.weekday) >= 0; };
    if (std::sscanf(s, "%400[a-zA-Z], %d-%400[a-zA-Z]-%d %d:%d:%d GMT", f.weekday, &f.day, f.month, &f.year, &f.hour,
                    &f.minute, &f.second) == 7 &&
        named())
        return true;
    if (std::sscanf(s, "%400[a-zA-Z], %d %400[a-zA-Z] %d %d:%d:%d GMT", f.weekday, &f.day, f.month, &f.year, &f.hour,
                    &f.minute, &f.second) == 7 &&
        named())
        return true;
    return std::sscanf(s, "%400[a-zA-Z] %400[a-zA-Z] %d %d:%d:%d GMT %d", f.weekday, f.month, &f.day, &f.hour, &f.minute,
                       &f.second, &f.year) == 7 &&
           named();
}

tm localNow()
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

int m2_GetLocalDate(char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    tm t = localNow();
    // The precision in %2.2d pads with zeros, as in "2024.03.05 - 07:08:09".
    int n = std::snprintf(buffer, static_cast<size_t>(size), "%d.%2.2d.%2.2d - %2.2d:%2.2d:%2.2d", t.tm_year + 1900,
                          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // snprintf returns the full length even when it cuts the text. With size 11 the 21 characters
    // shrink to "2024.03.05" and the result is 10.
    return n < size ? n : size - 1;
}

int m2_GetCurrentTimeHH()
{
    return localNow().tm_hour;
}

int m2_GetCurrentTimeMM()
{
    return localNow().tm_min;
}

char* m2_GetGMTString()
{
    auto text = static_cast<char*>(_m2_malloc(100));
    if (!text)
        return nullptr;
    time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    std::snprintf(text, 100, "%s, %2.2d %s %d %2.2d:%2.2d:%2.2d GMT", kDayAbbr[t.tm_wday], t.tm_mday,
                  kMonthAbbr[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

time_t m2_DateParse(const char* text)
{
    if (!text)
        return -1;
    // Unlike %d, the %[ conversion does not skip blanks, so the forms that start with a weekday
    // need this.
    while (*text == ' ' || *text == '\t')
        ++text;
    Fields f;
    if (!scan(text, f))
        return -1;
    // Two-digit years pivot at 70: 69 becomes 2069 and 94 becomes 1994.
    int year = f.year;
    if (year < 70)
        year += 2000;
    else if (year <= 1900)
        year += 1900;
    tm t{};
    t.tm_year = year - 1900;
    // Cannot be -1 here, since scan accepts only known months. The weekday is checked as a name
    // but not compared with the date.
    t.tm_mon = lookup(kMonths, f.month);
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    // timegm reads the fields as UTC, whatever the local zone, and normalises overflow: 32 January
    // becomes 1 February.
    return timegm(&t);
}
