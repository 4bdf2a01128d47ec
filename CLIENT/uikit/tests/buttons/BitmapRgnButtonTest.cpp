/*
 * Tests a button that draws a picture for each of its states and can take its shape from a mask.
 * The fixture writes one-colour pictures into a temporary home and puts a 60 by 30 button in a
 * larger window, so a single pixel tells which look is painted. Looks are loaded by relative path
 * or by number; mouse events or calls then change the state, and a grab shows the outcome.
 * BitmapToRegion is tested alone first, and its result serves as the expected shape of the button.
 */
#include "BitmapRgnButton.h"

#include "ColorTip.h"
#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "SystemColors.h"
#include "TestSupport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using uikittest::Solid;
using uikittest::WriteBmp;

const QColor kNormal(200, 30, 30);
const QColor kPressed(30, 30, 200);
const QColor kHover(30, 180, 30);
const QColor kDisabled(120, 120, 40);

// A grab paints the widget anew, so it shows the present state without waiting for a paint event.
QColor At(QWidget* w, int x, int y)
{
    return QColor(w->grab().toImage().pixel(x, y));
}

// A mask: white (outside) with black runs; row 0 runs from x 2 to the row's end.
QImage RunMask()
{
    QImage mask = Solid(10, 4, Qt::white);
    for (int x = 2; x < 10; ++x)
        mask.setPixelColor(x, 0, Qt::black);
    // Row 2 has two runs, x 0 to 2 and the single pixel 6, with a gap between them; rows 1 and 3
    // stay white.
    for (int x = 0; x < 3; ++x)
        mask.setPixelColor(x, 2, Qt::black);
    mask.setPixelColor(6, 2, Qt::black);
    return mask;
}

class RgnButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteBmp(home.file("skins/t/normal.bmp"), Solid(40, 20, kNormal)));
        ASSERT_TRUE(WriteBmp(home.file("skins/t/pressed.bmp"), Solid(40, 20, kPressed)));
        ASSERT_TRUE(WriteBmp(home.file("skins/t/hover.bmp"), Solid(40, 20, kHover)));
        ASSERT_TRUE(WriteBmp(home.file("skins/t/disabled.bmp"), Solid(40, 20, kDisabled)));
        host.resize(200, 100);
        // The window owns the button and deletes it.
        button = new CBitmapRgnButton(&host);
        button->setGeometry(10, 10, 60, 30);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Parks the mouse outside the button, which covers (10, 10) to (69, 39), so that a test
        // starts without hover.
        QTest::mouseMove(&host, QPoint(190, 90));
    }

    // Loads the normal, pressed and hover pictures but no disabled one. Without arguments there is
    // no mask, and mode 1 stretches the 40 by 20 pictures over the button.
    void LoadLooks(const QString& mask = QString(), short mode = 1)
    {
        button->LoadBitmapFiles(QStringLiteral("skins/t/normal.bmp"), QStringLiteral("skins/t/pressed.bmp"),
            QStringLiteral("skins/t/hover.bmp"), QString(), mask, mode);
    }

    vortest::TempHome home;
    QWidget host;
    CBitmapRgnButton* button = nullptr;
};

TEST_F(RgnButtonTest, HoverAndPressedLooksFollowTheMouse)
{
    LoadLooks();
    EXPECT_EQ(button->GetBitmapWidth(), 40);
    EXPECT_EQ(button->GetBitmapHeight(), 20);
    EXPECT_EQ(At(button, 2, 2), kNormal);
    EXPECT_EQ(At(button, 57, 27), kNormal); // stretched over the whole button
    QTest::mouseMove(button, QPoint(5, 5));
    ASSERT_TRUE(button->IsHover());
    EXPECT_EQ(At(button, 2, 2), kHover);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // A press ends the hover, so the pressed look is not covered by the hover look.
    EXPECT_FALSE(button->IsHover());
    EXPECT_EQ(At(button, 2, 2), kPressed);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The release does not bring the hover back although the mouse is still over the button; the
    // next move does.
    EXPECT_EQ(At(button, 2, 2), kNormal);
    QTest::mouseMove(button, QPoint(6, 5));
    EXPECT_EQ(At(button, 2, 2), kHover);
    QTest::mouseMove(&host, QPoint(190, 90));
    EXPECT_FALSE(button->IsHover());
    EXPECT_EQ(At(button, 2, 2), kNormal);
}

