/*
 * Exercises the wizard's slider and buttons as real widgets, without the pages around them. Input
 * is sent as Qt events, and the results are read in three ways: from getters, from pixels of a
 * grabbed picture, and from the window messages the controls post to CHostWindow. Those messages
 * arrive through the event loop, so a test must run Pump before it looks at them. The slider tests
 * share the host set up by SliderTest, while the button tests make their own where they need one.
 */
#include "BitmapSlider.h"
#include "MyButton.h"
#include "WindowTable.h"
#include "WizardBitmaps.h"
#include "WizardTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace avwizard;

namespace {

// A shown window that keeps the messages posted to it.
class CHostWindow final : public QWidget, public IWindowReceiver {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };

    CHostWindow() : m_registration(*this, *this)
    {
        resize(360, 120);
        show();
    }
    HWND hwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({ msg, wParam, lParam });
        return 0;
    }

    std::vector<Message> messages;

private:
    CWindowRegistration m_registration;
};

// The event goes straight to the widget with the left button marked as held, so x may lie outside
// it, as in a drag that leaves the slider.
void MoveMouse(QWidget& widget, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), widget.mapToGlobal(QPointF(x, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// The order of the members matters: the slider is built with the host's handle and as its child,
// and being declared last it is destroyed first, before the host would delete its children.
class SliderTest : public ::testing::Test {
protected:
    SliderTest() : slider(16006, host.hwnd(), &host)
    {
        EXPECT_TRUE(slider.SetBitmapChannel(IDB_SLIDER_CHANNEL, IDB_SLIDER_CHANNEL_ON, false));
        EXPECT_TRUE(slider.SetBitmapThumb(IDB_SLIDER_THUMB, IDB_SLIDER_THUMB_DRAG, true));
        slider.SetMargin(2, 3, 2, 0);
        slider.SetRange(0, 65535);
        slider.show();
    }

    std::vector<CHostWindow::Message> Posted()
    {
        // Pump lets the posted messages arrive, and the exchange empties the host's list, so a
        // call returns just what came since the last one.
        wizardtest::Pump();
        return std::exchange(host.messages, {});
    }

    CHostWindow host;
    BitmapSlider slider;
};

TEST_F(SliderTest, TakesTheChannelPicturesSize)
{
    EXPECT_EQ(slider.size(), QSize(302, 17));
    EXPECT_FALSE(slider.SetBitmapChannel(4711, 0, false));
}

TEST_F(SliderTest, AClickFarFromTheThumbCentresItAndPostsWhileMovingThenOnRelease)
{
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 8));
    const int expected = slider.Pixel2Pos(200);
    EXPECT_EQ(slider.GetPos(), expected);
    // A channel 302 pixels wide has more than 200 positions to a pixel, so turning a pixel into a
    // position and back may end one pixel off.
    EXPECT_NEAR(slider.Pos2Pixel(slider.GetPos()), 200, 1);
    std::vector<CHostWindow::Message> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    // 9425 is posted while the thumb moves and 9426 when it is let go; wParam holds the control id
    // and lParam the position.
    EXPECT_EQ(posted[0].msg, WM_USER + 9425);
    EXPECT_EQ(posted[0].wParam, 16006u);
    EXPECT_EQ(posted[0].lParam, expected);

    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 8));
    posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, WM_USER + 9426);
    EXPECT_EQ(posted[0].lParam, expected);
}

TEST_F(SliderTest, DraggingPastEitherEndReachesTheRangeEnds)
{
    slider.SetPos(30000);
    const int centre = slider.Pos2Pixel(30000);
    // The grab is three pixels off centre and must not make the thumb jump. As it moves nothing,
    // the press posts nothing: the three messages are the two moves and the release.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(centre + 3, 8));
    EXPECT_EQ(slider.GetPos(), 30000) << "a grab near the centre keeps the thumb where it is";
    MoveMouse(slider, -40);
    EXPECT_EQ(slider.GetPos(), 0);
    MoveMouse(slider, 900);
    EXPECT_EQ(slider.GetPos(), 65535);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(900, 8));
    const std::vector<CHostWindow::Message> posted = Posted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_EQ(posted[1].lParam, 65535);
    EXPECT_EQ(posted[2].msg, WM_USER + 9426);
}

TEST_F(SliderTest, KeysMoveClampAndPostOnce)
{
    slider.SetRange(0, 100);
    slider.SetPos(50);
    // Each key starts where the one before ended: 50, 51, 50, 70, 100, 100, 80, 0, 0. Up lowers
    // the position and Down raises it, a page is 20 steps, and a key stopped at an end still posts
    // its one message.
    const struct {
        Qt::Key key;
        int position;
    } cases[] = { { Qt::Key_Right, 51 }, { Qt::Key_Up, 50 },       { Qt::Key_PageDown, 70 },
                  { Qt::Key_End, 100 },  { Qt::Key_Down, 100 },    { Qt::Key_PageUp, 80 },
                  { Qt::Key_Home, 0 },   { Qt::Key_Left, 0 } };
    for (const auto& c : cases) {
        QTest::keyClick(&slider, c.key);
        EXPECT_EQ(slider.GetPos(), c.position) << c.key;
        const std::vector<CHostWindow::Message> posted = Posted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].msg, WM_USER + 9426);
        EXPECT_EQ(posted[0].lParam, c.position);
    }
}

