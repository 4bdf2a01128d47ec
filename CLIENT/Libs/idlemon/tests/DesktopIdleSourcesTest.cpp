#include "DBusIdleSource.h"
#include "IdleMonitorFakes.h"
#include "IdleSourceChain.h"
#include "InputIdleMonitor.h"
#include "XScreenSaverIdleSource.h"

#include "SessionBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace idletest;

namespace {

constexpr std::uint32_t kTenMinutes = 10 * 60000;

// Without X11 the desktop's idle monitor on the session bus gives the idle time, whichever of the two
// known services the desktop runs.
TEST(DesktopIdleSourcesTest, TheSessionBusIdleMonitorAnswersWithoutX11)
{
    for (const bool mutter : {false, true}) {
        SCOPED_TRACE(mutter ? "GNOME idle monitor" : "screen saver service");
        vortest::SessionBus bus;
        ASSERT_TRUE(bus.started());
        vortest::IdleMonitorStandIn standIn(mutter);
        ASSERT_TRUE(standIn.started());
        ASSERT_TRUE(standIn.SetIdleMs(123456));

        CXScreenSaverIdleSource x11;
        CDBusIdleSource dbus;
        CIdleSourceChain desktop({&x11, &dbus});
        std::uint32_t idle = 0;
        ASSERT_TRUE(desktop.IdleMs(&idle));
        EXPECT_EQ(idle, 123456u);

        // Auto-away's measure: installed at t, asked ten minutes later while the desktop saw no input.
        IdleMonitorState state{};
        FakeHooks hooks;
        std::uint32_t now = 50000;
        CInputIdleMonitor monitor(state, hooks, desktop, [&] { return now; });
        monitor.InstallInputHooks();
        now += kTenMinutes;
        ASSERT_TRUE(standIn.SetIdleMs(kTenMinutes));
        EXPECT_EQ(monitor.GetLastInputTick(), 50000u);
        ASSERT_TRUE(standIn.SetIdleMs(2000));
        EXPECT_EQ(monitor.GetLastInputTick(), now - 2000) << "input on the desktop";
    }
}

// No idle source at all: auto-away cannot work, which the log says once, not on every check.
TEST(DesktopIdleSourcesTest, WithoutAnyIdleSourceTheLogSaysSoOnce)
{
    vortest::SessionBus bus;
    ASSERT_TRUE(bus.started());
    vortest::LogCapture log;
    CXScreenSaverIdleSource x11;
    CDBusIdleSource dbus;
    CIdleSourceChain desktop({&x11, &dbus});
    std::uint32_t idle = 7;
    for (int check = 0; check < 3; ++check)
        EXPECT_FALSE(desktop.IdleMs(&idle));
    EXPECT_EQ(log.lines(QStringLiteral("auto-away is off")).size(), 1);

    vortest::IdleMonitorStandIn standIn;
    ASSERT_TRUE(standIn.started());
    EXPECT_TRUE(desktop.IdleMs(&idle)) << "a monitor that starts later is found";
}

TEST(DesktopIdleSourcesTest, TheFirstSourceThatAnswersIsTaken)
{
    FakeDesktop first;
    FakeDesktop second;
    first.available = false;
    second.idle = 42;
    CIdleSourceChain desktop({&first, &second});
    std::uint32_t idle = 0;
    ASSERT_TRUE(desktop.IdleMs(&idle));
    EXPECT_EQ(idle, 42u);
    first.available = true;
    first.idle = 7;
    ASSERT_TRUE(desktop.IdleMs(&idle));
    EXPECT_EQ(idle, 7u);
}

} // namespace