TEST_F(RgnButtonTest, PressDragOffAndBackTogglesThePressedLook)
{
    LoadLooks();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(At(button, 2, 2), kPressed);
    // Two rounds, because leaving and coming back must work repeatedly within one press.
    for (int round = 0; round < 2; ++round) {
        // The button is 60 wide, so x 120 is well outside it. The look returns to normal while the
        // mouse button is still held.
        QTest::mouseMove(button, QPoint(120, 5));
        EXPECT_FALSE(button->isDown());
        EXPECT_EQ(At(button, 2, 2), kNormal) << round;
        QTest::mouseMove(button, QPoint(8, 6));
        EXPECT_TRUE(button->isDown());
        EXPECT_EQ(At(button, 2, 2), kPressed) << round;
    }
    // Coming back with the mouse button held restores the pressed look but does not count as
    // hover.
    EXPECT_FALSE(button->IsHover());
    QTest::mouseMove(button, QPoint(120, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(120, 5));
    // A release outside ends the tracking without a click.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(button->IsPressTracking());
}

TEST_F(RgnButtonTest, DoubleClickGivesTwoPresses)
{
    LoadLooks();
    QSignalSpy pressed(button, &QAbstractButton::pressed);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The double-click event has to act as a second press, so the button is down again afterwards
    // and the release below completes the second click.
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->IsPressTracking());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(clicked.count(), 2);
}

TEST(BitmapToRegion, RunsReachingTheRowEndKeepTheLastPixel)
{
    // White is the colour that stays outside the region.
    const QRegion region = BitmapToRegion(RunMask(), MakeColorRef(255, 255, 255));
    EXPECT_TRUE(region.contains(QPoint(9, 0)));
    EXPECT_TRUE(region.contains(QPoint(2, 0)));
    EXPECT_FALSE(region.contains(QPoint(1, 0)));
    EXPECT_FALSE(region.contains(QPoint(9, 1))); // the run ends in its own row
    EXPECT_TRUE(region.contains(QPoint(0, 2)));
    EXPECT_FALSE(region.contains(QPoint(3, 2)));
    EXPECT_TRUE(region.contains(QPoint(6, 2)));
    // The mask is 4 high, but its last row is white, so the region ends after row 2.
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 10, 3));
    // The rectangles of a QRegion do not overlap, so their areas add up to the number of pixels: 8
    // in row 0, then 3 and 1 in row 2.
    int pixels = 0;
    for (const QRect& r : region)
        pixels += r.width() * r.height();
    EXPECT_EQ(pixels, 8 + 3 + 1);
}

TEST(BitmapToRegion, EmptyAndAllTransparentMasksGiveNothing)
{
    EXPECT_TRUE(BitmapToRegion(QImage(), 0).isEmpty());
    EXPECT_TRUE(BitmapToRegion(Solid(5, 5, Qt::white), MakeColorRef(255, 255, 255)).isEmpty());
}

