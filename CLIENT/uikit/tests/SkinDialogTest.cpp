/*
 * Checks the skinned dialog's caption from the outside: where its buttons stand, which hit code a
 * point gets, how the mouse changes the button states, and which pixels are drawn. HitTest and
 * WindowRegion are called with bare sizes and need no window. The mouse and paint tests show a
 * dialog, wait until it is exposed and send events at points taken from the button rectangles.
 * Paint tests work in a temporary home, where skin pictures have to be written before
 * LoadCaptionBitmaps runs. Closing is posted, so processEvents must run before visibility is
 * checked.
 */
#include "SkinDialog.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Hit = CSkinDialog::HitCode;

constexpr unsigned kAllBoxes = CSkinDialog::kCaption | CSkinDialog::kSysMenu | CSkinDialog::kMinimizeBox
    | CSkinDialog::kMaximizeBox | CSkinDialog::kThickFrame;

// Makes the parent folders first, because QImage::save does not create them. A failed ASSERT_TRUE
// leaves only this helper; the calling test runs on with the failure recorded.
void WriteSolidBmp(const QString& path, QSize size, QColor colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "BMP"));
}

// clearFlag and maximiseBox are separate so that a row can set the dialog's flag against its style
// bit. The rectangles run from right to left: close, maximise, minimise.
struct LayoutCase {
    int width;
    bool maximiseBox;
    bool clearFlag;
    QRect close, max, min;
};

class CaptionLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CaptionLayoutTest, ButtonsStandFromTheRightEdge)
{
    const LayoutCase& c = GetParam();
    unsigned style = CSkinDialog::kCaption | CSkinDialog::kSysMenu | CSkinDialog::kMinimizeBox;
    if (c.maximiseBox)
        style |= CSkinDialog::kMaximizeBox;
    CSkinDialog dialog(nullptr, style);
    // Cleared before resize and show, so the rectangles tell which of the two wins: at width 300
    // the minimise button stands at 233 if the style has the box, and at 255 if not.
    if (c.clearFlag)
        dialog.m_maximiseButton = false;
    dialog.resize(c.width, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.CloseRect(), c.close);
    EXPECT_EQ(dialog.MaximiseRect(), c.max);
    EXPECT_EQ(dialog.MinimiseRect(), c.min);
}

// For width 300, R = 296 and close starts at 296 - 19 = 277; the next places follow 19 + 3 = 22
// columns further left, at 255 and 233. The 640 row shows that a missing maximise box alone does
// not free its place.
INSTANTIATE_TEST_SUITE_P(Widths, CaptionLayoutTest,
    ::testing::Values(
        // R = width - 4, T = 4; close, maximise, minimise.
        LayoutCase{300, true, false, QRect(277, 4, 19, 19), QRect(255, 4, 19, 19), QRect(233, 4, 19, 19)},
        LayoutCase{120, true, false, QRect(97, 4, 19, 19), QRect(75, 4, 19, 19), QRect(53, 4, 19, 19)},
        LayoutCase{640, false, false, QRect(617, 4, 19, 19), QRect(595, 4, 19, 19), QRect(573, 4, 19, 19)},
        // A cleared flag moves the minimise button into the maximise place...
        LayoutCase{300, false, true, QRect(277, 4, 19, 19), QRect(255, 4, 19, 19), QRect(255, 4, 19, 19)},
        // ...unless the window has a maximise box, which sets the flag again.
        LayoutCase{300, true, true, QRect(277, 4, 19, 19), QRect(255, 4, 19, 19), QRect(233, 4, 19, 19)}));

struct HitCase {
    QSize size;
    unsigned style;
    QPoint point;
    Hit expected;
};

class HitTestMap : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTestMap, PointGivesItsCode)
{
    const HitCase& c = GetParam();
    EXPECT_EQ(CSkinDialog::HitTest(c.size, CSkinDialog::kBandHeight, c.style, c.point), c.expected)
        << c.size.width() << "x" << c.size.height() << " at " << c.point.x() << "," << c.point.y();
}

constexpr unsigned kFixed = CSkinDialog::kCaption | CSkinDialog::kSysMenu;

