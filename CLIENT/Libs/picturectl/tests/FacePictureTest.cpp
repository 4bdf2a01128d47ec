/*
 * Tests how GIF frames are decoded and stepped, how a picture loads and draws, and how one shared
 * timer drives several pictures. PictureFiles writes small solid-colour pictures to a temporary
 * folder, and Registered loads one and adds it to AnimationTimer. Advancing the CFakeTimerSource
 * then delivers ticks to the picture, which calls StepRecorder::AdvanceFrame when a step is due.
 * The recorder notes time and colour and calls NextFrame itself, so without an owner no frame
 * would move. Timer tests create the clock before the pictures, so it also outlives them.
 */
#include "AnimatedImage.h"
#include "AnimationTimer.h"
#include "FacePicture.h"
#include "FakeTimerSource.h"
#include "PictureFiles.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace picturetest;

namespace {

// The test frames are one solid colour, so the corner pixel is enough to tell which frame is
// active.
QRgb FramePixel(const AnimatedImage& image)
{
    return image.ActiveFrame().pixel(0, 0);
}

// Stands in for the control: steps its picture and records when.
class StepRecorder final : public FacePictureOwner {
public:
    explicit StepRecorder(FacePicture& picture) : m_picture(picture) {}

    void AdvanceFrame() override
    {
        steps.push_back(GetTickCount());
        // Without an animated image only the time is recorded, so colours can be shorter than
        // steps.
        if (m_picture.Animated())
            colours.push_back(FramePixel(*m_picture.Animated()));
        // Stepping after the recording makes colours hold what was on show before the step.
        m_picture.NextFrame();
        // The hook runs last because tests use it to clear this very picture; nothing here touches
        // the picture afterwards.
        if (onStep)
            onStep();
    }

    std::vector<DWORD> steps;
    std::vector<QRgb> colours; // shown before each step
    std::function<void()> onStep;

private:
    FacePicture& m_picture;
};

// A loaded picture registered with the shared timer, as the control registers it.
struct Registered {
    // Must stay declared before owner, whose initialiser binds a reference to it.
    FacePicture picture;
    StepRecorder owner{ picture };

    explicit Registered(const QString& path)
    {
        picture.LoadAnimated(path);
        picture.SetOwner(&owner);
        // The picture keeps the entry that Add returns; the tests rely on Clear and destruction
        // taking that entry off the timer.
        picture.SetTimerEntry(AnimationTimer::Add(&picture, &FacePicture::OnAnimationTick, AnimationTimer::kPeriodMs));
    }
};

// Turns step times into distances: 1010, 1110, 1510 gives 100, 400. No steps or a single step
// gives an empty result.
std::vector<DWORD> Gaps(const std::vector<DWORD>& steps)
{
    std::vector<DWORD> gaps;
    for (std::size_t i = 1; i < steps.size(); ++i)
        gaps.push_back(steps[i] - steps[i - 1]);
    return gaps;
}

} // namespace

TEST(AnimatedImage, ReadsFramesAndStepsThroughThemWithTheirDelays)
{
    PictureFiles files;
    // The second limit of 100 bytes is too small for even one 12 x 9 frame of 108 pixels, so the
    // same expectations are checked with and without cached frames.
    for (const qsizetype cache : { AnimatedImage::kDefaultFrameCacheBytes, qsizetype(100) }) {
        SCOPED_TRACE(cache);
        AnimatedImage image(files.Gif("three.gif", { 7, 4, 2 }, 12, 9), cache);
        ASSERT_TRUE(image.IsLoaded());
        EXPECT_EQ(image.FramesCached(), cache > 100);
        EXPECT_EQ(image.FrameCount(), 3u);
        EXPECT_EQ(image.Width(), 12);
        EXPECT_EQ(image.Height(), 9);
        // Before the first step the first frame is already active, but with the fixed first delay
        // and not its own 70 ms.
        EXPECT_EQ(image.CurrentDelay(), AnimatedImage::kFirstDelayMs);
        EXPECT_EQ(FramePixel(image), kRed);

        // Each step selects the frame at the index and takes its delay; the last frame always gets 400 ms.
        const struct {
            QRgb colour;
            int delay;
            UINT nextIndex;
        } steps[] = { { kRed, 70, 1 }, { kBlue, 40, 2 }, { kGreen, 400, 0 }, { kRed, 70, 1 }, { kBlue, 40, 2 } };
        // FrameIndex names the frame the next step will select. The first step therefore selects
        // red again, takes 7 hundredths as 70 ms and moves the index to 1. The third selects
        // green, replaces its 20 ms by 400 and wraps the index to 0.
        for (const auto& step : steps) {
            image.NextFrame();
            EXPECT_EQ(FramePixel(image), step.colour);
            EXPECT_EQ(image.CurrentDelay(), step.delay);
            EXPECT_EQ(image.FrameIndex(), step.nextIndex);
        }
    }
}

