/*
 * Turns the 14-digit time of a notice into readable text and passes any other value through
 * unchanged.
 */
#include "NoticeTime.h"

#include <algorithm>

namespace {

constexpr std::size_t kTimenowLength = 14;

// A plain comparison also works for GBK bytes, which can be negative as char.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<NoticeTimeParts> SplitNoticeTime(std::string_view timenow)
{
    if (timenow.size() != kTimenowLength || !std::all_of(timenow.begin(), timenow.end(), IsDigit))
        return std::nullopt;
    // "20240305091502" gives "2024-03-05" and "09:15:02". Ranges are not checked, so a month of 99
    // is split too.
    const auto part = [&](std::size_t at, std::size_t count) { return std::string(timenow.substr(at, count)); };
    return NoticeTimeParts{part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2),
                           part(8, 2) + ":" + part(10, 2) + ":" + part(12, 2)};
}

std::string NoticeTimeText(std::string_view timenow)
{
    const auto parts = SplitNoticeTime(timenow);
    return parts ? parts->date + " " + parts->time : std::string(timenow);
}
