/*
 * Drives the edge dock over a real frameless window by placing the cursor, calling Check() or
 * Restore() by hand and comparing the window's geometry, the dock's state and a log of the hooks
 * it called. The hooks read the fixture's fields when called, so a test changes loginDone or
 * trayPlacement and the dock sees the new value. Settle() runs the pending events after a move, so
 * that positions are current when they are compared.
 */
#include "ClientSettings.h"
#include "EdgeDock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QScreen>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Puts the shared cursor and the auto-hide option back, so no other test sees them changed.
class Restorer {
public:
    Restorer() : m_pos(QCursor::pos()), m_autoHide(g_ClientSettings.bAutoHideWindow) {}
    ~Restorer()
    {
        QCursor::setPos(m_pos);
        g_ClientSettings.bAutoHideWindow = m_autoHide;
    }
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

private:
    QPoint m_pos;
    int m_autoHide;
};

// A plain frameless window, as the main window is, half the screen high, docked with hooks that write down what the
// dock asks for.
class EdgeDockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ClientSettings.bAutoHideWindow = 1;
        area = window.screen()->availableGeometry();
        opening = QSize(262, area.height() / 2);
        window.resize(opening);
        window.show();
        Settle();
    }

    EdgeDockHooks Hooks()
    {
        EdgeDockHooks hooks;
        // The hooks capture the fixture, not its values, so they can be made while the fixture is
        // still being constructed.
        hooks.openingSize = [this] { return opening; };
        hooks.loginDone = [this] { return loginDone; };
        hooks.setTopMost = [this](bool on) { log.emplace_back(on ? "top most" : "not top most"); };
        hooks.keptOnTop = [] { return false; };
        hooks.trayPlacement = [this] { return trayPlacement; };
        // Clearing the placement here makes it good for one return from the tray.
        hooks.leftTray = [this] {
            log.emplace_back("left tray");
            trayPlacement.reset();
        };
        return hooks;
    }

    static void Settle() { QCoreApplication::processEvents(); }

    void CursorAt(const QPoint& pos)
    {
        QCursor::setPos(pos);
        Settle();
    }

    void PlaceAtTop()
    {
        window.move(area.left() + 200, area.top());
        Settle();
    }

    QPoint OnWindow() const { return window.geometry().center(); }
    // Lies below a window docked at the top: with an area 800 high the window covers the upper 400
    // and this point is at 780.
    QPoint Away() const { return area.topLeft() + QPoint(100, area.height() - 20); }

    // Hands over the entries and empties the log, so the next comparison sees new ones only.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    // Declared first, so it saves the option before SetUp() changes it and restores it after the
    // dock and window are gone.
    Restorer restorer;
    QWidget window{nullptr, Qt::FramelessWindowHint};
    QRect area;
    QSize opening;
    bool loginDone = true;
    std::optional<QRect> trayPlacement;
    std::vector<std::string> log;
    CEdgeDock dock{window, Hooks()};
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(EdgeDockTest, AtTheTopTheWindowSlidesOutOnceTheCursorLeftItAndComesBackOnTheStrip)
{
    PlaceAtTop();
    CursorAt(OnWindow());
    dock.Check();
    EXPECT_TRUE(dock.IsArmed());
    EXPECT_FALSE(dock.IsHidden());
    EXPECT_EQ(TakeLog(), Log{});

    CursorAt(Away());
    dock.Check();
    Settle();
    ASSERT_TRUE(dock.IsHidden());
    // Three pixel rows stay visible: with the area's top at 0 and a height of 400, y is -397.
    EXPECT_EQ(window.pos(), QPoint(area.left() + 200, area.top() + 3 - opening.height()));
    EXPECT_EQ(TakeLog(), Log{"top most"});

    // The window's own centre is now off the screen, so the cursor goes to the middle of the
    // visible strip.
    CursorAt(window.geometry().intersected(area).center());
    dock.Check();
    Settle();
    EXPECT_FALSE(dock.IsHidden());
    EXPECT_EQ(window.pos(), QPoint(area.left() + 200, area.top()));
    EXPECT_EQ(TakeLog(), Log{"not top most"});
}

// The same cursor moves as above leave the window where it stands.
TEST_F(EdgeDockTest, WhatKeepsTheWindowOnTheScreen)
{
    struct Case {
        const char* name;
        bool loginDone;
        int sizeType;
        int autoHide;
    };
    const Case cases[] = {
        {"the login panel", false, 0, 1},
        {"minimised", true, 1, 1},
        {"maximised", true, 2, 1},
        {"auto-hide off", true, 0, 0},
    };
    // Each row differs from the hiding situation in one value, and all three values are set anew
    // so that nothing carries over.
    for (const Case& c : cases) {
        loginDone = c.loginDone;
        dock.SetSizeType(c.sizeType);
        g_ClientSettings.bAutoHideWindow = c.autoHide;
        PlaceAtTop();
        CursorAt(OnWindow());
        dock.Check();
        CursorAt(Away());
        dock.Check();
        Settle();
        EXPECT_FALSE(dock.IsHidden()) << c.name;
        EXPECT_EQ(window.pos(), QPoint(area.left() + 200, area.top())) << c.name;
        EXPECT_EQ(TakeLog(), Log{}) << c.name;
    }
}

TEST_F(EdgeDockTest, ShrinkingBelowTheOpeningSizeIsUndoneOnTheNextCheck)
{
    window.resize(100, 80);
    Settle();
    dock.Check();
    EXPECT_EQ(window.size(), opening);
}

TEST_F(EdgeDockTest, BackFromTheTrayTheWindowTakesItsPlaceThere)
{
    const QRect placement(area.left() + 50, area.top() + 60, opening.width(), opening.height());
    trayPlacement = placement;
    window.hide();
    dock.Restore();
    Settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), placement);
    EXPECT_EQ(TakeLog(), (Log{"not top most", "left tray"}));
    EXPECT_FALSE(dock.IsArmed());

    dock.Restore();
    EXPECT_EQ(window.geometry(), placement) << "no second placement";
    // The hooks are called again even without a placement; only the geometry stays as it was.
    EXPECT_EQ(TakeLog(), (Log{"not top most", "left tray"}));
}
