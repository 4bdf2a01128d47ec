#pragma once

#include <cstddef>

// The current local time as "%Y%m%d%H%M%S" (14 digits) into out; an empty text when out is too small.
void FormatLocalTimeNow(char* out, std::size_t outSize);
