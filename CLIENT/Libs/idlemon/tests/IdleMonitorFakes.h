/*
 * Takes the place of the hook host and the desktop idle source in tests, which script failures and
 * idle times through public fields and read back what was called.
 */
#pragma once

#include "IdleSource.h"
#include "InputHookHost.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace idletest {

// Hooks that only keep a log; either kind can be told to fail.
struct FakeHooks : CInputHookHost {
    bool keyboardWorks = true;
    bool mouseWorks = true;
    // A failed SetHook takes no handle, so a keyboard failure followed by a working mouse hook
    // gives the mouse 100.
    std::uint32_t next = 100;
    std::set<std::uint32_t> live;
    std::vector<std::string> log;

    std::uint32_t SetHook(int hookType, CInputHookSink&) override
    {
        bool works = hookType == WH_KEYBOARD ? keyboardWorks : mouseWorks;
        std::string kind = hookType == WH_KEYBOARD ? "keyboard" : "mouse";
        if (!works) {
            log.push_back(kind + " failed");
            return 0;
        }
        std::uint32_t handle = next++;
        live.insert(handle);
        log.push_back(kind + " " + std::to_string(handle));
        return handle;
    }
    int Unhook(std::uint32_t handle) override
    {
        // Logged before the lookup, so a call with an unknown or already removed handle shows too,
        // though it returns 0.
        log.push_back("unhook " + std::to_string(handle));
        return live.erase(handle) ? 1 : 0;
    }
};

struct FakeDesktop : CIdleSource {
    bool available = true;
    std::uint32_t idle = 0;
    bool IdleMs(std::uint32_t* ms) override
    {
        if (available)
            *ms = idle;
        return available;
    }
};

} // namespace idletest