// The rows probe both sides of the borders. A band of 28 makes row 27 the last caption row and row
// 28 the first client row. On the right, column 295 sizes, while 294 and 299 count as client area.
// The bottom strip reaches past the window to row 200, but not to 203. Where areas overlap, the
// order of the checks decides: (298, 199) gives HTBOTTOM and not the corner.
INSTANTIATE_TEST_SUITE_P(Sizes, HitTestMap,
    ::testing::Values(
        // 300 by 200, resizable.
        HitCase{{300, 200}, kAllBoxes, {5, 5}, Hit::HTCAPTION},
        HitCase{{300, 200}, kAllBoxes, {290, 10}, Hit::HTCAPTION}, // over the close button
        HitCase{{300, 200}, kAllBoxes, {150, 27}, Hit::HTCAPTION},
        HitCase{{300, 200}, kAllBoxes, {2, 2}, Hit::HTCAPTION},   // default: the band
        HitCase{{300, 200}, kAllBoxes, {150, 28}, Hit::HTCLIENT},
        HitCase{{300, 200}, kAllBoxes, {3, 100}, Hit::HTCLIENT},
        HitCase{{300, 200}, kAllBoxes, {293, 196}, Hit::HTCLIENT},
        HitCase{{300, 200}, kAllBoxes, {2, 100}, Hit::HTLEFT},
        HitCase{{300, 200}, kAllBoxes, {0, 100}, Hit::HTCLIENT},   // outside the thin left edge
        HitCase{{300, 200}, kAllBoxes, {295, 100}, Hit::HTRIGHT},
        HitCase{{300, 200}, kAllBoxes, {294, 100}, Hit::HTCLIENT},
        HitCase{{300, 200}, kAllBoxes, {299, 100}, Hit::HTCLIENT},
        HitCase{{300, 200}, kAllBoxes, {150, 197}, Hit::HTBOTTOM},
        HitCase{{300, 200}, kAllBoxes, {0, 190}, Hit::HTBOTTOMLEFT},
        HitCase{{300, 200}, kAllBoxes, {14, 199}, Hit::HTBOTTOMLEFT},
        HitCase{{300, 200}, kAllBoxes, {283, 187}, Hit::HTCLIENT}, // the client rectangle is tested first
        HitCase{{300, 200}, kAllBoxes, {296, 190}, Hit::HTBOTTOMRIGHT},
        HitCase{{300, 200}, kAllBoxes, {298, 199}, Hit::HTBOTTOM},
        HitCase{{300, 200}, kAllBoxes, {150, 200}, Hit::HTBOTTOM},   // below the window, within reach
        HitCase{{300, 200}, kAllBoxes, {150, 203}, Hit::HTNOWHERE},
        // 120 by 90, resizable: the corners meet the edges sooner.
        HitCase{{120, 90}, kAllBoxes, {115, 80}, Hit::HTBOTTOMRIGHT},
        HitCase{{120, 90}, kAllBoxes, {110, 88}, Hit::HTBOTTOMRIGHT},
        HitCase{{120, 90}, kAllBoxes, {116, 50}, Hit::HTRIGHT},
        HitCase{{120, 90}, kAllBoxes, {60, 88}, Hit::HTBOTTOM},
        HitCase{{120, 90}, kAllBoxes, {60, 40}, Hit::HTCLIENT},
        // Fixed size: the edges are client area, no resizing.
        HitCase{{300, 200}, kFixed, {2, 100}, Hit::HTCLIENT},
        HitCase{{300, 200}, kFixed, {150, 198}, Hit::HTCLIENT},
        HitCase{{300, 200}, kFixed, {2, 199}, Hit::HTCLIENT},
        HitCase{{300, 200}, kFixed, {150, 200}, Hit::HTNOWHERE},
        HitCase{{300, 200}, kFixed, {150, 10}, Hit::HTCAPTION}));

