/*
 * Pins down how CProfileFile reads, edits, refuses and saves ini text. The editing tests feed text
 * with SetText, make one change and compare the whole of Text() afterwards, so a disturbed
 * neighbouring line fails just as a wrong value does. The lookup and listing tests read one shared
 * sample that mixes the awkward cases. Names and values outside ASCII are raw GBK bytes written as
 * hex escapes, since the class works on bytes. Only the save test touches the disk, inside a
 * temporary folder.
 */
#include "ProfileFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace {

// Comments, odd spacing, a duplicate section in another case, mixed line endings, GBK names and values,
// and no line break at the end.
const std::string kSample =
    "; top comment\r\n"
    "stray=before any section\r\n"
    "[General]\r\n"
    "  Name = \xC4\xE3\xBA\xC3 \r\n"
    "Port=8000\r\n"
    "\r\n"
    " [ general ]  ; again\n"
    "port = 9000\n"
    "Extra=\"quoted value\"\n"
    "; Hidden=comment\n"
    "[\xB1\xED]\r\n"
    "\xC3\xFB=\xD6\xB5\r\n"
    "[\x81\x41]\r\n"
    "k=upper trail byte\r\n"
    "[Empty]\r\n"
    "NoEquals\r\n"
    "Blank=\r\n"
    "last=end";

CProfileFile Sample()
{
    CProfileFile f;
    f.SetText(kSample);
    return f;
}

// Opens in binary so that CR LF pairs are compared as they are stored. A file that cannot be
// opened comes back as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ProfileFile, TextComesBackByteForByte)
{
    // Besides the sample, these try a lone CR at the end, text that is only a line break, and
    // empty text, which must not gain a line break on the way through.
    for (const std::string& text : { kSample, std::string("a\n\n\r\n\r"), std::string("\n"), std::string() }) {
        CProfileFile f;
        f.SetText(text);
        EXPECT_EQ(f.Text(), text);
    }
}

TEST(ProfileFile, GetFindsKeysCaseInsensitivelyAcrossDuplicateSections)
{
    struct Case {
        const char* section;
        const char* key;
        // nullopt means the key was not found, which differs from "", a key that is there with
        // nothing after its "=".
        std::optional<std::string> want;
    };
    const Case cases[] = {
        { "General", "Name", "\xC4\xE3\xBA\xC3" },
        { "GENERAL", "name", "\xC4\xE3\xBA\xC3" },
        { "general", "port", "8000" }, // the first occurrence wins
        { "general", "extra", "quoted value" },
        { "general", "; Hidden", std::nullopt },
        { "general", "Hidden", std::nullopt },
        { "\xB1\xED", "\xC3\xFB", "\xD6\xB5" },
        { "\x81\x41", "k", "upper trail byte" },
        { "\x81\x61", "k", std::nullopt }, // a GBK trail byte is not a letter
        { "Empty", "NoEquals", std::nullopt },
        { "Empty", "Blank", "" },
        { "Empty", "last", "end" },
        { "", "stray", std::nullopt },
        { "Missing", "Port", std::nullopt },
    };
    // General occurs twice in the sample: Extra is only in the second copy and must still be
    // found, while port must give 8000 from the first copy and not 9000 from the second.
    const CProfileFile f = Sample();
    for (const Case& c : cases)
        EXPECT_EQ(f.Get(c.section, c.key), c.want) << c.section << " / " << c.key;
}

TEST(ProfileFile, ListsSectionsAndKeysOnce)
{
    const CProfileFile f = Sample();
    // The second header, "[ general ]  ; again", has blanks, another case and a trailing comment,
    // yet counts as the same section, so only the first spelling is listed.
    EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{ "General", "\xB1\xED", "\x81\x41", "Empty" }));
    // Keys of both copies are merged in file order: "port" from the second copy is the "Port"
    // already listed, and only "Extra" is new.
    EXPECT_EQ(f.KeyNames("GENERAL"), (std::vector<std::string>{ "Name", "Port", "Extra" }));
    // NoEquals is missing from the list because a line without "=" holds no key.
    EXPECT_EQ(f.KeyNames("Empty"), (std::vector<std::string>{ "Blank", "last" }));
    EXPECT_TRUE(f.KeyNames("Missing").empty());
}

