/*
 * Checks push buttons by sending them real or synthetic input, grabbing what they paint and
 * comparing single pixels with known colours. The fixture shows two themed buttons in one window
 * and clears hover and focus, so a test starts from the idle look and changes one state. Expected
 * colours come partly from the button's own FaceFor table and partly from literal values, which
 * catches a change in the table itself. The remaining tests use a plain button without the
 * fixture, for icon placement, the grey icon and flat background colours.
 */
#include "MyButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Row y of a gradient of height h, as the face fills it.
QColor RowColor(const QColor& top, const QColor& bottom, int y, int h)
{
    // Multiplying before dividing keeps the step exact until the final integer cut. The last row
    // stops short of the bottom colour: from 0 to 100 over 20 rows, row 19 gives 0 + 100 * 19 / 20
    // = 95.
    auto mix = [y, h](int a, int b) { return a + (b - a) * y / h; };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// The sizes set here are part of the tests: the rows and columns sampled below hold for a button
// of 80 x 24 pixels.
class ButtonHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(200, 100);
        auto* layout = new QVBoxLayout(host.get());
        first = new CThemedButton(host.get());
        second = new CThemedButton(QStringLiteral("Second"), host.get());
        layout->addWidget(first);
        layout->addWidget(second);
        first->setFixedSize(80, 24);
        second->setFixedSize(80, 24);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // Start with the mouse away from the buttons and the focus on neither.
        QTest::mouseMove(host.get(), QPoint(190, 90));
        // A leave event sent by hand clears the hover state even if the platform delivers none for
        // the pointer move above.
        for (QWidget* b : {static_cast<QWidget*>(first), static_cast<QWidget*>(second)}) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(b, &leave);
        }
        first->clearFocus();
        second->clearFocus();
    }

    // A widget reports hasFocus only while its window is the active one, so the window is
    // activated before the focus is set.
    void Focus(QWidget* w)
    {
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
        w->setFocus();
    }

    QColor Pixel(QWidget* w, int x, int y) { return QColor(w->grab().toImage().pixel(x, y)); }

    void ExpectFace(const CThemedButton::FaceColors& face)
    {
        const QImage shot = first->grab().toImage();
        // Ring: gradient over rows 2..21 (20 rows); inner face: rows 4..19 (16 rows).
        EXPECT_EQ(QColor(shot.pixel(10, 2)), face.ringTop);
        // Row 21 is index 21 - 2 = 19 of the ring's 20 rows, and row 19 below is index 19 - 4 = 15
        // of the inner face's 16.
        EXPECT_EQ(QColor(shot.pixel(10, 21)), RowColor(face.ringTop, face.ringBottom, 19, 20));
        EXPECT_EQ(QColor(shot.pixel(10, 4)), face.innerTop);
        EXPECT_EQ(QColor(shot.pixel(10, 19)), RowColor(face.innerTop, face.innerBottom, 15, 16));
        // Where the inner face starts 4 pixels in, column 2 shows the ring.
        const QColor column2 = QColor(shot.pixel(2, 12));
        // Row 12 counts as row 10 of the ring, which starts at 2, but as row 8 of the inner face,
        // which starts at 4.
        if (face.innerLeftInset == 4)
            EXPECT_EQ(column2, RowColor(face.ringTop, face.ringBottom, 10, 20));
        else
            EXPECT_EQ(column2, RowColor(face.innerTop, face.innerBottom, 8, 16));
    }

    // The window owns both buttons as their parent, so the plain pointers below are valid only as
    // long as it lives.
    std::unique_ptr<QWidget> host;
    CThemedButton* first = nullptr;
    CThemedButton* second = nullptr;
};

TEST_F(ButtonHost, ThemedFaceIdle)
{
    ExpectFace(CThemedButton::FaceFor(false, false, false, false));
    EXPECT_EQ(QColor(252, 252, 251), CThemedButton::FaceFor(false, false, false, false).innerTop);
    // Outer outline in the dark blue pen.
    EXPECT_EQ(Pixel(first, 40, 1), QColor(0, 60, 116));
}

