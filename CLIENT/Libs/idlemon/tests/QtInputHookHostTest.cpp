/*
 * Sends Qt events to a plain widget and checks what CQtInputHookHost hands to its sinks, then puts
 * a monitor behind the host and follows events through to the shared tick. QApplication::sendEvent
 * runs the application's event filters before it returns, so each result can be checked straight
 * away. The tests need an application object living on their own thread.
 */
#include "IdleMonitorFakes.h"
#include "InputIdleMonitor.h"
#include "QtInputHookHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;

struct RecordingSink : CInputHookSink {
    Log log;
    void KeyboardHookProc() override { log.push_back("key"); }
    void MouseHookProc(int code, std::uint32_t message, int x, int y) override
    {
        char text[64];
        // Code in decimal, message in hex, then the point: a left press at 11,20 is logged as "0
        // 201 11,20".
        std::snprintf(text, sizeof text, "%d %03x %d,%d", code, message, x, y);
        log.push_back(text);
    }
};

// The local position stays at 1,1 while the screen point varies, so a host that passed on the
// local one would log the wrong numbers.
void Mouse(QWidget& w, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::NoButton)
{
    QMouseEvent e(type, QPointF(1, 1), QPointF(global), button, button, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void Key(QWidget& w, QEvent::Type type)
{
    QKeyEvent e(type, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&w, &e);
}

void Wheel(QWidget& w, QPoint global)
{
    QWheelEvent e(QPointF(1, 1), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

TEST(QtInputHookHostTest, EventsReachTheirHookAsMouseMessages)
{
    CQtInputHookHost host;
    // Separate sinks, so that an event handed to the wrong hook shows up in the wrong log.
    RecordingSink keys;
    RecordingSink mice;
    std::uint32_t keyboard = host.SetHook(WH_KEYBOARD, keys);
    std::uint32_t mouse = host.SetHook(WH_MOUSE, mice);
    ASSERT_NE(keyboard, 0u);
    ASSERT_NE(mouse, 0u);
    EXPECT_NE(keyboard, mouse);

    QWidget w;
    Key(w, QEvent::KeyPress);
    Key(w, QEvent::KeyRelease);
    Mouse(w, QEvent::MouseMove, {10, 20});
    Mouse(w, QEvent::MouseButtonPress, {11, 20}, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, {11, 20}, Qt::RightButton);
    Mouse(w, QEvent::MouseButtonDblClick, {11, 20}, Qt::MiddleButton);
    // The host passes this on as WM_XBUTTONDOWN (20b); leaving extra buttons out of the idle
    // measure is up to the monitor.
    Mouse(w, QEvent::MouseButtonPress, {11, 20}, Qt::BackButton);
    Mouse(w, QEvent::NonClientAreaMouseMove, {30, 40});
    Mouse(w, QEvent::NonClientAreaMouseButtonPress, {30, 40}, Qt::LeftButton);
    Mouse(w, QEvent::NonClientAreaMouseButtonDblClick, {30, 40}, Qt::MiddleButton);
    Wheel(w, {50, 60});

    EXPECT_EQ(keys.log, (Log{"key", "key"}));
    EXPECT_EQ(mice.log, (Log{"0 200 10,20", "0 201 11,20", "0 205 11,20", "0 209 11,20", "0 20b 11,20",
                             "0 0a0 30,40", "0 0a1 30,40", "0 0a9 30,40", "0 20a 50,60"}));

    EXPECT_EQ(host.Unhook(mouse), 1);
    EXPECT_EQ(host.Unhook(mouse), 0);
    EXPECT_EQ(host.Unhook(12345), 0);
    // Only the keyboard hook is left: the move adds nothing to the nine mouse lines, and the key
    // brings the other log from two lines to three.
    Mouse(w, QEvent::MouseMove, {1, 2});
    Key(w, QEvent::KeyPress);
    EXPECT_EQ(mice.log.size(), 9u) << "a removed hook hears nothing";
    EXPECT_EQ(keys.log.size(), 3u);
}

TEST(QtInputHookHostTest, NoHookOffTheApplicationThreadOrOfAnotherType)
{
    CQtInputHookHost host;
    RecordingSink sink;
    // Starts at 1, so that the 0 expected below can only come from the call.
    std::uint32_t fromWorker = 1;
    std::thread([&] { fromWorker = host.SetHook(WH_KEYBOARD, sink); }).join();
    EXPECT_EQ(fromWorker, 0u);
    // Made on the test's own thread, so the refusal is due to the type, which is neither
    // WH_KEYBOARD nor WH_MOUSE.
    EXPECT_EQ(host.SetHook(13, sink), 0u);
}

TEST(QtInputHookHostTest, ClickOnANewPointRefreshesTheMonitorsTick)
{
    IdleMonitorState state{};
    CQtInputHookHost host;
    idletest::FakeDesktop desktop;
    std::uint32_t now = 1000;
    CInputIdleMonitor monitor(state, host, desktop, [&] { return now; });
    monitor.InstallInputHooks();
    QWidget w;
    now = 2000;
    Mouse(w, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
    EXPECT_EQ(state.lastInputTick, 1000u) << "the point a fresh process starts with";
    Mouse(w, QEvent::MouseButtonPress, {3, 4}, Qt::LeftButton);
    EXPECT_EQ(state.lastInputTick, 2000u);
    now = 3000;
    // The point is new, but a wheel message does not count as input, so the tick stays at 2000.
    Wheel(w, {5, 5});
    EXPECT_EQ(state.lastInputTick, 2000u);
    Key(w, QEvent::KeyPress);
    EXPECT_EQ(state.lastInputTick, 3000u);
    EXPECT_EQ(monitor.RemoveInputHooks(), 1);
    now = 4000;
    Key(w, QEvent::KeyPress);
    EXPECT_EQ(state.lastInputTick, 3000u) << "removed hooks change nothing";
}

} // namespace
