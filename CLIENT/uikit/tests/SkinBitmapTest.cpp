/*
 * Checks how skin pictures are found, decoded, dropped, reloaded and drawn. Tests that need files
 * write small solid pictures, or deliberately broken bytes, into a temporary program folder and
 * load them through the picture classes by relative name. Drawing tests paint onto an in-memory
 * image and read back pixels on both sides of an edge, so an offset of one pixel shows. The
 * three-part tests use a source whose colours encode the column, which tells exactly which part
 * landed where.
 */
#include "GdiPlusImage.h"
#include "PictureFile.h"
#include "PictureHelpers.h"
#include "ProgramFolder.h"
#include "SkinBitmap.h"
#include "StreamImage.h"
#include "ThreePartBitmap.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// RGB32 has no transparency, so pixels read back compare equal to qRgb values.
QImage Solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// Missing folders are created first. A failed ASSERT_TRUE leaves only this helper, so the calling
// test is marked as failed but carries on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray BmpBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

void PutLe32(QByteArray& bytes, int offset, quint32 value)
{
    // Four bytes are written in place, so offset + 4 must lie within the array.
    qToLittleEndian(value, bytes.data() + offset);
}

// Bitwise CRC-32 as PNG uses it, starting from all ones and inverted at the end. Subtracting the
// low bit from 0 gives a mask of all ones or all zeros, which applies the polynomial without a
// branch.
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= static_cast<quint8>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that declares a huge size but holds no pixels.
QByteArray HugePngHeader()
{
    QByteArray ihdr("IHDR");
    QByteArray fields(13, '\0');
    qToBigEndian<quint32>(100000, fields.data());
    qToBigEndian<quint32>(100000, fields.data() + 4);
    // Bit depth 8 and colour type 2, plain RGB. At 100000 x 100000 pixels that would take
    // 30,000,000,000 bytes once decoded.
    fields[8] = 8;
    fields[9] = 2;
    ihdr += fields;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(13, length.data());
    QByteArray crc(4, '\0');
    // The checksum covers the chunk type and its fields but not the length. It has to be right, or
    // a decoder could reject the file for that reason and the size would go untested.
    qToBigEndian<quint32>(Crc32(ihdr), crc.data());
    return png + length + ihdr + crc;
}

class SkinBitmapTest : public ::testing::Test {
protected:
    vortest::TempHome home;
};

TEST_F(SkinBitmapTest, RelativePathLoadsFromTheProgramFolder)
{
    WriteBytes(home.file("skins/a.bmp"), BmpBytes(Solid(7, 5, Qt::red)));
    CSkinBitmap bitmap;
    // The backslash in the name must be understood as a folder separator, and FilePath reports the
    // path with forward slashes.
    ASSERT_TRUE(bitmap.LoadFromPath("skins\\a.bmp", false));
    EXPECT_EQ(bitmap.Width(), 7);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(bitmap.FilePath(), home.path() + "/skins/a.bmp");

    CSkinBitmap absolute;
    EXPECT_TRUE(absolute.LoadFromPath(home.file("skins/a.bmp"), false));
    EXPECT_EQ(absolute.FilePath(), home.file("skins/a.bmp"));
}

TEST_F(SkinBitmapTest, OtherSpellingsOfTheSkinFolderFindTheFile)
{
    WriteBytes(home.file("skins/caption/close_normal.bmp"), BmpBytes(Solid(16, 16, Qt::red)));
    // One spelling doubles the slashes and the other mixes case and backslashes. Both must lead to
    // the lower-case file, also on a file system that tells case apart.
    for (const char* spelling : {"Skins//caption//close_normal.bmp", "SKins\\Caption\\close_normal.bmp"}) {
        CSkinBitmap bitmap;
        EXPECT_TRUE(bitmap.LoadFromPath(spelling, false)) << spelling;
        EXPECT_EQ(bitmap.FilePath(), home.file("skins/caption/close_normal.bmp")) << spelling;
    }
}

