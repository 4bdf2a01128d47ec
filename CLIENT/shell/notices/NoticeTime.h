#pragma once

#include <optional>
#include <string>
#include <string_view>

// A stored "timenow" value ("%Y%m%d%H%M%S") split into the date "YYYY-MM-DD" and the time "HH:MM:SS".
struct NoticeTimeParts {
    std::string date;
    std::string time;
};

// The parts of a value of exactly 14 digits; nothing for any other value, which callers show as it is.
std::optional<NoticeTimeParts> SplitNoticeTime(std::string_view timenow);

// "YYYY-MM-DD HH:MM:SS" of a 14-digit value, else the value itself.
std::string NoticeTimeText(std::string_view timenow);
