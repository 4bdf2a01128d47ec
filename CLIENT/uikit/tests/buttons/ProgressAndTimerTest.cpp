/*
 * Checks a progress bar by grabbing it into images and comparing pixels, and a call-duration label
 * by moving a fake clock instead of waiting. The progress tests share a fixture that places a
 * 200-pixel bar on a shown host of known colour and counts the paint events reaching the bar. The
 * label tests create the clock before the label, start the label and read its text after advancing
 * the clock.
 */
#include "CallTimeLabel.h"
#include "PercentProgressCtrl.h"

#include "FakeTimerSource.h"
#include "SystemColors.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, kHostColour);
        host.setPalette(pal);
        host.setAutoFillBackground(true);
        host.resize(240, 60);
        bar = new CPercentProgressCtrl(&host);
        bar->setGeometry(20, 20, 200, 20);
        // Text without smoothing, so every text pixel has one of the two text colours.
        QFont font = bar->font();
        font.setPixelSize(14);
        font.setStyleStrategy(QFont::NoAntialias);
        bar->setFont(font);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        bar->installEventFilter(&counter);
    }

    // grab() sends the bar a paint event of its own, so a Shot() between two readings of
    // counter.paints would raise the count.
    QImage Shot() { return bar->grab().toImage(); }

    const QColor kHostColour{1, 2, 3};
    const QColor highlight = ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT));
    const QColor window = ColorRefToQColor(GetSysColor(COLOR_WINDOW));
    QWidget host;
    CPercentProgressCtrl* bar = nullptr;
    PaintCounter counter;
};

TEST_F(ProgressTest, HalfwayTextChangesColourAtTheBorder)
{
    ASSERT_NE(highlight, window);
    bar->SetRange(0, 100);
    bar->SetPos(50);
    // 200 * 50 / 100 = 100, so columns 0 to 99 are filled and column 100 is the first one left
    // empty.
    EXPECT_EQ(bar->FilledWidth(), 100);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("50%"));
    const QImage shot = Shot();
    EXPECT_EQ(QColor(shot.pixel(2, 0)), highlight);
    EXPECT_EQ(QColor(shot.pixel(99, 0)), highlight);
    EXPECT_EQ(QColor(shot.pixel(100, 0)), window);
    EXPECT_EQ(QColor(shot.pixel(197, 19)), window);
    int textOnBar = 0;
    int textOnBack = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            ASSERT_TRUE(c == highlight || c == window) << x << "," << y;
            // Text takes the opposite colour of what lies behind it, so a window-coloured pixel
            // left of 100 or a highlight-coloured one from 100 on belongs to the percentage.
            textOnBar += x < 100 && c == window ? 1 : 0;
            textOnBack += x >= 100 && c == highlight ? 1 : 0;
        }
    }
    EXPECT_GT(textOnBar, 0);
    EXPECT_GT(textOnBack, 0);
}

TEST_F(ProgressTest, TransferSizedPositionsDoNotOverflow)
{
    const std::int64_t upper = std::int64_t{1} << 41;
    bar->SetRange(0, upper);
    bar->SetPos((std::int64_t{1} << 40) + 12345);
    EXPECT_EQ(bar->FilledWidth(), 100);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("50%"));
    // One short of the end must round down: 99% and 199 pixels, not 100% and 200.
    bar->SetPos(upper - 1);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("99%"));
    EXPECT_EQ(bar->FilledWidth(), 199);
}

TEST_F(ProgressTest, BeyondTheUpperEndFillsEverything)
{
    bar->SetRange(0, 100);
    bar->SetPos(150);
    EXPECT_EQ(bar->ShownText(), QStringLiteral("150%"));
    EXPECT_EQ(QColor(Shot().pixel(198, 0)), highlight);
    bar->SetRange(0, 1);
    // 2^62 times 200 pixels does not fit in 64 signed bits, and the bar must still come out full.
    bar->SetPos(std::int64_t{1} << 62);
    EXPECT_EQ(QColor(Shot().pixel(198, 0)), highlight);
    bar->SetPos(-5);
    EXPECT_EQ(QColor(Shot().pixel(1, 0)), window);
}