TEST_F(SkinBitmapTest, LoadWithoutReplaceKeepsTheOldPicture)
{
    WriteBytes(home.file("red.bmp"), BmpBytes(Solid(4, 4, Qt::red)));
    WriteBytes(home.file("blue.bmp"), BmpBytes(Solid(6, 6, Qt::blue)));
    CSkinBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile("red.bmp", false));
    // The second argument allows replacing a picture already held. Without it the load is refused
    // and the 4 x 4 picture stays.
    EXPECT_FALSE(bitmap.LoadFromFile("blue.bmp", false));
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_TRUE(bitmap.LoadFromFile("blue.bmp", true));
    EXPECT_EQ(bitmap.Width(), 6);
}

TEST_F(SkinBitmapTest, DroppedPictureIsReloadedOnTheNextDraw)
{
    WriteBytes(home.file("skins/caption/close_normal.bmp"), BmpBytes(Solid(16, 16, Qt::green)));
    CSkinBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromResource(883, false));
    EXPECT_EQ(bitmap.ResourceId(), 883u);
    // Only the pixels are dropped. The object still knows its source, so the Draw below can load
    // the picture again.
    bitmap.DeleteObject();
    EXPECT_FALSE(bitmap.IsLoaded());

    QImage target = Solid(20, 20, Qt::white);
    QPainter p(&target);
    EXPECT_TRUE(bitmap.Draw(&p, 2, 2));
    p.end();
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 255, 0));
    // The picture covers 2 to 2 + 16 - 1 = 17, which makes 18 the first untouched pixel.
    EXPECT_EQ(target.pixel(17, 17), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(18, 18), qRgb(255, 255, 255));
}

TEST_F(SkinBitmapTest, MissingOrDamagedFilesDrawNothing)
{
    WriteBytes(home.file("junk.bmp"), QByteArray("BM this is not a picture at all"));
    WriteBytes(home.file("huge.png"), HugePngHeader());
    QImage target = Solid(4, 4, Qt::white);
    QPainter p(&target);
    for (const char* name : {"missing.bmp", "junk.bmp", "huge.png"}) {
        CSkinBitmap bitmap;
        // The three names stand for a file that is absent, one that cannot be decoded and one that
        // declares too large a size. Drawing afterwards must fail too, as the reload it may try
        // meets the same file.
        EXPECT_FALSE(bitmap.LoadFromFile(name, false)) << name;
        EXPECT_FALSE(bitmap.Draw(&p, 0, 0)) << name;
        EXPECT_FALSE(bitmap.DrawStretched(&p, 0, 0, 4, 4, 0, 0, 1, 1)) << name;
    }
    CSkinBitmap unknown;
    EXPECT_FALSE(unknown.LoadFromResource(1, false));
    CSkinBitmap empty;
    // A null painter is refused with a false result.
    EXPECT_FALSE(empty.Draw(nullptr, 0, 0));
}

TEST_F(SkinBitmapTest, HugeDeclaredSizeIsRefusedBeforeDecoding)
{
    EXPECT_TRUE(DecodePictureBytes(HugePngHeader()).isNull());
    EXPECT_FALSE(PictureSizeAllowed(kMaxPictureSide + 1, 1));
    EXPECT_FALSE(PictureSizeAllowed(8000, 8000));
    EXPECT_TRUE(PictureSizeAllowed(240, 28));
}

