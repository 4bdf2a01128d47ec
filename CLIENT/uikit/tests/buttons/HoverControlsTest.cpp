/*
 * Drives two hover controls with simulated mouse moves, presses and clicks, then checks their
 * state getters and single grabbed pixels. The button's fixture parks the mouse on a free corner
 * of the host, so a test begins with the button at rest; moving back there is also how a test
 * makes the mouse leave. The picture tests read PictureId to see which numbered picture the
 * hovered and the selected third call for.
 */
#include "HoverBitmapStatic.h"
#include "HoverIconButton.h"

#include "MyButton.h"
#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kIcon(20, 140, 60);

QPixmap Icon(int size, const QColor& colour)
{
    QPixmap icon(size, size);
    icon.fill(colour);
    return icon;
}

class HoverIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(200, 80);
        button = new CHoverIconButton(QStringLiteral("视频"), &host);
        button->setGeometry(10, 10, 90, 24);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::mouseMove(&host, QPoint(190, 70));
    }

    QColor At(int x, int y) { return QColor(button->grab().toImage().pixel(x, y)); }

    QWidget host;
    // Owned by host, its Qt parent, which deletes it.
    CHoverIconButton* button = nullptr;
};

TEST_F(HoverIconTest, StatesFollowTheMouse)
{
    const QColor face = At(45, 1);
    QTest::mouseMove(button, QPoint(60, 12));
    EXPECT_EQ(button->GetState(), CHoverIconButton::kStateHover);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(button->GetState(), CHoverIconButton::kStatePressed);
    EXPECT_EQ(At(0, 0), QColor(128, 128, 128));
    EXPECT_EQ(At(89, 23), QColor(192, 192, 192));
    EXPECT_EQ(At(45, 1), face); // no fill inside the pressed frame
    // The release goes back to normal though the mouse is still over the button. The move by one
    // pixel gives the button a new mouse move before the mouse leaves.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(button->GetState(), CHoverIconButton::kStateNormal);
    QTest::mouseMove(button, QPoint(61, 12));
    QTest::mouseMove(&host, QPoint(190, 70));
    EXPECT_EQ(button->GetState(), CHoverIconButton::kStateNormal);
    EXPECT_EQ(At(0, 0), face);
}

TEST_F(HoverIconTest, SelectedKeepsItsFrameThroughPressesAndHovering)
{
    button->SetSelected(CHoverIconButton::kStateSelected);
    EXPECT_EQ(At(0, 0), QColor(128, 128, 128));
    EXPECT_EQ(At(89, 23), QColor(230, 230, 230));
    EXPECT_EQ(At(1, 1), QColor(182, 199, 236));
    EXPECT_EQ(At(88, 22), QColor(182, 199, 236));
    QTest::mouseMove(button, QPoint(60, 12));
    // Hovering over a selected button is reported separately, so GetState goes on saying selected.
    EXPECT_TRUE(button->IsHoverWhileSelected());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(button->GetState(), CHoverIconButton::kStateSelected);
    QTest::mouseMove(&host, QPoint(190, 70));
    EXPECT_FALSE(button->IsHoverWhileSelected());
    EXPECT_EQ(button->GetState(), CHoverIconButton::kStateSelected);
    button->SetSelected(0);
    EXPECT_NE(At(1, 1), QColor(182, 199, 236));
}

TEST_F(HoverIconTest, IconAndTextPlaces)
{
    EXPECT_EQ(button->TextLeft(), 5);
    EXPECT_EQ(button->SetIcons(Icon(16, kIcon), QPixmap()), 0);
    // The 16 pixel icon fills columns 7 to 22; three more stay free, so the text starts at 26.
    EXPECT_EQ(button->TextLeft(), 26);
    // The icon stands 7 pixels in and 1 down.
    EXPECT_EQ(At(7, 1), kIcon);
    EXPECT_EQ(At(22, 16), kIcon);
    EXPECT_NE(At(6, 1), kIcon);
    EXPECT_NE(At(7, 0), kIcon);
    // A null in icon keeps what is there.
    EXPECT_EQ(button->SetIcons(QPixmap(), QPixmap()), 0);
    EXPECT_EQ(At(7, 1), kIcon);
}

TEST_F(HoverIconTest, NumberedIconsAndTheGreyOutIcon)
{
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::WriteBmp(home.file(QString::fromLatin1(SkinResourcePath(513))), uikittest::Solid(8, 8, kIcon)));
    EXPECT_EQ(button->SetIcons(513, CHoverIconButton::kGreyOutIcon), 0);
    EXPECT_EQ(button->InIcon().toImage().pixelColor(3, 3), kIcon);
    EXPECT_EQ(button->OutIcon().toImage().pixelColor(3, 3),
        CMyButton::GreyIcon(Icon(8, kIcon)).toImage().pixelColor(3, 3));
    // No picture is written under this number. The call returns 1 and clears the icon, unlike a
    // null pixmap, which keeps the old one, and the text moves back to 5.
    EXPECT_EQ(button->SetIcons(99999, 0), 1);
    EXPECT_TRUE(button->InIcon().isNull());
    EXPECT_EQ(button->TextLeft(), 5);
}

TEST(HoverBitmapStatic, ThirdsOfA240PixelPicture)
{
    CHoverBitmapStatic picture;
    picture.resize(240, 24);
    // The thirds are not quite equal: 160 still belongs to the middle one, which gives 80, 81 and
    // 79 pixels.
    const struct {
        int x;
        int third;
    } cases[] = {{0, 0}, {79, 0}, {80, 1}, {160, 1}, {161, 2}, {239, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(picture.ThirdAt(c.x), c.third) << c.x;
}

TEST(HoverBitmapStatic, PicturesFollowHoverAndClicks)
{
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
    QWidget host;
    host.resize(300, 60);
    auto* picture = new CHoverBitmapStatic(&host);
    picture->setGeometry(10, 10, 240, 24);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseMove(&host, QPoint(290, 50));
    EXPECT_EQ(picture->PictureId(), 473u);

    QTest::mouseMove(picture, QPoint(100, 12));
    EXPECT_EQ(picture->PictureId(), 474u);
    QSignalSpy clicked(picture, &CHoverBitmapStatic::clicked);
    // 200 lies in the last third, so the click selects third 2.
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(200, 12));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(picture->GetSelected(), 2);
    EXPECT_EQ(picture->PictureId(), 481u);
    QTest::mouseMove(picture, QPoint(10, 12));
    EXPECT_EQ(picture->PictureId(), 479u);
    const QImage shown(home.file(QString::fromLatin1(SkinResourcePath(479))));
    ASSERT_FALSE(shown.isNull());
    const QImage shot = picture->grab().toImage();
    // One point in each third: the picture is changed as a whole, not just in the hovered part.
    for (const QPoint at : {QPoint(1, 1), QPoint(120, 22), QPoint(238, 2)})
        EXPECT_EQ(shot.pixel(at), shown.pixel(at)) << at.x();
    // With the mouse gone, the picture is again the one for third 2 selected, the same as when the
    // mouse is over that third.
    QTest::mouseMove(&host, QPoint(290, 50));
    EXPECT_EQ(picture->PictureId(), 481u);
}

} // namespace
