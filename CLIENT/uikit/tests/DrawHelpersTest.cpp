/*
 * Pins down, pixel by pixel, what the drawing helpers paint: frames, banded gradients and the two
 * off-screen buffers. The tests mostly draw into a small white image, then read pixels inside the
 * expected area and just beyond its edges. Inner scopes matter here: they end a painter before the
 * image is read, or destroy a buffer so that it copies its content to the target.
 */
#include "DrawHelpers.h"
#include "MemoryDC.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage WhiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QRgb Rgb(COLORREF c)
{
    // QColor::rgb() has full alpha, as has a pixel read from an RGB32 image, so the two can be
    // compared directly.
    return ColorRefToQColor(c).rgb();
}

TEST(DrawFrameRect, OutlinesAllEdgesButTheTopRightPixel)
{
    QImage image = WhiteImage(8, 8);
    {
        QPainter p(&image);
        // The numbers are two corners, both on the outline: columns 1 to 5 and rows 1 to 4.
        DrawFrameRect(p, 1, 1, 5, 4, MakeColorRef(255, 0, 0));
    }
    const QRgb red = qRgb(255, 0, 0);
    for (int x = 1; x <= 5; ++x) {
        EXPECT_EQ(image.pixel(x, 4), red) << "bottom " << x;
        // Column 5 of the top row is left out here and expected to be white further down.
        if (x < 5) {
            EXPECT_EQ(image.pixel(x, 1), red) << "top " << x;
        }
    }
    for (int y = 1; y <= 4; ++y)
        EXPECT_EQ(image.pixel(1, y), red) << "left " << y;
    for (int y = 2; y <= 4; ++y)
        EXPECT_EQ(image.pixel(5, y), red) << "right " << y;
    EXPECT_EQ(image.pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(3, 2), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(6, 4), qRgb(255, 255, 255));
}