TEST(AnimatedImage, OneFrameOrNoPictureNeverSteps)
{
    PictureFiles files;
    AnimatedImage single(files.Gif("one.gif", { 5 }));
    EXPECT_EQ(single.FrameCount(), 1u);
    // With one frame a step changes nothing: the delay stays the fixed first one and does not
    // become 50 ms.
    single.NextFrame();
    EXPECT_EQ(single.FrameIndex(), 0u);
    EXPECT_EQ(single.CurrentDelay(), AnimatedImage::kFirstDelayMs);

    AnimatedImage garbage(files.Write("bad.gif", "GIF89a but not really"));
    EXPECT_FALSE(garbage.IsLoaded());
    EXPECT_EQ(garbage.FrameCount(), 0u);
    EXPECT_EQ(garbage.Width(), 0);
    // Stepping with zero frames must leave the index and the null active frame alone.
    garbage.NextFrame();
    EXPECT_TRUE(garbage.ActiveFrame().isNull());
}

TEST(AnimatedImage, CanKeepTheLastFrameDelayAndDrawStretched)
{
    PictureFiles files;
    AnimatedImage image(files.Gif("two.gif", { 3, 6 }, 4, 4));
    image.SetLengthenLastFrame(false);
    // Two steps are needed to reach the second frame, since the first one selects frame 0 again.
    image.NextFrame();
    image.NextFrame();
    EXPECT_EQ(FramePixel(image), kBlue);
    EXPECT_EQ(image.CurrentDelay(), 60) << "the last frame keeps its own delay";

    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        image.DrawFrame(painter, QPoint(1, 1));
        // Drawn at (1, 1), the 4 x 4 picture covers pixels 1 to 4, so (6, 6) is untouched.
        // Stretched to 8 x 8 it covers 1 to 8, which makes (8, 8) its last pixel and (9, 9) the
        // first one outside.
        EXPECT_EQ(canvas.pixel(6, 6), kWhite) << "at its own size";
        image.SetDrawSize(QSize(8, 8), true);
        image.DrawFrame(painter, QPoint(1, 1));
    }
    EXPECT_EQ(canvas.pixel(8, 8), kBlue) << "scaled to the draw size";
    EXPECT_EQ(canvas.pixel(9, 9), kWhite);
}

// The two loaders treat bad files differently. A missing GIF still counts as loaded, with size 0 x
// 0 and no frames, while a missing or empty still leaves kNothing and the size 18 x 19. A still
// that exists but cannot be decoded counts as loaded with size 0 x 0. Stills report 0 frames even
// when they are good.
TEST(FacePicture, LoadsAndReportsSizesForEveryKindOfFile)
{
    PictureFiles files;
    QImage png(5, 6, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
    }
    const struct {
        const char* name;
        bool animated;
        QString path;
        bool result;
        bool loaded;
        int width;
        int height;
        UINT frames;
        FacePicture::Kind kind;
    } cases[] = {
        { "two-frame gif", true, files.Gif("a.gif", { 0, 4 }, 32, 30), true, true, 32, 30, 2, FacePicture::kAnimated },
        { "missing gif", true, files.Missing("none.gif"), true, true, 0, 0, 0, FacePicture::kAnimated },
        { "undecodable gif", true, files.Write("junk.gif", "junk"), true, true, 0, 0, 0, FacePicture::kAnimated },
        { "empty path", true, QString(), false, false, 18, 19, 0, FacePicture::kNothing },
        { "png", false, files.Write("p.png", pngBytes), true, true, 5, 6, 0, FacePicture::kStill },
        { "missing still", false, files.Missing("none.jpg"), false, false, 18, 19, 0, FacePicture::kNothing },
        { "empty still", false, files.Write("empty.bmp", ""), false, false, 18, 19, 0, FacePicture::kNothing },
        { "undecodable still", false, files.Write("junk.jpg", "junk"), true, true, 0, 0, 0, FacePicture::kStill },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh picture per row keeps the result of one load out of the next.
        FacePicture picture;
        EXPECT_EQ(c.animated ? picture.LoadAnimated(c.path) : picture.LoadStill(c.path), c.result);
        EXPECT_EQ(picture.IsLoaded(), c.loaded);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        EXPECT_EQ(picture.GetFrameCount(), c.frames);
        EXPECT_EQ(picture.GetKind(), c.kind);
    }
}