TEST_F(ButtonHost, ThemedFaceDefaultButton)
{
    first->ApplyTemplateStyle(CMyButton::kTypeDefPushButton);
    EXPECT_TRUE(first->IsDefaultButton());
    ExpectFace(CThemedButton::FaceFor(true, false, false, false));
    EXPECT_EQ(Pixel(first, 10, 2), QColor(206, 231, 255));
    // Going back to the plain type must also restore the white ring, not just the flag.
    first->SetButtonStyle(CMyButton::kTypePushButton);
    EXPECT_FALSE(first->IsDefaultButton());
    EXPECT_EQ(Pixel(first, 10, 2), QColor(255, 255, 255));
}

TEST_F(ButtonHost, ThemedFaceHover)
{
    QTest::mouseMove(first, QPoint(40, 12));
    ASSERT_TRUE(first->IsMouseOver());
    ExpectFace(CThemedButton::FaceFor(false, true, false, false));
    EXPECT_EQ(Pixel(first, 10, 2), QColor(255, 240, 207));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(first, &leave);
    EXPECT_FALSE(first->IsMouseOver());
    EXPECT_EQ(Pixel(first, 10, 2), QColor(255, 255, 255));
}

TEST_F(ButtonHost, ThemedFacePressed)
{
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(40, 12));
    // The expected pressed face has both the second and the third flag set, since the press
    // happens with the pointer over the button.
    ExpectFace(CThemedButton::FaceFor(false, true, true, false));
    EXPECT_EQ(Pixel(first, 10, 4), QColor(229, 228, 221));
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(40, 12));
}

