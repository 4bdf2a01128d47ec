/*
 * Drives the main window's edge docking with window moves, cursor positions and timer ticks, and
 * checks where the window ends up. A test makes its window, puts the cursor with CursorAt(),
 * places the window with MoveTo(), and lets Tick() run the periodic check that slides it out or
 * back. The order counts: the cursor has to be on the window for one tick and off it for a later
 * one before the window hides. The positions derive from the fixture's area, which SmallWindow()
 * or the test itself sets first.
 */
#include "EdgeDock.h"
#include "LoginDlg.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QScreen>

using namespace shelltest;

namespace {

// Puts the shared cursor back where it was, so no other test sees it moved.
class CursorGuard {
public:
    CursorGuard() : m_pos(QCursor::pos()) {}
    ~CursorGuard() { QCursor::setPos(m_pos); }

private:
    QPoint m_pos;
};

class MainDlgEdgeDockTest : public MainWindowTest {
protected:
    // A main window half the screen high, so that it touches one edge at a time.
    CMainDlg& SmallWindow()
    {
        CMainDlg& main = MakeWindow();
        // Only the signed-in window docks.
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        area = main.screen()->availableGeometry();
        const QSize size(262, area.height() / 2);
        // The minimum size and m_rcInitial shrink along with the window. A larger minimum would
        // stop resize(), and a tick grows a window that is smaller than its opening size.
        main.setMinimumSize(size);
        main.m_rcInitial.setSize(size);
        main.resize(size);
        return main;
    }

    void Tick() { timers.Advance(TIMER_EDGE_CHECK_PERIOD); }

    void MoveTo(CMainDlg& main, const QPoint& to)
    {
        main.move(to);
        RunQueued();
    }

    void CursorAt(const QPoint& pos)
    {
        QCursor::setPos(pos);
        RunQueued();
    }

    CursorGuard cursor;
    QRect area;
};

} // namespace

TEST_F(MainDlgEdgeDockTest, AtEachEdgeTheWindowSlidesToAStripAndComesBack)
{
    struct Case {
        const char* what;
        QPoint placed; // against the edge, fully on the screen
        QPoint hidden; // the window's top left while slid out
    };
    CMainDlg& main = SmallWindow();
    const int w = main.width();
    const int h = main.height();
    // QRect::right() and bottom() name the last pixel inside, so one is added to get the edge: an
    // area 1920 wide from 0 has right() 1919 and its edge at 1920.
    const int right = area.right() + 1;
    const int bottom = area.bottom() + 1;
    // Three pixels stay on the screen. A window 262 wide at a left edge of 0 hides at 0 + 3 - 262
    // = -259, which leaves its last three columns on screen columns 0 to 2.
    const Case cases[] = {
        {"top", QPoint(area.left() + 200, area.top()), QPoint(area.left() + 200, area.top() + 3 - h)},
        {"left", QPoint(area.left(), area.top() + 100), QPoint(area.left() + 3 - w, area.top() + 100)},
        {"right", QPoint(right - w, area.top() + 100), QPoint(right - 3, area.top() + 100)},
        {"bottom", QPoint(area.left() + 200, bottom - h), QPoint(area.left() + 200, bottom - 3)},
    };
    // A point off the window wherever the cases put it.
    const QPoint away = area.topLeft() + QPoint(100, 20);
    // One window goes through the four edges in turn, so a round has to end with it shown and no
    // longer topmost for the next to start alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorAt(c.placed + QPoint(w / 2, h / 2));
        MoveTo(main, c.placed);
        Tick();
        ASSERT_TRUE(main.EdgeDock().IsArmed());
        ASSERT_FALSE(main.EdgeDock().IsHidden()) << "the cursor is still on it";

        // The point is left of the windows placed at x + 200 and above those placed at y + 100, so
        // it touches neither the window nor its strip.
        CursorAt(away);
        Tick();
        ASSERT_TRUE(main.EdgeDock().IsHidden());
        EXPECT_EQ(main.pos(), c.hidden);
        // The strip is as long as the side along the edge: the height if hiding changed x, the
        // width if it changed y. At the top a 262 wide window shows 3 * 262 = 786 pixels.
        EXPECT_EQ(main.geometry().intersected(area).width() * main.geometry().intersected(area).height(),
                  3 * (c.hidden.y() == c.placed.y() ? h : w));
        EXPECT_TRUE(main.IsTopMost());

        // Touching the strip brings it back flush with the edge.
        CursorAt(main.geometry().intersected(area).center());
        Tick();
        EXPECT_FALSE(main.EdgeDock().IsHidden());
        EXPECT_EQ(main.pos(), c.placed);
        EXPECT_FALSE(main.IsTopMost());
    }
}

TEST_F(MainDlgEdgeDockTest, OnlyACursorThatWasOnTheWindowLetsItHide)
{
    CMainDlg& main = SmallWindow();
    // The cursor rests in the far corner before the window moves, so no tick sees it on the window
    // and the dock has no reason to hide it.
    CursorAt(QPoint(area.right() - 5, area.bottom() - 5));
    MoveTo(main, area.topLeft() + QPoint(200, 0));
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_FALSE(main.EdgeDock().IsHidden());
    EXPECT_EQ(main.pos(), area.topLeft() + QPoint(200, 0));
}