TEST_F(SkinBitmapTest, BmpFileReaderChecksItsHeaders)
{
    const QByteArray good = BmpBytes(Solid(5, 3, Qt::blue));
    // The changes below rely on the BMP layout: file size at byte 2, header size at 14 and width
    // at 18. A header other than the 40-byte one would shift the meaning of what is patched.
    ASSERT_EQ(qFromLittleEndian<quint32>(good.constData() + 14), 40u);

    QByteArray wrongSize = good;
    PutLe32(wrongSize, 2, static_cast<quint32>(good.size() + 1));
    QByteArray v4Header = good;
    PutLe32(v4Header, 14, 108);
    QByteArray shortPixels = good.left(good.size() - 4);
    // The size field is corrected to the shortened length, so that only a check of the pixel data
    // itself can reject this file.
    PutLe32(shortPixels, 2, static_cast<quint32>(shortPixels.size()));
    QByteArray hugeWidth = good;
    PutLe32(hugeWidth, 18, 1u << 30);
    QByteArray notBm = good;
    notBm[0] = 'X';

    const struct {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"good.bmp", good, true},
        {"size.bmp", wrongSize, false},
        {"v4.bmp", v4Header, false},
        {"short.bmp", shortPixels, false},
        {"wide.bmp", hugeWidth, false},
        {"type.bmp", notBm, false},
    };
    for (const auto& c : cases) {
        WriteBytes(home.file(c.name), c.bytes);
        CSkinBitmap bitmap;
        EXPECT_EQ(bitmap.LoadBmpFile(c.name, false), c.ok) << c.name;
        EXPECT_EQ(bitmap.IsLoaded(), c.ok) << c.name;
        // The path is recorded even when the load fails.
        EXPECT_EQ(bitmap.FilePath(), home.file(c.name));
    }
    CSkinBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBmpFile("good.bmp", false));
    EXPECT_EQ(bitmap.GetHeader().width, 5);
    // Pixel (4, 2) is the last column of the last row in the 5 x 3 picture.
    EXPECT_EQ(QColor(bitmap.Image().pixel(4, 2)), QColor(Qt::blue));
    // Not reloadable: once dropped it stays empty.
    bitmap.DeleteObject();
    EXPECT_FALSE(bitmap.EnsureLoaded());
}

TEST(DrawTransparentBitmap, KeyPixelsKeepTheDestination)
{
    QImage src = Solid(4, 2, Qt::magenta);
    src.setPixel(1, 0, qRgb(10, 20, 30));
    QImage dst = Solid(8, 4, Qt::white);
    QPainter p(&dst);
    DrawTransparentBitmap(p, 2, 1, 4, 2, src, 0, 0, 4, 2, MakeColorRef(255, 0, 255));
    // Stretched twice as wide: one source column covers two target columns.
    DrawTransparentBitmap(p, 0, 3, 8, 1, src, 0, 0, 4, 1, MakeColorRef(255, 0, 255));
    p.end();
    // Source pixel (1, 0) lands at (2 + 1, 1 + 0). Its neighbours are in the key colour and leave
    // the white target as it was.
    EXPECT_EQ(dst.pixel(3, 1), qRgb(10, 20, 30));
    EXPECT_EQ(dst.pixel(2, 1), qRgb(255, 255, 255));
    EXPECT_EQ(dst.pixel(5, 2), qRgb(255, 255, 255));
    // The stretch factor is 8 / 4 = 2, so source column 1 fills columns 2 and 3, and column 4 is
    // key colour again.
    EXPECT_EQ(dst.pixel(2, 3), qRgb(10, 20, 30));
    EXPECT_EQ(dst.pixel(3, 3), qRgb(10, 20, 30));
    EXPECT_EQ(dst.pixel(4, 3), qRgb(255, 255, 255));
}

TEST(CopyToMemoryDC, CopiesFromTheOrigin)
{
    QImage src = Solid(10, 10, Qt::white);
    src.setPixel(0, 0, qRgb(1, 2, 3));
    QImage copy;
    // The numbers are left, top, right and bottom, giving a copy of 9 - 5 = 4 by 8 - 5 = 3. They
    // set only the size: the marked pixel at the source's (0, 0) is found in the copy, not the
    // white one at (5, 5).
    ASSERT_TRUE(CopyToMemoryDC(src, copy, 5, 5, 9, 8));
    EXPECT_EQ(copy.size(), QSize(4, 3));
    EXPECT_EQ(copy.pixel(0, 0), qRgb(1, 2, 3));
    // Equal left and right edges make the width zero, which is refused.
    EXPECT_FALSE(CopyToMemoryDC(src, copy, 5, 5, 5, 8));
    EXPECT_FALSE(CopyToMemoryDC(QImage(), copy, 0, 0, 2, 2));
}

