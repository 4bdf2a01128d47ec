/*
 * Checks the picture file helpers against real files in a temporary home: saving under a chosen
 * name, converting between formats, copying and writing a bitmap. The fixture puts the same small
 * GIF at face.gif before each of its tests, and a scripted prompter stands in for the save dialog,
 * so its answer has to be set before the call that asks. Paths go into the helpers as GBK strings,
 * while the results are read back through Qt paths. The plain tests at the end need no files; they
 * cover extensions, GUID names and the lookup of an image encoder by MIME type.
 */
#include "ChatPictureHelpers.h"

#include "ChatTestFakes.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A 1x1 red GIF: the program reads GIFs but Qt writes none, so the bytes are given here.
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ff000000000021f90400000000002c0000000001000100000002024401003b");

QByteArray ReadAll(const QString& path)
{
    // A file that can't be opened and an empty file both give an empty array, so a check for
    // emptiness alone doesn't show whether the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ChatPictureHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile gif(home.file("face.gif"));
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        gif.write(kGif);
        gif.close();
        // Decoding the closed file here makes a missing GIF reader show up in the setup instead of
        // as a failed conversion later.
        ASSERT_FALSE(QImage(home.file("face.gif")).isNull());
    }

    std::string Gbk(const QString& name) { return QStringToGbk(home.file(name)); }

    vortest::TempHome home;
    CScriptedPrompter prompter;
};