TEST_F(SliderTest, ADisabledSliderShowsTheBareChannelAndIgnoresInput)
{
    slider.SetPos(65535);
    slider.Enable(false);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 8));
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(slider.GetPos(), 65535);
    EXPECT_TRUE(Posted().empty());
    const QImage shown = slider.grab().toImage();
    const QImage channel = LoadWizardBitmap(IDB_SLIDER_CHANNEL);
    // Left of where the thumb is, the normal channel, not the active one, and no thumb at the right end.
    EXPECT_EQ(shown.pixel(100, 8), channel.pixel(100, 8));
    EXPECT_EQ(shown.pixel(slider.Pos2Pixel(65535), 5), channel.pixel(slider.Pos2Pixel(65535), 5));
}

TEST_F(SliderTest, TheActiveChannelFillsLeftOfTheThumbAndTheKeyColourStaysUnseen)
{
    slider.SetPos(32768);
    const QImage shown = slider.grab().toImage();
    const int centre = slider.Pos2Pixel(32768);
    EXPECT_EQ(shown.pixel(centre - 40, 8), LoadWizardBitmap(IDB_SLIDER_CHANNEL_ON).pixel(centre - 40, 8));
    EXPECT_EQ(shown.pixel(centre + 40, 8), LoadWizardBitmap(IDB_SLIDER_CHANNEL).pixel(centre + 40, 8));
    // Magenta would show here if the thumb picture were copied without leaving out its key colour.
    for (int x = centre - 11; x <= centre + 11; ++x) {
        for (int y = 3; y < 14; ++y)
            EXPECT_NE(QColor(shown.pixel(x, y)), QColor(255, 0, 255)) << x << "," << y;
    }
}

TEST(MyButton, SettersAnswerAsDocumented)
{
    // 0 means success; the other answers tell what was refused, such as 3 for the colour indexes 6
    // and 7 and 5 for an offset of 256 either way.
    CMyButton button("x", nullptr);
    EXPECT_EQ(button.SetAlign(3), 4);
    EXPECT_EQ(button.SetAlign(2), 0);
    EXPECT_EQ(button.SetColor(6, RGB(1, 2, 3)), 3);
    COLORREF colour = 0;
    EXPECT_EQ(button.GetColor(7, &colour), 3);
    EXPECT_EQ(button.OffsetColor(6, 10), 3);
    EXPECT_EQ(button.OffsetColor(0, 256), 5);
    EXPECT_EQ(button.OffsetColor(0, -256), 5);
    EXPECT_EQ(button.SetIcon(QPixmap()), 1);
    EXPECT_EQ(button.SetBitmaps(QImage(), 0), 1);
    EXPECT_EQ(button.SetMenu(new QMenu, 0), 1);
    EXPECT_EQ(button.SetBtnCursor(0), 0);
    EXPECT_EQ(button.SetBtnCursor(9999), 1);
}

TEST(MyButton, OffsetColorShrinksOneOffsetToKeepEveryPartInRange)
{
    // The offset is cut to what the tightest part allows and then added to all three. With 200,
    // 10, 10 and +100, red has room for 55, giving 255, 65, 65; in the last row red is already at
    // 255, so nothing changes.
    const struct {
        COLORREF start;
        int offset;
        COLORREF result;
    } cases[] = {
        { RGB(200, 10, 10), 100, RGB(255, 65, 65) },
        { RGB(10, 200, 100), -50, RGB(0, 190, 90) },
        { RGB(100, 100, 100), 20, RGB(120, 120, 120) },
        { RGB(255, 0, 128), 40, RGB(255, 0, 128) },
    };
    CMyButton button("x", nullptr);
    for (const auto& c : cases) {
        button.SetColor(CMyButton::BTNST_COLOR_BK_IN, c.start);
        EXPECT_EQ(button.OffsetColor(CMyButton::BTNST_COLOR_BK_IN, c.offset), 0);
        COLORREF result = 0;
        button.GetColor(CMyButton::BTNST_COLOR_BK_IN, &result);
        EXPECT_EQ(result, c.result) << std::hex << c.start << " " << std::dec << c.offset;
    }
}

