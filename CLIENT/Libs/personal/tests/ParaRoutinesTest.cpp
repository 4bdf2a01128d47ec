/*
 * Checks the library's free routines for file names, picture files, drawing and debug tracing, and
 * the pictures that ship with the program. The drawing tests paint into tiny images so that single
 * pixels can be worked out by hand, and the painter's scope ends before the image is read. The
 * trace tests listen as the debug viewer and compare the lines that arrive, while an environment
 * variable switches the sending on. Paths and texts are GBK bytes, so several checks make sure
 * that no two-byte character is split.
 */
#include "CopyData.h"
#include "DebugTrace.h"
#include "DrawHelpers.h"
#include "FixtureLog.h"
#include "ParaDebugTrace.h"
#include "ParaDrawing.h"
#include "ParaFiles.h"
#include "PersonalTestSupport.h"
#include "PrivateTempFolder.h"

#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

using namespace paratest;

TEST(ParaFilesTest, ExtensionsAndFileNames)
{
    struct Case {
        const char* path;
        bool hasExtension;
        const char* extension;
        const char* name;
    };
    // The extension is whatever follows the last dot of the whole path, even a dot in a folder
    // name: "/a.b/noext" gives "b/noext". The file name is what follows the last slash or
    // backslash, and is empty for a path ending in one.
    const Case cases[] = {
        {"/a/b/Picture.GIF", true, "gif", "Picture.GIF"},
        {"C:\\faces\\x.Jpeg", true, "jpeg", "x.Jpeg"},
        {"/a.b/noext", true, "b/noext", "noext"},
        {"plain", false, "", "plain"},
        {"/dir/", false, "", ""},
        {"archive.tar.BMP", true, "bmp", "archive.tar.BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A marker value, because a path without a dot must leave the output as it was and not
        // clear it.
        std::string extension = "untouched";
        EXPECT_EQ(GetFileExtensionLower(c.path, &extension), c.hasExtension);
        EXPECT_EQ(extension, c.hasExtension ? c.extension : "untouched");
        EXPECT_EQ(GetPathFileName(c.path), c.name);
    }
    // 0x5C as the second byte of a two-byte character is part of the name.
    const std::string gbkName = Gbk("表情") + "\x95\x5C.gif";
    // A search byte by byte would take that 0x5C for a backslash and return just ".gif".
    EXPECT_EQ(GetPathFileName("/faces/" + gbkName), gbkName);
}

TEST(ParaFilesTest, GuidTextsHaveTheirShapeAndDiffer)
{
    const QRegularExpression shape(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string guid = MakeGuidText();
        EXPECT_TRUE(shape.match(QString::fromStdString(guid)).hasMatch()) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(ParaFilesTest, OnlyPicturesWithASizeDecode)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        WriteBytes(dir.filePath(QString::fromLatin1(name)), bytes);
        return QStringToGbk(dir.filePath(QString::fromLatin1(name)));
    };
    // The content decides and not the name: PNG data in a file called .gif is accepted, while a
    // GIF signature with no valid picture after it is refused, as are an empty file and a missing
    // one.
    EXPECT_TRUE(IsDecodablePicture(write("a.gif", SolidGif(3, {0}))));
    EXPECT_TRUE(IsDecodablePicture(write("b.jpg", StillPicture(5, 4, Qt::blue, "JPG"))));
    EXPECT_TRUE(IsDecodablePicture(write("named-wrongly.gif", StillPicture(5, 4, Qt::blue, "PNG"))));
    EXPECT_FALSE(IsDecodablePicture(write("c.gif", QByteArray("GIF89a broken"))));
    EXPECT_FALSE(IsDecodablePicture(write("d.txt", QByteArray("plain text"))));
    EXPECT_FALSE(IsDecodablePicture(write("e.bmp", QByteArray())));
    EXPECT_FALSE(IsDecodablePicture(QStringToGbk(dir.filePath(QStringLiteral("missing.gif")))));
}

TEST(ParaDrawingTest, AGradientOver32PixelsShowsEverySecondBand)
{
    QImage image(32, 1, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        DrawGradientBar(p, QRect(0, 0, 32, 1), RGB(0, 0, 0), RGB(0, 0, 128), kGradientHorizontal);
    }
    // With 64 bands over 32 pixels, two bands fall on each pixel and the odd one shows. Pixel 0
    // has 1 * 128 / 64 = 2 and pixel 31 has 63 * 128 / 64 = 126, so the end colour 128 itself is
    // not reached.
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(qBlue(image.pixel(x, 0)), (2 * x + 1) * 128 / 64) << "pixel " << x << " shows band " << 2 * x + 1;
}

TEST(ParaDrawingTest, BorderLinesKeepInsideTheRectangle)
{
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawBorderLines(p, QRect(0, 0, 6, 5), RGB(255, 0, 0), 1);
    }
    // A rectangle 6 wide and 5 high ends at column 5 and row 4. Lines drawn at 6 or 5 would fall
    // off the image and leave the last column or row white. The two inner pixels checked at the
    // end show that the border is one pixel thick.
    const auto red = [&image](int x, int y) { return image.pixel(x, y) == qRgb(255, 0, 0); };
    for (int x = 0; x < 6; ++x) {
        EXPECT_TRUE(red(x, 0)) << x;
        EXPECT_TRUE(red(x, 4)) << x;
    }
    for (int y = 0; y < 5; ++y) {
        EXPECT_TRUE(red(0, y)) << y;
        EXPECT_TRUE(red(5, y)) << y;
    }
    EXPECT_FALSE(red(1, 1));
    EXPECT_FALSE(red(4, 3));
}