TEST_F(SkinBitmapTest, StreamAndGdiPlusImagesLoadOnce)
{
    WriteBytes(home.file("p.png"), [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Solid(9, 4, Qt::yellow).save(&buffer, "PNG");
        return bytes;
    }());
    WriteBytes(home.file("junk.png"), QByteArray("not a png"));

    CStreamImage stream;
    EXPECT_FALSE(stream.Load(home.file("none.png")));
    ASSERT_TRUE(stream.Load(home.file("p.png")));
    EXPECT_TRUE(stream.Load(home.file("junk.png"))); // already holds a picture: not read again
    EXPECT_EQ(stream.GetHBitmap().size(), QSize(9, 4));
    CStreamImage junk;
    // This class reports success once the file could be read. Undecodable content shows only as a
    // null bitmap, so a caller has to check that as well.
    EXPECT_TRUE(junk.Load(home.file("junk.png")));
    EXPECT_TRUE(junk.GetHBitmap().isNull());

    CGdiPlusImage image;
    EXPECT_FALSE(image.Load("none.png"));
    EXPECT_EQ(image.GetWidth(), 0u);
    // Here undecodable content does fail the load, and the failure leaves the object free to load
    // a good file next.
    EXPECT_FALSE(image.Load("junk.png"));
    ASSERT_TRUE(image.Load("p.png"));
    EXPECT_EQ(image.GetWidth(), 9u);
    EXPECT_EQ(image.GetHeight(), 4u);
    // A held picture blocks a second load, even of the same file, until Release is called.
    EXPECT_FALSE(image.Load("p.png"));

    QImage target = Solid(18, 8, Qt::white);
    QPainter p(&target);
    EXPECT_TRUE(image.Draw(&p, 0, 0, 18, 8, 0, 0, 9, 4));
    p.end();
    EXPECT_EQ(target.pixel(9, 4), qRgb(255, 255, 0));
    image.Release();
    EXPECT_TRUE(image.Load("p.png"));
}

TEST_F(SkinBitmapTest, JpegGoesUnderTheProgramFolder)
{
    ASSERT_TRUE(CGdiPlusImage::SaveAsJpeg(Solid(8, 8, Qt::gray), "shot.jpg"));
    // The relative name given above must end up in the program folder, whatever the working
    // directory is.
    QImage back(home.file("shot.jpg"));
    EXPECT_EQ(back.size(), QSize(8, 8));
    EXPECT_FALSE(CGdiPlusImage::SaveAsJpeg(QImage(), "none.jpg"));
}

// A 221-pixel source cut at 60 and 70: left part green, middle blue, right part coded by column.
QImage ThreePartSource()
{
    QImage source(221, 6, QImage::Format_RGB32);
    for (int x = 0; x < 221; ++x) {
        // Red carries the column within the right part, 0 to 150 over 221 - 70 = 151 columns, so a
        // sampled pixel names its own source column.
        const QRgb c = x < 60 ? qRgb(0, 255, 0) : x < 70 ? qRgb(0, 0, 255) : qRgb(x - 70, 0, 200);
        for (int y = 0; y < 6; ++y)
            source.setPixel(x, y, c);
    }
    return source;
}

QImage DrawThreePart(const CThreePartBitmap& bitmap, int w, int h)
{
    // Five white columns are left on each side, which exposes drawing outside the requested width.
    QImage target = Solid(w + 10, h, Qt::white);
    QPainter p(&target);
    bitmap.Draw(&p, 5, 0, w, h);
    return target;
}

