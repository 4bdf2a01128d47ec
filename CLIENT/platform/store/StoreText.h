#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Copies a stored text into a caller's buffer of outSize bytes, terminated, cut GBK-safely when it does
// not fit (a cut is logged); false when there is no buffer.
bool CopyStoredText(std::string_view value, char* out, std::size_t outSize);

// Stored numbers and ids are the unsigned 32-bit values widened.
inline std::int64_t Wide(std::uint32_t value)
{
    return static_cast<std::int64_t>(value);
}

inline void SetOut(std::uint32_t* out, std::int64_t value)
{
    if (out)
        *out = static_cast<std::uint32_t>(value);
}
