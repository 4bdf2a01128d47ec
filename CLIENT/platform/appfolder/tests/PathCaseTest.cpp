/*
 * Checks the two name helpers: ResolvePathCase against a small tree of real files, and
 * SafePeerFileName on plain strings without touching the disk. Both run through tables of input
 * and expected result, and a failing row prints its input.
 */
#include "PathCase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

class PathCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Image" and "image" stand side by side on purpose, which needs a file system that tells
        // case apart. "IMAGE/a.png" matches neither exactly; 'I' (0x49) sorts before 'i' (0x69),
        // so "Image" is taken.
        for (const char* file : { "skins/main/maintab_down.bmp", "sound/ring.wav", "Image/a.png", "image/b.png",
                                  "VorlanConfig.ini", "Users/10001/umsg.dat" }) {
            const QString path = m_dir.filePath(QString::fromUtf8(file));
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        m_base = m_dir.path().toStdString() + "/";
    }

    QTemporaryDir m_dir;
    std::string m_base;
};

TEST_F(PathCase, ResolvesEachSegmentCaseInsensitively)
{
    struct Case {
        const char* relative;
        const char* want;
    };
    // In "NoSuch/Sound/ring.wav" the first segment already misses, so "Sound" keeps its capital
    // although a "sound" folder exists under the base.
    const Case cases[] = {
        { "skins/main/maintab_down.bmp", "skins/main/maintab_down.bmp" },
        { "SKins/Main/MAINTAB_DOWN.BMP", "skins/main/maintab_down.bmp" },
        { "Skins\\main\\maintab_down.bmp", "skins/main/maintab_down.bmp" },
        { "vorlanConfig.ini", "VorlanConfig.ini" },
        { "users\\10001\\UMSG.DAT", "Users/10001/umsg.dat" },
        { "./sound//Ring.wav", "sound/ring.wav" },
        { "SOUND/", "sound/" },
        { "image/b.png", "image/b.png" },        // an exact match wins
        { "Image/a.png", "Image/a.png" },
        { "IMAGE/a.png", "Image/a.png" },        // of two folded matches the byte-wise smallest
        { "skins/Missing/X.bmp", "skins/Missing/X.bmp" }, // the rest after a miss is kept as given
        { "NoSuch/Sound/ring.wav", "NoSuch/Sound/ring.wav" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePathCase(m_base, c.relative), m_base + c.want) << c.relative;
    EXPECT_EQ(ResolvePathCase(m_dir.path().toStdString(), "SOUND"), m_base + "sound") << "base without '/'";
}

TEST(PeerFileName, ReducesToABareSafeName)
{
    struct Case {
        std::string given;
        std::string want;
    };
    // The s suffix on the row with the NUL keeps the bytes behind it; a plain literal would end
    // there and test nothing. The result "a.txt" shows that the cut comes before the search for
    // the last separator, which would otherwise leave "x".
    const Case cases[] = {
        { "photo.jpg", "photo.jpg" },
        { "C:\\Documents\\a\\photo.jpg", "photo.jpg" },
        { "../../etc/passwd", "passwd" },
        { "..\\..\\x.txt", "x.txt" },
        { "mixed/dir\\name.txt", "name.txt" },
        { ".hidden", ".hidden" },
        { "\xC4\xE3\xBA\xC3.txt", "\xC4\xE3\xBA\xC3.txt" },
        { "\x95\x5C.txt", "\x95\x5C.txt" },              // 0x5C here is the second byte of a character
        { "dir\\\x95\x5C\\\x95\x5C.txt", "\x95\x5C.txt" },
        { "a.txt\0/../../x"s, "a.txt" },
        { "", "" },
        { ".", "" },
        { "..", "" },
        { "....", "" },
        { "dir/", "" },
        { "a\\..", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafePeerFileName(c.given), c.want) << c.given;
}

} // namespace