TEST_F(ProgressTest, NoRepaintWhileTheFilledWidthStays)
{
    bar->SetRange(0, 1000);
    bar->SetPos(500);
    // No events are processed between these calls, so the paints counted here have to happen
    // inside SetPos.
    const int painted = counter.paints;
    EXPECT_GE(painted, 1);
    EXPECT_EQ(bar->SetPos(501), 500);
    // 504 * 200 / 1000 = 100.8 still gives 100 pixels, while 505 gives exactly 101 and repaints.
    // SetPos returns the previous position.
    EXPECT_EQ(bar->SetPos(504), 501);
    EXPECT_EQ(counter.paints, painted);
    bar->SetPos(505);
    EXPECT_EQ(counter.paints, painted + 1);
    bar->resize(150, 20);
    // Delivers the paint caused by the resize, so that it belongs to the baseline and not to the
    // SetPos below.
    QApplication::processEvents();
    const int resized = counter.paints;
    bar->SetPos(505); // the width at the last repaint is forgotten on resize
    EXPECT_EQ(counter.paints, resized + 1);
}

TEST_F(ProgressTest, WindowTextReplacesThePercentage)
{
    bar->SetRange(0, 100);
    bar->SetPos(30);
    bar->SetWindowText(QStringLiteral("报告.doc"));
    EXPECT_EQ(bar->ShownText(), QStringLiteral("报告.doc"));
    EXPECT_EQ(bar->GetWindowText(), QStringLiteral("报告.doc"));
    bar->SetWindowText(QString());
    EXPECT_EQ(bar->ShownText(), QStringLiteral("30%"));
}

TEST_F(ProgressTest, EmptyRangePaintsNothing)
{
    bar->SetRange(7, 7);
    bar->SetPos(7);
    // Grabs the host, because an empty range must leave its colour showing where the bar is. The
    // offsets of 20 are the bar's position.
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(20 + 5, 20 + 5)), kHostColour);
    EXPECT_EQ(QColor(shot.pixel(20 + 150, 20 + 15)), kHostColour);
    EXPECT_EQ(bar->FilledWidth(), 0);
}

TEST(CallTimeLabel, DurationTexts)
{
    // 3599 is the last value without hours; 3725 is 1 * 3600 + 2 * 60 + 5, with the hour unpadded.
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "通话时间：00:00"}, {59, "通话时间：00:59"}, {61, "通话时间：01:01"}, {3599, "通话时间：59:59"},
        {3600, "通话时间：1:00:00"}, {3725, "通话时间：1:02:05"}, {36000, "通话时间：10:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(CCallTimeLabel::FormatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(CallTimeLabel, CountsOnTheClockRestartsAndStops)
{
    CFakeTimerSource clock;
    CCallTimeLabel label;
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：00:00"));
    label.Start();
    clock.Advance(59 * 1000);
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：00:59"));
    clock.Advance(2 * 1000);
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：01:01"));
    clock.Advance((3725 - 61) * 1000);
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：1:02:05"));

    label.Start();
    EXPECT_EQ(label.Seconds(), 0);
    clock.Advance(1000);
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：00:01"));
    // A restart must replace the running timer; a second one would count each second twice.
    EXPECT_EQ(clock.ActiveTimers(), 1u);

    clock.Advance(4000);
    label.Stop();
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：00:00"));
    // Stop resets the text but keeps the 1 + 4 seconds counted, so they can still be read.
    EXPECT_EQ(label.Seconds(), 5);
    clock.Advance(3000);
    EXPECT_EQ(label.text(), QStringLiteral("通话时间：00:00"));
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

TEST(CallTimeLabel, EscapeOnTheLabelDoesNotCloseTheDialog)
{
    QDialog dialog;
    auto* label = new CCallTimeLabel(&dialog);
    auto* plain = new QLabel(&dialog);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(label, &escape);
    EXPECT_EQ(rejected.count(), 0);
    // A new event, since delivery changes the accepted flag that decides whether a key travels on
    // to the parent.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(plain, &again);
    EXPECT_EQ(rejected.count(), 1); // a plain label hands it on
}

} // namespace
