/*
 * Combines two views of user input: hook callbacks stamp a tick into the shared block, and the
 * desktop source reports its own idle time. Installing and removing hooks moves both a shared
 * count and a count of this process. The shared count decides when hooks come down, the local one
 * whether the desktop is asked.
 */
#include "InputIdleMonitor.h"

#include <atomic>

namespace {

// Other processes write the same block, so its fields are accessed through atomic references.
template <typename T>
std::atomic_ref<T> Shared(T& field)
{
    return std::atomic_ref<T>(field);
}

// How long ago tick was; a tick up to half the range ahead of now (written by another process
// after now was read) is no time ago.
std::uint32_t Age(std::uint32_t tick, std::uint32_t now)
{
    // Unsigned subtraction survives the wrap: tick 0xFFFFFFF6 seen from 100 is 110 old.
    std::uint32_t age = now - tick;
    return age > 0x80000000u ? 0 : age;
}

} // namespace

std::uint32_t LaterTick(std::uint32_t a, std::uint32_t b, std::uint32_t now)
{
    // Comparing ages instead of ticks keeps the order right across the wrap: from 100, tick 40
    // (age 60) beats 0xFFFFFFF6 (age 110).
    std::uint32_t ageA = Age(a, now);
    std::uint32_t ageB = Age(b, now);
    return now - (ageA < ageB ? ageA : ageB);
}

CInputIdleMonitor::CInputIdleMonitor(IdleMonitorState& state, CInputHookHost& hooks, CIdleSource& desktop, Clock clock)
    : m_state(state), m_hooks(hooks), m_desktop(desktop), m_clock(std::move(clock))
{
}

void CInputIdleMonitor::Touch()
{
    Shared(m_state.lastInputTick).store(m_clock(), std::memory_order_relaxed);
}

int CInputIdleMonitor::InstallInputHooks()
{
    Touch();
    std::uint32_t keyboard = m_hooks.SetHook(WH_KEYBOARD, *this);
    Shared(m_state.keyboardHook).store(keyboard);
    std::uint32_t mouse = m_hooks.SetHook(WH_MOUSE, *this);
    Shared(m_state.mouseHook).store(mouse);
    // The hooks are kept as a pair, so a keyboard hook without a mouse hook is taken back.
    if (!mouse && keyboard) {
        m_hooks.Unhook(keyboard);
        Shared(m_state.keyboardHook).store(0);
    }
    Shared(m_state.installCount).fetch_add(1);
    ++m_installs;
    return 1;
}

std::uint32_t CInputIdleMonitor::GetLastInputTick()
{
    std::uint32_t tick = Shared(m_state.lastInputTick).load(std::memory_order_relaxed);
    if (m_installs <= 0)
        return tick;
    std::uint32_t now = m_clock();
    std::uint32_t idle = 0;
    if (!m_desktop.IdleMs(&idle))
        return now;
    return LaterTick(tick, now - idle, now);
}

int CInputIdleMonitor::RemoveInputHooks()
{
    if (m_installs > 0)
        --m_installs;
    // fetch_sub returns the old count, hence the extra 1.
    std::int32_t count = Shared(m_state.installCount).fetch_sub(1) - 1;
    if (count != 0)
        return count;
    std::uint32_t keyboard = Shared(m_state.keyboardHook).exchange(0);
    if (keyboard)
        m_hooks.Unhook(keyboard);
    std::uint32_t mouse = Shared(m_state.mouseHook).exchange(0);
    return mouse ? m_hooks.Unhook(mouse) : 0;
}

void CInputIdleMonitor::KeyboardHookProc()
{
    Touch();
}

void CInputIdleMonitor::MouseHookProc(int code, std::uint32_t message, int x, int y)
{
    if (code < 0 || (x == m_lastX && y == m_lastY))
        return;
    m_lastX = x;
    m_lastY = y;
    // For example, 0x00A1 plus 0x0160 becomes WM_LBUTTONDOWN, 0x0201, so one range check serves
    // both kinds.
    if (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK)
        message += NC_TO_CLIENT;
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
        Touch();
}