TEST(MyButton, ACheckBoxStyleButtonTogglesPerClickAndDrawsPressedWhileChecked)
{
    QWidget host;
    host.resize(120, 60);
    IconButton box("3帧", &host, BS_CHECKBOX);
    box.setGeometry(10, 10, 60, 24);
    box.SetColor(CMyButton::BTNST_COLOR_BK_IN, RGB(255, 0, 0));
    box.SetColor(CMyButton::BTNST_COLOR_BK_OUT, RGB(0, 0, 255));
    host.show();
    EXPECT_EQ(box.GetCheck(), 0);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.GetCheck(), 1);
    QTest::mouseDClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.GetCheck(), 1) << "a double-click toggles twice";
    // Pixel (6, 12) is on the bare face left of the label: it has the BK_IN colour while checked
    // and the BK_OUT colour after.
    EXPECT_EQ(QColor(box.grab().toImage().pixel(6, 12)), QColor(255, 0, 0));
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(box.GetCheck(), 0);
    EXPECT_EQ(QColor(box.grab().toImage().pixel(6, 12)), QColor(0, 0, 255));
}

TEST(MyButton, ADefaultStyleButtonGetsTheBlackFrameWhenThreeDimensional)
{
    QWidget host;
    CMyButton button("OK", &host, BS_DEFPUSHBUTTON);
    button.setGeometry(0, 0, 60, 24);
    host.show();
    EXPECT_TRUE(button.GetDefault());
    EXPECT_FALSE(button.IsCheckBox());
    button.SetFlat(false);
    // The pixel is on the top edge, where the black frame of the default style shows until the
    // button is made flat.
    EXPECT_EQ(QColor(button.grab().toImage().pixel(30, 0)), QColor(Qt::black));
    button.SetFlat(true);
    EXPECT_NE(QColor(button.grab().toImage().pixel(30, 0)), QColor(Qt::black));
}

TEST(MyButton, AMenuChoiceIsPostedToItsOwner)
{
    CHostWindow host;
    CMyButton button("menu", &host);
    button.setGeometry(0, 0, 60, 24);
    auto* menu = new QMenu;
    menu->addAction("one")->setData(40101);
    ASSERT_EQ(button.SetMenu(menu, host.hwnd()), 0);
    // The keys are queued before the click, since the click may not return while the menu is open.
    // Down marks the first entry and Return picks it.
    QTimer::singleShot(0, menu, [menu] {
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    wizardtest::Pump();
    // The action's data, 40101, comes back as the command id in wParam.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].msg, WM_COMMAND);
    EXPECT_EQ(host.messages[0].wParam, 40101u);
}

// The themed face in the ring two pixels inside the right edge, half-way down.
QColor RingColour(ThemedButton& button)
{
    const QImage face = button.grab().toImage();
    return face.pixelColor(face.width() - 4, face.height() / 2);
}

// t runs from 0 at the top colour to 1 at the bottom one. The test below uses 11.5 / 21, about
// 0.55, so a red of 255 over 226 gives about 239.
QColor Between(const QColor& top, const QColor& bottom, double t)
{
    return QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                            top.greenF() + (bottom.greenF() - top.greenF()) * t,
                            top.blueF() + (bottom.blueF() - top.blueF()) * t);
}

void ExpectNear(const QColor& seen, const QColor& expected, const char* state)
{
    EXPECT_NEAR(seen.red(), expected.red(), 10) << state;
    EXPECT_NEAR(seen.green(), expected.green(), 10) << state;
    EXPECT_NEAR(seen.blue(), expected.blue(), 10) << state;
}

TEST(ThemedButton, TheFaceColourFollowsTheState)
{
    QWidget host;
    host.resize(200, 60);
    ThemedButton button("下一步", &host);
    button.setGeometry(10, 10, 84, 26);
    QPushButton other("other", &host);
    other.setGeometry(100, 10, 84, 26);
    host.show();
    QApplication::setActiveWindow(&host);
    // Another widget takes the focus first, or the button could hold it and the normal case would
    // show the focused face.
    other.setFocus();
    // Half-way down the ring, which runs from the third row to the third-last.
    const double t = (26 / 2 + 0.5 - 2) / (26 - 5);
    // The states pile up and are not undone, so the order of the rows is also the order of
    // precedence: hovered wins over focused, pressed over hovered, and disabled over the rest.
    const struct {
        const char* state;
        std::function<void()> enter;
        QColor top, bottom;
    } cases[] = {
        { "normal", [] {}, QColor(255, 255, 255), QColor(226, 223, 214) },
        { "focused", [&] { button.setFocus(); }, QColor(206, 231, 255), QColor(105, 130, 238) },
        { "hovered",
          [&] {
              QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
              QApplication::sendEvent(&button, &enter);
          },
          QColor(255, 240, 207), QColor(229, 151, 0) },
        { "pressed", [&] { button.setDown(true); }, QColor(209, 204, 193), QColor(242, 241, 238) },
        { "disabled", [&] { button.setEnabled(false); }, QColor(245, 244, 234), QColor(245, 244, 234) },
    };
    for (const auto& c : cases) {
        c.enter();
        ExpectNear(RingColour(button), Between(c.top, c.bottom, t), c.state);
    }
}

} // namespace
