/*
 * Tests push buttons with an icon and text, and the two controls that play a list of frames.
 * Button looks are checked by the system colours at the corners, and frames by a colour code:
 * Frames puts each picture's number into its red channel and FrameShown reads it back from the
 * middle of the widget. A fake clock, made before the control it drives, steps the animations by
 * exact frame periods.
 */
#include "AnimatedIconButton.h"
#include "AnimatedIconStatic.h"
#include "AppAnimationImages.h"
#include "IconTextButton.h"

#include "FakeTimerSource.h"
#include "SystemColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPixmap Icon(int size, const QColor& colour)
{
    QPixmap icon(size, size);
    icon.fill(colour);
    return icon;
}

QColor Sys(int index)
{
    return ColorRefToQColor(GetSysColor(index));
}

class IconTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(240, 80);
        button = new CIconTextButton(&host);
        button->setGeometry(10, 10, 80, 30);
        // The only other control in the window, there to take the focus when the first one is
        // disabled.
        other = new CIconTextButton(QStringLiteral("other"), &host);
        other->setGeometry(100, 10, 80, 30);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::mouseMove(&host, QPoint(230, 75));
    }

    QColor At(int x, int y) { return QColor(button->grab().toImage().pixel(x, y)); }

    QWidget host;
    CIconTextButton* button = nullptr;
    CIconTextButton* other = nullptr;
};

TEST_F(IconTextTest, FlatRaisedUnderTheMouseSunkenWhenPressed)
{
    EXPECT_EQ(At(0, 0), Sys(COLOR_BTNFACE));
    QTest::mouseMove(button, QPoint(40, 15));
    ASSERT_TRUE(button->IsMouseOver());
    // Light at the top left and dark at the bottom right reads as raised; a press swaps the two.
    EXPECT_EQ(At(0, 0), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(At(79, 29), Sys(COLOR_BTNSHADOW));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(At(0, 0), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(At(79, 29), Sys(COLOR_BTNHIGHLIGHT));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 15));
    QTest::mouseMove(&host, QPoint(230, 75));
    EXPECT_FALSE(button->IsMouseOver());
    EXPECT_EQ(At(0, 0), Sys(COLOR_BTNFACE));
}

TEST_F(IconTextTest, HoldingTheButtonAndMovingOnDoesNotHover)
{
    // The left button is already down as the mouse comes in, as in a drag begun elsewhere, so the
    // button must not show as hovered.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 15), button->mapToGlobal(QPointF(40, 15)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &move);
    EXPECT_FALSE(button->IsMouseOver());
}

TEST_F(IconTextTest, IconCentredWithoutTitleAndBesideTheTitle)
{
    QRect caption = button->rect();
    // Centred: (80 - 16) / 2 = 32 and (30 - 16) / 2 = 7.
    EXPECT_EQ(button->IconRect(QSize(16, 16), false, false, caption), QRect(32, 7, 16, 16));
    EXPECT_EQ(caption, button->rect());
    // With a title the icon stands 3 pixels in, and the caption, passed by reference, is cut to
    // begin behind it at 3 + 16 = 19.
    EXPECT_EQ(button->IconRect(QSize(16, 16), true, false, caption), QRect(3, 7, 16, 16));
    EXPECT_EQ(caption.left(), 19);
    // A larger icon is centred too: (80 - 100) / 2 = -10 and (30 - 40) / 2 = -5, then the true
    // third argument moves it by 1 each way. The caption still begins at 19 here, so the centring
    // goes by the button and not by the caption.
    EXPECT_EQ(button->IconRect(QSize(100, 40), false, true, caption).topLeft(), QPoint(-10 + 1, -5 + 1));

    button->SetIcon(Icon(16, Qt::red));
    EXPECT_EQ(At(32, 7), QColor(Qt::red));
    EXPECT_EQ(At(47, 22), QColor(Qt::red));
    EXPECT_NE(At(31, 7), QColor(Qt::red));
}

TEST_F(IconTextTest, TitleWiderThanItsRoomIsLeftOut)
{
    button->SetIcon(Icon(16, Qt::red));
    // A single space counts as a title and places the icon as in the later pictures, so the
    // comparison is about drawn text alone.
    button->setText(QStringLiteral(" "));
    const QImage blank = button->grab().toImage();
    button->setText(QStringLiteral("ok"));
    EXPECT_NE(button->grab().toImage(), blank);
    button->setText(QStringLiteral("a title far too wide for the room beside the icon"));
    EXPECT_EQ(button->grab().toImage(), blank);
}

TEST_F(IconTextTest, CheckBoxTogglesAndKeepsThePressedLook)
{
    button->ApplyTemplateStyle(0x03);
    ASSERT_TRUE(button->IsCheckBoxMode());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_TRUE(button->IsChecked());
    // Moving away first shows that the sunken look comes from the check and not from the mouse.
    QTest::mouseMove(&host, QPoint(230, 75));
    EXPECT_EQ(At(0, 0), Sys(COLOR_BTNSHADOW));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_FALSE(button->IsChecked());
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(IconTextTest, DoubleClickGivesTwoClicks)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 15));
    // The second press of a double click arrives as a double-click event, and the release after it
    // must complete a second click.
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(40, 15));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(IconTextTest, DisablingTheFocusedButtonMovesTheFocusOn)
{
    QApplication::setActiveWindow(&host);
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    // Hovering first lets the last check show that disabling also ends the hover.
    QTest::mouseMove(button, QPoint(40, 15));
    button->setEnabled(false);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_FALSE(button->IsMouseOver());
}