// The rounding takes off both top corner pixels but is over by row 5 on the left edge. The last
// column is w - 1, so the point (w, h / 2) proves that the region is not wider than the window.
TEST(CSkinDialogRegion, OnlyTheTopCornersAreRounded)
{
    for (const QSize size : {QSize(100, 80), QSize(300, 200)}) {
        const QRegion region = CSkinDialog::WindowRegion(size);
        const int w = size.width();
        const int h = size.height();
        EXPECT_FALSE(region.contains(QPoint(0, 0)));
        EXPECT_FALSE(region.contains(QPoint(w - 1, 0)));
        EXPECT_TRUE(region.contains(QPoint(w / 2, 0)));
        EXPECT_TRUE(region.contains(QPoint(0, 5)));
        EXPECT_TRUE(region.contains(QPoint(0, h - 1)));
        EXPECT_TRUE(region.contains(QPoint(w - 1, h - 1)));
        EXPECT_FALSE(region.contains(QPoint(w, h / 2)));
    }
    EXPECT_TRUE(CSkinDialog::WindowRegion(QSize(0, 0)).isEmpty());
}

class CaptionButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<CSkinDialog>(nullptr, kAllBoxes);
        dialog->setWindowTitle("Test");
        dialog->resize(300, 200);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void Move(QPoint p) { QTest::mouseMove(dialog.get(), p); }
    void Press(QPoint p) { QTest::mousePress(dialog.get(), Qt::LeftButton, {}, p); }
    void Release(QPoint p) { QTest::mouseRelease(dialog.get(), Qt::LeftButton, {}, p); }
    // Arguments follow the screen from left to right, unlike the layout rows. State 1 is rest, 2
    // is hover and 3 is pressed.
    void ExpectStates(int min, int max, int close)
    {
        EXPECT_EQ(dialog->MinimiseState(), min);
        EXPECT_EQ(dialog->MaximiseState(), max);
        EXPECT_EQ(dialog->CloseState(), close);
    }

    std::unique_ptr<CSkinDialog> dialog;
};

// Moving onto another button must put the former one back to 1. A hover must also end on the free
// band, in the client area and on leaving the window, so each exit starts from a hovered button.
TEST_F(CaptionButtonsTest, HoverFollowsTheMouse)
{
    Move(dialog->CloseRect().center());
    ExpectStates(1, 1, 2);
    Move(dialog->MinimiseRect().center());
    ExpectStates(2, 1, 1);
    Move(dialog->MaximiseRect().center());
    ExpectStates(1, 2, 1);
    Move(QPoint(100, 12));
    ExpectStates(1, 1, 1);
    Move(dialog->CloseRect().center());
    Move(QPoint(150, 100)); // client area
    ExpectStates(1, 1, 1);
    Move(dialog->CloseRect().center());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dialog.get(), &leave);
    ExpectStates(1, 1, 1);
}

