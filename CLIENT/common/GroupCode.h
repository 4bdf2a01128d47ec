#pragma once

#include <cstddef>
#include <cstdint>

// A group's code: the major id in decimal followed by the minor id as two digits ("12345" + "07").

// Writes the code into out (capacity outSize, always terminated when outSize > 0); the length written,
// 0 when it does not fit.
int FormatGroupCode(std::uint32_t majorId, int minorId, char* out, std::size_t outSize);
// The inverse: the last two characters are the minor text, the rest the major text; false for a code of
// fewer than 3 characters or outputs that cannot hold the parts.
bool SplitGroupCode(const char* code, char* majorOut, std::size_t majorSize, char* minorOut, std::size_t minorSize);
