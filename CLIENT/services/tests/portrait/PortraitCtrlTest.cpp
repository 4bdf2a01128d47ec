/*
 * Checks the portrait control from outside: it is drawn into an image whose pixels are read back,
 * and asked for its overlay, load count and animation state. The fixture writes two solid bitmaps
 * and a two-frame GIF into a temporary home before each test, so the control works on real files.
 * Animation is stepped by advancing the fake clock instead of waiting. Clicks go to a small
 * listener window that keeps the message numbers it receives.
 */
#include "PortraitCtrl.h"

#include "FakeTimerSource.h"
#include "GdiPlusAnimImage.h"
#include "GifWriter.h"
#include "TestSupport.h"
#include "WindowTable.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window that writes down the messages it gets.
class Listener : public IWindowReceiver {
public:
    Listener() : m_registration(*this, m_owner) {}
    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM) override
    {
        messages.push_back(msg);
        return 0;
    }
    HWND hwnd() const { return m_registration.hwnd(); }

    std::vector<UINT> messages;

private:
    QObject m_owner;
    // Must stay the last member: it is built from m_owner, and members are destroyed in reverse
    // order, so the registration ends while m_owner and messages still exist.
    CWindowRegistration m_registration;
};

class PortraitCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(200, 200);
        WriteSolid("red.bmp", Qt::red);
        WriteSolid("blue.bmp", Qt::blue);
        // The first two palette entries are used, so frame 0 is red and frame 1 is green. The
        // delay of 10 counts hundredths of a second, which makes 100 ms a frame.
        const QByteArray gif = vortest::MakeGif(8, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                                                {vortest::SolidGifFrame(8, 8, 0, 10), vortest::SolidGifFrame(8, 8, 1, 10)});
        QFile file(home.file("anim.gif"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gif);
    }

    void WriteSolid(const QString& name, const QColor& colour)
    {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(colour);
        // A failed ASSERT leaves only this helper, but as it runs within SetUp, gtest then skips
        // the test body.
        ASSERT_TRUE(image.save(home.file(name)));
    }

    QColor Centre(CPortraitCtrl& ctrl)
    {
        // grab() renders the widget whether or not it is on screen, so most tests need no show().
        const QImage shot = ctrl.grab().toImage();
        return QColor(shot.pixel(shot.width() / 2, shot.height() / 2));
    }

    vortest::TempHome home;
    CFakeTimerSource clock;
    Listener listener;
    // The controls are locals of the test bodies and so are destroyed before this parent.
    QWidget parent;
};

} // namespace

TEST(PortraitFiles, ExtensionIsTheLowerCasedTextAfterTheLastDot)
{
    QString extension;
    // The dot in the folder name b.c shows that the last dot counts, not the first.
    EXPECT_TRUE(GetPortraitFileExtension(QStringLiteral("a/b.c/Head.JPEG"), extension));
    EXPECT_EQ(extension, QStringLiteral("jpeg"));
    EXPECT_FALSE(GetPortraitFileExtension(QStringLiteral("noext"), extension));
}

TEST_F(PortraitCtrlTest, ASecondPictureNeedsTheFirstFreed)
{
    CPortraitCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(1237, &parent, QRect(0, 0, 40, 40), home.file("red.bmp"), 0, 0));
    // A refused load must leave both the path and the drawn pixels of the first picture as they
    // were.
    EXPECT_FALSE(ctrl.LoadPicture(home.file("blue.bmp")));
    EXPECT_EQ(ctrl.PicturePath(), home.file("red.bmp"));
    EXPECT_EQ(Centre(ctrl), QColor(Qt::red));
    ctrl.FreePicture();
    EXPECT_TRUE(ctrl.LoadPicture(home.file("blue.bmp")));
    EXPECT_EQ(Centre(ctrl), QColor(Qt::blue));
}

TEST_F(PortraitCtrlTest, TheMarginFramesThePicture)
{
    CPortraitCtrl ctrl;
    // With a margin of 2 the picture is 40 - 2 * 2 = 36 pixels wide and covers 2 to 37 on both
    // axes. The 10 x 10 bitmap must therefore be stretched to colour the corner points below.
    ctrl.SetMargin(2);
    ctrl.SetBorderColor(MakeColorRef(0, 128, 0));
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 40, 40), home.file("red.bmp"), 0, 0));
    const QImage shot = ctrl.grab().toImage();
    // The 36 x 36 square inside the frame is the picture; the frame line and the white ring are not.
    for (const QPoint& inside : {QPoint(2, 2), QPoint(37, 37), QPoint(20, 2), QPoint(2, 20)})
        EXPECT_EQ(QColor(shot.pixel(inside)), QColor(Qt::red)) << inside.x() << "," << inside.y();
    EXPECT_EQ(QColor(shot.pixel(1, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(0, 20)), QColor(0, 128, 0));
}

TEST_F(PortraitCtrlTest, AMissingFileLeavesTheFrameOnly)
{
    CPortraitCtrl ctrl;
    // Create succeeds even though the file is missing, so its result does not tell whether a
    // picture was loaded; HasPicture does.
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 40, 40), home.file("gone.bmp"), 0, 0));
    EXPECT_FALSE(ctrl.HasPicture());
    EXPECT_EQ(Centre(ctrl), QColor(Qt::white));
}