TEST(CThreePartBitmap, NarrowWidthShowsHalfTheLeftAndTheRightEnd)
{
    CThreePartBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromImage(ThreePartSource(), 60, 70, true));
    EXPECT_EQ(bitmap.First().width(), 60);
    EXPECT_EQ(bitmap.Middle().width(), 10);
    EXPECT_EQ(bitmap.Last().width(), 151);

    // 100 is less than 2 * min(60, 151) = 120, so neither end fits beyond the middle and each gets
    // 50 columns.
    const QImage out = DrawThreePart(bitmap, 100, 6);
    EXPECT_EQ(out.pixel(4, 3), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(5, 3), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(5 + 49, 3), qRgb(0, 255, 0));
    // The right part starts at x = -51, so column 50 shows its column 101.
    EXPECT_EQ(out.pixel(5 + 50, 3), qRgb(101, 0, 200));
    EXPECT_EQ(out.pixel(5 + 99, 3), qRgb(150, 0, 200));
    EXPECT_EQ(out.pixel(5 + 100, 3), qRgb(255, 255, 255));
}

TEST(CThreePartBitmap, WideWidthTilesTheMiddleAndStretchesTheHeight)
{
    CThreePartBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromImage(ThreePartSource(), 60, 70, true));
    // The right part starts at 400 - 151 = 249. The middle fills columns 60 to 248, 189 in all, so
    // its last 10-pixel tile is cut to 9.
    const QImage out = DrawThreePart(bitmap, 400, 12);
    for (int y : {0, 11}) {
        EXPECT_EQ(out.pixel(5 + 59, y), qRgb(0, 255, 0));
        EXPECT_EQ(out.pixel(5 + 60, y), qRgb(0, 0, 255));
        EXPECT_EQ(out.pixel(5 + 248, y), qRgb(0, 0, 255));
        EXPECT_EQ(out.pixel(5 + 249, y), qRgb(0, 0, 200));
        EXPECT_EQ(out.pixel(5 + 399, y), qRgb(150, 0, 200));
    }
}

TEST(CThreePartBitmap, MiddleWidthDrawsTheNarrowerEndWhole)
{
    CThreePartBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromImage(ThreePartSource(), 60, 70, true));
    // 2 * min(60, 151) < 180 <= 60 + 151: the wider right end goes first, the left stays whole over it.
    const QImage out = DrawThreePart(bitmap, 180, 6);
    EXPECT_EQ(out.pixel(5 + 59, 3), qRgb(0, 255, 0));
    // The right end starts at 180 - 151 = 29, so column 60 shows its column 60 - 29 = 31.
    EXPECT_EQ(out.pixel(5 + 60, 3), qRgb(31, 0, 200));
}

TEST(CThreePartBitmap, VerticalKindAndBadCuts)
{
    QImage source(4, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, y < 5 ? qRgb(255, 0, 0) : y < 10 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
    CThreePartBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromImage(source, 5, 10, false));
    QImage target = Solid(4, 60, Qt::white);
    QPainter p(&target);
    bitmap.Draw(&p, 0, 0, 4, 60);
    p.end();
    // The parts are 5, 5 and 20 rows high. In a height of 60 the last starts at 60 - 20 = 40, and
    // the middle repeats over rows 5 to 39.
    EXPECT_EQ(target.pixel(1, 4), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(1, 5), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(1, 39), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(1, 40), qRgb(0, 255, 0));

    CThreePartBitmap bad;
    // With the first cut behind the second the call still returns true, so IsLoaded is what tells
    // whether there is something to draw.
    EXPECT_TRUE(bad.LoadFromImage(source, 20, 10, false));
    EXPECT_FALSE(bad.IsLoaded());
    CThreePartBitmap zeroMiddle;
    // Equal cuts are accepted and give a middle of height 0, a step by which tiling would not
    // advance.
    ASSERT_TRUE(zeroMiddle.LoadFromImage(source, 5, 5, false));
    QImage t2 = Solid(4, 60, Qt::white);
    QPainter p2(&t2);
    zeroMiddle.Draw(&p2, 0, 0, 4, 60); // must end although the middle is empty
    p2.end();
    EXPECT_EQ(t2.pixel(1, 59), qRgb(0, 255, 0));
}

} // namespace
