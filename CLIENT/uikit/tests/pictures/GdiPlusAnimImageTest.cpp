/*
 * These tests play small generated GIF files through CGdiPlusAnimImage and check when frames
 * change, how they are drawn, and what damaged files lead to. Time comes from a fake clock:
 * advancing it fires the window timer of Player, which ticks the picture, and a tick that advances
 * asks for a repaint that draws the current frame. Files are written to a temporary home before
 * loading. Where no timer is needed, the tests call Tick and Draw directly.
 */
#include "GdiPlusAnimImage.h"
#include "GifFrameDelays.h"

#include "FakeTimerSource.h"
#include "GifWriter.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr std::array<std::uint32_t, 4> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
// The colour at position i matches palette entry i, which is also the entry that fills frame i in
// ThreeFrames.
const QColor kFrameColours[] = {Qt::red, Qt::green, Qt::blue};

// GIF delays count hundredths of a second, so 10 means 100 ms and 100 means a full second.
QByteArray ThreeFrames(int d0, int d1, int d2)
{
    return vortest::MakeGif(4, 4, kPalette,
        {vortest::SolidGifFrame(4, 4, 0, d0), vortest::SolidGifFrame(4, 4, 1, d1), vortest::SolidGifFrame(4, 4, 2, d2)});
}

// The graphic control block of the last frame taken out: that frame has no delay of its own.
QByteArray WithoutLastDelay(QByteArray gif)
{
    // The block has 8 bytes: the three searched for, four of data and a terminator. Searching from
    // the end finds the one that belongs to the last frame.
    const qsizetype at = gif.lastIndexOf(QByteArray("\x21\xF9\x04", 3));
    return gif.remove(at, 8);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The portrait control's way of playing a picture: a 60 ms window timer calls Tick, painting draws it.
class Player : public QWidget, public IWindowReceiver {
public:
    Player() : m_window(*this, *this)
    {
        resize(40, 40);
        // The timer needs the window handle, which exists here because m_window is constructed
        // before the constructor's body runs.
        SetTimer(m_window.hwnd(), 1, 60);
    }

    void OnTimer(UINT_PTR) override { picture.Tick(this); }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

    // Declared before m_window, so on destruction the registration goes first and the picture is
    // still there while it does.
    CGdiPlusAnimImage picture;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        picture.Draw(&p, QRect(5, 5, 10, 10), false);
    }

private:
    CWindowRegistration m_window;
};

class AnimImageTest : public ::testing::Test {
protected:
    // Plays the picture until the clock reaches untilMs, noting each advance as (time, frame shown).
    std::vector<std::pair<DWORD, unsigned>> Play(Player& player, DWORD untilMs)
    {
        std::vector<std::pair<DWORD, unsigned>> advances;
        // FrameIndex() runs one ahead of the frame on show: after the first tick it is 1 while
        // ActiveFrame() is 0. The change is therefore detected by the index, but the active frame
        // is what gets noted.
        unsigned index = player.picture.FrameImage()->FrameIndex();
        while (clock.GetTickCount() < untilMs) {
            clock.Advance(60);
            const unsigned now = player.picture.FrameImage()->FrameIndex();
            if (now != index)
                advances.emplace_back(clock.GetTickCount(), player.picture.FrameImage()->ActiveFrame());
            index = now;
        }
        return advances;
    }

    vortest::TempHome home;
    CFakeTimerSource clock;
};

TEST_F(AnimImageTest, FramesStayTheirDelayRoundedUpToTheTimer)
{
    ASSERT_TRUE(WriteFile(home.file("anim.gif"), ThreeFrames(10, 0, 100)));
    Player player;
    ASSERT_TRUE(player.picture.Load(QStringLiteral("anim.gif")));
    ASSERT_EQ(player.picture.FrameImage()->FrameCount(), 3u);
    // 100 ms, then 70 ms for the frame without a delay, then 1000 ms; the first tick advances at once.
    const std::vector<std::pair<DWORD, unsigned>> expected = {{60, 0}, {180, 1}, {300, 2}, {1320, 0}, {1440, 1}};
    // Frame 0 appears at 60 and is due to end at 160, so the tick at 180 replaces it. Frame 1
    // would end at 250 and goes at 300, and frame 2 would end at 1300 and goes at 1320.
    EXPECT_EQ(Play(player, 1440), expected);
}

TEST_F(AnimImageTest, AFrameWithoutADelayOfItsOwnTakesTheDefault)
{
    ASSERT_TRUE(WriteFile(home.file("anim.gif"), WithoutLastDelay(ThreeFrames(10, 0, 100))));
    const GifFrameDelays read = ReadGifFrameDelays(WithoutLastDelay(ThreeFrames(10, 0, 100)));
    // A stored delay of 0 and a missing delay are kept apart, and they play differently: the frame
    // with 0 stays for two ticks, from 180 to 300, the one without a delay for a single tick, from
    // 300 to 360.
    EXPECT_EQ(read.delays, (std::vector<std::optional<int>>{10, 0, std::nullopt}));
    EXPECT_TRUE(read.complete);
    Player player;
    ASSERT_TRUE(player.picture.Load(QStringLiteral("anim.gif")));
    const std::vector<std::pair<DWORD, unsigned>> expected = {{60, 0}, {180, 1}, {300, 2}, {360, 0}};
    EXPECT_EQ(Play(player, 360), expected);
}