TEST_F(CaptionButtonsTest, ReleaseOutsideEveryButtonOnlyRestoresTheLooks)
{
    Press(dialog->CloseRect().center());
    ExpectStates(1, 1, 3);
    EXPECT_TRUE(dialog->PressUnderWay());
    Move(dialog->MinimiseRect().center()); // no hover while a press is under way
    ExpectStates(1, 1, 3);
    Release(QPoint(100, 100));
    ExpectStates(1, 1, 1);
    EXPECT_FALSE(dialog->PressUnderWay());
    // Since a close is posted, one queued by mistake would show only after the pending events have
    // run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(CaptionButtonsTest, ClickOnCloseClosesTheWindow)
{
    Press(dialog->CloseRect().center());
    Release(dialog->CloseRect().center());
    EXPECT_TRUE(dialog->isVisible()); // the close is posted
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
}

// The rectangles are asked for again before each click, since the buttons stand from the right
// edge and maximising changes the width. The tooltip names what the next click will do.
TEST_F(CaptionButtonsTest, MaximiseTogglesAndItsTooltipFollows)
{
    EXPECT_EQ(dialog->CaptionToolTipAt(dialog->MaximiseRect().center()), QStringLiteral("最大化窗口"));
    EXPECT_EQ(dialog->CaptionToolTipAt(dialog->CloseRect().center()), QStringLiteral("关闭"));
    EXPECT_EQ(dialog->CaptionToolTipAt(dialog->MinimiseRect().center()), QStringLiteral("最小化窗口"));
    Press(dialog->MaximiseRect().center());
    ExpectStates(1, 3, 1);
    Release(dialog->MaximiseRect().center());
    EXPECT_TRUE(dialog->isMaximized());
    ExpectStates(1, 1, 1);
    EXPECT_EQ(dialog->CaptionToolTipAt(dialog->MaximiseRect().center()), QStringLiteral("还原窗口"));
    Press(dialog->MaximiseRect().center());
    Release(dialog->MaximiseRect().center());
    EXPECT_FALSE(dialog->isMaximized());
}

TEST_F(CaptionButtonsTest, MinimiseMinimises)
{
    Press(dialog->MinimiseRect().center());
    ExpectStates(3, 1, 1);
    Release(dialog->MinimiseRect().center());
    EXPECT_TRUE(dialog->windowState() & Qt::WindowMinimized);
}

TEST_F(CaptionButtonsTest, LosingActivationCancelsThePress)
{
    Press(dialog->CloseRect().center());
    ASSERT_TRUE(dialog->PressUnderWay());
    // Another window takes the activation, and the change event is also sent by hand so that the
    // dialog is certain to get one. No mouse release follows: the lost activation alone has to end
    // the press and bring the close button from 3 back to 1.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(dialog.get(), &change);
    EXPECT_FALSE(dialog->isActiveWindow());
    EXPECT_FALSE(dialog->PressUnderWay());
    ExpectStates(1, 1, 1);
}

TEST_F(CaptionButtonsTest, DoubleClickOnTheButtonsIsSwallowed)
{
    // Minimise covers columns 233 to 251 and maximise starts at 255, so 251 + 2 = 253 lies in the
    // gap between them. Even there a double click must not maximise, unlike one on the free band.
    const QPoint gap(dialog->MinimiseRect().right() + 2, dialog->MinimiseRect().center().y());
    QTest::mouseDClick(dialog.get(), Qt::LeftButton, {}, gap);
    EXPECT_FALSE(dialog->isMaximized());
    QTest::mouseDClick(dialog.get(), Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_TRUE(dialog->isMaximized());
}

// Dragging the band from (100, 12) to (110, 19) shifts the window by (10, 7). Column 296 is in the
// right sizing strip, so 20 columns further widen 300 to 320, and the close button moves with the
// edge to 297.
TEST_F(CaptionButtonsTest, BandDragsAndEdgesResize)
{
    const QPoint start = dialog->pos();
    Press(QPoint(100, 12));
    QTest::mouseMove(dialog.get(), QPoint(110, 19));
    Release(QPoint(110, 19));
    EXPECT_EQ(dialog->pos(), start + QPoint(10, 7));

    Press(QPoint(296, 100));
    QTest::mouseMove(dialog.get(), QPoint(316, 100));
    Release(QPoint(316, 100));
    EXPECT_EQ(dialog->width(), 320);
    EXPECT_EQ(dialog->CloseRect().left(), 320 - 4 - 19);
}

// CloseRect still gives a place without kSysMenu, but that place acts as plain band: no button
// press starts, the state stays 1, and the window follows the mouse.
TEST(CSkinDialogStyles, WithoutSysMenuTheButtonAreaDragsTheWindow)
{
    CSkinDialog dialog(nullptr, CSkinDialog::kCaption | CSkinDialog::kMinimizeBox);
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, dialog.CloseRect().center());
    EXPECT_FALSE(dialog.PressUnderWay());
    EXPECT_EQ(dialog.CloseState(), 1);
    QTest::mouseMove(&dialog, dialog.CloseRect().center() + QPoint(-5, 5));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, dialog.CloseRect().center() + QPoint(-5, 5));
    EXPECT_EQ(dialog.pos(), start + QPoint(-5, 5));
    EXPECT_TRUE(dialog.CaptionToolTipAt(dialog.CloseRect().center()).isEmpty());
}

