/*
 * Formats the system clock's local time as text.
 */
#include "LocalTimeText.h"

#include <ctime>

void FormatLocalTimeNow(char* out, std::size_t outSize)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // strftime returns 0 and leaves the buffer's contents unspecified when the 14 digits and
    // terminator do not fit.
    if (std::strftime(out, outSize, "%Y%m%d%H%M%S", &local) == 0 && outSize > 0)
        out[0] = '\0';
}