TEST_F(MainDlgEdgeDockTest, WithTheOptionOffAHiddenWindowComesBackAndStays)
{
    CMainDlg& main = SmallWindow();
    const QPoint top = area.topLeft() + QPoint(200, 0);
    CursorAt(top + QPoint(20, 20));
    MoveTo(main, top);
    Tick();
    CursorAt(area.bottomRight() - QPoint(5, 5));
    Tick();
    ASSERT_TRUE(main.EdgeDock().IsHidden());

    g_ClientSettings.bAutoHideWindow = 0;
    Tick();
    EXPECT_TRUE(main.EdgeDock().IsHidden()) << "it waits for the cursor";
    CursorAt(main.geometry().intersected(area).center());
    Tick();
    EXPECT_FALSE(main.EdgeDock().IsHidden());
    EXPECT_EQ(main.pos(), top);
    CursorAt(area.bottomRight() - QPoint(5, 5));
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_FALSE(main.EdgeDock().IsHidden());
}

TEST_F(MainDlgEdgeDockTest, ShrinkingBelowTheOpeningSizeIsUndoneOnTheNextTick)
{
    CMainDlg& main = SmallWindow();
    const QSize opened = main.size();
    // SmallWindow() made the window's size its minimum as well, and resize() would be held to
    // that, so the minimum is lowered first.
    main.setMinimumSize(100, 100);
    main.resize(opened - QSize(40, 30));
    ASSERT_EQ(main.size(), opened - QSize(40, 30));
    Tick();
    EXPECT_EQ(main.size(), opened);
}

TEST_F(MainDlgEdgeDockTest, InTheMiddleTheWindowStaysOnTopOnlyByTheOption)
{
    CMainDlg& main = SmallWindow();
    CursorAt(area.topLeft() + QPoint(300, 100));
    MoveTo(main, area.topLeft() + QPoint(200, 0));
    EXPECT_FALSE(main.IsTopMost()) << "moved against the edge with the cursor on it";
    MoveTo(main, area.topLeft() + QPoint(200, 100));
    EXPECT_FALSE(main.IsTopMost()) << "dialogs and chat windows it opens come above it";
    g_Settings.bAlwaysOnTop = 1;
    // The target is ten pixels off the last one, because the option is seen to apply on a move and
    // going to the same place would be none.
    MoveTo(main, area.topLeft() + QPoint(210, 100));
    EXPECT_TRUE(main.IsTopMost());
}

TEST_F(MainDlgEdgeDockTest, TheLoginPanelNeverSlidesAwayAndItsDialogsOpenAboveIt)
{
    CMainDlg& main = MakeWindow();
    area = main.screen()->availableGeometry();
    ASSERT_NE(main.LoginPanel(), nullptr);
    EXPECT_FALSE(main.IsTopMost());
    const QPoint top = area.topLeft() + QPoint(200, 0);
    CursorAt(top + QPoint(20, 20));
    MoveTo(main, top);
    Tick();
    CursorAt(area.bottomRight() - QPoint(5, 5));
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_FALSE(main.EdgeDock().IsHidden());
    EXPECT_EQ(main.pos(), top);
    EXPECT_FALSE(main.IsTopMost());

    // The network settings open from the panel's link, owned by the main window's panel.
    QWidget* link = nullptr;
    for (auto* label : main.LoginPanel()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("网络设置"))
            link = label;
    }
    ASSERT_NE(link, nullptr);
    QString title;
    QWidget* owner = nullptr;
    // The click opens a modal dialog, whose event loop keeps mouseClick() from returning. This
    // timer is queued beforehand and fires inside that loop, where it notes title and owner and
    // closes the dialog. If no dialog opened, both stay empty and the checks below fail.
    QTimer::singleShot(0, &main, [&] {
        QWidget* opened = QApplication::activeModalWidget();
        if (!opened)
            return;
        title = opened->windowTitle();
        owner = opened->parentWidget() ? opened->parentWidget()->window() : nullptr;
        opened->close();
    });
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(title, QStringLiteral("网络设置"));
    EXPECT_EQ(owner, &main);
}

TEST_F(MainDlgEdgeDockTest, BackFromTheTrayWhileHiddenAtTheLeft)
{
    CMainDlg& main = SmallWindow();
    const QPoint left = area.topLeft() + QPoint(0, 100);
    CursorAt(left + QPoint(20, 20));
    MoveTo(main, left);
    Tick();
    CursorAt(area.bottomRight() - QPoint(5, 5));
    Tick();
    ASSERT_TRUE(main.EdgeDock().IsHidden());
    // The window is hidden while it is still slid out, so Restore() has to undo two things: the
    // tray state and the place off the screen.
    main.hide();
    main.m_bHiddenToTray = 1;

    main.EdgeDock().Restore();
    RunQueued();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.pos(), left);
    EXPECT_FALSE(main.EdgeDock().IsHidden());
    EXPECT_EQ(main.m_bHiddenToTray, 0);
    // The cursor is still in the far corner, so a window left armed could slide out again on the
    // next tick.
    EXPECT_FALSE(main.EdgeDock().IsArmed());
}
