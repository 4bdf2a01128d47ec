/*
 * Drives CInputIdleMonitor with a hand-set clock, fake hooks and a fake desktop, then checks the
 * returned ticks and the state it leaves behind. The clock is a lambda over now, so a test moves
 * time by changing that variable. The fake hooks deliver no events, so tests call the hook
 * procedures themselves.
 */
#include "IdleMonitorFakes.h"
#include "InputIdleMonitor.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using idletest::FakeDesktop;
using idletest::FakeHooks;
using Log = std::vector<std::string>;

class IdleMonitorTest : public ::testing::Test {
protected:
    // The monitor works on these very objects, so they are declared before it and outlive it.
    IdleMonitorState state{};
    FakeHooks hooks;
    FakeDesktop desktop;
    std::uint32_t now = 5000;
    CInputIdleMonitor monitor{state, hooks, desktop, [this] { return now; }};

    // Unsigned subtraction stays right across the wrap: from 0xFFFFF000 to 5000 it gives 9096 ms,
    // which is 0 whole minutes.
    std::uint32_t IdleMinutes() { return (now - monitor.GetLastInputTick()) / 60000; }
};

TEST_F(IdleMonitorTest, InstallSetsTheTickAndStoresTheNewPair)
{
    EXPECT_EQ(monitor.GetLastInputTick(), 0u) << "nothing before the first install";
    desktop.idle = 3600000; // the desktop was idle long before the install
    EXPECT_EQ(monitor.InstallInputHooks(), 1);
    // The desktop's last input lies 3600000 ms back, before the install, so the later of the two
    // is the install at 5000.
    EXPECT_EQ(monitor.GetLastInputTick(), 5000u);
    now += 60000;
    EXPECT_EQ(monitor.GetLastInputTick(), 5000u);
    EXPECT_EQ(state.installCount, 1);
    EXPECT_EQ(state.keyboardHook, 100u);
    EXPECT_EQ(state.mouseHook, 101u);

    now += 1000;
    EXPECT_EQ(monitor.InstallInputHooks(), 1);
    EXPECT_EQ(state.keyboardHook, 102u) << "only the new pair is kept";
    EXPECT_EQ(state.mouseHook, 103u);
    EXPECT_EQ(state.lastInputTick, now);
    EXPECT_EQ(monitor.RemoveInputHooks(), 1);
    EXPECT_EQ(hooks.log, (Log{"keyboard 100", "mouse 101", "keyboard 102", "mouse 103"})) << "nothing removed yet";
    EXPECT_EQ(monitor.RemoveInputHooks(), 1) << "the mouse hook's removal result";
    EXPECT_EQ(hooks.log.back(), "unhook 103");
    EXPECT_EQ(hooks.log[hooks.log.size() - 2], "unhook 102");
    EXPECT_EQ(state.keyboardHook, 0u);
    EXPECT_EQ(state.mouseHook, 0u);
    EXPECT_EQ(state.installCount, 0);

    hooks.log.clear();
    EXPECT_EQ(monitor.RemoveInputHooks(), -1) << "a release without an install";
    EXPECT_EQ(hooks.log, Log{});
}

TEST_F(IdleMonitorTest, HooksThatCannotBeInstalled)
{
    // The two failures are not symmetric. Without a keyboard hook, the mouse hook 100 is kept, and
    // the last release removes it and returns 1. Without a mouse hook, the keyboard hook 100 is
    // taken back during the install, so both stored handles are 0 and the release returns 0.
    struct Case {
        bool keyboard;
        bool mouse;
        std::uint32_t storedKeyboard;
        std::uint32_t storedMouse;
        Log log;
        int lastRelease;
    } cases[] = {
        {false, true, 0, 100, {"keyboard failed", "mouse 100", "unhook 100"}, 1},
        {true, false, 0, 0, {"keyboard 100", "mouse failed", "unhook 100"}, 0},
        {false, false, 0, 0, {"keyboard failed", "mouse failed"}, 0},
    };
    for (const Case& k : cases) {
        // Fresh state and hooks for each row restart the count at 0 and the handles at 100.
        IdleMonitorState s{};
        FakeHooks h;
        h.keyboardWorks = k.keyboard;
        h.mouseWorks = k.mouse;
        CInputIdleMonitor m(s, h, desktop, [this] { return now; });
        EXPECT_EQ(m.InstallInputHooks(), 1);
        EXPECT_EQ(s.installCount, 1);
        EXPECT_EQ(s.keyboardHook, k.storedKeyboard);
        EXPECT_EQ(s.mouseHook, k.storedMouse);
        EXPECT_EQ(m.RemoveInputHooks(), k.lastRelease);
        EXPECT_EQ(h.log, k.log) << k.keyboard << k.mouse;
    }
}

