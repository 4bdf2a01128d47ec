/*
 * Loads small generated pictures into the preview box and the hover preview, then grabs the
 * widgets and reads pixels to see what they paint. The pictures are written into the fixture's
 * temporary home. Animation runs on its fake clock, so a test loads a picture first and then
 * advances the clock to reach a later frame.
 */
#include "FacePreviewWnd.h"
#include "PersonalTestSupport.h"

#include <QImage>

using namespace paratest;

namespace {

class FacePreviewTest : public ParaTest {
protected:
    std::string Write(const QString& name, const QByteArray& bytes)
    {
        WriteBytes(m_home.file(name), bytes);
        return HomeFile(name);
    }

    // Reads what is painted, not the widget's state. Small pictures are centred, so even an
    // 8-pixel one covers this point.
    static QColor Centre(CFacePreviewWnd& box)
    {
        return box.grab().toImage().pixelColor(box.width() / 2, box.height() / 2);
    }
};

} // namespace

TEST_F(FacePreviewTest, AFrameShowsForItsDelayShortDelaysCountingAs100ms)
{
    CFacePreviewBox box(nullptr);
    box.LoadFile(Write(QStringLiteral("two.gif"), SolidGif(8, {0, 5})));
    // (colour, how long it was shown) in 20 ms steps of the fake clock.
    std::vector<std::pair<QColor, int>> runs;
    for (int t = 0; t <= 600; t += 20) {
        const QColor colour = Centre(box);
        if (runs.empty() || runs.back().first != colour)
            runs.push_back({colour, 0});
        runs.back().second += 20;
        m_clock.Advance(20);
    }
    // Also guards the bound below, which leaves out the last run because sampling may stop in the
    // middle of a frame. Run lengths are multiples of 20, so a 50 ms frame must be seen in at
    // least three samples, which count as 60.
    ASSERT_GE(runs.size(), 4u);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        SCOPED_TRACE(i);
        if (runs[i].first == QColor(Qt::red))
            EXPECT_GE(runs[i].second, 100) << "delay 0 shows for 100 ms";
        else if (runs[i].first == QColor(Qt::blue))
            EXPECT_GE(runs[i].second, 50) << "delay 5 shows for 50 ms";
        else
            ADD_FAILURE() << "unexpected colour";
    }
}

TEST_F(FacePreviewTest, SmallPicturesKeepTheirSizeLargeOnesAreSqueezedPerAxis)
{
    CFacePreviewBox box(nullptr);
    struct Case {
        int w;
        int h;
        QRect fitted;
    };
    const Case cases[] = {
        {10, 10, QRect(51, 51, 10, 10)},
        {200, 50, QRect(2, 31, 108, 50)},
        {300, 400, QRect(2, 2, 108, 108)},
    };
    // Each axis is capped at 108 on its own and centred from offset 2: a width of 200 becomes 108,
    // while a height of 50 stays and starts at 2 + (108 - 50) / 2 = 31.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        box.LoadFile(Write(QStringLiteral("still.png"), StillPicture(c.w, c.h, Qt::red, "PNG")));
        EXPECT_EQ(box.FittedRect(), c.fitted);
        const QImage shot = box.grab().toImage();
        EXPECT_EQ(shot.pixelColor(c.fitted.center()), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(58, 141, 207)) << "the frame";
    }
}

TEST_F(FacePreviewTest, MissingOrBrokenPicturesLeaveTheBoxEmpty)
{
    CFacePreviewBox box(nullptr);
    box.LoadFile(Write(QStringLiteral("a.gif"), SolidGif(8, {10, 10})));
    EXPECT_EQ(Centre(box), QColor(Qt::red));
    // The good GIF before this left an animation running, so the first failing load has to stop
    // its timer as well as clear the picture.
    for (const std::string& path : {Write(QStringLiteral("broken.gif"), "GIF89a"), HomeFile(QStringLiteral("none.jpg")),
                                    std::string()}) {
        SCOPED_TRACE(path);
        box.LoadFile(path);
        EXPECT_EQ(box.Shown().ready, 0);
        EXPECT_EQ(Centre(box), QColor(Qt::white));
        EXPECT_EQ(m_clock.ActiveTimers(), 0u) << "nothing left animating";
    }
}

TEST_F(FacePreviewTest, TheHoverPreviewCopiesTheRecordItShows)
{
    QWidget owner;
    CFaceHoverPreview preview(&owner, nullptr);
    EXPECT_EQ(preview.size(), QSize(84, 84));
    auto record = std::make_unique<EmoticonRecord>();
    record->SetPath(Write(QStringLiteral("b.gif"), SolidGif(8, {10, 10})));
    record->SetTip("tip");
    preview.LoadHovered(record.get());
    // Frees the record before anything is read back, so the tip and the frames must come from the
    // preview's own copy.
    record.reset();
    EXPECT_EQ(std::string(preview.Shown().tip), "tip");
    EXPECT_EQ(Centre(preview), QColor(Qt::red));
    m_clock.Advance(200);
    EXPECT_EQ(Centre(preview), QColor(Qt::blue)) << "it animates on its own copy";
    preview.LoadHovered(nullptr);
    EXPECT_EQ(Centre(preview), QColor(Qt::white));
}
