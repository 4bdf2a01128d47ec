/*
 * Checks the frame that holds a chat text view: creation, sizing, background picture, border and
 * the passing on of link clicks. Frames are made hidden inside a LinkParent, and most checks then
 * read either the view's geometry or pixels grabbed from the rendered frame. Tests that resize
 * show the parent and the frame first, because Qt holds back resize events for hidden widgets.
 */
#include "ChatViewFrame.h"

#include "ChatRichEd.h"
#include "ChatTestFakes.h"
#include "GbkText.h"
#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Create makes each frame a child of parent, which then deletes it; tests never free the frames
// they get from MakeFrame.
class ChatViewFrameTest : public ::testing::Test {
protected:
    // Large enough for the biggest frame used here, 800x600.
    void SetUp() override { parent.resize(900, 700); }

    // The transparency mode is set before Create. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    ChatViewFrame* MakeFrame(const QRect& rect, int transparent = 1)
    {
        auto* frame = new ChatViewFrame;
        frame->SetTransparentEdit(transparent);
        EXPECT_TRUE(frame->Create(&parent, rect));
        return frame;
    }

    // Left half red, right half blue.
    QString MakeBackground(const QString& name)
    {
        // In a 40x30 picture the columns 0 to 19 stay red and 20 to 39 turn blue, so the colour at
        // a point shows how far the picture was stretched.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        for (int y = 0; y < 30; ++y) {
            for (int x = 20; x < 40; ++x)
                image.setPixel(x, y, qRgb(0, 0, 255));
        }
        const QString path = home.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QRgb Pixel(QWidget* widget, int x, int y) { return widget->grab().toImage().pixel(x, y); }

    vortest::TempHome home;
    LinkParent parent;
};

TEST_F(ChatViewFrameTest, CreatesItsViewHiddenOverTheClientArea)
{
    ChatViewFrame* frame = MakeFrame(QRect(10, 20, 200, 100));
    ASSERT_NE(frame->GetRichEdit(), nullptr);
    EXPECT_EQ(frame->parentWidget(), &parent);
    // Asked relative to the parent, which is itself not shown; isVisible() would be false in any
    // case and prove nothing.
    EXPECT_FALSE(frame->isVisibleTo(&parent));
    EXPECT_EQ(frame->geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(frame->GetRichEdit()->geometry(), QRect(0, 0, 200, 100));
    EXPECT_FALSE(frame->Create(&parent, QRect(0, 0, 10, 10)));
}

// Width and height must both be above 10 for the view to follow: 10x150 and 300x10 leave it alone,
// 11x11 moves it. Once sized, the view sits at x = 1.
TEST_F(ChatViewFrameTest, SizingMovesTheViewOnlyAboveTheMinimum)
{
    ChatViewFrame* frame = MakeFrame(QRect(0, 0, 200, 100));
    parent.show();
    frame->show();
    frame->resize(300, 150);
    EXPECT_EQ(frame->GetRichEdit()->geometry(), QRect(1, 0, 300, 150));
    frame->resize(10, 150);
    EXPECT_EQ(frame->GetRichEdit()->geometry(), QRect(1, 0, 300, 150));
    frame->resize(300, 10);
    EXPECT_EQ(frame->GetRichEdit()->geometry(), QRect(1, 0, 300, 150));
    frame->resize(11, 11);
    EXPECT_EQ(frame->GetRichEdit()->geometry(), QRect(1, 0, 11, 11));
}

TEST_F(ChatViewFrameTest, BackgroundIsRenderedOnceAndStretched)
{
    ChatViewFrame* frame = MakeFrame(QRect(0, 0, 400, 300));
    // Without the border the picture alone decides the frame's pixels.
    frame->SetBorder(0);
    parent.show();
    frame->show();
    frame->SetBackgroundPicture(QStringToGbk(MakeBackground("背景.png")));
    ASSERT_TRUE(frame->HasBackground());
    // The picture is rendered at the frame's size, so red meets blue at x = 200. After growing to
    // 800x600 the same 400x300 rendering is stretched and the seam moves to 400, which is why 200
    // is red and 600 blue.
    EXPECT_EQ(frame->BackgroundRenderSize(), QSize(400, 300));
    EXPECT_EQ(Pixel(frame, 100, 150), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(frame, 300, 150), qRgb(0, 0, 255));

    frame->resize(800, 600);
    EXPECT_EQ(frame->BackgroundRenderSize(), QSize(400, 300));
    EXPECT_EQ(Pixel(frame, 200, 300), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(frame, 600, 300), qRgb(0, 0, 255));

    // A file that cannot be loaded drops the old picture, yet its path is remembered and the frame
    // falls back to white.
    frame->SetBackgroundPicture(QStringToGbk(home.file("missing.png")));
    EXPECT_FALSE(frame->HasBackground());
    EXPECT_EQ(frame->BackgroundPath(), QStringToGbk(home.file("missing.png")));
    EXPECT_EQ(Pixel(frame, 200, 300), qRgb(255, 255, 255));
}

// Mode 2 paints white at a point where the picture would be red.
TEST_F(ChatViewFrameTest, PlainViewHidesTheBackground)
{
    ChatViewFrame* frame = MakeFrame(QRect(0, 0, 200, 100), 2);
    parent.show();
    frame->show();
    frame->SetBackgroundPicture(QStringToGbk(MakeBackground("b.png")));
    EXPECT_EQ(Pixel(frame, 50, 50), qRgb(255, 255, 255));
}

TEST_F(ChatViewFrameTest, BorderIsDarkTopLeftAndLightBottomRight)
{
    ChatViewFrame* frame = MakeFrame(QRect(0, 0, 100, 60));
    frame->SetBackgroundPicture(QStringToGbk(MakeBackground("c.png")));
    // The view would cover the border pixels. grab() renders the frame although it was never
    // shown.
    frame->GetRichEdit()->hide();
    const QImage image = frame->grab().toImage();
    EXPECT_EQ(image.pixel(50, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, 30), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 59), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(99, 30), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(20, 30), qRgb(255, 0, 0));
}

// The link travels from the text view through the frame to the parent, and the parent's answer
// comes back as the return value.
TEST_F(ChatViewFrameTest, LinkClicksReachTheParentWithItsAnswer)
{
    ChatViewFrame* frame = MakeFrame(QRect(0, 0, 300, 200));
    parent.answer = 42;
    EXPECT_EQ(SendChatLinkToParent(frame->GetRichEdit(), 5, "decline:file00:0000000002:r:000"), 42);
    ASSERT_EQ(parent.tags.size(), 1u);
    EXPECT_EQ(parent.tags[0], "decline:file00:0000000002:r:000");
    EXPECT_EQ(parent.wParams[0], 5u);

    // A plain QWidget is no IWindowReceiver, so the link finds no taker and the result is 0.
    QWidget orphanParent;
    ChatViewFrame lonely;
    lonely.Create(&orphanParent, QRect(0, 0, 50, 50));
    EXPECT_EQ(SendChatLinkToParent(lonely.GetRichEdit(), 0, "x"), 0);
    lonely.setParent(nullptr);
}

} // namespace