TEST_F(IdleMonitorTest, LastInputIsTheLaterOfSharedTickAndDesktopAcrossTheWrap)
{
    monitor.InstallInputHooks();
    // The later input is the one with the smaller age, not the larger number. In the third row the
    // desktop's input is 20000 ms old and the shared tick 4096 + 5000 = 9096 ms, so the shared
    // tick wins. In the fourth the shared tick is 70536 ms old, so the desktop's 5000 - 1000 =
    // 4000 wins. A shared tick ahead of now yields now, as its age would otherwise wrap to nearly
    // 50 days.
    struct Case {
        std::uint32_t now;
        std::uint32_t shared;
        std::uint32_t desktopIdle;
        bool desktopWatched;
        std::uint32_t expected;
    } cases[] = {
        {100000, 40000, 10000, true, 90000},
        {100000, 95000, 10000, true, 95000},
        {5000, 0xFFFFF000u, 20000, true, 0xFFFFF000u}, // the shared tick from before the wrap is newer
        {5000, 0xFFFF0000u, 1000, true, 4000},
        {3000, 1000, 10000, true, 1000}, // the desktop's input lies before the wrap
        {100000, 100005, 50, true, 100000}, // written by another process after now was read
        {100000, 40000, 0, false, 100000}, // no display: no idle time
    };
    for (const Case& k : cases) {
        now = k.now;
        state.lastInputTick = k.shared;
        desktop.idle = k.desktopIdle;
        desktop.available = k.desktopWatched;
        EXPECT_EQ(monitor.GetLastInputTick(), k.expected) << k.now << " " << k.shared << " " << k.desktopIdle;
    }
}

TEST_F(IdleMonitorTest, IdleMinutesGrowAcrossTheTickWrapAndInputResetsThem)
{
    desktop.idle = 0x70000000u; // no input on the desktop for weeks
    // Three minutes short of the largest tick: step 181 of the 600 carries the clock over to 999.
    now = 0xFFFFFFFFu - 3 * 60000;
    monitor.InstallInputHooks();
    std::uint32_t last = 0;
    for (int second = 1; second <= 10 * 60; ++second) {
        now += 1000;
        std::uint32_t minutes = IdleMinutes();
        EXPECT_EQ(minutes, static_cast<std::uint32_t>(second / 60)) << "second " << second;
        EXPECT_GE(minutes, last);
        last = minutes;
    }
    // Ten minutes after its start the clock stands at 419999, which it can reach only by wrapping.
    EXPECT_LT(now, 8u * 60000) << "the clock wrapped on the way";
    monitor.KeyboardHookProc();
    EXPECT_EQ(IdleMinutes(), 0u);
    // The key set the tick to now, so 59999 ms still round down to 0 minutes and one more makes 1.
    now += 59999;
    EXPECT_EQ(IdleMinutes(), 0u);
    now += 1;
    EXPECT_EQ(IdleMinutes(), 1u);
    desktop.idle = 500; // input elsewhere on the desktop
    EXPECT_EQ(IdleMinutes(), 0u);
}

TEST_F(IdleMonitorTest, MouseInputCountsOnlyMovesAndButtonsAtANewPoint)
{
    monitor.InstallInputHooks();
    desktop.idle = 0x70000000u;
    // The remembered point carries over from row to row, so the rows depend on their order: moving
    // or dropping one can change what a later one expects.
    struct Case {
        int code;
        std::uint32_t message;
        int x;
        int y;
        bool counts;
    } cases[] = {
        {0, WM_MOUSEMOVE, 0, 0, false}, // the point a fresh process starts with
        {0, WM_LBUTTONDOWN, 5, 5, true},
        {0, WM_LBUTTONUP, 5, 5, false}, // a click where the pointer already was
        {0, WM_MOUSEWHEEL, 6, 6, false},
        {0, WM_MOUSEMOVE, 6, 6, false}, // the wheel moved the remembered point
        {0, WM_NCMOUSEMOVE, 7, 7, true},
        {0, WM_NCMBUTTONDBLCLK, 8, 8, true},
        {0, WM_NCMBUTTONDBLCLK + 2, 9, 9, false}, // a non-client extra button
        {-1, WM_MOUSEMOVE, 10, 10, false},
        {0, WM_MOUSEMOVE, 10, 10, true}, // an event with a negative code is not remembered
        {0, WM_XBUTTONDOWN, 11, 11, false},
        {0, WM_MBUTTONDBLCLK, 12, 12, true},
        {0, WM_RBUTTONDOWN, 12, 13, true},
    };
    for (const Case& k : cases) {
        // Time moves before each event, so a counted event writes a tick that differs from the one
        // before it.
        now += 1000;
        std::uint32_t before = state.lastInputTick;
        monitor.MouseHookProc(k.code, k.message, k.x, k.y);
        EXPECT_EQ(state.lastInputTick, k.counts ? now : before)
            << std::hex << k.message << std::dec << " at " << k.x << "," << k.y;
    }
    now += 1000;
    monitor.KeyboardHookProc();
    EXPECT_EQ(state.lastInputTick, now);
}

} // namespace
