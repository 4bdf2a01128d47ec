/*
 * Checks that BringWindowToFront activates a shown window lying behind another, restores and
 * activates a minimised one, and returns false for a null window.
 */
#include "WindowFront.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace updater;

TEST(WindowFront, AWindowBehindOrMinimisedComesBackActive)
{
    QWidget first;
    first.setWindowTitle(QStringLiteral("front first"));
    QWidget second;
    second.setWindowTitle(QStringLiteral("front second"));
    first.show();
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));

    // The handle exists here because show() has created the native window.
    EXPECT_TRUE(BringWindowToFront(first.windowHandle()));
    EXPECT_TRUE(first.isActiveWindow());

    second.showMinimized();
    EXPECT_TRUE(BringWindowToFront(second.windowHandle()));
    EXPECT_FALSE(second.isMinimized());
    EXPECT_TRUE(second.isActiveWindow());

    EXPECT_FALSE(BringWindowToFront(nullptr));
}
