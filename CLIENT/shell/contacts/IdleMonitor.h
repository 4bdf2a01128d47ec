#pragma once

#include <cstdint>

// The idle monitor library's three calls as the main window makes them. The window holds this
// interface, so tests give it a source of input times on their own clock.
class IIdleMonitor {
public:
    virtual ~IIdleMonitor() = default;
    // Records now as the last input and installs the input hooks; 1 when they are in place.
    virtual int InstallInputHooks() = 0;
    // The tick count of the last keyboard or mouse input.
    virtual std::uint32_t GetLastInputTick() = 0;
    virtual int RemoveInputHooks() = 0;
};

// The library's own calls.
IIdleMonitor& LibraryIdleMonitor();
