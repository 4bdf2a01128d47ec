/*
 * These tests build BMP files byte by byte, feed them to CDibBitmap and check which it accepts,
 * which palette and pixels result, and that refused input leaves no picture behind. BmpFields
 * describes a file, MakeBmp turns it into bytes, and Read passes those to the bitmap through a
 * memory buffer. Later tests go the other way, from a QImage through a saved file and back, and
 * also cover numbered pictures and drawing. Log lines are counted by a capture that must exist
 * before the call under test.
 */
#include "DibBitmap.h"

#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A BMP file made by hand: its headers say what the fields below say, whatever the pixel data holds.
struct BmpFields {
    // The defaults describe a 2 x 2 picture of 24 bits without a colour table. They become a
    // readable file once 16 bytes of pixels are added.
    QByteArray signature = "BM";
    quint32 headerSize = 40;
    qint32 width = 2;
    qint32 height = 2;
    quint16 bits = 24;
    quint32 compression = 0;
    quint32 colours = 0;
    int tableEntries = 0;
    QByteArray pixels;
    // Bytes the file claims beyond what it holds (bfSize), and bytes cut from its end.
    qint64 claimedExtra = 0;
    int cut = 0;
};

// Writes the value with its lowest byte first whatever the byte order of the host, as BMP headers
// require.
template <typename T>
void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    out.append(bytes, sizeof(T));
}

// Joins a 14-byte file header, the info header, the colour table and the pixels. With the defaults
// and 16 pixel bytes the pixels start at 14 + 40 = 54 and the file has 70 bytes.
QByteArray MakeBmp(const BmpFields& s, const std::function<void(QByteArray&)>& table = {})
{
    QByteArray info;
    Put<quint32>(info, s.headerSize);
    Put<qint32>(info, s.width);
    Put<qint32>(info, s.height);
    Put<quint16>(info, 1);
    Put<quint16>(info, s.bits);
    Put<quint32>(info, s.compression);
    Put<quint32>(info, 0);
    Put<qint32>(info, 2835);
    Put<qint32>(info, 2835);
    Put<quint32>(info, s.colours);
    Put<quint32>(info, 0);
    // Brings the block to the length its own first field states, so a 12-byte or 108-byte header
    // is consistent in itself and the pixel offset still fits.
    info.resize(s.headerSize);
    QByteArray colourTable;
    if (table)
        table(colourTable);
    // The offset counts the table bytes really added, not the colours field: sixteen entries of
    // four bytes give 14 + 40 + 64 = 118.
    const quint32 offset = 14 + info.size() + colourTable.size();
    QByteArray file = s.signature.left(2);
    // The sum is formed in 64 bits, so a negative claimedExtra works: -40 makes a 70-byte file
    // claim 30 bytes, less than its data offset of 54.
    Put<quint32>(file, static_cast<quint32>(offset + s.pixels.size() + s.claimedExtra));
    Put<quint32>(file, 0);
    Put<quint32>(file, offset);
    file += info + colourTable + s.pixels;
    // Cutting comes after the size was written, so the file claims more bytes than it holds.
    file.chop(s.cut);
    return file;
}

// 2 x 2, 24 bits: red and white on top, blue and green below (rows stored bottom first, padded to 8 bytes).
QByteArray TwentyFourBitPixels()
{
    // The length is given explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    return QByteArray("\xFF\x00\x00\x00\xFF\x00\x00\x00"
                      "\x00\x00\xFF\xFF\xFF\xFF\x00\x00",
        16);
}

// 3 x 2, 4 bits: indexes 1 2 3 on top, 4 5 6 below; entry i is (16 i, 0, 255 - 16 i).
QByteArray FourBitPixels()
{
    // Each byte holds two indexes, the left pixel in the upper half. Three pixels need 12 bits,
    // and the row is padded to 4 bytes.
    return QByteArray("\x45\x60\x00\x00\x12\x30\x00\x00", 8);
}

// Entries are stored as blue, green, red and a reserved byte. Entry 3 has blue 255 - 48 = 207 and
// red 48, which reads back as qRgb(48, 0, 207).
void SixteenColours(QByteArray& table)
{
    for (int i = 0; i < 16; ++i) {
        table.append(static_cast<char>(255 - 16 * i));
        table.append('\0');
        table.append(static_cast<char>(16 * i));
        table.append('\0');
    }
}

bool Read(CDibBitmap& dib, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return dib.ReadFile(buffer);
}

struct RefusedCase {
    const char* name;
    BmpFields fields;
};

// Starts from a readable file and applies the change, so a case names just what it breaks.
BmpFields With(const std::function<void(BmpFields&)>& change)
{
    BmpFields fields;
    fields.pixels = TwentyFourBitPixels();
    change(fields);
    return fields;
}

