/*
 * Exercises the private-profile calls on real files in a temporary directory, checking return
 * values, buffers and the exact bytes left on disk. The fixture writes and reads in binary mode,
 * so line endings are compared as stored. Reads into buffers go through Guarded, whose filler
 * bytes show a write past the capacity. Most tests run a table of cases against one input file,
 * while the write tests apply changes in sequence, so there each expected text builds on the calls
 * before it.
 */
#include "PrivateProfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class PrivateProfile : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    std::string Write(const char* name, const std::string& text) const
    {
        const std::string path = Path(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to the calls under test.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // GoogleTest builds a new fixture for each test, so tests can reuse names such as "a.ini"
    // without seeing each other's files; the directory is removed with the fixture.
    QTemporaryDir m_dir;
};

// A buffer with guard bytes after the capacity handed out.
struct Guarded {
    // The capacity must not exceed the 64 bytes of the array. All of it is filled, so a missing
    // terminator shows up as '#' too.
    explicit Guarded(DWORD capacity) : size(capacity) { std::memset(bytes, '#', sizeof bytes); }
    // Looks only at bytes from size on; a capacity of 64 leaves none, and the check then passes
    // trivially.
    bool GuardIntact() const
    {
        for (std::size_t i = size; i < sizeof bytes; ++i)
            if (bytes[i] != '#')
                return false;
        return true;
    }
    char bytes[64];
    DWORD size;
};

TEST_F(PrivateProfile, ReadsValuesAndDefaultsWithinTheCapacity)
{
    // Nick holds two GBK characters of two bytes each, and Left has blanks around its '=' that
    // must not reach the result.
    const std::string file = Write("a.ini", "[Interface]\r\nLeft = 120\r\nNick=\xC4\xE3\xBA\xC3\r\nEmpty=\r\n");
    struct Case {
        const char* key;
        const char* def;
        DWORD size;
        std::string want;
    };
    // Nick with capacity 4 has three bytes for text, which would split the second character, so
    // only the first two bytes are expected. Left with capacity 3 keeps "12" and the NUL.
    const Case cases[] = {
        { "left", "x", 6, "120" },
        { "Left", "x", 3, "12" },                  // cut to the capacity, terminated
        { "Nick", "", 10, "\xC4\xE3\xBA\xC3" },
        { "Nick", "", 4, "\xC4\xE3" },             // never half a character
        { "Empty", "dflt", 10, "" },               // present but empty is not missing
        { "Missing", "dflt  ", 10, "dflt" },       // trailing blanks of the default go
        { "Missing", nullptr, 10, "" },
        { "Missing", "longdefault", 5, "long" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Guarded buf(c.size);
        const DWORD n = GetPrivateProfileString("interface", c.key, c.def, buf.bytes, buf.size, file.c_str());
        EXPECT_EQ(n, c.want.size());
        // Building the string stops at the first NUL, so this also checks that the copy is
        // terminated in the right place.
        EXPECT_EQ(std::string(buf.bytes), c.want);
        EXPECT_TRUE(buf.GuardIntact());
    }
    EXPECT_EQ(GetPrivateProfileString("Interface", "Left", "x", nullptr, 0, file.c_str()), 0u);
    Guarded buf(10);
    // A file that does not exist reads as an empty one, so the default comes back.
    EXPECT_EQ(GetPrivateProfileString("Interface", "Left", "d", buf.bytes, 10, Path("none.ini").c_str()), 1u);
    EXPECT_STREQ(buf.bytes, "d");
}

TEST_F(PrivateProfile, ListsNamesAsDoubleNulTerminatedLists)
{
    // The section appears as [one] and again as [ONE], so its name must be listed once and its
    // keys gathered from both places.
    const std::string file = Write("a.ini", "[one]\nalpha=1\nbeta=2\n[two]\n[ONE]\ngamma=3\n");
    struct Case {
        const char* section;
        DWORD size;
        DWORD wantLength;
        std::string wantList;
    };
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the expected lists. For "one" the length is 6 + 5 + 6 =
    // 17, each key counted with its NUL but without the final one. With capacity 5, "one" fits
    // with its NUL, nothing of "two" does, and 3 is returned.
    const Case cases[] = {
        { nullptr, 64, 8, "one\0two\0\0"s },
        { nullptr, 7, 5, "one\0t\0\0"s },    // the last name is cut, nSize - 2 returned
        { nullptr, 5, 3, "one\0\0"s },
        { nullptr, 2, 0, "\0\0"s },
        { nullptr, 1, 0, "\0"s },
        { "one", 64, 17, "alpha\0beta\0gamma\0\0"s },
        { "two", 64, 0, "\0\0"s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Guarded buf(c.size);
        const DWORD n = GetPrivateProfileString(c.section, nullptr, "ignored", buf.bytes, buf.size, file.c_str());
        EXPECT_EQ(n, c.wantLength);
        EXPECT_EQ(std::string(buf.bytes, c.wantList.size()), c.wantList);
        EXPECT_TRUE(buf.GuardIntact());
    }
    Guarded buf(64);
    EXPECT_EQ(GetPrivateProfileSectionNames(buf.bytes, buf.size, file.c_str()), 8u);

    // An empty section name still needs its own NUL and the list's: where it meets the end it is cut too.
    const std::string empty = Write("empty.ini", "[ab]\n[c]\n[]\n");
    // The full list takes 3 + 2 + 1 bytes and the final NUL, so 7 is the first capacity that holds
    // it. At 6 the empty name is the one cut, and at 3 even "ab" is shortened to "a".
    for (DWORD size : {3u, 4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(size);
        Guarded names(size);
        const DWORD n = GetPrivateProfileSectionNames(names.bytes, names.size, empty.c_str());
        EXPECT_LT(n, size);
        EXPECT_EQ(names.bytes[size - 1], '\0');
        EXPECT_EQ(names.bytes[size - 2], '\0');
        EXPECT_TRUE(names.GuardIntact());
    }
}

TEST_F(PrivateProfile, ReadsIntegers)
{
    const std::string file =
        Write("a.ini", "[s]\ndec=42\nneg= -7\nhex=0x1F\ntail=12px\nword=abc\nempty=\nbig=4294967295\n");
    struct Case {
        const char* key;
        UINT want;
    };
    // The default is 5, so "word" giving 0 shows that text without a number does not fall back to
    // it, while "empty" and "missing" do. "big" is the largest value that fits in 32 bits without
    // wrapping.
    const Case cases[] = {
        { "dec", 42 },   { "neg", static_cast<UINT>(-7) }, { "hex", 31 },        { "tail", 12 },
        { "word", 0 },   { "empty", 5 },                    { "missing", 5 },     { "big", 0xFFFFFFFFu },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("S", c.key, 5, file.c_str()), c.want) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("s", "dec", -1, Path("none.ini").c_str()), static_cast<UINT>(-1));
}

TEST_F(PrivateProfile, WritesKeepEveryOtherByte)
{
    // Mixes "\r\n" and "\n" on purpose, so that a save which evened out the endings would fail the
    // comparisons.
    const std::string before = "; keep me\r\n[Net]\r\nHost = a.example\r\n\r\n[UI]\nSkin=blue\n";
    const std::string file = Write("a.ini", before);

    EXPECT_EQ(WritePrivateProfileString("net", "host", "b.example", file.c_str()), TRUE);
    // Only the Host line differs: it keeps the spelling of its key but loses the blanks around
    // '='.
    EXPECT_EQ(Read(file), "; keep me\r\n[Net]\r\nHost=b.example\r\n\r\n[UI]\nSkin=blue\n");
    EXPECT_EQ(WritePrivateProfileString("NET", "Port", "8000", file.c_str()), TRUE);
    // Port goes above the blank line that separates the sections, and takes "\r\n" from the first
    // line of the file.
    EXPECT_EQ(Read(file), "; keep me\r\n[Net]\r\nHost=b.example\r\nPort=8000\r\n\r\n[UI]\nSkin=blue\n");
    EXPECT_EQ(WritePrivateProfileString("Net", "host", nullptr, file.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileString("ui", nullptr, nullptr, file.c_str()), TRUE);
    // Removing [UI] takes everything from its header to the end of the file; the blank line above
    // it belongs to [Net] and stays.
    EXPECT_EQ(Read(file), "; keep me\r\n[Net]\r\nPort=8000\r\n\r\n");

    Guarded buf(16);
    GetPrivateProfileString("Net", "Port", "", buf.bytes, buf.size, file.c_str());
    EXPECT_STREQ(buf.bytes, "8000");
}

TEST_F(PrivateProfile, CreatesAMissingFileAndRefusesWhatItCannotWrite)
{
    const std::string file = Path("new.ini");
    EXPECT_EQ(WritePrivateProfileString("Pic_Select", "SelectIndex", "3", file.c_str()), TRUE);
    // With no line to copy an ending from, a new file gets "\r\n".
    EXPECT_EQ(Read(file), "[Pic_Select]\r\nSelectIndex=3\r\n");
    EXPECT_EQ(GetPrivateProfileInt("pic_select", "selectindex", 0, file.c_str()), 3u);

    // The line break in the value would start a new section, so the write is refused before
    // anything is saved.
    EXPECT_EQ(WritePrivateProfileString("Pic_Select", "SelectIndex", "4\r\n[x]", file.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileString(nullptr, "k", "v", file.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", nullptr), FALSE);
    // The missing directory passes Load as an empty file; the write fails when Save cannot create
    // its temporary file there.
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", Path("no/dir.ini").c_str()), FALSE);
    EXPECT_EQ(Read(file), "[Pic_Select]\r\nSelectIndex=3\r\n");

    // Deleting what is not there is no error and creates nothing.
    EXPECT_EQ(WritePrivateProfileString("s", "k", nullptr, Path("other.ini").c_str()), TRUE);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("other.ini"))));
}

} // namespace