TEST_F(ChatPictureHelpersTest, SaveAsConvertsByTheChosenExtension)
{
    struct Case {
        const char* name;
        QByteArray magic; // empty: nothing written
    };
    const Case cases[] = {
        {"saved.jpg", QByteArray::fromHex("ffd8ff")},
        {"saved.bmp", QByteArray("BM")},
        {"saved.gif", kGif},
        {"saved.png", {}},
        {"SAVED2.JPG", {}},
        {"noextension", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = home.file(QString::fromUtf8(c.name));
        prompter.AnswerFile(target);
        std::string chosen;
        // The result 1 and the path in chosen report that a name was picked, not that a file was
        // written: saved.png, SAVED2.JPG and noextension give them too. The match is case
        // sensitive, since saved.jpg is converted and SAVED2.JPG is not.
        EXPECT_EQ(SavePictureAsDialog(nullptr, Gbk("face.gif"), &chosen, "{name}"), 1);
        EXPECT_EQ(chosen, QStringToGbk(target));
        const QByteArray written = ReadAll(target);
        // GIF to GIF must come out byte for byte, so it is compared whole; the encoded formats are
        // recognised by their first bytes.
        if (c.magic.isEmpty())
            EXPECT_TRUE(written.isEmpty());
        else if (c.magic == kGif)
            EXPECT_EQ(written, kGif);
        else
            EXPECT_TRUE(written.startsWith(c.magic));
    }
    const CScriptedPrompter::Question& asked = prompter.Questions().back();
    EXPECT_EQ(asked.kind, "Save");
    EXPECT_EQ(asked.caption, QStringLiteral("另存为图片文件"));
    // The suggested name is the last argument with .gif added; the braces in it pass through as
    // plain text.
    EXPECT_EQ(asked.text, QStringLiteral("{name}.gif"));
}

TEST_F(ChatPictureHelpersTest, CancelledSaveWritesNothing)
{
    // No answer is given to the prompter here, which counts as a cancel; the caller's string must
    // then keep its old value.
    std::string chosen = "untouched";
    EXPECT_EQ(SavePictureAsDialog(nullptr, Gbk("face.gif"), &chosen, "n"), 0);
    EXPECT_EQ(chosen, "untouched");
}

TEST_F(ChatPictureHelpersTest, JpegIsSavedAtQualityNinety)
{
    // The colours change from pixel to pixel so that different quality settings give different
    // bytes; a flat picture could encode alike at both and defeat the comparison below. Red and
    // green reach at most 63 * 4 = 252, which stays within a byte.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
    ASSERT_TRUE(image.save(home.file("src.png")));
    ASSERT_TRUE(ConvertPictureFile(Gbk("src.png"), kPictureJpeg, Gbk("q.jpg")));

    // The expected bytes are encoded from src.png as read back, so both sides start from the same
    // decoded pixels and can be compared exactly.
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    ASSERT_TRUE(writer.write(QImage(home.file("src.png"))));
    EXPECT_EQ(ReadAll(home.file("q.jpg")), expected);

    // This function takes no quality and must not give the bytes of quality 90, so the two calls
    // can't replace each other.
    ASSERT_TRUE(ConvertPictureToJpeg(Gbk("src.png"), Gbk("d.jpg")));
    EXPECT_NE(ReadAll(home.file("d.jpg")), expected);
    EXPECT_EQ(QImage(home.file("d.jpg")).size(), QSize(64, 64));
}

TEST_F(ChatPictureHelpersTest, FailuresLeaveTheTargetUnwritten)
{
    EXPECT_FALSE(ConvertPictureFile(Gbk("missing.png"), kPictureJpeg, Gbk("out.jpg")));
    EXPECT_FALSE(QFile::exists(home.file("out.jpg")));
    EXPECT_FALSE(ConvertPictureFile(Gbk("missing.png"), kPictureCopy, Gbk("out.gif")));
    // The source exists and is readable, so the refusal comes from the kind 9 alone.
    EXPECT_FALSE(ConvertPictureFile(Gbk("face.gif"), 9, Gbk("out.x")));
    // A null image has to be refused before the target is created, or an empty file would stay
    // behind.
    EXPECT_FALSE(SaveBitmapAsBmp(QImage(), Gbk("empty.bmp")));
    EXPECT_FALSE(QFile::exists(home.file("empty.bmp")));
}

TEST_F(ChatPictureHelpersTest, CopyOverwritesButNeverDestroysItsSource)
{
    QFile old(home.file("target.gif"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old text is longer than the GIF, so a copy that failed to truncate would leave a tail
    // and fail the comparison.
    old.write("old contents that are longer than the gif itself, to see them replaced");
    old.close();
    EXPECT_TRUE(ConvertPictureFile(Gbk("face.gif"), kPictureCopy, Gbk("target.gif")));
    EXPECT_EQ(ReadAll(home.file("target.gif")), kGif);

    // With source and target the same file, removing or truncating the target first would lose the
    // only copy.
    EXPECT_TRUE(ConvertPictureFile(Gbk("face.gif"), kPictureCopy, Gbk("face.gif")));
    EXPECT_EQ(ReadAll(home.file("face.gif")), kGif);
}

TEST_F(ChatPictureHelpersTest, SavesABitmap)
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_TRUE(SaveBitmapAsBmp(image, Gbk("位图.bmp")));
    const QImage back(home.file("位图.bmp"));
    EXPECT_EQ(back.size(), QSize(5, 4));
    EXPECT_EQ(back.pixel(2, 2), qRgb(0, 0, 255));
}

TEST(ChatPictureNamesTest, Extensions)
{
    struct Case {
        const char* path;
        int has;
        const char* extension;
        int picture;
    };
    // The extension is whatever follows the last dot, even across a path separator: "dir.v2\\file"
    // gives "v2\\file". A trailing dot counts as having an extension, though an empty one. The
    // picture check ignores case, as "GIF" and "JPEG" show.
    const Case cases[] = {
        {"a.bmp", 1, "bmp", 1},
        {"a.GIF", 1, "GIF", 1},
        {"x/y.JPEG", 1, "JPEG", 1},
        {"photo.jpg", 1, "jpg", 1},
        {"a.png", 1, "png", 1},
        {"noext", 0, "", 0},
        {"dir.v2\\file", 1, "v2\\file", 0},
        {"dir.d/file", 1, "d/file", 0},
        {"trailing.", 1, "", 0},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps the extension of the case before from passing as a
        // result for "noext".
        std::string extension;
        EXPECT_EQ(GetPictureExtension(c.path, &extension), c.has) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
        EXPECT_EQ(IsPictureFile(c.path), c.picture) << c.path;
    }
}

TEST(ChatPictureNamesTest, GuidNames)
{
    // The name has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all, so 39 bytes with
    // the terminator is the smallest buffer that works.
    char first[39];
    char second[64];
    ASSERT_EQ(MakeGuidFileName(first, sizeof first), 1);
    ASSERT_EQ(MakeGuidFileName(second, sizeof second), 1);
    const QRegularExpression form(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    EXPECT_TRUE(form.match(QString::fromLatin1(first)).hasMatch()) << first;
    EXPECT_STRNE(first, second);

    // One byte short: the call must fail and leave an empty string, not the old text or a cut
    // name.
    char small[38] = "keep";
    EXPECT_EQ(MakeGuidFileName(small, sizeof small), 0);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(AcceptPicturePath("anything"), 1);
}

TEST(ChatPictureNamesTest, Encoders)
{
    QByteArray format;
    // Only the sign of the result matters here: zero or more means found, -1 means unknown. The
    // format is checked by its start because Qt lists both "jpg" and "jpeg".
    EXPECT_GE(GetEncoderClsid("image/jpeg", &format), 0);
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains(format));
    EXPECT_TRUE(format.startsWith("jp"));
    EXPECT_GE(GetEncoderClsid("image/bmp", &format), 0);
    EXPECT_EQ(format, "bmp");
    EXPECT_EQ(GetEncoderClsid("image/none", &format), -1);
}

} // namespace