TEST_F(ButtonHost, ThemedFaceDisabled)
{
    first->setEnabled(false);
    const QImage shot = first->grab().toImage();
    // The points lie on the ring's first and last row, in the middle and at column 2. One colour
    // at all four means the disabled face has no gradient and no visible ring.
    for (const QPoint p : {QPoint(10, 2), QPoint(10, 21), QPoint(40, 12), QPoint(2, 12)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(245, 244, 234)) << p.x() << "," << p.y();
    EXPECT_EQ(QColor(shot.pixel(40, 1)), QColor(201, 199, 186));
}

TEST_F(ButtonHost, ThemedFaceFocused)
{
    Focus(first);
    ASSERT_TRUE(first->hasFocus());
    const QImage shot = first->grab().toImage();
    // A focused button wears the ring of a default button, although nothing here made it one.
    const CThemedButton::FaceColors face = CThemedButton::FaceFor(true, false, false, false);
    EXPECT_EQ(QColor(shot.pixel(10, 2)), face.ringTop);
    EXPECT_EQ(QColor(shot.pixel(5, 3)), QColor(Qt::black)); // dotted focus rectangle
    // Black at column 5 and another colour at column 6 shows that the rectangle is dotted and not
    // a solid line.
    EXPECT_NE(QColor(shot.pixel(6, 3)), QColor(Qt::black));
}

TEST_F(ButtonHost, DisablingAFocusedButtonMovesTheFocusOn)
{
    Focus(first);
    ASSERT_TRUE(first->hasFocus());
    first->setEnabled(false);
    // Qt passes the focus to the next widget in the window that accepts it, here the second
    // button.
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(ButtonHost, DoubleClickGivesTwoClicks)
{
    QSignalSpy clicks(first, &QAbstractButton::clicked);
    const QPointF at(40, 12);
    const QPointF global = first->mapToGlobal(at);
    // Qt reports the second press of a double click as MouseButtonDblClick in place of a press. A
    // button that ignored that type would count one click here instead of two.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so a release of the only held button
        // reports none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(first, &event);
    }
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(ButtonHost, CheckBoxModeTogglesAndStaysPressed)
{
    first->ApplyTemplateStyle(0x03); // an auto check box template
    ASSERT_TRUE(first->IsCheckBoxMode());
    EXPECT_FALSE(first->IsDefaultButton());
    QSignalSpy clicks(first, &QAbstractButton::clicked);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_TRUE(first->GetCheck());
    EXPECT_EQ(clicks.count(), 1);
    // Moving the pointer to the other button takes hover out of the picture, so the pressed colour
    // below can only come from the check state.
    QTest::mouseMove(second, QPoint(5, 5));
    EXPECT_EQ(Pixel(first, 10, 4), QColor(229, 228, 221)); // pressed look while checked
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_FALSE(first->GetCheck());
    EXPECT_EQ(clicks.count(), 2);

    // Outside check-box mode SetCheck does nothing.
    second->SetCheck(true);
    EXPECT_FALSE(second->GetCheck());
}

TEST_F(ButtonHost, HoldingTheButtonWhileEnteringGivesNoHover)
{
    // NoButton as the cause with LeftButton as the held state describes a drag that began
    // elsewhere and now passes over this button.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 12), first->mapToGlobal(QPointF(40, 12)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    EXPECT_FALSE(first->IsMouseOver());
}

TEST(CMyButtonImage, IconPlacementFollowsTheAlignment)
{
    CMyButton button;
    button.resize(100, 30);
    // ImageRect takes the caption rectangle by reference and cuts the icon's share from it, so
    // each case below needs a fresh one. The first leaves it whole because there is no title.
    QRect caption = button.rect();
    // No title: centred both ways.
    EXPECT_EQ(button.ImageRect(QSize(16, 16), false, false, caption), QRect(42, 7, 16, 16));
    EXPECT_EQ(caption, button.rect());
    // With a title: 3 pixels from the left, the text in the rest.
    EXPECT_EQ(button.ImageRect(QSize(16, 16), true, false, caption), QRect(3, 7, 16, 16));
    EXPECT_EQ(caption.left(), 19);
    // Pressed: one pixel down and right.
    QRect c2 = button.rect();
    EXPECT_EQ(button.ImageRect(QSize(16, 16), true, true, c2), QRect(4, 8, 16, 16));
    button.SetAlign(CMyButton::kAlignVert);
    QRect c3 = button.rect();
    // Vertical alignment centres the icon across, (100 - 16) / 2 = 42, and puts it 3 pixels from
    // the top.
    EXPECT_EQ(button.ImageRect(QSize(16, 10), true, false, c3), QRect(42, 3, 16, 10));
    EXPECT_EQ(c3.top(), 10);
    button.SetAlign(CMyButton::kAlignHorizRight);
    QRect c4 = button.rect();
    // On the right the icon starts at 100 - 3 - 16 = 81, and the caption runs from 3 up to that
    // column.
    EXPECT_EQ(button.ImageRect(QSize(16, 16), true, false, c4), QRect(81, 7, 16, 16));
    EXPECT_EQ(c4.left(), 3);
    EXPECT_EQ(c4.left() + c4.width(), 100 - 3 - 16);
}

TEST(CMyButtonImage, GreyIconKeepsBlackAndGreysTheRest)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(100, 200, 50, 255));
    const QImage grey = CMyButton::GreyIcon(QPixmap::fromImage(image)).toImage();
    EXPECT_EQ(grey.pixel(0, 0), qRgba(0, 0, 0, 255));
    // The weights give 29.9 + 117.4 + 5.7, about 153. The expected value is computed with a cast
    // because the fraction is cut, not rounded.
    const int g = static_cast<int>(0.299 * 100 + 0.587 * 200 + 0.114 * 50);
    EXPECT_EQ(grey.pixel(1, 0), qRgba(g, g, g, 255));
}

TEST(CMyButtonFlat, HoverBackgroundAndUrlLimit)
{
    QWidget host;
    CMyButton button(&host);
    button.setGeometry(20, 20, 60, 20);
    // Without this the button could take the focus when the window opens, and the two samples
    // would then differ by more than the pointer.
    button.setFocusPolicy(Qt::NoFocus);
    button.SetColor(CMyButton::kBkColorIn, MakeColorRef(1, 2, 3), false);
    button.SetColor(CMyButton::kBkColorOut, MakeColorRef(200, 100, 50), false);
    host.resize(200, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseMove(&host, QPoint(150, 80));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    ASSERT_FALSE(button.IsMouseOver());
    EXPECT_EQ(QColor(button.grab().toImage().pixel(30, 10)), QColor(200, 100, 50));
    QTest::mouseMove(&button, QPoint(30, 10));
    EXPECT_EQ(QColor(button.grab().toImage().pixel(30, 10)), QColor(1, 2, 3));
    button.SetURL(QString(400, u'a'));
    // A longer address is cut to 259 characters and not refused.
    EXPECT_EQ(button.GetURL().size(), 259);
}

} // namespace
