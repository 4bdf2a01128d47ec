/*
 * Checks two picture holders by loading pictures, drawing them into an image and comparing single
 * pixels. The strip test works on a real child widget and reads it through a grab of its parent,
 * so what the strip leaves unpainted appears in the parent's colour. The other tests draw straight
 * onto a canvas filled with a known colour. Log capture starts just before the failing load, so
 * earlier messages do not count.
 */
#include "OlePicture.h"
#include "PictureStatic.h"

#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PictureStatic, ThePictureFillsTheStripAndTheTextStartsTopLeft)
{
    vortest::TempHome home;
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette back = parent.palette();
    back.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(back);
    parent.resize(240, 60);
    CPictureStatic strip(&parent);
    strip.setGeometry(0, 0, 228, 40);
    strip.SetText(QStringLiteral("WWWW"));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    // Without a picture only the text is drawn; the parent shows through everywhere else.
    QImage shot = parent.grab(strip.geometry()).toImage();
    EXPECT_EQ(QColor(shot.pixel(200, 30)), QColor(10, 200, 10));
    bool textAtTopLeft = false;
    // The scan covers x 3 to 19 and y 3 to 17. One fully black pixel is enough, so the exact glyph
    // shapes of the font do not matter.
    for (int y = 3; y < 18; ++y) {
        for (int x = 3; x < 20; ++x)
            textAtTopLeft |= QColor(shot.pixel(x, y)) == QColor(Qt::black);
    }
    EXPECT_TRUE(textAtTopLeft);

    // Two loads in a row: the later comparison uses picture 803, so the second load has to replace
    // the first.
    ASSERT_TRUE(strip.SetBitmap(804));
    ASSERT_TRUE(strip.SetBitmap(803));
    strip.update();
    shot = parent.grab(strip.geometry()).toImage();
    // 114 by 20 stretched twice each way: picture pixel (100, 19) lands at (200, 38).
    const QImage picture(home.file(QString::fromLatin1(SkinResourcePath(803))));
    EXPECT_EQ(shot.pixel(201, 39), picture.pixel(100, 19));

    vortest::LogCapture log;
    // A failed load also drops the picture held before, so Loaded() turns false although 803 was
    // showing.
    EXPECT_FALSE(strip.SetBitmap(99999));
    EXPECT_FALSE(strip.Loaded());
    EXPECT_EQ(log.lines(QStringLiteral("picture strip:")).size(), 1);
}

class OlePictureTest : public ::testing::Test {
protected:
    vortest::TempHome home;
};

TEST_F(OlePictureTest, AZeroRectangleDrawsAtTheNaturalSize)
{
    QImage source(6, 4, QImage::Format_RGB32);
    source.fill(Qt::blue);
    ASSERT_TRUE(source.save(home.file("p.png")));
    COlePicture picture;
    ASSERT_TRUE(picture.LoadFromFile(home.file("p.png")));
    EXPECT_EQ(picture.GetSizeInPixels(), QSize(6, 4));
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        EXPECT_TRUE(picture.Render(&p, 0, 0, 0, 0));
        // At its natural size the picture would end at (15, 13), so blue at (19, 19) proves that
        // it was stretched.
        EXPECT_TRUE(picture.Render(&p, 10, 10, 20, 20));
    }
    EXPECT_EQ(QColor(canvas.pixel(5, 3)), QColor(Qt::blue));
    EXPECT_EQ(QColor(canvas.pixel(6, 3)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(19, 19)), QColor(Qt::blue));
    picture.Free();
    // Freeing a holder that is already empty must be harmless.
    picture.Free();
    EXPECT_EQ(picture.GetSizeInPixels(), QSize(0, 0));
}

TEST_F(OlePictureTest, FilesThatAreNoPictureLeaveNone)
{
    QImage source(8, 8, QImage::Format_RGB32);
    source.fill(Qt::red);
    ASSERT_TRUE(source.save(home.file("good.jpg"), "JPEG"));
    QFile good(home.file("good.jpg"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray jpeg = good.readAll();
    const struct {
        const char* name;
        // The cut file keeps the first 20 bytes of a real JPEG: it starts like a picture but
        // cannot be decoded.
        QByteArray bytes;
    } cases[] = {{"text", "no picture here"}, {"cut jpeg", jpeg.left(20)}, {"empty", QByteArray()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(home.file("bad"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        COlePicture picture;
        // A good picture goes in first, so the checks below also prove that the bad file pushed it
        // out.
        ASSERT_TRUE(picture.LoadFromFile(home.file("good.jpg")));
        vortest::LogCapture log;
        // The result tells whether the file could be read, not whether it held a picture; the
        // missing file at the end gives false.
        EXPECT_TRUE(picture.LoadFromFile(home.file("bad")));
        EXPECT_FALSE(picture.HasPicture());
        EXPECT_EQ(picture.GetSizeInPixels(), QSize(0, 0));
        // Only our own line; the decoder may add its own complaints.
        EXPECT_EQ(log.lines(QStringLiteral("picture:")).size(), 1);
        QImage canvas(4, 4, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        // Rendering without a picture still reports success and leaves the canvas white.
        EXPECT_TRUE(picture.Render(&p, 0, 0, 4, 4));
        p.end();
        EXPECT_EQ(QColor(canvas.pixel(1, 1)), QColor(Qt::white));
    }
    COlePicture missing;
    EXPECT_FALSE(missing.LoadFromFile(home.file("missing.png")));
}

} // namespace
