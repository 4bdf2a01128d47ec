/*
 * Checks that rectangles and real windows are brought inside a screen area, moved first and shrunk
 * only in a direction where they do not fit. The first test feeds plain rectangles to the
 * calculation, the second shows a window that starts mostly outside.
 */
#include "ScreenArea.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

TEST(ScreenAreaTest, ARectangleIsMovedIntoTheAreaAndShrunkOnlyWhereItIsLarger)
{
    // The area spans x 0 to 1024 and y 30 to 768. A 400 x 300 rectangle therefore ends up at most
    // at x = 1024 - 400 = 624 and y = 768 - 300 = 468.
    const QRect area(0, 30, 1024, 738);
    const struct {
        const char* what;
        QRect rect;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"past the right edge", QRect(900, 100, 400, 300), QRect(624, 100, 400, 300)},
        {"below the bottom", QRect(100, 600, 400, 300), QRect(100, 468, 400, 300)},
        {"above the top", QRect(100, 0, 400, 300), QRect(100, 30, 400, 300)},
        {"left of the area", QRect(-50, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"wider than the area", QRect(50, 100, 1116, 300), QRect(0, 100, 1024, 300)},
        {"larger than the area", QRect(10, 10, 1300, 900), area},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitRectInto(c.rect, area), c.expected) << c.what;
}

TEST(ScreenAreaTest, AWindowShownPartlyOffTheScreenComesBackInsideIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setMinimumSize(200, 100);
    // The window is 300 pixels wider than the area, so moving it is not enough.
    window.setGeometry(area.right() - 100, area.bottom() - 50, area.width() + 300, 300);
    KeepOnScreenWhenShown(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A window manager frames the window after it is shown.
    QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); });
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();
}
