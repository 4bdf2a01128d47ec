/*
 * Reads the wall clock as microseconds since 1970, splits such values into seconds and
 * microseconds, and offers random draws, a pid file and session detachment.
 */
#include "m2_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {

// File time of 1970-01-01 in microseconds.
constexpr int64_t kUnixEpochUs = 11644473600000000LL;
// The same instant as kUnixEpochUs in 100-ns units, hence ten times as large; the two must stay in
// step.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;

std::once_flag g_seeded;

} // namespace

int64_t m2_timenow_from_filetime(uint64_t filetime)
{
    return static_cast<int64_t>(filetime / 10) - kUnixEpochUs;
}

int64_t m2_timenow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t filetime = static_cast<uint64_t>(now.tv_sec) * 10000000ULL + static_cast<uint64_t>(now.tv_nsec) / 100 +
                        kUnixEpochFileTime;
    return m2_timenow_from_filetime(filetime);
}

// Division truncates toward zero, so a negative time gives no positive part: -1500000 becomes -1
// and -500000.
void m2_timeval_from_us(m2_timeval* tv, int64_t us)
{
    if (!tv)
        return;
    tv->tv_sec = static_cast<int32_t>(us / 1000000);
    tv->tv_usec = static_cast<int32_t>(us % 1000000);
}

void m2_gettimeofday(m2_timeval* tv)
{
    m2_timeval_from_us(tv, m2_timenow());
}

int m2_RandomValue()
{
    std::call_once(g_seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
    return std::rand() & 0x7fff;
}

void m2_RandomStr(char* buf, int n)
{
    if (!buf || n < 0)
        return;
    for (int i = 0; i < n; ++i) {
        // The draw spans '0' to 'y'. Punctuation between the ranges is folded into capitals: ':'
        // is 58, and 58 % 25 = 8 gives 'I'. Those capitals therefore come up more often.
        int c = '0' + m2_RandomValue() % 74;
        bool upper = c >= 'A' && c <= 'Z';
        if (c > '9' && !upper && c < 'a')
            c = 'A' + c % 25;
        buf[i] = static_cast<char>(c);
    }
    buf[n] = '\0';
}

int m2_WritePidFile(const char* path)
{
    if (!path)
        return 0;
    FILE* file = std::fopen(path, "w");
    if (!file)
        return 0;
    std::fprintf(file, "%ld", static_cast<long>(getpid()));
    std::fclose(file);
    return 1;
}

void m2_SetDaemon()
{
    // Leaves the controlling terminal; fails harmlessly for a group leader.
    setsid();
}
