/*
 * Reads the steady clock in milliseconds and keeps the low 32 bits.
 */
#include "TickCount.h"

#include <chrono>

namespace updater {

uint32_t GetTickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace updater
