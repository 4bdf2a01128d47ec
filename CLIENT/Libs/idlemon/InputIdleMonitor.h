#pragma once

#include "IdleMonitorState.h"
#include "IdleSource.h"
#include "InputHookHost.h"

#include <cstdint>
#include <functional>

// The idle monitor of one process: installs the input hooks, keeps the shared last-input tick, and
// answers the last-input tick as the later of that tick and the desktop's own idle counter.
class CInputIdleMonitor final : public CInputHookSink {
public:
    using Clock = std::function<std::uint32_t()>;

    CInputIdleMonitor(IdleMonitorState& state, CInputHookHost& hooks, CIdleSource& desktop, Clock clock);

    // Always 1, whether or not the hooks could be installed.
    int InstallInputHooks();
    // 0 before any install. Once this process has installed: the latest input that the shared tick or
    // the desktop shows, or now when the desktop cannot be watched (no idle time without a display).
    std::uint32_t GetLastInputTick();
    // The new install count while it is not zero; at zero the mouse hook's removal result.
    int RemoveInputHooks();

    void KeyboardHookProc() override;
    void MouseHookProc(int code, std::uint32_t message, int x, int y) override;

private:
    void Touch();

    IdleMonitorState& m_state;
    CInputHookHost& m_hooks;
    CIdleSource& m_desktop;
    Clock m_clock;
    int m_installs = 0;  // of this process
    int m_lastX = 0;     // the last mouse point this process saw
    int m_lastY = 0;
};

// The later of two ticks seen from now, across the 32-bit wrap; a tick ahead of now counts as now.
std::uint32_t LaterTick(std::uint32_t a, std::uint32_t b, std::uint32_t now);