TEST(ParaDrawingTest, TheKeyColourLeavesTheTargetAsItWas)
{
    QImage source(4, 2, QImage::Format_RGB32);
    source.fill(Qt::white);
    source.setPixel(1, 0, qRgb(255, 0, 0));
    source.setPixel(2, 1, qRgb(0, 0, 255));
    QImage target(8, 4, QImage::Format_RGB32);
    target.fill(Qt::green);
    {
        QPainter p(&target);
        // Doubling both axes turns a source pixel into a block of 2 by 2: the red one at (1, 0)
        // covers x 2 to 3 and y 0 to 1. Exact colours are expected, so scaling must not blend
        // neighbours.
        DrawTransparentBitmap(p, 0, 0, 8, 4, source, 0, 0, 4, 2, RGB(255, 255, 255));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 255, 0)) << "white was the key";
    EXPECT_EQ(target.pixel(2, 0), qRgb(255, 0, 0)) << "stretched twice as wide";
    EXPECT_EQ(target.pixel(3, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(4, 2), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(7, 3), qRgb(0, 255, 0));
}

namespace {

// A debug viewer of this process: the socket folders are the test's own, so that test programs running side by
// side never meet on the one viewer title.
class ParaDebugTraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears a value inherited from the environment, so that the test starts with tracing off.
        qunsetenv("VORLAN_PARA_TRACE");
        InstallTraceHandler();
        ASSERT_TRUE(m_viewer.Listen(QString::fromUtf8(kDebugWindowTitle)));
    }
    void TearDown() override
    {
        m_viewer.Close();
        qunsetenv("VORLAN_PARA_TRACE");
    }

    struct Line {
        DWORD code;
        QByteArray text;
    };

    // Declared before the receiver so that the private folder is in place when the receiver is
    // built and outlasts it. The same order keeps m_lines alive for as long as the callback can
    // append to it.
    vortest::PrivateTempFolder m_sockets;
    std::vector<Line> m_lines;
    CCopyDataReceiver m_viewer{[this](DWORD code, const QByteArray& text) {
        m_lines.push_back({code, text});
        return LRESULT{1};
    }};
};

} // namespace

TEST_F(ParaDebugTraceTest, LinesGoOutOnlyWhenTracingIsOn)
{
    vortest::RunBesideEventLoop([] { ParaDebugTrace(3, "off by default %d", 1); });
    EXPECT_TRUE(m_lines.empty());

    qputenv("VORLAN_PARA_TRACE", "1");
    const std::string peerText = "%s%n%x from a peer";
    // The single leading byte puts the two-byte characters at odd offsets, so a cut at an even
    // length would split one. The whole text is 1 + 700 * 2 = 1401 bytes, and the expected 1027 is
    // 1 + 513 * 2.
    std::string longText = "a";
    for (int i = 0; i < 700; ++i)
        longText += Gbk("表");
    vortest::RunBesideEventLoop([&] {
        ParaDebugTrace(7, "tip: %s", peerText.c_str());
        ParaDebugTrace(8, "%s", longText.c_str());
    });
    // The lines come in order: had the first one gone out, it would lead.
    ASSERT_TRUE(vortest::WaitFor([&] { return m_lines.size() == 2; }));
    EXPECT_EQ(m_lines[0].code, 7u);
    EXPECT_EQ(m_lines[0].text, QByteArray("tip: %s%n%x from a peer")) << "a peer's text is never the format";
    EXPECT_EQ(m_lines[1].text.size(), 1027) << "1027 bytes: 'a' and 513 whole characters";
    EXPECT_EQ(m_lines[1].text.right(2), QByteArray::fromStdString(Gbk("表")));
}

TEST(ShippedPicturesTest, TheBuiltInEmoticonsAndTheStripDecode)
{
    const QString bin = QStringLiteral(VOR_BIN_DIR);
    for (int n = 0; n < 100; ++n) {
        SCOPED_TRACE(n);
        QImageReader reader(bin + QStringLiteral("/face/%1.gif").arg(n));
        ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.size(), QSize(24, 24));
        EXPECT_EQ(reader.imageCount(), 2);
        // Successive reads on one reader step through the frames, so the second call returns the
        // second frame.
        const QImage first = reader.read();
        const QImage second = reader.read();
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_NE(first, second) << "every emoticon moves";
    }
    const QImage strip(bin + QStringLiteral("/skins/personal/tab_strip.bmp"));
    ASSERT_EQ(strip.size(), QSize(77, 5));
    EXPECT_EQ(strip.pixel(0, 2), qRgb(255, 255, 255));
    EXPECT_EQ(strip.pixel(38, 1), qRgb(231, 138, 45));
    EXPECT_EQ(strip.pixel(38, 3), qRgb(255, 200, 58));
    EXPECT_EQ(strip.pixel(38, 4), qRgb(255, 255, 255));
}
