#pragma once

#include <ctime>

// CPU time the calling thread has used, in seconds: what a benchmark's goal per frame is measured in.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
