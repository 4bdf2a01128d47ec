/*
 * Puts button, slider, progress and timer controls together in one window, brings them into chosen
 * states, grabs the window once and checks pixels of that picture along with the controls' own
 * getters. Skins and the round button's pictures are written first, then the controls are made and
 * shown, and only then come the hover, press and clock steps, since one grab has to catch them
 * all. Time comes from a fake clock, so the call time and the animation frame are exact. The
 * picture can also be saved for viewing.
 */
#include "AnimatedIconButton.h"
#include "BitmapRgnButton.h"
#include "BitmapSliderCtrl.h"
#include "CallTimeLabel.h"
#include "HoverBitmapStatic.h"
#include "HoverIconButton.h"
#include "IconTextButton.h"
#include "PercentProgressCtrl.h"
#include "RoundTabButton.h"

#include "FakeTimerSource.h"
#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "SystemColors.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Hover and press are given to each control by events of its own, so several can show them at once.
void Hover(QWidget* w)
{
    // sendEvent delivers the event before it returns, so the control has handled it by the next
    // statement. No button is held, which makes this a hover and not a drag.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Sends no release, so the control is still pressed when the window is grabbed.
void Press(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// A round picture button: a blue face and a circle mask, written into the program folder.
void WriteRoundButton(const vortest::TempHome& home)
{
    QImage face(32, 32, QImage::Format_RGB32);
    QImage mask(32, 32, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            face.setPixelColor(x, y, QColor(60 + y * 3, 120 + y * 2, 230));
            // The centre 15.5 lies between pixels 15 and 16, which keeps the circle symmetric.
            // Pixel (15, 2) gives 0.25 + 182.25 = 182.5, below 240.25, and turns black, the part
            // that is shown; the corner (0, 0) gives 480.5 and stays white, the part that is cut
            // away.
            if ((x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) <= 15.5 * 15.5)
                mask.setPixelColor(x, y, Qt::black);
        }
    }
    EXPECT_TRUE(uikittest::WriteBmp(home.file("skins/gallery/round.bmp"), face));
    EXPECT_TRUE(uikittest::WriteBmp(home.file("skins/gallery/round_mask.bmp"), mask));
}

TEST(ButtonsGallery, EveryControlInItsStates)
{
    uikittest::UseScreenshotFont();
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
    WriteRoundButton(home);
    CFakeTimerSource clock;
    // Declared after the clock and the folder, so it is destroyed first, and its child controls go
    // while both still exist.
    uikittest::Gallery gallery(500, 350);

    // Section headers at three widths; the middle one under the mouse.
    const int widths[] = {300, 150, 100};
    CRoundTabButton* tabs[3];
    for (int i = 0; i < 3; ++i) {
        tabs[i] = new CRoundTabButton;
        // The numbers are left, top, right and bottom: tab 1 runs from 10 to 160 across and from
        // 36 to 58 down. Each tab takes word i of the spaced string.
        tabs[i]->Create(&gallery, 0, 10, 10 + i * 26, 10 + widths[i], 32 + i * 26,
            QStringLiteral("最近联系人 服装行业群 我的圈子").section(QLatin1Char(' '), i, i));
    }

    // Picture buttons: the caption close picture at rest, hovered, pressed and disabled; a round masked one.
    CBitmapRgnButton* pictures[4];
    for (int i = 0; i < 4; ++i) {
        pictures[i] = new CBitmapRgnButton(&gallery);
        pictures[i]->move(330 + i * 24, 12);
        pictures[i]->resize(16, 16);
        // The first three names are the normal, down and hover pictures and the fifth is the mask.
        // The fourth stays empty, and the disabled button is expected to show the normal picture.
        pictures[i]->LoadBitmapFiles(QStringLiteral("skins/caption/close_normal.bmp"),
            QStringLiteral("skins/caption/close_down.bmp"), QStringLiteral("skins/caption/close_hover.bmp"),
            QString(), QString(), CBitmapRgnButton::kImageNatural);
    }
    auto* round = new CBitmapRgnButton(QStringLiteral("确定"), &gallery);
    round->move(440, 6);
    round->LoadBitmapFiles(QStringLiteral("skins/gallery/round.bmp"), QString(), QString(), QString(),
        QStringLiteral("skins/gallery/round_mask.bmp"), CBitmapRgnButton::kImageNatural);

    // Hover icon buttons: at rest, hovered, pressed, selected.
    CHoverIconButton* hoverButtons[4];
    const char* hoverNames[] = {"视频", "语音", "白板", "屏幕"};
    for (int i = 0; i < 4; ++i) {
        hoverButtons[i] = new CHoverIconButton(QString::fromUtf8(hoverNames[i]), &gallery);
        hoverButtons[i]->setGeometry(10 + i * 90, 100, 84, 24);
        hoverButtons[i]->SetIcons(uikittest::DrawnIcon(16, QColor(70, 150, 230)), QPixmap());
    }
    auto* thirds = new CHoverBitmapStatic(&gallery);
    thirds->setGeometry(10, 134, 240, 24);

    // Icon and text buttons: at rest, hovered, pressed, checked; and the animated one.
    CIconTextButton* iconButtons[4];
    const char* iconNames[] = {"发送", "文件", "截图", "表情"};
    for (int i = 0; i < 4; ++i) {
        iconButtons[i] = new CIconTextButton(QString::fromUtf8(iconNames[i]), &gallery);
        iconButtons[i]->setGeometry(10 + i * 74, 170, 68, 28);
        iconButtons[i]->SetIcon(uikittest::DrawnIcon(16, QColor(240, 150, 40)));
    }
    iconButtons[3]->ApplyTemplateStyle(0x03);
    auto* animated = new CAnimatedIconButton(&gallery);
    animated->setGeometry(310, 168, 32, 32);
    QList<QPixmap> frames;
    for (int i = 0; i < 4; ++i)
        frames.append(uikittest::DrawnIcon(24, QColor::fromHsv(i * 90, 180, 230)));
    // -1 takes the number of frames from the list, here four.
    animated->SetImageList(frames, -1);

    // Sliders, progress bars and the call timer.
    auto* slider = new CBitmapSliderCtrl(Qt::Horizontal, &gallery);
    slider->setGeometry(10, 214, 160, 30);
    slider->setRange(0, 100);
    slider->setValue(60);
    auto* ticked = new CBitmapSliderCtrl(Qt::Horizontal, &gallery);
    ticked->setGeometry(180, 214, 160, 36);
    ticked->setRange(0, 100);
    ticked->setValue(25);
    ticked->setTickPosition(QSlider::TicksBelow);
    ticked->setTickInterval(10);
    auto* upright = new CBitmapSliderCtrl(Qt::Vertical, &gallery);
    upright->setGeometry(360, 214, 30, 120);
    upright->setRange(0, 100);
    upright->setValue(70);
    auto* progress = new CPercentProgressCtrl(&gallery);
    progress->setGeometry(10, 260, 200, 20);
    auto* named = new CPercentProgressCtrl(&gallery);
    named->setGeometry(10, 290, 200, 20);
    auto* timer = new CCallTimeLabel(&gallery);
    timer->setGeometry(10, 320, 200, 20);

    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // Parks the mouse on an empty corner, so that it hovers over no control while the events below
    // set the states.
    QTest::mouseMove(&gallery, QPoint(490, 340));

    Hover(tabs[1]);
    Hover(pictures[1]);
    Press(pictures[2]);
    pictures[3]->setEnabled(false);
    Hover(hoverButtons[1]);
    Press(hoverButtons[2]);
    hoverButtons[3]->SetSelected(CHoverIconButton::kStateSelected);
    // x = 120 falls in the middle third of the 240 pixel wide control.
    QTest::mouseClick(thirds, Qt::LeftButton, {}, QPoint(120, 12));
    Hover(iconButtons[1]);
    Press(iconButtons[2]);
    QTest::mouseClick(iconButtons[3], Qt::LeftButton);
    progress->SetRange(0, 100);
    progress->SetPos(50);
    named->SetRange(0, 4000);
    named->SetPos(1000);
    named->SetWindowText(QStringLiteral("样品目录.pdf"));
    timer->Start();
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, the time checked below. The animation
    // starts only after this jump, so it sees just one frame period.
    clock.Advance(3725 * 1000);
    animated->StartAnimation();
    clock.Advance(CAnimatedIconButton::kFramePeriodMs);

    const QImage shot = gallery.grab().toImage();
    // The grab covers the whole window, so a control's own coordinates are mapped to the window
    // before reading.
    auto at = [&shot](QWidget* w, int x, int y) { return QColor(shot.pixel(w->mapTo(w->window(), QPoint(x, y)))); };

    EXPECT_EQ(at(tabs[0], 2, 20), QColor(196, 234, 255));
    EXPECT_NE(at(tabs[1], 2, 20), at(tabs[2], 2, 20)); // the hovered bar is warmer
    const QImage closeNormal(home.file("skins/caption/close_normal.bmp"));
    const QImage closeHover(home.file("skins/caption/close_hover.bmp"));
    const QImage closeDown(home.file("skins/caption/close_down.bmp"));
    EXPECT_EQ(at(pictures[0], 2, 8).rgb(), closeNormal.pixel(2, 8));
    EXPECT_EQ(at(pictures[1], 2, 8).rgb(), closeHover.pixel(2, 8));
    EXPECT_EQ(at(pictures[2], 2, 8).rgb(), closeDown.pixel(2, 8));
    EXPECT_EQ(at(pictures[3], 2, 8).rgb(), closeNormal.pixel(2, 8));
    EXPECT_EQ(at(round, 15, 2), QColor(60 + 2 * 3, 120 + 2 * 2, 230));
    EXPECT_EQ(at(round, 0, 0), QColor(242, 247, 251)); // outside the circle
    EXPECT_EQ(hoverButtons[1]->GetState(), CHoverIconButton::kStateHover);
    EXPECT_EQ(at(hoverButtons[2], 0, 0), QColor(128, 128, 128));
    EXPECT_EQ(at(hoverButtons[3], 1, 1), QColor(182, 199, 236));
    EXPECT_EQ(thirds->PictureId(), 477u);
    EXPECT_EQ(at(thirds, 1, 1).rgb(), QImage(home.file(QString::fromLatin1(SkinResourcePath(477)))).pixel(1, 1));
    EXPECT_TRUE(iconButtons[1]->IsMouseOver());
    EXPECT_TRUE(iconButtons[3]->IsChecked());
    // CurrentFrame is the frame to be shown next: loading shows 0, the start shows 1 and one
    // period later 2 is shown, leaving 3.
    EXPECT_EQ(animated->CurrentFrame(), 3);
    const QImage thumb(home.file(QString::fromLatin1(SkinResourcePath(513))));
    EXPECT_EQ(at(slider, slider->GetThumbRect().left(), slider->GetThumbRect().top()).rgb(), thumb.pixel(0, 0));
    EXPECT_EQ(at(progress, 2, 1), ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(at(progress, 197, 1), ColorRefToQColor(GetSysColor(COLOR_WINDOW)));
    // 1000 of 4000 fills a quarter of 200 pixels, so the edge lies at 50; 48 and 52 stand on
    // either side of it.
    EXPECT_EQ(at(named, 48, 1), ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(at(named, 52, 1), ColorRefToQColor(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(timer->text(), QStringLiteral("通话时间：1:02:05"));

    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    // Without the variable nothing is saved; with it, a failed save fails the test.
    if (!out.isEmpty()) {
        EXPECT_TRUE(shot.save(out + QStringLiteral("/toolkit-buttons.png")));
    }
    timer->Stop();
    animated->StopAnimation(0);
}

} // namespace