TEST(DrawFrameRectEx, BottomAndRightLinesLieOnePixelInside)
{
    QImage image = WhiteImage(8, 8);
    {
        QPainter p(&image);
        // With corners (1,1) and (6,5) the bottom line is expected in row 4 and the right line in
        // column 5.
        DrawFrameRectEx(p, 1, 1, 6, 5, MakeColorRef(0, 0, 255), 1);
    }
    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(image.pixel(3, 4), blue);
    EXPECT_EQ(image.pixel(5, 3), blue);
    EXPECT_EQ(image.pixel(3, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(6, 3), qRgb(255, 255, 255));
}

TEST(FillGradientBands, BandColoursStepBy64thsAndNeverReachTheEnd)
{
    const COLORREF start = MakeColorRef(0, 100, 255);
    const COLORREF end = MakeColorRef(64, 36, 0);
    EXPECT_EQ(GradientBandColor(start, end, 0), start);
    // The expected values follow start + ((end - start) * band >> 6). Blue falls by 255, and -255
    // >> 6 is -4, so 255 becomes 251.
    EXPECT_EQ(GradientBandColor(start, end, 1), MakeColorRef(1, 99, 251));
    // In the last band blue is 255 + (-255 * 63 >> 6) = 255 - 252 = 3, still short of the end
    // value 0.
    EXPECT_EQ(GradientBandColor(start, end, 63), MakeColorRef(63, 37, 3));
    // Arithmetic shift: a falling channel rounds towards minus infinity.
    EXPECT_EQ(GradientBandColor(MakeColorRef(10, 0, 0), MakeColorRef(0, 0, 0), 1), MakeColorRef(9, 0, 0));
}

TEST(FillGradientBands, VerticalBandsCoverTheRectInOrder)
{
    QImage image = WhiteImage(10, 140);
    const COLORREF start = MakeColorRef(0, 0, 0);
    const COLORREF end = MakeColorRef(128, 64, 255);
    {
        QPainter p(&image);
        // The rectangle covers columns 2 to 6 and rows 6 to 133.
        FillGradientBands(p, QRect(2, 6, 5, 128), start, end, kGradientVertical);
    }
    // 128 rows: two rows per band.
    for (int band = 0; band < kGradientBandCount; ++band) {
        const QRgb expected = Rgb(GradientBandColor(start, end, band));
        // Band i fills rows 6 + 2i and 7 + 2i. The first is checked in the leftmost column and the
        // second in the rightmost, so a band that is too narrow or one row off shows up.
        EXPECT_EQ(image.pixel(2, 6 + 2 * band), expected) << band;
        EXPECT_EQ(image.pixel(6, 7 + 2 * band), expected) << band;
    }
    // Row 5, row 134, column 1 and column 7 are the nearest pixels outside the rectangle.
    EXPECT_EQ(image.pixel(4, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(4, 134), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 50), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(7, 50), qRgb(255, 255, 255));
}

TEST(FillGradientBands, NarrowRectSkipsEmptyBands)
{
    QImage image = WhiteImage(10, 4);
    const COLORREF start = MakeColorRef(0, 0, 0);
    const COLORREF end = MakeColorRef(255, 255, 255);
    {
        QPainter p(&image);
        // Bands 0 to 7 all start at column 0 and band 8 at column 1, so column 0 ends up with band
        // 7 and column 7 with band 63.
        FillGradientBands(p, QRect(0, 0, 8, 4), start, end, kGradientHorizontal);
    }
    // Width 8: band i starts at (i * 8) >> 6, so the column x shows the last band starting there.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image.pixel(x, 2), Rgb(GradientBandColor(start, end, 8 * x + 7))) << x;
    EXPECT_EQ(image.pixel(8, 2), qRgb(255, 255, 255));
}

TEST(CMemoryDC, DrawingLandsAtTheTargetCoordinatesWhenDestroyed)
{
    QImage image = WhiteImage(20, 20);
    QPainter target(&image);
    // The clip rectangle sets the area the buffer covers.
    target.setClipRect(QRect(5, 6, 10, 8));
    {
        CMemoryDC mem(target);
        EXPECT_EQ(mem.rect(), QRect(5, 6, 10, 8));
        // Drawing uses the target's coordinates, not ones counted from the buffer's corner.
        mem.painter().fillRect(QRect(7, 8, 2, 2), Qt::red);
        EXPECT_EQ(image.pixel(7, 8), qRgb(255, 255, 255)); // nothing reaches the target yet
    }
    // Ended only after the buffer is gone, because the buffer copies through this painter when
    // destroyed.
    target.end();
    EXPECT_EQ(image.pixel(7, 8), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(8, 9), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(6, 8), qRgb(255, 255, 255)); // untouched pixels keep the target
}

TEST(CMemoryDC, EmptyClipBoxCopiesNothing)
{
    QImage image = WhiteImage(10, 10);
    QPainter target(&image);
    target.setClipRect(QRect(3, 3, 0, 0));
    {
        CMemoryDC mem(target);
        EXPECT_TRUE(mem.rect().isEmpty());
        // With nothing to cover, the buffer's painter is not active, and destroying the buffer
        // must still do no harm.
        EXPECT_FALSE(mem.painter().isActive());
    }
    target.end();
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 255, 255));
}

TEST(COffscreenDC, GivesABitmapOfItsSizeAndAcceptsZero)
{
    COffscreenDC empty(0, 0);
    EXPECT_TRUE(empty.image().isNull());
    EXPECT_FALSE(empty.painter().isActive());

    COffscreenDC dc(4, 3);
    // ASSERT ends the test here on failure, since the drawing below needs an active painter.
    ASSERT_TRUE(dc.painter().isActive());
    dc.painter().fillRect(QRect(0, 0, 4, 3), Qt::green);
    const QImage image = dc.takeImage();
    EXPECT_EQ(image.size(), QSize(4, 3));
    // (3, 2) is the last pixel of a 4 by 3 image, so the fill reached the far corner.
    EXPECT_EQ(image.pixel(3, 2), qRgb(0, 255, 0));
}

} // namespace
