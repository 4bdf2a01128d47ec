/*
 * Checks where a bitmap slider paints its channel and thumb pictures by writing flat-coloured
 * pictures to disk, grabbing the shown slider and reading single pixels at places the control
 * itself reports. The fixture writes both pictures before a test makes its slider, and Shot shows
 * the slider before grabbing it. The last test writes no pictures and compares the result with a
 * plain QSlider.
 */
#include "BitmapSliderCtrl.h"

#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "SystemColors.h"
#include "TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kChannel(40, 200, 90);
const QColor kThumb(210, 60, 20);

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(uikittest::WriteBmp(home.file(QString::fromLatin1(SkinResourcePath(514))),
            uikittest::Solid(118, 7, kChannel)));
        ASSERT_TRUE(uikittest::WriteBmp(home.file(QString::fromLatin1(SkinResourcePath(513))),
            uikittest::Solid(8, 15, kThumb)));
    }

    // Returns a value, so the wait uses EXPECT: gtest's ASSERT macros need a void function. A
    // failed wait is recorded and the grab still goes on.
    QImage Shot(CBitmapSliderCtrl& slider)
    {
        slider.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&slider));
        return slider.grab().toImage();
    }

    vortest::TempHome home;
};

TEST_F(SliderTest, HorizontalChannelGrowsTwoPixelsUpAndDown)
{
    CBitmapSliderCtrl slider(Qt::Horizontal);
    slider.resize(200, 30);
    slider.setRange(0, 100);
    slider.setValue(0);
    const QImage shot = Shot(slider);
    const QRect channel = slider.GetChannelRect();
    const QRect picture = slider.ChannelPictureRect();
    EXPECT_EQ(picture, channel.adjusted(0, -2, 0, 2));
    // Value 0 puts the thumb at the left end, so a column ten pixels in from the right shows bare
    // channel. The ASSERT stops the test if the thumb covers it, as the colours below would then
    // mean nothing.
    const int x = picture.right() - 10;
    ASSERT_GT(x, slider.GetThumbRect().right());
    EXPECT_EQ(QColor(shot.pixel(x, picture.center().y())), kChannel);
    EXPECT_EQ(QColor(shot.pixel(x, picture.top())), ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(QColor(shot.pixel(x, picture.bottom())), ColorRefToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(QColor(shot.pixel(slider.GetThumbRect().center())), kThumb);
}

TEST_F(SliderTest, VerticalChannelGrowsOnePixelSideways)
{
    CBitmapSliderCtrl slider(Qt::Vertical);
    slider.resize(30, 200);
    slider.setRange(0, 100);
    // A vertical QSlider has its maximum at the top, so value 100 leaves the lower end of the
    // channel free for sampling.
    slider.setValue(100);
    const QImage shot = Shot(slider);
    const QRect picture = slider.ChannelPictureRect();
    EXPECT_EQ(picture, slider.GetChannelRect().adjusted(-1, 0, 1, 0));
    const int y = picture.bottom() - 10;
    ASSERT_GT(y, slider.GetThumbRect().bottom());
    EXPECT_EQ(QColor(shot.pixel(picture.left(), y)), ColorRefToQColor(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(QColor(shot.pixel(slider.GetThumbRect().center())), kThumb);
}

TEST_F(SliderTest, ThumbFollowsThePositionAndTicksKeepTheStandardLook)
{
    CBitmapSliderCtrl slider(Qt::Horizontal);
    slider.resize(200, 40);
    slider.setRange(0, 100);
    slider.setValue(80);
    const QImage plain = Shot(slider);
    EXPECT_EQ(QColor(plain.pixel(slider.GetThumbRect().center())), kThumb);
    EXPECT_GT(slider.GetThumbRect().left(), 100);
    slider.setTickPosition(QSlider::TicksBelow);
    slider.setTickInterval(10);
    EXPECT_NE(slider.grab().toImage(), plain);
}

TEST_F(SliderTest, ThumbColoursAreKeptAndResetRepaints)
{
    CBitmapSliderCtrl slider(Qt::Horizontal);
    slider.resize(120, 30);
    Shot(slider);
    slider.SetThumbColors(MakeColorRef(192, 192, 192), MakeColorRef(218, 218, 218));
    EXPECT_EQ(slider.ThumbColor(), MakeColorRef(192, 192, 192));
    EXPECT_EQ(slider.SelectedThumbColor(), MakeColorRef(218, 218, 218));

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts paints only; returning false lets the slider still handle the event.
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    // Installed after the first showing, so those paints are not counted. No event loop runs
    // between the calls and the checks, so ResetBackground(true) has to paint before it returns; a
    // merely queued update would leave the count at 0.
    slider.installEventFilter(&counter);
    slider.ResetBackground(false);
    EXPECT_EQ(counter.paints, 0);
    slider.ResetBackground(true);
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(slider.isEnabled());
}

TEST(BitmapSlider, MissingPicturesKeepTheStandardLook)
{
    vortest::TempHome home;
    CBitmapSliderCtrl slider(Qt::Horizontal);
    slider.resize(120, 30);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    QSlider standard(Qt::Horizontal);
    standard.resize(120, 30);
    standard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&standard));
    EXPECT_EQ(slider.grab().toImage(), standard.grab().toImage());
}

} // namespace