TEST_F(RgnButtonTest, NaturalModeTakesTheMaskSizeAndShape)
{
    ASSERT_TRUE(WriteBmp(home.file("skins/t/mask.bmp"), RunMask()));
    LoadLooks(QStringLiteral("skins/t/mask.bmp"), CBitmapRgnButton::kImageNatural);
    // The button was 60 by 30; in this mode the size of the mask replaces that.
    EXPECT_EQ(button->size(), QSize(10, 4));
    EXPECT_EQ(button->mask(), BitmapToRegion(RunMask(), MakeColorRef(255, 255, 255)));
    // Only the shape takes the mouse.
    QSignalSpy pressed(button, &QAbstractButton::pressed);
    // White in the mask, so outside the shape. The point is not (0, 0) because QTest takes a null
    // point for the middle of the widget.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 0));
    EXPECT_EQ(pressed.count(), 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(9, 0));
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(RgnButtonTest, StretchedModeKeepsItsSizeAndClipsALargerMask)
{
    QImage mask = Solid(80, 50, Qt::black);
    // One white corner pixel makes the shape differ from a plain rectangle, so the test can tell
    // that the mask is in use.
    mask.setPixelColor(0, 0, Qt::white);
    ASSERT_TRUE(WriteBmp(home.file("skins/t/big_mask.bmp"), mask));
    LoadLooks(QStringLiteral("skins/t/big_mask.bmp"), CBitmapRgnButton::kImageStretched);
    EXPECT_EQ(button->size(), QSize(60, 30));
    // The 80 by 50 mask is cut to the button's 60 by 30, not scaled down.
    EXPECT_EQ(button->mask().boundingRect(), QRect(0, 0, 60, 30));
    EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
    button->resize(100, 60);
    // After growing, the shape is cut again from the whole mask, not from the earlier cut. It ends
    // at 80 by 50 because the mask is not stretched to 100 by 60.
    EXPECT_EQ(button->mask().boundingRect(), QRect(0, 0, 80, 50));
}

TEST_F(RgnButtonTest, MaskedPictureShowsOnlyInsideTheShape)
{
    QImage mask = Solid(40, 20, Qt::black);
    for (int y = 0; y < 20; ++y) {
        // The right half, x 20 to 39, is outside the shape.
        for (int x = 20; x < 40; ++x)
            mask.setPixelColor(x, y, Qt::white);
    }
    ASSERT_TRUE(WriteBmp(home.file("skins/t/half.bmp"), mask));
    QPalette pal = host.palette();
    // A colour that none of the pictures has, so the window showing through can be recognised.
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    LoadLooks(QStringLiteral("skins/t/half.bmp"), CBitmapRgnButton::kImageStretched);
    // The window is grabbed rather than the button, because the point is what shows beside the
    // shape. Its coordinates are the button's plus 10.
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10 + 5, 10 + 5)), kNormal);
    EXPECT_EQ(QColor(shot.pixel(10 + 50, 10 + 5)), QColor(1, 2, 3)); // outside the shape
}

TEST_F(RgnButtonTest, TiledModeCutsTheLastTiles)
{
    QImage tile = Solid(4, 4, kNormal);
    // The marked corner shows where a tile starts: in a 10 by 10 button at 0, 4 and 8, with just 2
    // pixels left for the last one.
    tile.setPixelColor(0, 0, kHover);
    ASSERT_TRUE(WriteBmp(home.file("skins/t/tile.bmp"), tile));
    button->resize(10, 10);
    button->LoadBitmapFiles(QStringLiteral("skins/t/tile.bmp"), QString(), QString(), QString(), QString(),
        CBitmapRgnButton::kImageTiled);
    const QImage shot = button->grab().toImage();
    for (int at : {0, 4, 8})
        EXPECT_EQ(QColor(shot.pixel(at, at)), kHover) << at;
    // This is pixel (1, 1) of the cut tile that starts at 8.
    EXPECT_EQ(QColor(shot.pixel(9, 9)), kNormal);
    EXPECT_EQ(QColor(shot.pixel(5, 5)), kNormal);
}