TEST_F(IconTextTest, ButtonStyleTypes)
{
    // The styles are set one after another on the same button, so 0x00 also shows that the default
    // mark is taken away again. 0x41 differs from 0x01 by a higher bit only and still makes a
    // default button.
    const struct {
        unsigned style;
        bool isDefault;
    } steps[] = {{0x01, true}, {0x02, true}, {0x00, false}, {0x0B, false}, {0x41, true}};
    for (const auto& step : steps) {
        button->SetButtonStyle(step.style);
        EXPECT_EQ(button->IsDefaultButton(), step.isDefault) << step.style;
        EXPECT_EQ(button->isDefault(), step.isDefault) << step.style;
    }
}

// Frame i has red 10 * i, so FrameShown turns red 30 back into 3. Red ends at 255, which limits
// this to 26 frames.
QList<QPixmap> Frames(int count)
{
    QList<QPixmap> frames;
    for (int i = 0; i < count; ++i)
        frames.append(Icon(16, QColor(10 * i, 100, 200)));
    return frames;
}

int FrameShown(QWidget& w)
{
    return QColor(w.grab().toImage().pixel(w.width() / 2, w.height() / 2)).red() / 10;
}

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button.resize(40, 30);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    }

    CFakeTimerSource clock;
    CAnimatedIconButton button;
};

TEST_F(AnimationTest, StopShowsTheFrameAndTheNextStartGoesOn)
{
    button.SetImageList(Frames(5), -1);
    EXPECT_EQ(button.FrameCount(), 5);
    button.StartAnimation();
    EXPECT_EQ(FrameShown(button), 1); // SetImageList showed 0, the start shows 1
    clock.Advance(CAnimatedIconButton::kFramePeriodMs);
    EXPECT_EQ(FrameShown(button), 2);
    clock.Advance(CAnimatedIconButton::kFramePeriodMs);
    EXPECT_EQ(FrameShown(button), 3);
    // Shows frame 2 and leaves 3 as the next, where the following start goes on.
    button.StopAnimation(2);
    EXPECT_EQ(FrameShown(button), 2);
    clock.Advance(2000);
    EXPECT_EQ(FrameShown(button), 2);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    button.StartAnimation();
    EXPECT_EQ(FrameShown(button), 3);
    clock.Advance(2 * CAnimatedIconButton::kFramePeriodMs);
    EXPECT_EQ(FrameShown(button), 0); // wrapped after frame 4
}

TEST_F(AnimationTest, CountsOfZeroAndOneKeepFrameZero)
{
    for (int count : {0, 1}) {
        // The given count wins over the three pictures in the list.
        button.SetImageList(Frames(3), count);
        button.StartAnimation();
        for (int step = 0; step < 3; ++step) {
            EXPECT_EQ(FrameShown(button), 0) << count;
            clock.Advance(CAnimatedIconButton::kFramePeriodMs);
        }
        button.StopAnimation(0);
    }
}

TEST_F(AnimationTest, StartingTwiceRunsOneTimer)
{
    button.SetImageList(Frames(4), -1);
    button.StartAnimation();
    button.StartAnimation();
    EXPECT_EQ(clock.ActiveTimers(), 1u);
}

TEST_F(AnimationTest, EmptyListShowsNoPicture)
{
    button.SetImageList({}, -1);
    button.StartAnimation();
    clock.Advance(1000);
    EXPECT_TRUE(button.InIcon().isNull());
    EXPECT_EQ(button.CurrentFrame(), 0);
    button.StopAnimation(-4);
    EXPECT_EQ(button.CurrentFrame(), 0);
}

TEST(AnimatedIconStatic, PlaysTheApplicationsPictures)
{
    CFakeTimerSource clock;
    const QList<QPixmap> frames = Frames(3);
    int count = 3;
    // Takes addresses, so the list and the count must outlive the icon; the inner block destroys
    // the icon before the addresses are cleared.
    SetAppAnimationImages(&frames, &count);
    {
        CAnimatedIconStatic icon;
        icon.resize(32, 32);
        icon.StartAnimation();
        EXPECT_EQ(icon.pixmap().toImage().pixelColor(1, 1).red() / 10, 0);
        clock.Advance(CAnimatedIconStatic::kFramePeriodMs);
        EXPECT_EQ(icon.pixmap().toImage().pixelColor(1, 1).red() / 10, 1);
        clock.Advance(2 * CAnimatedIconStatic::kFramePeriodMs);
        EXPECT_EQ(icon.pixmap().toImage().pixelColor(1, 1).red() / 10, 0);
        icon.StopAnimation();
        clock.Advance(CAnimatedIconStatic::kFramePeriodMs);
        EXPECT_EQ(icon.pixmap().toImage().pixelColor(1, 1).red() / 10, 0);
        // Frame 0 stays on show, while CurrentFrame already names the next one.
        EXPECT_EQ(icon.CurrentFrame(), 1);

        count = 0; // the application's count, read at every frame
        icon.StartAnimation();
        clock.Advance(3 * CAnimatedIconStatic::kFramePeriodMs);
        EXPECT_EQ(icon.CurrentFrame(), 0);
    }
    // Without this the application-wide pointers would still refer to locals of this finished
    // test.
    SetAppAnimationImages(nullptr, nullptr);
}

} // namespace
