/*
 * Tests window timers and delayed calls, mostly on a fake clock moved by hand, so that firing
 * times can be compared exactly. Handlers run inside Advance on the test's own thread, and the
 * recording window logs each one with the tick it saw. One test uses the system source and waits
 * on the real event loop instead.
 */
#include "DelayedCall.h"
#include "FakeTimerSource.h"
#include "RecordingWindow.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Log = std::vector<std::string>;

std::string At(UINT_PTR id, DWORD tick)
{
    return "t" + std::to_string(id) + "@" + std::to_string(tick);
}

TEST(FakeTimerSource, InstallsItselfAndDrivesTheTickCountAcrossTheWrap)
{
    const DWORD before = GetTickCount();
    {
        CFakeTimerSource clock(0xFFFFFFF0u);
        EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
        clock.Advance(0x10);
        EXPECT_EQ(GetTickCount(), 0u);
        clock.Advance(5);
        EXPECT_EQ(GetTickCount(), 5u);
        // Elapsed time computed in unsigned 32-bit arithmetic stays right across the wrap.
        EXPECT_EQ(GetTickCount() - 0xFFFFFFF0u, 0x15u);
    }
    EXPECT_GE(GetTickCount() - before, 0u);
    EXPECT_LT(GetTickCount() - before, 60000u) << "the system clock is back";
}

TEST(WindowTimers, FireInDueOrderWithTheTickOfTheirDueTime)
{
    struct Case {
        DWORD start;
        DWORD advance;
        Log want;
    };
    const DWORD s = 0xFFFFFF00u; // wraps 256 ms in
    // In the last row timer 1 is due 300 ms in, which is 44 ms past the wrap, so its tick reads
    // 44.
    const Case cases[] = {
        { 1000, 99, {} },
        { 1000, 100, { At(1, 1100) } },
        { 1000, 250, { At(1, 1100), At(1, 1200), At(2, 1250) } },
        // Both due at 500: timer 2 fired last at 250, timer 1 at 400, so 2 goes first.
        { s, 500, { At(1, s + 100), At(1, s + 200), At(2, s + 250), At(1, 44), At(1, 144), At(2, 244), At(1, 244) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The clock is declared before the window, so the window goes first and stops its timers
        // through the source that started them.
        CFakeTimerSource clock(c.start);
        CRecordingWindow w;
        ASSERT_EQ(SetTimer(w.hwnd(), 1, 100), 1u);
        ASSERT_EQ(SetTimer(w.hwnd(), 2, 250), 2u);
        clock.Advance(c.advance);
        EXPECT_EQ(w.log, c.want);
        EXPECT_EQ(GetTickCount() - c.start, c.advance);
    }
}

TEST(WindowTimers, SettingAnExistingIdRestartsIt)
{
    CFakeTimerSource clock;
    CRecordingWindow w;
    SetTimer(w.hwnd(), 7, 100);
    clock.Advance(60);
    // The restart at 60 moves the due time from 100 to 160, so nothing has fired at 120.
    SetTimer(w.hwnd(), 7, 100);
    clock.Advance(60);
    EXPECT_TRUE(w.log.empty());
    clock.Advance(40);
    EXPECT_EQ(w.log, (Log{ At(7, 160) }));
    EXPECT_EQ(clock.ActiveTimers(), 1u);
}

TEST(WindowTimers, KillTimerStopsOnlyThatTimerEvenFromItsOwnHandler)
{
    CFakeTimerSource clock;
    CRecordingWindow w;
    SetTimer(w.hwnd(), 1, 30);
    SetTimer(w.hwnd(), 2, 40);
    w.onTimer = [&](UINT_PTR id) {
        if (id == 1) {
            // Timer 1 is already rescheduled for 60 when its handler runs; the kill removes that
            // entry, while timer 2 goes on to 80.
            EXPECT_EQ(KillTimer(w.hwnd(), 1), TRUE);
        }
    };
    clock.Advance(100);
    EXPECT_EQ(w.log, (Log{ At(1, 30), At(2, 40), At(2, 80) }));
    EXPECT_EQ(KillTimer(w.hwnd(), 1), FALSE);
    EXPECT_EQ(KillTimer(w.hwnd(), 3), FALSE);
}

TEST(WindowTimers, ARestartFromTheHandlerCountsFromThatMoment)
{
    CFakeTimerSource clock;
    CRecordingWindow w;
    SetTimer(w.hwnd(), 1, 50);
    // During the handler the clock stands at the due time, not at the end of the advance: 50 + 20
    // gives 70, then 90, and 110 is out of reach.
    w.onTimer = [&](UINT_PTR) { SetTimer(w.hwnd(), 1, 20); };
    clock.Advance(100);
    EXPECT_EQ(w.log, (Log{ At(1, 50), At(1, 70), At(1, 90) }));
}

TEST(WindowTimers, PeriodsBelowTenMillisecondsAreRaisedToTen)
{
    CFakeTimerSource clock;
    CRecordingWindow w;
    // Id 0 is a valid timer id and reaches OnTimer as 0, although SetTimer returns 1 for it.
    SetTimer(w.hwnd(), 0, 0);
    clock.Advance(25);
    EXPECT_EQ(w.log, (Log{ At(0, 10), At(0, 20) }));
}

TEST(WindowTimers, TimersOfAGoneWindowStop)
{
    CFakeTimerSource clock;
    auto w = std::make_unique<CRecordingWindow>();
    SetTimer(w->hwnd(), 1, 10);
    SetTimer(w->hwnd(), 2, 10);
    int fired = 0;
    w->onTimer = [&](UINT_PTR) {
        ++fired;
        // Unregistering stops both timers, so timer 2, due at the same 10 ms, does not fire. The
        // window's port is still handling this event and therefore only marks itself for later
        // deletion.
        w.reset(); // the window goes from inside its first timer
    };
    clock.Advance(100);
    // The test spins no event loop, so the port's deferred delete is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

TEST(WindowTimers, TheSystemSourceFiresThroughTheEventLoop)
{
    CRecordingWindow w;
    ASSERT_EQ(SetTimer(w.hwnd(), 3, 10), 3u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.log.empty(); }, 5000));
    EXPECT_EQ(KillTimer(w.hwnd(), 3), TRUE);
    ASSERT_FALSE(w.log.empty());
    // The real tick cannot be predicted, so only the id part is compared.
    EXPECT_EQ(w.log[0].substr(0, 3), "t3@");
}

} // namespace

TEST(DelayedCall, RunsOnceAtItsTime)
{
    CFakeTimerSource clock(1000);
    int runs = 0;
    RunAfter(300, [&runs] { ++runs; });
    // Started at tick 1000, the call is due at 1300; this stops 1 ms short.
    clock.Advance(299);
    EXPECT_EQ(runs, 0);
    clock.Advance(1);
    EXPECT_EQ(runs, 1);
    clock.Advance(1000);
    EXPECT_EQ(runs, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}
