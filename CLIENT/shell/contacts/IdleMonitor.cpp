/*
 * Implements IIdleMonitor by forwarding to the library's functions of the same names, through one
 * shared object built on first use.
 */
#include "IdleMonitor.h"

#include "Vorstamon.h"

namespace {

class CLibraryIdleMonitor final : public IIdleMonitor {
public:
    int InstallInputHooks() override { return ::InstallInputHooks(); }
    std::uint32_t GetLastInputTick() override { return ::GetLastInputTick(); }
    int RemoveInputHooks() override { return ::RemoveInputHooks(); }
};

} // namespace

IIdleMonitor& LibraryIdleMonitor()
{
    static CLibraryIdleMonitor monitor;
    return monitor;
}
