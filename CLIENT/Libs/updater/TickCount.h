#pragma once

#include <cstdint>
#include <functional>

namespace updater {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick count.
using TickSource = std::function<uint32_t()>;

uint32_t GetTickCount();

// True when tick a is at or after tick b, across a wrap of the counter.
inline bool TickReached(uint32_t now, uint32_t deadline)
{
    return static_cast<int32_t>(now - deadline) >= 0;
}

} // namespace updater
