#pragma once

#include <cstdint>

// Microseconds since 1970-01-01 00:00 UTC.
int64_t m2_timenow();
// The same from a file time (100-ns units since 1601-01-01), the form the clock is read in.
int64_t m2_timenow_from_filetime(uint64_t filetime);

struct m2_timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

void m2_gettimeofday(m2_timeval* tv);
// Splits a m2_timenow value as m2_gettimeofday does.
void m2_timeval_from_us(m2_timeval* tv, int64_t us);

// 0..32767; the generator is seeded with the time in seconds on the first draw.
int m2_RandomValue();
// Writes n characters from 0-9, A-Z and a-y and a NUL: buf holds n + 1 bytes.
void m2_RandomStr(char* buf, int n);

int m2_WritePidFile(const char* path);
void m2_SetDaemon();