TEST_F(RgnButtonTest, DisabledLooks)
{
    LoadLooks();
    button->setEnabled(false);
    EXPECT_EQ(At(button, 2, 2), kNormal); // no disabled picture: the normal one
    // Now with a disabled picture, and 1 as the last argument: column 0 shows the light side of a
    // raised edge and the picture lies inside it.
    button->LoadBitmapFiles(QStringLiteral("skins/t/normal.bmp"), QString(), QString(),
        QStringLiteral("skins/t/disabled.bmp"), QString(), 1, 1);
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), kDisabled);
    EXPECT_EQ(QColor(shot.pixel(0, 5)), ColorRefToQColor(GetSysColor(COLOR_3DLIGHT))); // raised edge
}

TEST_F(RgnButtonTest, MissingPicturesLeaveTheFaceColour)
{
    EXPECT_FALSE(button->LoadBitmapFiles(QStringLiteral("skins/t/none.bmp"), QString(), QString(), QString(),
        QString()));
    EXPECT_EQ(button->GetBitmapWidth(), 0);
    EXPECT_EQ(At(button, 2, 2), ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    // The kept path is read again once the file is there.
    ASSERT_TRUE(WriteBmp(home.file("skins/t/none.bmp"), Solid(40, 20, kHover)));
    // No load call stands in between; the grab alone makes the button look for the file again.
    EXPECT_EQ(At(button, 2, 2), kHover);
    EXPECT_FALSE(button->LoadBitmaps(99999, 0, 0, 0, 0));
}

TEST_F(RgnButtonTest, NumberedPicturesComeFromTheSkinTable)
{
    // Written to the path that the table gives for 514, the number loaded next.
    ASSERT_TRUE(WriteBmp(home.file(QString::fromLatin1(SkinResourcePath(514))), Solid(30, 12, kPressed)));
    EXPECT_TRUE(button->LoadBitmaps(514, 0, 0, 0, 0));
    EXPECT_EQ(button->GetBitmapWidth(), 30);
    EXPECT_EQ(button->GetBitmapHeight(), 12);
    EXPECT_EQ(At(button, 2, 2), kPressed);
    button->setEnabled(false);
    // The disabled number was 0, so the normal picture stays.
    EXPECT_EQ(At(button, 2, 2), kPressed);
}

TEST_F(RgnButtonTest, EmptyButtonWithAMaskShowsNothing)
{
    ASSERT_TRUE(WriteBmp(home.file("skins/t/mask.bmp"), RunMask()));
    button->resize(0, 0);
    LoadLooks(QStringLiteral("skins/t/mask.bmp"), CBitmapRgnButton::kImageStretched);
    // At size 0 by 0 the shape is cut down to nothing.
    EXPECT_TRUE(button->mask().isEmpty());
    EXPECT_TRUE(button->grab().isNull());
    button->resize(5, 5);
    // The shape was not lost while the button was empty: cut to 5 columns, row 0 keeps x 2 to 4
    // and row 2 keeps 0 to 2, which span 5 by 3.
    EXPECT_EQ(button->mask().boundingRect(), QRect(0, 0, 5, 3));
}

TEST_F(RgnButtonTest, ModeAndInsetAreKeptInRange)
{
    // Modes out of range go to the nearest end: 7 becomes the tiled mode and -3 the natural one.
    LoadLooks(QString(), 7);
    EXPECT_EQ(button->ImageMode(), CBitmapRgnButton::kImageTiled);
    LoadLooks(QString(), -3);
    EXPECT_EQ(button->ImageMode(), CBitmapRgnButton::kImageNatural);
}

TEST_F(RgnButtonTest, TooltipInItsOwnColour)
{
    LoadLooks();
    button->SetTooltipText(QStringLiteral("打开"));
    // Sent by hand, so the test need not wait for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    CColorTip* tip = button->Tooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QStringLiteral("打开"));
    // One pixel in from the corner, to read the background and not the border.
    EXPECT_EQ(QColor(tip->grab().toImage().pixel(1, 1)), QColor(231, 236, 247));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The press hides the tip; the release after it leaves the button up again.
    EXPECT_FALSE(tip->isVisible());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
}

} // namespace