TEST_F(AnimImageTest, PausedPicturesNeitherAdvanceNorRepaint)
{
    ASSERT_TRUE(WriteFile(home.file("anim.gif"), ThreeFrames(10, 0, 100)));
    Player player;
    ASSERT_TRUE(player.picture.Load(QStringLiteral("anim.gif")));
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    EXPECT_EQ(player.picture.Rect(), QRect(5, 5, 10, 10));

    clock.Advance(60);
    // A repaint request is only queued, so events must be processed before the paints are counted.
    // Otherwise a paint from before the pause would be counted after it.
    QCoreApplication::processEvents();
    const int paintsBefore = player.paints;
    player.picture.Pause();
    clock.Advance(3000);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.picture.FrameImage()->FrameIndex(), 1u);
    EXPECT_EQ(player.paints, paintsBefore);

    // The wait has long passed: the first tick after resuming advances and repaints.
    player.picture.Resume();
    clock.Advance(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.picture.FrameImage()->ActiveFrame(), 1u);
    EXPECT_GT(player.paints, paintsBefore);
}

TEST_F(AnimImageTest, StretchingKeepsTheSizeSetBefore)
{
    ASSERT_TRUE(WriteFile(home.file("anim.gif"), ThreeFrames(10, 0, 100)));
    CGdiPlusAnimImage picture;
    ASSERT_TRUE(picture.Load(home.file("anim.gif")));
    QImage canvas(120, 120, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        picture.Draw(&p, QRect(0, 0, 100, 100), true);
    }
    EXPECT_EQ(QColor(canvas.pixel(95, 95)), kFrameColours[0]);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        picture.Draw(&p, QRect(10, 10, 5, 5), false);
    }
    // The frame still has the 100 x 100 size of the stretched draw and covers 10 to 109 in both
    // directions. The 5 x 5 rectangle passed here gives just the position.
    EXPECT_EQ(QColor(canvas.pixel(105, 105)), kFrameColours[0]);
    EXPECT_EQ(QColor(canvas.pixel(115, 115)), QColor(Qt::white));

    // Without stretching ever set, frames keep their own size.
    CGdiPlusAnimImage plain;
    ASSERT_TRUE(plain.Load(home.file("anim.gif")));
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        plain.Draw(&p, QRect(10, 10, 100, 100), false);
    }
    EXPECT_EQ(QColor(canvas.pixel(13, 13)), kFrameColours[0]);
    EXPECT_EQ(QColor(canvas.pixel(14, 14)), QColor(Qt::white));
}

TEST_F(AnimImageTest, ASecondLoadIsRefusedAndTheFirstPictureStays)
{
    ASSERT_TRUE(WriteFile(home.file("a.gif"), ThreeFrames(10, 0, 100)));
    CGdiPlusAnimImage picture;
    ASSERT_TRUE(picture.Load(QStringLiteral("a.gif")));
    // The refusal is due to the picture already held, not to b.gif being absent: loading a missing
    // file into an empty object returns true, as the last test shows.
    EXPECT_FALSE(picture.Load(QStringLiteral("b.gif")));
    EXPECT_EQ(picture.Path(), QStringLiteral("a.gif"));
    // A tick without a window still advances.
    clock.Advance(60);
    picture.Tick(nullptr);
    EXPECT_EQ(picture.FrameImage()->FrameIndex(), 1u);
    picture.Unload();
    EXPECT_EQ(picture.FrameImage(), nullptr);
    EXPECT_TRUE(picture.Path().isEmpty());
}

struct BadPicture {
    const char* name;
    QByteArray bytes;
    unsigned frames;
    qsizetype warnings;
};

TEST_F(AnimImageTest, DamagedPicturesGiveFewOrNoFramesAndOneLogLine)
{
    // The GIF cases below are cut from this good file. Six bytes from the 0x2C that starts an
    // image descriptor end inside that ten-byte descriptor, so not even the first frame is usable.
    const QByteArray good = ThreeFrames(10, 0, 100);
    const BadPicture cases[] = {
        {"no frames", QByteArray("GIF89a\x04\x00\x04\x00\x00\x00\x00\x3B", 14), 0, 1},
        {"garbage", QByteArray("not a picture at all"), 0, 1},
        {"cut in the first frame", good.left(good.indexOf('\x2C') + 6), 0, 1},
        // The decoder shows what it has of a frame cut short; the file still counts as damaged.
        {"cut in the last frame", good.left(good.size() - 4), 3, 1},
        {"single frame", vortest::MakeGif(4, 4, kPalette, {vortest::SolidGifFrame(4, 4, 1, 20)}), 1, 0},
    };
    for (const BadPicture& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(home.file("bad.gif"), c.bytes));
        vortest::LogCapture log;
        CGdiPlusAnimImage picture;
        // Load() returns true even for garbage. Damage shows in the frame count and the log line
        // instead.
        ASSERT_TRUE(picture.Load(home.file("bad.gif")));
        EXPECT_EQ(picture.FrameImage()->FrameCount(), c.frames);
        EXPECT_EQ(log.lines(QStringLiteral("animated picture:")).size(), c.warnings);
        QImage canvas(8, 8, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        picture.Draw(&p, QRect(0, 0, 8, 8), false);
        clock.Advance(200);
        picture.Tick(nullptr);
        // With fewer than two frames there is nothing to advance to, so the index stays 0 however
        // much time has passed.
        EXPECT_EQ(picture.FrameImage()->FrameIndex(), c.frames < 2 ? 0u : 1u);
    }

    vortest::LogCapture log;
    CGdiPlusAnimImage missing;
    EXPECT_TRUE(missing.Load(home.file("missing.gif")));
    EXPECT_EQ(missing.FrameImage()->FrameCount(), 0u);
    EXPECT_EQ(log.lines(QStringLiteral("animated picture:")).size(), 1);
}

} // namespace
