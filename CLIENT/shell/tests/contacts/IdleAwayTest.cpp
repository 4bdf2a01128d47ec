/*
 * Runs the idle check second by second on a simulated clock, so an hour of waiting takes no real
 * time. Window keeps the state between checks and applies each returned command to its own status,
 * which the next check then reads. The tests count ticks until that status changes.
 */
#include "IdleAway.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The main window's side of the idle check: a one-second timer on an injected clock, an input source,
// and the status commands it runs.
struct Window {
    IdleAwayState state;
    std::string status = "online";
    bool signedIn = true;
    bool awayOnIdle = true;
    int idleMinutes = 10;
    std::uint32_t now;
    std::uint32_t lastInput;
    int commands = 0;

    // The last input starts equal to the clock, so the idle time counts from zero.
    explicit Window(std::uint32_t start, int hooks = 1) : now(start), lastInput(start)
    {
        StartIdleAway(state, hooks, now, status.c_str());
    }
    void Tick()
    {
        // The clock is an unsigned 32-bit millisecond count and wraps to small values past its
        // maximum.
        now += 1000;
        IdleAwayCommand c = CheckIdleAway(state, {signedIn, awayOnIdle, idleMinutes, now, lastInput, status.c_str()});
        if (c == IdleAwayCommand::Away)
            status = "away";
        if (c == IdleAwayCommand::Online)
            status = "online";
        commands += c == IdleAwayCommand::None ? 0 : 1;
    }
    // Seconds of ticks until the status changes; -1 when it does not within the limit.
    int SecondsUntilChange(int limit)
    {
        std::string before = status;
        for (int s = 1; s <= limit; ++s) {
            Tick();
            if (status != before)
                return s;
        }
        return -1;
    }
};

TEST(IdleAwayTest, AwayAfterFullIdleMinutesAndBackOnInputAcrossTheWrap)
{
    // The second start wraps about 300 seconds into the wait. The third wraps in the very tick
    // that completes it: 599 ticks end 500 below the maximum, and the 600th lands on 499.
    struct Case {
        std::uint32_t start;
    } cases[] = {{1000000}, {0xFFFFFFFFu - 5 * 60000}, {0xFFFFFFFFu - 600000 + 500}};
    for (const Case& k : cases) {
        Window w(k.start);
        // Ten idle minutes at one tick a second are 600 ticks, neither earlier nor later.
        EXPECT_EQ(w.SecondsUntilChange(3600), 600) << std::hex << k.start;
        EXPECT_EQ(w.status, "away");
        EXPECT_EQ(w.state.bAutoAway, 1);
        EXPECT_STREQ(w.state.szSavedStatus, "online");
        EXPECT_EQ(w.state.dwIdleCheckTick, w.now);
        EXPECT_EQ(w.SecondsUntilChange(120), -1) << "away is switched on once";
        // The input falls 300 ms after the last check and so 700 ms before the next one, which
        // must notice it.
        w.lastInput = w.now + 300;
        EXPECT_EQ(w.SecondsUntilChange(5), 1);
        EXPECT_EQ(w.status, "online");
        EXPECT_EQ(w.state.bAutoAway, 0);
        // One command for going away and one for coming back; the 120 idle ticks in between gave
        // none.
        EXPECT_EQ(w.commands, 2);
    }
}

TEST(IdleAwayTest, OnlyOnlineTurnsAwayAndNothingHappensSignedOut)
{
    Window busy(50000);
    busy.status = "busy";
    EXPECT_EQ(busy.SecondsUntilChange(3600), -1);
    EXPECT_EQ(busy.state.bAutoAway, 0);

    Window out(50000);
    out.signedIn = false;
    EXPECT_EQ(out.SecondsUntilChange(3600), -1);
    EXPECT_EQ(out.state.dwIdleCheckTick, 50000u) << "a signed-out check reads nothing";

    // Minus one minute switches the idle check off, although the option itself is on.
    Window never(50000);
    never.idleMinutes = -1;
    EXPECT_EQ(never.SecondsUntilChange(3600), -1);
}

TEST(IdleAwayTest, OptionOffOrMissingHooksEndTheAutomaticAway)
{
    struct Case {
        bool optionOff;
        int hooks;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& k : cases) {
        Window w(70000);
        ASSERT_EQ(w.SecondsUntilChange(3600), 600);
        w.awayOnIdle = !k.optionOff;
        w.state.bIdleHooks = k.hooks;
        // No input has arrived, so the return to online comes from the option or the hooks alone,
        // at the next tick.
        EXPECT_EQ(w.SecondsUntilChange(5), 1);
        EXPECT_EQ(w.status, "online");
        EXPECT_EQ(w.SecondsUntilChange(3600), -1) << "no idle check while off";
    }

    // The status is set by hand, so no automatic away was recorded, and missing hooks have nothing
    // to undo.
    Window manual(70000, 0);
    manual.status = "away";
    EXPECT_EQ(manual.SecondsUntilChange(60), -1) << "an away the user chose stays";
}

} // namespace
