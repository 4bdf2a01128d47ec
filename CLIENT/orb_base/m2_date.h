#pragma once
#include <cstdint>
#include <ctime>

// Local date texts, the current time as an HTTP date and the parsing of HTTP-style dates.
// buffer holds size bytes; the result is the number of characters written.
int m2_GetLocalDate(char* buffer, int size);
int m2_GetCurrentTimeHH();
int m2_GetCurrentTimeMM();
// New 100-byte text (free with _m2_free) or null.
char* m2_GetGMTString();
// Seconds since 1970-01-01 UTC, or -1 when the text fits none of the known forms.
time_t m2_DateParse(const char* text);