// The row adjustment and the band height react differently to the metrics. A third value of 19
// raises the adjustment from 3 to 8 but leaves the band at 28, while 32 makes the band 32 high.
TEST(CSkinDialogStyles, CursorRowAdjustmentFollowsTheSystemCaption)
{
    CSkinDialog dialog(nullptr, kAllBoxes);
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.CursorRowAdjustment(), 3);
    EXPECT_EQ(dialog.CaptionHeight(), 28);
    dialog.SetMetrics({4, 4, 19});
    EXPECT_EQ(dialog.CursorRowAdjustment(), 8);
    EXPECT_EQ(dialog.CaptionHeight(), 28);
    // 19 + 8 = 27: points are taken one row higher than they are.
    QTest::mouseMove(&dialog, QPoint(dialog.CloseRect().center().x(), 4));
    // The button's top row is 4. Mouse row 4 counts as 3 and misses it; row 5 counts as 4 and
    // hits.
    EXPECT_EQ(dialog.CloseState(), 1);
    QTest::mouseMove(&dialog, QPoint(dialog.CloseRect().center().x(), 5));
    EXPECT_EQ(dialog.CloseState(), 2);
    dialog.SetMetrics({4, 4, 32});
    EXPECT_EQ(dialog.CaptionHeight(), 32);
}

TEST(CSkinDialogStyles, WithoutCaptionThereIsNoBand)
{
    CSkinDialog dialog(nullptr, CSkinDialog::kSysMenu);
    dialog.resize(100, 80);
    EXPECT_EQ(dialog.CaptionHeight(), 0);
    EXPECT_EQ(dialog.contentsMargins().top(), 0);
}

class CaptionPaintTest : public ::testing::Test {
protected:
    // At 200 by 120 the close button starts at 200 - 4 - 19 = 177. The check is an EXPECT because
    // ASSERT macros need a function returning void, so the grab is made even if the window was not
    // exposed in time.
    QImage Paint(CSkinDialog& dialog)
    {
        dialog.resize(200, 120);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        return dialog.grab().toImage();
    }

    vortest::TempHome home;
};

TEST_F(CaptionPaintTest, MissingPicturesLeaveTheBandUndrawnAndPlainButtonsThatWork)
{
    CSkinDialog dialog(nullptr, kAllBoxes);
    dialog.setWindowTitle("WWWW");
    EXPECT_EQ(dialog.CaptionTextColor(), MakeColorRef(255, 255, 255));
    {
        // The block limits the capture to these two loads; the second must not report the file
        // again.
        vortest::LogCapture log;
        dialog.LoadCaptionBitmaps();
        dialog.LoadCaptionBitmaps();
        EXPECT_EQ(log.lines("skins/caption/close_normal.bmp").size(), 1) << "one line names each missing file";
    }
    EXPECT_EQ(dialog.CaptionTextColor(), MakeColorRef(11, 91, 152));

    const QImage shot = Paint(dialog);
    const QRgb background = dialog.palette().window().color().rgb();
    const QRgb ink = qRgb(53, 101, 183);
    for (const QRect& button : {dialog.CloseRect(), dialog.MaximiseRect(), dialog.MinimiseRect()}) {
        EXPECT_EQ(shot.pixel(button.topLeft()), ink);
        EXPECT_EQ(shot.pixel(button.bottomRight()), ink);
    }
    EXPECT_EQ(shot.pixel(dialog.CloseRect().center()), ink) << "the close button's cross";
    EXPECT_EQ(shot.pixel(dialog.MaximiseRect().center()), qRgb(236, 242, 250));
    QTest::mouseMove(&dialog, dialog.CloseRect().center());
    EXPECT_EQ(dialog.grab().toImage().pixel(dialog.CloseRect().topLeft() + QPoint(2, 2)), qRgb(255, 240, 207));
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, dialog.CloseRect().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
    // The picture was taken before the dialog closed, so it can still be searched. One pixel in
    // the title's area that differs from the background is enough, and both loops then stop.
    bool textSeen = false;
    for (int x = 5; x < 60 && !textSeen; ++x)
        for (int y = 8; y < 24 && !textSeen; ++y)
            textSeen = shot.pixel(x, y) != background;
    EXPECT_TRUE(textSeen);
}

