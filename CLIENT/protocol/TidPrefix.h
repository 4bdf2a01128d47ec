#pragma once

#include <cstring>

// Whether a request's tid is of the family the prefix names ("add_", "BUP_", ...).
inline bool TidIs(const char* tid, const char* prefix)
{
    return std::strncmp(tid, prefix, std::strlen(prefix)) == 0;
}
