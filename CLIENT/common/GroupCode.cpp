/*
 * Joins a major and a minor id into one decimal text and cuts such a text back into its two parts
 * by position, counting from the end.
 */
#include "GroupCode.h"

#include <cstdio>
#include <cstring>

int FormatGroupCode(std::uint32_t majorId, int minorId, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    // Major 12345 with minor 7 gives "1234507", with minor 12 "1234512".
    const char* format = minorId >= 10 ? "%lu%d" : "%lu0%d";
    const int n = std::snprintf(out, outSize, format, static_cast<unsigned long>(majorId), minorId);
    if (n < 0 || static_cast<std::size_t>(n) >= outSize) {
        out[0] = '\0';
        return 0;
    }
    return n;
}

bool SplitGroupCode(const char* code, char* majorOut, std::size_t majorSize, char* minorOut, std::size_t minorSize)
{
    if (!code || !majorOut || !minorOut)
        return false;
    const std::size_t length = std::strlen(code);
    // Wraps to a huge value for fewer than two characters; the length test below runs before it is
    // used.
    const std::size_t majorLength = length - 2;
    if (length < 3 || majorSize <= majorLength || minorSize < 3)
        return false;
    std::memcpy(minorOut, code + majorLength, 2);
    minorOut[2] = '\0';
    std::memcpy(majorOut, code, majorLength);
    majorOut[majorLength] = '\0';
    return true;
}