TEST(DibBitmapReadFile, DamagedOrForeignFilesAreRefusedWithOneLogLine)
{
    // Two cases look alike but differ: with cut = 3 the header claims 70 bytes and 67 are there,
    // while with 4 pixel bytes chopped the sizes agree but 12 bytes cannot fill two rows of 8. In
    // the huge width case a row of 0x7FFFFFFF pixels of 24 bits has more bits than 32-bit
    // arithmetic can count.
    const RefusedCase cases[] = {
        {"12-byte header", With([](BmpFields& s) { s.headerSize = 12; })},
        {"108-byte header", With([](BmpFields& s) { s.headerSize = 108; })},
        {"bad signature", With([](BmpFields& s) { s.signature = "BA"; })},
        {"short pixel data", With([](BmpFields& s) { s.cut = 3; })},
        {"pixel data shorter than the rows", With([](BmpFields& s) { s.pixels.chop(4); })},
        {"size below the data offset", With([](BmpFields& s) { s.claimedExtra = -40; })},
        {"huge width", With([](BmpFields& s) { s.width = 0x7FFFFFFF; })},
        {"huge height", With([](BmpFields& s) { s.height = 0x40000000; s.claimedExtra = 0x7FFFFFF0; })},
        {"bit count 3", With([](BmpFields& s) { s.bits = 3; })},
        {"17 colours for 4 bits", With([](BmpFields& s) { s.bits = 4; s.colours = 17; })},
        {"run-length compressed", With([](BmpFields& s) { s.compression = 1; })},
        {"top-down rows", With([](BmpFields& s) { s.height = -2; })},
        {"no pixels at all", With([](BmpFields& s) { s.width = 0; })},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A picture held before is dropped by the refusal.
        CDibBitmap dib;
        ASSERT_TRUE(Read(dib, MakeBmp(With([](BmpFields&) {}))));
        // Capturing starts after the good file was read, so the count below covers the refusal
        // alone.
        vortest::LogCapture log;
        EXPECT_FALSE(Read(dib, MakeBmp(c.fields)));
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_EQ(dib.GetColorTable(), nullptr);
        EXPECT_EQ(dib.GetPalette(), nullptr);
        EXPECT_TRUE(dib.ToImage().isNull());
        EXPECT_EQ(log.lines(QStringLiteral("bitmap:")).size(), 1);
    }
    vortest::LogCapture log;
    CDibBitmap dib;
    EXPECT_FALSE(Read(dib, QByteArray("BM")));
    EXPECT_FALSE(Read(dib, QByteArray()));
    // Both inputs are too short for a file header, and each refusal logs its own line.
    EXPECT_EQ(log.lines(QStringLiteral("bitmap:")).size(), 2);
}

TEST(DibBitmapReadFile, ATwentyFourBitFileHasNoPalette)
{
    CDibBitmap dib;
    BmpFields fields;
    fields.pixels = TwentyFourBitPixels();
    ASSERT_TRUE(Read(dib, MakeBmp(fields)));
    EXPECT_TRUE(dib.RowsFromFile());
    EXPECT_EQ(dib.GetBitCount(), 24u);
    EXPECT_EQ(dib.GetPalette(), nullptr);
    const QImage image = dib.ToImage();
    // The file stores the bottom row first, so red at the top left shows that ToImage() puts the
    // rows the right way up.
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(0, 1)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::green));
}

TEST(DibBitmapReadFile, AFourBitFileWithSixteenColoursHasASixteenEntryPalette)
{
    CDibBitmap dib;
    BmpFields fields;
    fields.width = 3;
    fields.bits = 4;
    fields.colours = 16;
    fields.pixels = FourBitPixels();
    ASSERT_TRUE(Read(dib, MakeBmp(fields, SixteenColours)));
    ASSERT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPalette()->Colors().size(), 16);
    EXPECT_EQ(dib.GetPalette()->Colors()[3], qRgb(48, 0, 207));
    const QImage image = dib.ToImage();
    EXPECT_EQ(image.pixel(0, 0), qRgb(16, 0, 239));
    EXPECT_EQ(image.pixel(2, 0), qRgb(48, 0, 207));
    // The last pixel of the lower row has index 6: red 16 * 6 = 96 and blue 255 - 96 = 159.
    EXPECT_EQ(image.pixel(2, 1), qRgb(96, 0, 159));
}

