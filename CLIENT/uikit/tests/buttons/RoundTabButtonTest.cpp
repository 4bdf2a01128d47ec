/*
 * Checks a tab button by drawing it into images, moving the test mouse over it and reading the
 * messages its owner window receives. A shared fixture shows a host, parks the mouse in a corner
 * away from the button and sets up the recording owner, whose window handle Make passes to Create.
 * Expected gradient colours come from GradientRow, which works out the band for a row of a bar 22
 * pixels high.
 */
#include "RoundTabButton.h"

#include "DrawHelpers.h"
#include "SkinTestSupport.h"
#include "WindowTable.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

constexpr int kHeight = 22;
constexpr COLORREF kNormal = MakeColorRef(196, 234, 255);
constexpr COLORREF kNormalEnd = MakeColorRef(193, 233, 253);
constexpr COLORREF kHover = MakeColorRef(212, 239, 255);
constexpr COLORREF kHoverEnd = MakeColorRef(164, 245, 255);

// The colour the vertical band gradient gives row y of a bar kHeight high.
QColor GradientRow(COLORREF start, COLORREF end, int y)
{
    for (int band = 0; band < kGradientBandCount; ++band) {
        // The first band whose lower edge lies below row y wins. For y = 20, band 60 ends at 61 *
        // 22 / 64 = 20 and band 61 at 62 * 22 / 64 = 21, so band 61 gives the colour.
        if (((band + 1) * kHeight) >> 6 > y)
            return ColorRefToQColor(GradientBandColor(start, end, band));
    }
    return {};
}

class RoundTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(400, 80);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Otherwise the pointer could start over the button and give it the hover look too early.
        QTest::mouseMove(&host, QPoint(390, 75));
    }

    CRoundTabButton* Make(int width)
    {
        auto* button = new CRoundTabButton;
        // EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(button->Create(&host, ownerWindow.hwnd(), 10, 10, 10 + width, 10 + kHeight,
            QStringLiteral("最近联系人")));
        return button;
    }

    QWidget host;
    uikittest::RecordingOwner owner;
    // Takes owner and host, so it is declared after them and destroyed first.
    CWindowRegistration ownerWindow{owner, host};
};

struct WidthCase {
    int width;
    bool hover;
};

class RoundTabWidths : public RoundTabTest, public ::testing::WithParamInterface<WidthCase> {};

// Samples the bottom row but one, left and right of the centred caption, where no text can fall.
TEST_P(RoundTabWidths, SolidPartAndGradientEnd)
{
    const WidthCase c = GetParam();
    CRoundTabButton* button = Make(c.width);
    if (c.hover) {
        QTest::mouseMove(button, QPoint(c.width / 2, 5));
        ASSERT_TRUE(button->IsHover());
    }
    const COLORREF start = c.hover ? kHover : kNormal;
    const COLORREF end = c.hover ? kHoverEnd : kNormalEnd;
    const int y = kHeight - 2;
    const QImage shot = button->grab().toImage();
    const bool hasSolidPart = c.width > CRoundTabButton::kGradientWidth;
    // A bar no wider than the gradient has no solid part, so its left end shows the gradient
    // colour of that row as well.
    EXPECT_EQ(QColor(shot.pixel(2, y)), hasSolidPart ? ColorRefToQColor(start) : GradientRow(start, end, y));
    EXPECT_EQ(QColor(shot.pixel(c.width - 3, y)), GradientRow(start, end, y));
    EXPECT_EQ(QColor(shot.pixel(c.width - 3, 1)), GradientRow(start, end, 1));
}

INSTANTIATE_TEST_SUITE_P(Widths, RoundTabWidths,
    ::testing::Values(WidthCase{300, false}, WidthCase{150, false}, WidthCase{100, false}, WidthCase{300, true},
        WidthCase{100, true}),
    [](const ::testing::TestParamInfo<WidthCase>& info) {
        // Gives names such as 300Rest and 100Hover; gtest needs them to be unique and
        // alphanumeric.
        return std::to_string(info.param.width) + (info.param.hover ? "Hover" : "Rest");
    });