TEST(ProfileFile, ChangesTouchOnlyTheLinesConcerned)
{
    struct Case {
        const char* name;
        std::string text;
        // Returns true when the call behaved as expected, so the case where nothing is found
        // negates the results of both removals.
        std::function<bool(CProfileFile&)> edit;
        std::string want;
    };
    // New lines copy the line ending already in the text: "[a]\nx=1" first gets its missing "\n"
    // and then the section with "\n" too. "[a]" alone has no ending to copy, so CRLF is used, as
    // it is for empty text.
    const Case cases[] = {
        { "update keeps the key's spelling and the line ending", "[a]\r\n  Key = old \r\nz=1\r\n",
          [](CProfileFile& f) { return f.Set("A", "key", "new"); }, "[a]\r\nKey=new\r\nz=1\r\n" },
        { "update reaches the key in a later duplicate", "[a]\nx=1\n[b]\n[A]\ny=2\n",
          [](CProfileFile& f) { return f.Set("a", "Y", "3"); }, "[a]\nx=1\n[b]\n[A]\ny=3\n" },
        { "a new key goes after the section's last line, before blank lines", "[a]\nx=1\n;c\n\n[b]\nq=1\n",
          [](CProfileFile& f) { return f.Set("a", "n", "v"); }, "[a]\nx=1\n;c\nn=v\n\n[b]\nq=1\n" },
        { "a new key in an empty last section without a final line break", "[a]",
          [](CProfileFile& f) { return f.Set("a", "n", "\xC4\xE3"); }, "[a]\r\nn=\xC4\xE3\r\n" },
        { "a new section follows the file's line endings", "[a]\nx=1",
          [](CProfileFile& f) { return f.Set("New", "k", "v"); }, "[a]\nx=1\n[New]\nk=v\n" },
        { "a new file gets CRLF lines", "",
          [](CProfileFile& f) { return f.Set("s", "k", "v"); }, "[s]\r\nk=v\r\n" },
        { "removing a key removes every occurrence", "[a]\nk=1\n;c\n[A]\nK=2\nm=3\n",
          [](CProfileFile& f) { return f.RemoveKey("a", "k"); }, "[a]\n;c\n[A]\nm=3\n" },
        { "removing a section removes every copy with its lines", ";top\n[a]\nk=1\n\n[b]\nq=1\n[A]\nk=2",
          [](CProfileFile& f) { return f.RemoveSection("a"); }, ";top\n[b]\nq=1\n" },
        { "removing what is not there changes nothing", "[a]\nk=1\n",
          [](CProfileFile& f) { return !f.RemoveKey("a", "x") && !f.RemoveSection("x"); }, "[a]\nk=1\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProfileFile f;
        f.SetText(c.text);
        EXPECT_TRUE(c.edit(f));
        EXPECT_EQ(f.Text(), c.want);
    }
}

TEST(ProfileFile, RefusesNamesAndValuesThatWouldBreakLines)
{
    struct Case {
        std::string section;
        std::string key;
        std::string value;
    };
    // Written as they stand, these would be read back as something else: "one\r\n[evil]" would add
    // a section header, ";k" would become a comment, and "[k" would look like a header.
    const Case cases[] = {
        { "a", "k", "one\r\n[evil]" }, { "a", "k", "x\ny" }, { "a\n", "k", "v" }, { "a]b", "k", "v" },
        { "a", "k=j", "v" },           { "a", "", "v" },     { "a", "  ", "v" }, { "a", ";k", "v" },
        { "a", "[k", "v" },            { "a", "k\r", "v" },
    };
    for (const Case& c : cases) {
        CProfileFile f;
        f.SetText("[a]\nk=1\n");
        EXPECT_FALSE(f.Set(c.section, c.key, c.value)) << c.section << "/" << c.key << "/" << c.value;
        // A refusal has to come before any edit, so not even an empty new section may be left in
        // the text.
        EXPECT_EQ(f.Text(), "[a]\nk=1\n");
    }
}

TEST(ProfileFile, SaveReplacesTheFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("conf.ini").toStdString();
    {
        // The stream is a temporary that closes at the end of this statement, so the whole sample
        // is on disk before Load reads it.
        std::ofstream(path, std::ios::binary) << kSample;
    }
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
    // did not take over the old mode would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    CProfileFile f;
    ASSERT_TRUE(f.Load(path));
    EXPECT_EQ(f.Text(), kSample);
    ASSERT_TRUE(f.Save(path));
    EXPECT_EQ(ReadFile(path), kSample);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{ "conf.ini" }) << "no temporary file is left";

    // A file that does not exist loads as empty text and counts as success, so a first run needs
    // no special path. Save, in contrast, does not create missing folders and reports failure.
    CProfileFile missing;
    EXPECT_TRUE(missing.Load(dir.filePath("none.ini").toStdString()));
    EXPECT_EQ(missing.Text(), "");
    EXPECT_FALSE(f.Save(dir.filePath("no/such/dir.ini").toStdString()));
}

TEST(ProfileFile, NameComparisonFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(ProfileNamesEqual("Interface", "iNTERFACE"));
    // The first two bytes are one GBK character, so the K after them is a letter of its own and
    // folds.
    EXPECT_TRUE(ProfileNamesEqual("\xC4\xE3K", "\xC4\xE3k"));
    // Here 0x41 and 0x61 are the second bytes of two different GBK characters, although alone they
    // would be "A" and "a".
    EXPECT_FALSE(ProfileNamesEqual("\x81\x41", "\x81\x61"));
    EXPECT_FALSE(ProfileNamesEqual("a", "ab"));
    // "[" is 0x5B and "{" is 0x7B, the same distance of 0x20 as between "A" and "a", so folding by
    // that bit without a check for letters would make them equal.
    EXPECT_FALSE(ProfileNamesEqual("[", "{"));
}

} // namespace
