#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace updater {

// One registration a minute and ten a day on this computer, counted in a small ini file.
class TRegisterLimit {
public:
    enum class Verdict { Allowed, SameMinute, DayFull };
    static constexpr int kPerDay = 10;

    // fileName is a file-system path; clock gives the local time (tests move it by hand).
    explicit TRegisterLimit(std::string fileName, std::function<std::time_t()> clock = {});

    Verdict Check() const;
    // After a successful registration; false when the file cannot be written.
    bool Record() const;

    // The file in the user's configuration folder.
    static std::string DefaultFileName();

private:
    std::string Minute() const;
    std::string Day() const;

    std::string m_fileName;
    std::function<std::time_t()> m_clock;
};

} // namespace updater