TEST(FacePicture, DrawsFromItsMemoryCopyAtTheCornerWithoutScaling)
{
    PictureFiles files;
    const QString path = files.Gif("a.gif", { 0, 4 }, 4, 3);
    FacePicture animated;
    ASSERT_TRUE(animated.LoadAnimated(path));
    ASSERT_TRUE(QFile::remove(path)); // the file is neither locked nor read again

    QImage canvas(10, 10, QImage::Format_ARGB32);
    canvas.fill(kWhite);
    {
        QPainter painter(&canvas);
        // Only the corner of the rectangle matters. The 4 x 3 picture drawn at (3, 4) covers x 3
        // to 6 and y 4 to 6 although the rectangle is 1 x 1, so (6, 6) is red and its outer
        // neighbours stay white.
        animated.Draw(painter, QRect(3, 4, 1, 1));
    }
    EXPECT_EQ(canvas.pixel(3, 4), kRed);
    EXPECT_EQ(canvas.pixel(6, 6), kRed);
    EXPECT_EQ(canvas.pixel(7, 6), kWhite);
    EXPECT_EQ(canvas.pixel(6, 7), kWhite);
    EXPECT_EQ(canvas.pixel(2, 4), kWhite);

    // The first step shows red again, the second brings blue.
    animated.NextFrame();
    animated.NextFrame();
    canvas.fill(kWhite);
    // A picture whose GIF was missing counts as loaded, one that never loaded does not; neither
    // may paint.
    FacePicture missing;
    missing.LoadAnimated(files.Missing("gone.gif"));
    FacePicture empty;
    {
        QPainter painter(&canvas);
        animated.Draw(painter, QRect(0, 0, 4, 3));
        missing.Draw(painter, QRect(5, 5, 4, 4));
        empty.Draw(painter, QRect(5, 5, 4, 4));
    }
    EXPECT_EQ(canvas.pixel(0, 0), kBlue);
    EXPECT_EQ(canvas.pixel(5, 5), kWhite);

    animated.Clear();
    EXPECT_FALSE(animated.IsLoaded());
    canvas.fill(kWhite);
    {
        QPainter painter(&canvas);
        animated.Draw(painter, QRect(0, 0, 4, 3));
    }
    EXPECT_EQ(canvas.pixel(0, 0), kWhite);
}

// Gaps between steps: the first frame's own delay (short ones count 100 ms), then 400 ms for the last frame.
TEST(FacePicture, StepsWhenTheFrameDelayHasPassed)
{
    // The rows place the limit for short delays between 3 and 4 hundredths: 3 is stretched to 100
    // ms, 4 is kept as 40 ms.
    const struct {
        int firstDelay;
        DWORD firstGap;
    } cases[] = { { 0, 100 }, { 1, 100 }, { 3, 100 }, { 4, 40 }, { 7, 70 }, { 25, 250 } };
    PictureFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstDelay);
        CFakeTimerSource clock(1000);
        Registered one(files.Gif("a.gif", { c.firstDelay, 4 }));
        ASSERT_NE(one.picture.TimerEntry(), nullptr);
        // Long enough for four steps in the slowest row: with 250 ms they fall at 1010, 1260, 1660
        // and 1910.
        clock.Advance(1200);
        ASSERT_GE(one.owner.steps.size(), 4u);
        EXPECT_EQ(one.owner.steps[0], 1010u); // the first tick steps at once
        const std::vector<DWORD> gaps = Gaps(one.owner.steps);
        // Even gaps follow a step that selected the first frame, odd gaps one that selected the
        // last.
        for (std::size_t i = 0; i < gaps.size(); ++i)
            EXPECT_EQ(gaps[i], i % 2 == 0 ? c.firstGap : 400u) << "gap " << i;
        // The first step shows the first frame again; then the frames alternate.
        EXPECT_EQ(one.owner.colours[0], kRed);
        EXPECT_EQ(one.owner.colours[1], kRed);
        EXPECT_EQ(one.owner.colours[2], kBlue);
        EXPECT_EQ(one.owner.colours[3], kRed);
    }
}