TEST_F(PortraitCtrlTest, PresenceLooks)
{
    struct Case {
        const char* keyword;
        bool own;
        CPortraitCtrl::Overlay overlay;
        bool reloads;
    };
    const Case cases[] = {
        {"online", true, CPortraitCtrl::Overlay::None, true},
        {"hide", true, CPortraitCtrl::Overlay::Hide, true},
        {"busy", true, CPortraitCtrl::Overlay::Idle, true},
        {"logout", true, CPortraitCtrl::Overlay::None, false},
        // A hidden contact looks logged out.
        {"hide", false, CPortraitCtrl::Overlay::None, false},
        {"", false, CPortraitCtrl::Overlay::None, false},
        {"away", false, CPortraitCtrl::Overlay::Idle, true},
        {"online", false, CPortraitCtrl::Overlay::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + (c.own ? " own" : " contact"));
        // A new control for each case, since a keyword equal to the current one does not reload
        // and would spoil the count.
        CPortraitCtrl ctrl;
        ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 40, 40), home.file("red.bmp"), 0, 0));
        // Taken after Create, so that loading the first picture is not counted as a reload.
        const int loads = ctrl.LoadCount();
        if (c.own)
            ctrl.SetStatus(c.keyword);
        else
            ctrl.SetContactStatus(c.keyword);
        EXPECT_EQ(ctrl.OverlayIcon(), c.overlay);
        EXPECT_EQ(ctrl.LoadCount() - loads, c.reloads ? 1 : 0);
        // The keyword is kept even where the look stays the same, and the picture stays held even
        // where nothing is reloaded.
        EXPECT_EQ(ctrl.Status(), c.keyword);
        EXPECT_TRUE(ctrl.HasPicture());
    }
}

TEST_F(PortraitCtrlTest, TheSameKeywordTwiceDoesNotReload)
{
    CPortraitCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 40, 40), home.file("red.bmp"), 0, 0));
    ctrl.SetStatus("busy");
    const int loads = ctrl.LoadCount();
    ctrl.SetStatus("busy");
    EXPECT_EQ(ctrl.LoadCount(), loads);
    ctrl.SetStatus("online");
    EXPECT_EQ(ctrl.LoadCount(), loads + 1);
}

TEST_F(PortraitCtrlTest, WithoutAPictureThePresenceChangesNothing)
{
    CPortraitCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 40, 40), QString(), 0, 0));
    ctrl.SetStatus("hide");
    EXPECT_EQ(ctrl.OverlayIcon(), CPortraitCtrl::Overlay::None);
    // The keyword is dropped, not saved for a picture that comes later.
    EXPECT_TRUE(ctrl.Status().empty());
}

TEST_F(PortraitCtrlTest, AnAnimatedPortraitStepsOnTheClockOnlyWhileOn)
{
    CPortraitCtrl early;
    early.Animate(true);
    EXPECT_FALSE(early.IsAnimating()) << "no effect before the window exists";

    CPortraitCtrl ctrl;
    // Without a margin the picture fills the control, which the comparison with ctrl.rect() below
    // relies on.
    ctrl.SetMargin(0);
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 20, 20), home.file("anim.gif"), 0, 0));
    ASSERT_TRUE(ctrl.IsAnimated());
    EXPECT_EQ(Centre(ctrl), QColor(255, 0, 0));
    const CGdiPlusAnimImage* picture = ctrl.AnimatedPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->FrameImage()->FrameCount(), 2u);
    ctrl.Animate(true);
    EXPECT_FALSE(picture->Paused());
    // The first tick shows the first frame for its 100 ms; the timer looks every 60 ms, so each frame stays
    // until the second tick after it came.
    clock.Advance(60);
    EXPECT_EQ(picture->FrameImage()->ActiveFrame(), 0u);
    // Ticks fall at 120 and 180 ms. The first frame, shown at 60, has had 60 ms at the former and
    // 120 ms at the latter, so the change to green comes at 180. Red returns in the same way at
    // 300.
    clock.Advance(120);
    EXPECT_EQ(Centre(ctrl), QColor(0, 255, 0));
    EXPECT_EQ(picture->Rect(), ctrl.rect()) << "drawn stretched over the whole frame";
    clock.Advance(120);
    EXPECT_EQ(Centre(ctrl), QColor(255, 0, 0));
    ctrl.Animate(false);
    EXPECT_TRUE(picture->Paused());
    const QColor stopped = Centre(ctrl);
    clock.Advance(60 * 20);
    EXPECT_EQ(Centre(ctrl), stopped);
    // Played again, the next tick moves on at once: the frame's time has long passed.
    ctrl.Animate(true);
    clock.Advance(60);
    EXPECT_NE(Centre(ctrl), stopped);
}

TEST_F(PortraitCtrlTest, AGifThatDoesNotDecodeFailsAndKeepsItsEmptyPictureUntilFreed)
{
    QFile broken(home.file("broken.gif"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The signature is enough to choose the animated kind of picture, but no frame follows it.
    // Hence IsAnimated is true while HasPicture is false.
    broken.write("GIF89a but nothing after");
    broken.close();
    CPortraitCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 20, 20), QString(), 0, 0));
    EXPECT_FALSE(ctrl.LoadPicture(home.file("broken.gif")));
    EXPECT_TRUE(ctrl.IsAnimated());
    EXPECT_FALSE(ctrl.HasPicture());
    EXPECT_FALSE(ctrl.LoadPicture(home.file("anim.gif"))) << "the empty picture is held until freed";
    ctrl.FreePicture();
    EXPECT_TRUE(ctrl.LoadPicture(home.file("anim.gif")));
    EXPECT_TRUE(ctrl.HasPicture());
}

TEST_F(PortraitCtrlTest, AClickSendsTheClickMessage)
{
    parent.show();
    CPortraitCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(1, &parent, QRect(0, 0, 40, 40), home.file("red.bmp"), 11247, listener.hwnd()));
    QTest::mouseClick(&ctrl, Qt::LeftButton);
    // Comparing the whole vector also catches a click that is reported twice.
    EXPECT_EQ(listener.messages, std::vector<UINT>{11247});
    QTest::mouseClick(&ctrl, Qt::RightButton);
    EXPECT_EQ(listener.messages.size(), 1u);
}