TEST(DibBitmapFiles, WrittenFilesReadBackTheSame)
{
    QImage indexed(5, 3, QImage::Format_Indexed8);
    QVector<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << qRgb(i, 255 - i, i / 2);
    indexed.setColorTable(colours);
    // The largest index is 4 * 40 + 2 * 7 = 174, inside the 256 colours. A width of 5 also makes
    // the saved rows need padding.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            indexed.setPixel(x, y, static_cast<uint>(x * 40 + y * 7));
    }
    QImage sixteen(3, 2, QImage::Format_Indexed8);
    // The format stays at 8 bits per pixel, but with just 16 colours in the table the bitmap is
    // expected to hold it at 4 bits.
    sixteen.setColorTable(colours.mid(0, 16));
    sixteen.fill(9);
    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    // Pixel 8 is the ninth of its row and so lies in the second byte, which a reader that takes
    // one byte per row would lose.
    mono.setPixel(8, 1, 1);
    QImage rgb(3, 3, QImage::Format_RGB32);
    rgb.fill(QColor(10, 20, 30));
    rgb.setPixel(2, 0, qRgb(200, 100, 50));

    const struct {
        QImage picture;
        quint32 bits;
        int paletteSize;
    } cases[] = {{indexed, 8, 256}, {sixteen, 4, 16}, {mono, 1, 2}, {rgb, 24, -1}};
    vortest::TempHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        CDibBitmap dib;
        ASSERT_TRUE(dib.FromBitmap(c.picture));
        EXPECT_FALSE(dib.RowsFromFile());
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        // -1 stands for no palette at all, as expected for 24 bits.
        EXPECT_EQ(dib.GetPalette() ? dib.GetPalette()->Colors().size() : -1, c.paletteSize);
        ASSERT_TRUE(dib.SaveFile(home.file("copy.bmp")));
        CDibBitmap again;
        ASSERT_TRUE(again.LoadFile(home.file("copy.bmp")));
        // Both sides are converted to one format first, because images of different formats do not
        // compare equal even when they look the same.
        EXPECT_EQ(again.ToImage().convertToFormat(QImage::Format_RGB32),
            c.picture.convertToFormat(QImage::Format_RGB32));
        // Other readers take the file too.
        EXPECT_EQ(QImage(home.file("copy.bmp")).convertToFormat(QImage::Format_RGB32),
            c.picture.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(DibBitmapFiles, NothingHeldWritesNothing)
{
    CDibBitmap dib;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(dib.WriteFile(buffer));
    // The refusal must come before any header byte is written.
    EXPECT_EQ(buffer.size(), 0);
    vortest::LogCapture log;
    EXPECT_FALSE(dib.LoadFile(QStringLiteral("/nonexistent/picture.bmp")));
    EXPECT_EQ(log.lines(QStringLiteral("bitmap:")).size(), 1);
}

TEST(DibBitmapResources, NumberedPicturesLoadAndUnknownOnesLeaveNoRows)
{
    vortest::TempHome home;
    // The numbered pictures must be in the temporary home before Load() looks for them.
    ASSERT_TRUE(uikittest::CopyGeneratedSkins(home.path()));
    CDibBitmap dib;
    ASSERT_TRUE(dib.Load(804));
    EXPECT_EQ(dib.GetBitCount(), 24u);
    EXPECT_EQ(dib.GetWidth(), 114u);
    EXPECT_EQ(dib.GetHeight(), 20u);
    EXPECT_EQ(dib.GetPalette(), nullptr);
    vortest::LogCapture log;
    EXPECT_FALSE(dib.Load(99999));
    // The failed load also drops picture 804, which was held until then.
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(log.lines(QStringLiteral("bitmap:")).size(), 1);
}

TEST(DibBitmapDrawing, SectionsAreCopiedUnscaledAndWholeImagesStretched)
{
    QImage quarters(4, 4, QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            quarters.setPixelColor(x, y, colours[(y / 2) * 2 + x / 2]);
    }
    CDibBitmap dib;
    ASSERT_TRUE(dib.FromBitmap(quarters));
    QImage canvas(40, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // The source is the lower right quarter, so yellow arrives at (10, 10). It stays 2 x 2,
        // which leaves (12, 12) white.
        EXPECT_EQ(dib.DrawSection(p, QRect(10, 10, 2, 2), QRect(2, 2, 2, 2)), 4);
        dib.DrawStretched(p, 20, 20, 8, 8);
        dib.DrawAt(p, 30, 0);
    }
    EXPECT_EQ(QColor(canvas.pixel(10, 10)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(canvas.pixel(12, 12)), QColor(Qt::white));
    // Stretched from 4 to 8 pixels at (20, 20), each quarter covers 4 x 4: column 27 in row 21 is
    // in the upper right one, column 20 in row 27 in the lower left one.
    EXPECT_EQ(QColor(canvas.pixel(27, 21)), QColor(Qt::green));
    EXPECT_EQ(QColor(canvas.pixel(20, 27)), QColor(Qt::blue));
    EXPECT_EQ(QColor(canvas.pixel(33, 3)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(canvas.pixel(34, 3)), QColor(Qt::white));

    CDibBitmap empty;
    QPainter p(&canvas);
    EXPECT_EQ(empty.DrawSection(p, QRect(0, 0, 2, 2), QRect(0, 0, 2, 2)), 0);
}

} // namespace
