#include "Vorstamon.h"

#include "InputIdleMonitor.h"
#include "QtInputHookHost.h"
#include "XScreenSaverIdleSource.h"

#include <chrono>

namespace {

// The tick count's time base: the monotonic clock, as the program's own tick count.
std::uint32_t SteadyTick()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

struct ProcessMonitor {
    CSharedIdleState shared{IdleMonitorStateName()};
    CQtInputHookHost hooks;
    CXScreenSaverIdleSource desktop;
    CInputIdleMonitor monitor{shared.State(), hooks, desktop, SteadyTick};
};

// Made on first use, so that the block's name can be chosen before.
CInputIdleMonitor& Monitor()
{
    static ProcessMonitor process;
    return process.monitor;
}

} // namespace

extern "C" {

int InstallInputHooks()
{
    return Monitor().InstallInputHooks();
}

std::uint32_t GetLastInputTick()
{
    return Monitor().GetLastInputTick();
}

int RemoveInputHooks()
{
    return Monitor().RemoveInputHooks();
}
}
