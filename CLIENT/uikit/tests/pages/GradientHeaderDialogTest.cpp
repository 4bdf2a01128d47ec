/*
 * These tests grab a dialog page into an image and compare single pixels with the expected frame,
 * gradient band and title, and then check the gradient fill on a plain canvas. Expected band
 * colours come from the same GradientBandColor function and constants that the page offers, so the
 * tests fix where the bands lie rather than literal colours. The page is shown and exposed before
 * its first grab, and the pixel positions follow from the size it was given.
 */
#include "GradientHeaderDialog.h"

#include "DrawHelpers.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

bool HasDarkPixel(const QImage& shot, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(shot.pixel(x, y)) < 80)
                return true;
        }
    }
    return false;
}

TEST(GradientHeaderDialog, FrameBandAndTitleFollowTheSize)
{
    CGradientHeaderDialog page;
    EXPECT_EQ(page.HeaderText(), QStringLiteral("你沁在地"));
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QImage shot = page.grab().toImage();
    const QColor frame = ColorRefToQColor(CGradientHeaderDialog::m_clrFrame);
    EXPECT_EQ(QColor(shot.pixel(0, 100)), frame);
    EXPECT_EQ(QColor(shot.pixel(150, 0)), frame);
    EXPECT_EQ(QColor(shot.pixel(299, 100)), frame);
    EXPECT_EQ(QColor(shot.pixel(150, 199)), frame);
    // The band's first and last stripes, and nothing of it below 30 pixels: of 64 bands over 30 rows the
    // first two are empty, so the top row shows the third.
    EXPECT_EQ(QColor(shot.pixel(150, 1)), ColorRefToQColor(GradientBandColor(CGradientHeaderDialog::kBandTop,
                                              CGradientHeaderDialog::kBandBottom, 2)));
    // Column 290 lies far to the right of the title, so its text cannot disturb the colour
    // comparison.
    EXPECT_EQ(QColor(shot.pixel(290, 30)), ColorRefToQColor(GradientBandColor(CGradientHeaderDialog::kBandTop,
                                               CGradientHeaderDialog::kBandBottom, 63)));
    EXPECT_NE(QColor(shot.pixel(290, 31)), QColor(shot.pixel(290, 30)));
    // The placeholder title sits in the band, left-aligned.
    EXPECT_TRUE(HasDarkPixel(shot, QRect(5, 1, 40, 30)));

    // Without a title the same area must hold no dark pixel, which shows that the dark pixels
    // found above came from the text and not from the band.
    page.SetHeaderText(QString());
    page.resize(400, 150);
    QTest::qWait(0);
    shot = page.grab().toImage();
    EXPECT_FALSE(HasDarkPixel(shot, QRect(5, 1, 40, 30)));
    EXPECT_EQ(QColor(shot.pixel(399, 75)), frame);
    EXPECT_EQ(QColor(shot.pixel(390, 30)), ColorRefToQColor(GradientBandColor(CGradientHeaderDialog::kBandTop,
                                               CGradientHeaderDialog::kBandBottom, 63)));
}

TEST(GradientHeaderDialog, ABandOfAnotherColourAndHeightEndsWhereItIsTold)
{
    CGradientHeaderDialog page;
    const COLORREF bottom = MakeColorRef(173, 182, 214);
    page.SetBandColour(bottom);
    page.SetBandHeight(28);
    page.resize(300, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage shot = page.grab().toImage();
    const QColor last = ColorRefToQColor(GradientBandColor(CGradientHeaderDialog::kBandTop, bottom, 63));
    // Row 0 belongs to the frame, so a band of height 28 fills rows 1 to 28, and row 29 already
    // shows something else.
    EXPECT_EQ(QColor(shot.pixel(290, 28)), last);
    EXPECT_NE(QColor(shot.pixel(290, 29)), last);
}

TEST(FillGradient, BlendsAcrossOrDownTheRectangle)
{
    QImage canvas(100, 40, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const COLORREF start = MakeColorRef(255, 0, 0);
    const COLORREF end = MakeColorRef(0, 0, 255);
    {
        QPainter p(&canvas);
        EXPECT_TRUE(FillGradient(p, QRect(0, 0, 100, 20), GRADIENT_FILL_RECT_H, start, end));
        EXPECT_TRUE(FillGradient(p, QRect(0, 20, 100, 20), GRADIENT_FILL_RECT_V, start, end));
        // Mode 2 is neither the horizontal nor the vertical rectangle fill, and the function
        // answers false.
        EXPECT_FALSE(FillGradient(p, QRect(0, 0, 10, 10), 2, start, end));
    }
    EXPECT_LE(Distance(canvas.pixelColor(0, 10), Qt::red), 6);
    EXPECT_LE(Distance(canvas.pixelColor(99, 10), Qt::blue), 6);
    EXPECT_LE(Distance(canvas.pixelColor(50, 10), QColor(128, 0, 128)), 6);
    EXPECT_EQ(canvas.pixelColor(10, 10), canvas.pixelColor(10, 0));
    EXPECT_LE(Distance(canvas.pixelColor(50, 20), Qt::red), 6);
    // Over 20 rows a step changes red and blue by about 12.75 each, so the last row can still be
    // about 25.5 away from pure blue. Over 100 columns the step is about 5.1, which is why 6 is
    // enough there.
    EXPECT_LE(Distance(canvas.pixelColor(50, 39), Qt::blue), 30);
    EXPECT_EQ(canvas.pixelColor(0, 30), canvas.pixelColor(99, 30));
}

} // namespace