// No band under the title: it stands on the light dialog in the dark caption ink, never in white.
TEST_F(CaptionPaintTest, WithoutTheCaptionSkinTheTitleIsDarkOnTheLightBar)
{
    // LoadCaptionBitmaps is not called here: showing the dialog must be enough to get the dark
    // ink.
    CSkinDialog dialog(nullptr, kAllBoxes);
    dialog.setWindowTitle("WWWW");
    const QImage shot = Paint(dialog);
    int dark = 0;
    int white = 0;
    for (int x = 5; x < 60; ++x) {
        for (int y = 8; y < 24; ++y) {
            const QColor c(shot.pixel(x, y));
            // The ink (11, 91, 152) counts, as 152 > 11 + 60 and 11 < 90. Smoothed letter edges
            // can be too pale to count, so the test asks for a minimum and not an exact number.
            dark += c.blue() > c.red() + 60 && c.red() < 90 ? 1 : 0;
            white += c == Qt::white ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20) << "the title is drawn in the caption ink";
    EXPECT_EQ(white, 0);
}

TEST_F(CaptionPaintTest, CorruptPicturesAreSkipped)
{
    QDir().mkpath(home.file("skins/caption"));
    QFile junk(home.file("skins/caption/caption_band.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("BM\x10\x00\x00\x00garbage");
    junk.close();
    CSkinDialog dialog(nullptr, kAllBoxes);
    dialog.LoadCaptionBitmaps();
    const QImage shot = Paint(dialog);
    // A file that exists but gives no picture is treated like a missing one: the middle of the
    // band keeps the dialog's background.
    EXPECT_EQ(shot.pixel(100, 14), dialog.palette().window().color().rgb());
}

// Each picture has its own colour, so one pixel tells which was drawn. Minimise has no hover
// picture and maximise has none at all, which shows both fallbacks: first to the normal picture,
// then to the plain face (236, 242, 250).
TEST_F(CaptionPaintTest, ButtonPicturesFollowTheStates)
{
    WriteSolidBmp(home.file("skins/caption/caption_band.bmp"), {240, 28}, QColor(10, 20, 30));
    WriteSolidBmp(home.file("skins/caption/close_normal.bmp"), {16, 16}, QColor(0, 200, 0));
    WriteSolidBmp(home.file("skins/caption/close_hover.bmp"), {16, 16}, QColor(0, 0, 200));
    WriteSolidBmp(home.file("skins/caption/close_down.bmp"), {16, 16}, QColor(200, 0, 0));
    WriteSolidBmp(home.file("skins/caption/min_normal.bmp"), {16, 16}, QColor(50, 50, 50));
    CSkinDialog dialog(nullptr, kAllBoxes);
    dialog.LoadCaptionBitmaps();
    QImage shot = Paint(dialog);
    const QRect close = dialog.CloseRect();
    EXPECT_EQ(shot.pixel(close.topLeft()), qRgb(0, 200, 0));
    EXPECT_EQ(shot.pixel(close.bottomRight()), qRgb(0, 200, 0)); // 16 stretched over 19
    EXPECT_EQ(shot.pixel(dialog.MinimiseRect().center()), qRgb(50, 50, 50));
    EXPECT_EQ(shot.pixel(100, 14), qRgb(10, 20, 30)); // band middle
    EXPECT_EQ(shot.pixel(dialog.MaximiseRect().center()), qRgb(236, 242, 250)); // no maximise picture: plain

    QTest::mouseMove(&dialog, dialog.MinimiseRect().center());
    EXPECT_EQ(dialog.grab().toImage().pixel(dialog.MinimiseRect().center()), qRgb(50, 50, 50))
        << "without a hover picture the normal one stays";
    QTest::mouseMove(&dialog, close.center());
    EXPECT_EQ(dialog.grab().toImage().pixel(close.center()), qRgb(0, 0, 200));
    QTest::mousePress(&dialog, Qt::LeftButton, {}, close.center());
    EXPECT_EQ(dialog.grab().toImage().pixel(close.center()), qRgb(200, 0, 0));
    // Released over the client area, so the press ends without closing the dialog, which is
    // grabbed again below.
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(100, 100));

    // The frame outlines the window in the caption colour.
    shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 60), qRgb(53, 101, 183));
    EXPECT_EQ(shot.pixel(199, 60), qRgb(53, 101, 183));
    EXPECT_EQ(shot.pixel(100, 119), qRgb(53, 101, 183));
}

} // namespace
