/*
 * Checks the icon button by its geometry, its pixels and its clicks. The fixture puts an 80 by 26
 * button into a shown host window, which owns it, and brings it to rest. Tests then set corners,
 * icon or skin, send mouse events and read single pixels. Those that read the face clear the text
 * first, so that no letter covers the pixel.
 */
#include "SkinIconButton.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Grabs anew on each call, so the colour belongs to the button's state at that moment.
QColor At(QWidget& w, int x, int y)
{
    return QColor(w.grab().toImage().pixel(x, y));
}

class IconButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button = new CSkinIconButton(QStringLiteral("Go"), &host);
        button->setGeometry(10, 10, 80, 26);
        host.resize(120, 60);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // The point is in the host but off the button, which covers columns 10 to 89 and rows 10
        // to 35. The leave event then clears a hover that the real pointer may have caused.
        QTest::mouseMove(&host, QPoint(115, 55));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }

    QWidget host;
    CSkinIconButton* button = nullptr;
};

TEST_F(IconButtonTest, TextAndIconMoveOnePixelWhenPressed)
{
    button->SetIconOffset(2, 2);
    button->SetIconSize(16, 16);
    // The text starts 3 columns after the icon: 2 + 16 + 3 = 21. At rest it may run to the
    // button's last column, 79.
    EXPECT_EQ(button->TextRect(false).topLeft(), QPoint(21, 5));
    EXPECT_EQ(button->TextRect(true).topLeft(), QPoint(22, 6));
    EXPECT_EQ(button->IconPos(false), QPoint(2, 2));
    EXPECT_EQ(button->IconPos(true), QPoint(3, 3));
    EXPECT_EQ(button->TextRect(false).right(), 79);
}

TEST_F(IconButtonTest, FacesAtRestUnderTheMouseAndPressed)
{
    button->setText(QString());
    button->SetCornerSize(0, 0);
    EXPECT_EQ(At(*button, 40, 13), QColor(240, 245, 251));
    EXPECT_EQ(At(*button, 0, 0), QColor(240, 245, 251)); // square corners
    QTest::mouseMove(button, QPoint(40, 13));
    ASSERT_TRUE(button->IsHover());
    EXPECT_EQ(At(*button, 40, 13), QColor(255, 255, 255));
    EXPECT_EQ(At(*button, 0, 13), QColor(148, 178, 231));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 13));
    // Pressed: the face starts one pixel in, the fill colour shows at the top-left edge.
    EXPECT_EQ(At(*button, 0, 13), QColor(255, 255, 255));
    EXPECT_EQ(At(*button, 1, 13), QColor(148, 178, 231));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 13));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->IsHover());
    EXPECT_EQ(At(*button, 40, 13), QColor(240, 245, 251));
}

TEST_F(IconButtonTest, RoundCornersShowTheFillColour)
{
    button->setText(QString());
    button->SetCornerSize(5, 5);
    button->SetFillColor(MakeColorRef(1, 2, 3));
    EXPECT_EQ(At(*button, 0, 0), QColor(1, 2, 3));
    EXPECT_EQ(At(*button, 40, 13), QColor(240, 245, 251));
}

TEST_F(IconButtonTest, DoubleClickGivesTwoClicks)
{
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    const QPointF at(40, 13);
    const QPointF global = button->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease}) {
        // The held buttons are those still down after the event, so a release has none. The second
        // press arrives as a double click and must count as a press to give the second click.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(IconButtonTest, SkinPictureDrawsTheRestFaceInThreeSlices)
{
    vortest::TempHome home;
    QImage skin(40, 26, QImage::Format_RGB32);
    skin.fill(QColor(0, 128, 0));
    for (int y = 0; y < 26; ++y) {
        // Columns 0 to 9 become red and, through 39 - x, columns 30 to 39 blue; 10 to 29 stay
        // green. On the 80 wide button the middle slice has to fill the extra width.
        for (int x = 0; x < 10; ++x) {
            skin.setPixel(x, y, qRgb(200, 0, 0));
            skin.setPixel(39 - x, y, qRgb(0, 0, 200));
        }
    }
    skin.setPixel(0, 0, qRgb(255, 0, 255)); // transparent key
    ASSERT_TRUE(skin.save(home.file("face.bmp"), "BMP"));
    ASSERT_TRUE(button->m_skin.LoadFromFile("face.bmp", false));
    button->setText(QString());
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 13)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(40, 13)), QColor(0, 128, 0));
    EXPECT_EQ(QColor(shot.pixel(75, 13)), QColor(0, 0, 200));
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(255, 255, 255)); // the key shows the fill colour
}

TEST_F(IconButtonTest, MissingIconLeavesTheTextAlone)
{
    vortest::TempHome home;
    button->SetIconFile(home.file("none.ico"));
    EXPECT_FALSE(button->HasIcon());
    button->SetIcon(12345);
    EXPECT_FALSE(button->HasIcon());
    QFile junk(home.file("junk.ico"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a zero byte, which would end a plain
    // string: 4 escaped bytes and 7 letters make 11.
    junk.write("\0\0\1\0garbage", 11);
    junk.close();
    button->SetIconFile(home.file("junk.ico"));
    EXPECT_FALSE(button->HasIcon());
    const QImage shot = button->grab().toImage();
    bool textSeen = false;
    for (int x = 23; x < 60 && !textSeen; ++x)
        for (int y = 5; y < 24 && !textSeen; ++y)
            textSeen = QColor(shot.pixel(x, y)) == QColor(49, 73, 148);
    EXPECT_TRUE(textSeen);
}

} // namespace
