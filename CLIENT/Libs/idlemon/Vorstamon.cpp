#include "Vorstamon.h"

#include "DBusIdleSource.h"
#include "IdleSourceChain.h"
#include "InputIdleMonitor.h"
#include "QtInputHookHost.h"
#include "TimerSource.h"
#include "XScreenSaverIdleSource.h"

namespace {

// The tick count's time base is the program's own tick count.
std::uint32_t ProgramTick()
{
    return GetTickCount();
}

// The X server's counter where there is one, else the desktop's idle monitor on the session bus.
struct ProcessMonitor {
    CSharedIdleState shared{IdleMonitorStateName()};
    CQtInputHookHost hooks;
    CXScreenSaverIdleSource x11;
    CDBusIdleSource dbus;
    CIdleSourceChain desktop{{&x11, &dbus}};
    CInputIdleMonitor monitor{shared.State(), hooks, desktop, ProgramTick};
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