TEST_F(RoundTabTest, ReleaseAnywhereReportsTheClickWithTheState)
{
    CRoundTabButton* button = Make(200);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(button->IsPressed());
    // This point is outside the 200-pixel button, yet the click must be reported and the button
    // still counts as hovered.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(350, 60));
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].msg, WM_ROUND_TAB_CLICK);
    EXPECT_EQ(owner.received[0].msg, 2524u);
    EXPECT_EQ(owner.received[0].wParam, reinterpret_cast<WPARAM>(button));
    // lParam is 2 until SetSelected(1) is called and 1 after it.
    EXPECT_EQ(owner.received[0].lParam, 2);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_TRUE(button->IsHover());

    button->SetSelected(1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(owner.received.size(), 2u);
    EXPECT_EQ(owner.received[1].lParam, 1);
}

TEST_F(RoundTabTest, StateDoesNotChangeTheLook)
{
    CRoundTabButton* button = Make(200);
    const QImage closed = button->grab().toImage();
    button->SetSelected(1);
    EXPECT_EQ(button->grab().toImage(), closed);
}

TEST_F(RoundTabTest, PressMovesTheCaptionDown)
{
    CRoundTabButton* button = Make(300);
    // The caption's rows: every row with a pixel other than the solid colour left of the gradient.
    auto captionRows = [button] {
        const QImage shot = button->grab().toImage();
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 4; x < 300 - CRoundTabButton::kGradientWidth; ++x) {
                // The scan stops left of the gradient, so a pixel of another colour belongs to the
                // caption. Both ends stay -1 if nothing was drawn.
                if (QColor(shot.pixel(x, y)) != ColorRefToQColor(kNormal)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        return std::make_pair(top, bottom);
    };
    const auto rest = captionRows();
    ASSERT_GE(rest.first, 0) << "no caption drawn";
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 10));
    const auto pressed = captionRows();
    EXPECT_EQ(pressed.first, rest.first + 1);
    // Both ends move by one row, so the caption is shifted and not stretched.
    EXPECT_EQ(pressed.second, rest.second + 1);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
}

TEST_F(RoundTabTest, RoundedCornersFollowEveryResize)
{
    CRoundTabButton* button = Make(200);
    // 200 is the width it was created with, so the first pass checks the shape set up by Create
    // and the second the one after a real resize.
    for (int width : {200, 90}) {
        button->resize(width, kHeight);
        const QRegion shape = button->mask();
        EXPECT_FALSE(shape.contains(QPoint(0, 0))) << width;
        EXPECT_FALSE(shape.contains(QPoint(width - 1, kHeight - 1))) << width;
        EXPECT_TRUE(shape.contains(QPoint(1, 0))) << width;
        EXPECT_TRUE(shape.contains(QPoint(0, 1))) << width;
        EXPECT_TRUE(shape.contains(QPoint(width / 2, kHeight / 2))) << width;
        EXPECT_FALSE(shape.contains(QPoint(width, 5))) << width;
    }
}

TEST_F(RoundTabTest, LeavingEndsTheHoverLook)
{
    CRoundTabButton* button = Make(200);
    QTest::mouseMove(button, QPoint(30, 10));
    ASSERT_TRUE(button->IsHover());
    QTest::mouseMove(&host, QPoint(390, 75));
    EXPECT_FALSE(button->IsHover());
    EXPECT_EQ(QColor(button->grab().toImage().pixel(2, kHeight - 2)), ColorRefToQColor(kNormal));
}

TEST_F(RoundTabTest, InvertedRectangleGivesAnEmptyBar)
{
    auto* button = new CRoundTabButton;
    // Left 50 is past right 20 and top 30 past bottom 10; the negative size has to become 0 by 0.
    ASSERT_TRUE(button->Create(&host, ownerWindow.hwnd(), 50, 30, 20, 10, QStringLiteral("x")));
    EXPECT_EQ(button->size(), QSize(0, 0));
    EXPECT_TRUE(button->mask().isEmpty());
    // A single row has to be shared by all the gradient bands, and drawing must still work.
    button->resize(40, 1);
    EXPECT_FALSE(button->grab().isNull());
}

TEST(RoundTabButton, CreateWithoutParentFails)
{
    CRoundTabButton button;
    EXPECT_FALSE(button.Create(nullptr, 0, 0, 0, 100, 20, QStringLiteral("x")));
}

} // namespace
