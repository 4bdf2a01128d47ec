#pragma once

#include <cstdint>
#include <string>

// The block that every process of the user's desktop with the idle monitor loaded shares. All fields
// are 32 bits wide and zero when the block is first made.
struct IdleMonitorState {
    std::uint32_t keyboardHook; // handle of the installed keyboard hook, or 0
    std::uint32_t mouseHook;    // handle of the installed mouse hook, or 0
    std::uint32_t lastInputTick; // tick count of the last counted input (or of the last install)
    std::int32_t installCount;  // installs not yet matched by a release
};

// The name of the shared block: VORSTAMON_SHM when it holds a valid name ("/" and no other slash),
// else "/Vorstam." and the user id.
std::string IdleMonitorStateName();

// Maps the shared block by name, making it owner-only when it is missing. A block that another user owns
// or that others may open is not used. When shared memory cannot be had the block is private to the
// process, so the monitor still works for the process itself.
class CSharedIdleState {
public:
    explicit CSharedIdleState(const std::string& name);
    ~CSharedIdleState();
    CSharedIdleState(const CSharedIdleState&) = delete;
    CSharedIdleState& operator=(const CSharedIdleState&) = delete;

    IdleMonitorState& State() { return *m_state; }
    bool IsShared() const { return m_shared; }

private:
    IdleMonitorState* m_state = nullptr;
    IdleMonitorState m_private{};
    bool m_shared = false;
};
