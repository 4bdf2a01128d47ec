/*
 * Holds registrations to a per-minute and per-day limit by comparing time texts kept in an ini
 * file with the current local time. Check only reads the file, and Record writes it after a
 * success, so nothing is remembered in memory and two objects on the same file share one quota.
 */
#include "RegisterLimit.h"

#include "AppFolder.h"
#include "PrivateProfile.h"

#include <filesystem>
#include <string>

namespace updater {
namespace {

std::string Format(std::time_t t, const char* pattern)
{
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, pattern, &local);
    return text;
}

std::string Read(const char* section, const char* key, const std::string& file)
{
    char value[64] = {};
    GetPrivateProfileString(section, key, "", value, sizeof value, file.c_str());
    return value;
}

} // namespace

TRegisterLimit::TRegisterLimit(std::string fileName, std::function<std::time_t()> clock)
    : m_fileName(std::move(fileName))
    , m_clock(clock ? std::move(clock) : [] { return std::time(nullptr); })
{
}

std::string TRegisterLimit::DefaultFileName()
{
    return GetUserConfigFolder() + "vorlan/SYSREGVORLAN.INI";
}

std::string TRegisterLimit::Minute() const
{
    return Format(m_clock(), "%Y-%m-%d %H:%M");
}

std::string TRegisterLimit::Day() const
{
    return Format(m_clock(), "%Y-%m-%d");
}

TRegisterLimit::Verdict TRegisterLimit::Check() const
{
    // No file means nothing has been recorded yet, so there is no limit to apply.
    if (!std::filesystem::exists(m_fileName))
        return Verdict::Allowed;
    if (Read("LastRegTime", "Time", m_fileName) == Minute())
        return Verdict::SameMinute;
    const int count = static_cast<int>(GetPrivateProfileInt("RegCount", "Count", 0, m_fileName.c_str()));
    // The count matters only with today's date beside it: a count of 10 stored under yesterday's
    // date still gives Allowed.
    if (Read("RegCount", "Time", m_fileName) == Day() && count >= kPerDay)
        return Verdict::DayFull;
    return Verdict::Allowed;
}

bool TRegisterLimit::Record() const
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_fileName).parent_path(), ec);
    const std::string day = Day();
    // A new day restarts at 1: yesterday's 10 becomes 1, while today's 3 becomes 4.
    int count = 1;
    if (Read("RegCount", "Time", m_fileName) == day)
        count = static_cast<int>(GetPrivateProfileInt("RegCount", "Count", 0, m_fileName.c_str())) + 1;
    const std::string countText = std::to_string(count);
    // The chain stops at the first write that fails, so false can still leave the earlier values
    // changed.
    return WritePrivateProfileString("LastRegTime", "Time", Minute().c_str(), m_fileName.c_str())
        && WritePrivateProfileString("RegCount", "Time", day.c_str(), m_fileName.c_str())
        && WritePrivateProfileString("RegCount", "Count", countText.c_str(), m_fileName.c_str());
}

} // namespace updater