TEST(AnimationTimer, RunsExactlyWhilePicturesAreRegistered)
{
    PictureFiles files;
    const QString gif = files.Gif("a.gif", { 4, 4 });
    CFakeTimerSource clock;
    EXPECT_FALSE(AnimationTimer::IsRunning());
    {
        Registered first(gif);
        EXPECT_TRUE(AnimationTimer::IsRunning());
        EXPECT_EQ(clock.ActiveTimers(), 1u);
        clock.Advance(5);
        Registered second(gif);
        EXPECT_EQ(clock.ActiveTimers(), 1u);
        // Both entries share one timer; serial numbers tell them apart and count up from 0.
        EXPECT_EQ(second.picture.TimerEntry()->timerId, first.picture.TimerEntry()->timerId);
        EXPECT_EQ(first.picture.TimerEntry()->serial, 0u);
        EXPECT_EQ(second.picture.TimerEntry()->serial, 1u);

        // Registered 5 ms apart, both run on every tick of the one timer.
        clock.Advance(5);
        EXPECT_EQ(first.owner.steps, std::vector<DWORD>{ 10 });
        EXPECT_EQ(second.owner.steps, std::vector<DWORD>{ 10 });

        // Clearing one picture removes just its own entry, and the other one keeps the timer
        // alive.
        first.picture.Clear();
        EXPECT_TRUE(AnimationTimer::IsRunning());
        EXPECT_EQ(AnimationTimer::EntryCount(), 1u);
    }
    // The end of the block destroyed the second picture, and with its entry the last reason for
    // the timer.
    EXPECT_FALSE(AnimationTimer::IsRunning());
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_EQ(AnimationTimer::Remove(nullptr), 0);

    Registered again(gif);
    EXPECT_EQ(clock.ActiveTimers(), 1u);
    // Numbering starts at 0 again once the list has been empty.
    EXPECT_EQ(again.picture.TimerEntry()->serial, 0u);
    clock.Advance(10);
    EXPECT_EQ(again.owner.steps.size(), 1u);
}

// The refusal must come without side effects: no timer may be started for an entry that is never
// made.
TEST(AnimationTimer, RefusesANullCallbackAndKeepsNoEntry)
{
    CFakeTimerSource clock;
    FacePicture picture;
    EXPECT_EQ(AnimationTimer::Add(&picture, nullptr, 10), nullptr);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
    EXPECT_EQ(AnimationTimer::EntryCount(), 0u);
}

// Four entries are registered in the order first, orphan, third, fourth, and three of them vanish
// within a single tick. The tick has to cope with an entry that goes before its turn, and with
// entries that go during their own callback. Only the first one is left afterwards.
TEST(AnimationTimer, CallbacksMayRemoveEntriesDuringATick)
{
    PictureFiles files;
    const QString gif = files.Gif("a.gif", { 4, 4 });
    CFakeTimerSource clock;
    auto first = std::make_unique<Registered>(gif);
    Registered orphan(gif);
    auto third = std::make_unique<Registered>(gif);
    auto fourth = std::make_unique<Registered>(gif);
    orphan.picture.SetOwner(nullptr); // unregisters itself on its tick

    // The first picture's step releases the fourth; the third releases itself.
    first->owner.onStep = [&] { fourth.reset(); };
    third->owner.onStep = [&] { third->picture.Clear(); };
    clock.Advance(10);

    EXPECT_EQ(first->owner.steps.size(), 1u);
    EXPECT_EQ(orphan.picture.TimerEntry(), nullptr);
    EXPECT_EQ(AnimationTimer::EntryCount(), 1u);
    EXPECT_TRUE(AnimationTimer::IsRunning());

    // This was the last entry, so the timer stops although the third picture object still exists.
    first.reset();
    EXPECT_FALSE(AnimationTimer::IsRunning());
    third.reset();
    // More time must not bring a timer back.
    clock.Advance(50);
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}

// The ownerless picture unregisters on its tick, so the list becomes empty inside the timer's own
// callback, and the timer must still stop.
TEST(AnimationTimer, ThePictureLeavingDuringTheLastTickStopsTheTimer)
{
    PictureFiles files;
    CFakeTimerSource clock;
    Registered only(files.Gif("a.gif", { 4, 4 }));
    only.picture.SetOwner(nullptr);
    clock.Advance(10);
    EXPECT_EQ(only.picture.TimerEntry(), nullptr);
    EXPECT_FALSE(AnimationTimer::IsRunning());
    EXPECT_EQ(clock.ActiveTimers(), 0u);
}
