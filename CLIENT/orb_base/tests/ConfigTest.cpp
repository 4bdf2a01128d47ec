/*
 * Tests the m2_config functions on ini-style text, and __GetProfileString on quoted values. The
 * fixture writes a text to a temporary file, parses it into config, and lets each test edit it and
 * turn it back into text. Many tests check both the text and the lookups, because an edit has to
 * change the two together. Loading again frees the previous configuration, so names and values
 * fetched from it must not be used afterwards.
 */
#include "m2_alloc.h"
#include "m2_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// googletest builds a new fixture object for each test, so no directory or configuration carries
// over from one test to the next.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/m2_config_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // config is still null here when a test never called load, as in
        // MissingFileGivesNoConfiguration.
        m2_config_free(config);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The fixture keeps ownership of the returned pointer; tests must not free it.
    m2_config* load(const std::string& text)
    {
        std::string p = dir + "/c.ini";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before m2_config_make opens it. Binary mode keeps the line breaks
        // exactly as given.
        std::ofstream(p, std::ios::binary) << text;
        m2_config_free(config);
        config = m2_config_make(p.c_str());
        return config;
    }
    std::string text() const
    {
        // The caller owns this buffer, so it is copied before _m2_free. "<null>" keeps a failed
        // conversion apart from an empty text.
        char* s = m2_config_ToString(config);
        std::string out = s ? s : "<null>";
        _m2_free(s);
        return out;
    }
    std::string value(const char* group, const char* key) const
    {
        const char* v = m2_config_GetKey(config, group, key);
        return v ? v : "<none>";
    }

    std::string dir;
    m2_config* config = nullptr;
};

TEST_F(ConfigTest, FilesRoundTripByteForByte)
{
    // Blanks, comments, repeated groups, lines without '=', unclosed comments, bytes above 0x7F
    // and a missing last line break must all survive unchanged, both in memory and in the saved
    // file.
    const std::vector<std::string> files = {
        "",
        "\r\n\r\n",
        "loose=before any header\r\n[main]\r\nkey=value\r\n",
        "; comment\n# hash comment\n// slash comment\n/* block\n comment */[g]\tx = spaced \t\n",
        "[a]\r\nx=1\r\n; between\r\n[a]\r\nx=2\r\n\r\n[b] ; trailing\r\n  indented=yes\r\nempty=\r\n",
        "[g]\n=no key\n/ lone slash\nnoequals here\nbare\n\t\n[h]\nk==double\nz=;not a comment\n",
        "[g]\r\nk=v /* unterminated",
        "/* never closed\n[g]\nx=1",
        "[\xd6\xd0\xce\xc4]\r\n\xc3\xfb=\xd6\xb5\r\n",
        "[g]\r\nlast=no line break",
    };
    for (const auto& f : files) {
        ASSERT_NE(load(f), nullptr) << f;
        EXPECT_EQ(text(), f);
        std::string saved = dir + "/saved.ini";
        ASSERT_EQ(m2_config_SaveToFile(config, saved.c_str()), 1);
        std::ifstream in(saved, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_EQ(s.str(), f);
    }
}

TEST_F(ConfigTest, UnterminatedHeaderGainsItsBracket)
{
    // This is the exception to the byte-for-byte rule: the missing bracket is added to the text,
    // and the group can be found.
    ASSERT_NE(load("[open"), nullptr);
    EXPECT_EQ(text(), "[open]");
    EXPECT_EQ(m2_config_IsGroupExist(config, "open"), 1);
}

TEST_F(ConfigTest, LookupsFollowTheLastLine)
{
    // Both [g] sections act as one group: a is found although it stands only in the first, and x
    // gives 2 because the later line wins. A line without '=', such as flag, does not count as a
    // key.
    ASSERT_NE(load("top=1\r\n[g]\r\na = b\r\nx=1\r\n; note\r\n[g]\r\nx=2\r\n[h]\r\nx=3\r\nflag\r\n"), nullptr);
    EXPECT_EQ(value("g", "a"), " b") << "the blank after = belongs to the value";
    EXPECT_EQ(value("g", "x"), "2");
    EXPECT_EQ(value("h", "x"), "3");
    EXPECT_EQ(value("h", "flag"), "<none>");
    EXPECT_EQ(m2_config_IsKeyExist(config, "g", "top"), 0) << "keys before the first header belong nowhere";
    EXPECT_EQ(m2_config_IsGroupExist(config, "g"), 1);
    EXPECT_EQ(m2_config_IsGroupExist(config, "zz"), 0);
    EXPECT_EQ(m2_config_IsKeyExist(config, "g", "x"), 1);
    EXPECT_EQ(m2_config_GetKey(nullptr, "g", "x"), nullptr);
}

TEST_F(ConfigTest, MissingFileGivesNoConfiguration)
{
    EXPECT_EQ(m2_config_make((dir + "/none.ini").c_str()), nullptr);
    EXPECT_EQ(m2_config_make(nullptr), nullptr);
}

TEST_F(ConfigTest, SettingKeysEditsTheText)
{
    struct Case {
        const char* file;
        const char* group;
        const char* key;
        const char* value;
        const char* expected;
    };
    // A new key goes right below the last header of its group. An existing key changes on its last
    // line only, where everything after '=' is replaced, so "x = 1 ;c" becomes "x =9" and loses
    // its comment. A missing group is appended after an empty line, with no line break at the end.
    const Case cases[] = {
        {"[g]\r\nx=1\r\n", "g", "y", "3", "[g]\r\ny=3\r\nx=1\r\n"},
        {"[g]\r\nx=1\r\n", "g", "x", "22", "[g]\r\nx=22\r\n"},
        {"[g]\r\nx = 1 ;c\r\n", "g", "x", "9", "[g]\r\nx =9\r\n"},
        {"[g]\r\nx=1\r\n[g]\r\nx=1\r\n", "g", "x", "5", "[g]\r\nx=1\r\n[g]\r\nx=5\r\n"},
        {"[g]\r\nx=1\r\n[g]\r\n", "g", "n", "v", "[g]\r\nx=1\r\n[g]\r\nn=v\r\n"},
        {"; only\r\n", "new", "k", "v", "; only\r\n\r\n[new]\r\nk=v"},
        {"[a]\r\nx=1\r\n[b]\r\nx=1\r\n", "b", "x", "2", "[a]\r\nx=1\r\n[b]\r\nx=2\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(load(c.file), nullptr);
        EXPECT_EQ(m2_config_SetKey(config, c.group, c.key, c.value), 1) << c.file;
        EXPECT_EQ(text(), c.expected) << c.file;
        EXPECT_EQ(value(c.group, c.key), c.value);
    }
    // The value stays in step through repeated updates.
    ASSERT_NE(load("[g]\r\nx=1\r\n"), nullptr);
    // The lengths go from 1 to 0 to 12 and back to 1, so leftovers of a longer value would show in
    // the final text.
    for (const char* v : {"2", "", "a long value", "2"})
        ASSERT_EQ(m2_config_SetKey(config, "g", "x", v), 1) << v;
    EXPECT_EQ(text(), "[g]\r\nx=2\r\n");
}

TEST_F(ConfigTest, GroupsOnEmptyAndFilledTexts)
{
    ASSERT_NE(load(""), nullptr);
    EXPECT_EQ(m2_config_SetGroup(config, "g"), 0);
    EXPECT_EQ(m2_config_IsGroupExist(config, "g"), 0) << "the refused group is taken out again";
    // Setting a key in a missing group has to add the group first, so it fails on an empty text
    // too.
    EXPECT_EQ(m2_config_SetKey(config, "g", "k", "v"), 0);

    ASSERT_NE(load("[a]\r\n"), nullptr);
    // Setting a group that exists succeeds without adding a second header, as the text below
    // shows.
    EXPECT_EQ(m2_config_SetGroup(config, "a"), 1);
    EXPECT_EQ(m2_config_SetGroup(config, "b"), 1);
    EXPECT_EQ(text(), "[a]\r\n\r\n[b]");
}

TEST_F(ConfigTest, UnsettingKeysAndGroups)
{
    const std::string file = "[g]\r\nx=1\r\ny=2\r\n[h]\r\nx=9\r\n[g]\r\nx = 3 \r\nz=4\r\n";
    ASSERT_NE(load(file), nullptr);
    // x is removed from both [g] sections while the x in [h] stays. A second call finds nothing
    // and returns 0.
    EXPECT_EQ(m2_config_UnsetKey(config, "g", "x"), 1);
    EXPECT_EQ(text(), "[g]\r\ny=2\r\n[h]\r\nx=9\r\n[g]\r\nz=4\r\n");
    EXPECT_EQ(value("h", "x"), "9");
    EXPECT_EQ(m2_config_IsKeyExist(config, "g", "x"), 0);
    EXPECT_EQ(m2_config_UnsetKey(config, "g", "x"), 0);

    ASSERT_NE(load(file + "; tail\r\n"), nullptr);
    // Each [g] section goes with everything up to the next header or the end of the text, so the
    // "; tail" comment disappears too.
    EXPECT_EQ(m2_config_UnsetGroup(config, "g"), 1);
    EXPECT_EQ(text(), "[h]\r\nx=9\r\n");
    EXPECT_EQ(m2_config_IsGroupExist(config, "g"), 0);
    EXPECT_EQ(m2_config_UnsetGroup(config, "g"), 0);
}

TEST_F(ConfigTest, RenamingGroups)
{
    ASSERT_NE(load("[g]\r\nx=1\r\n[h]\r\n[g]\r\ny=2\r\n"), nullptr);
    EXPECT_EQ(m2_config_RenameGroup(config, "g", "g"), 1);
    // A name already in use is refused, so two groups are never merged by renaming. Renaming a
    // group to its own name, just above, counts as success.
    EXPECT_EQ(m2_config_RenameGroup(config, "g", "h"), 0);
    EXPECT_EQ(m2_config_RenameGroup(config, "none", "k"), 0);
    EXPECT_EQ(m2_config_RenameGroup(config, "g", "k"), 1);
    EXPECT_EQ(text(), "[k]\r\nx=1\r\n[h]\r\n[k]\r\ny=2\r\n");
    EXPECT_EQ(value("k", "y"), "2");
    EXPECT_EQ(m2_config_IsGroupExist(config, "g"), 0);
    // The new key lands below the second [k] header, which shows that the renamed group still
    // knows where its last section is.
    EXPECT_EQ(m2_config_SetKey(config, "k", "z", "3"), 1);
    EXPECT_EQ(text(), "[k]\r\nx=1\r\n[h]\r\n[k]\r\nz=3\r\ny=2\r\n");
}

TEST_F(ConfigTest, WalksVisitGroupsAndKeysInDescendingOrder)
{
    ASSERT_NE(load("[b]\r\nk2=2\r\nk1=1\r\nk3=3\r\n[a]\r\n[c]\r\n"), nullptr);
    std::vector<std::string> groups;
    const char* name = nullptr;
    // The walk's position is kept in the configuration, since GroupGetNext receives nothing else
    // to continue from. The order follows the names, not the file, where the groups stand as b, a,
    // c.
    for (int ok = m2_config_GroupGetFirst(config, &name); ok; ok = m2_config_GroupGetNext(config, &name))
        groups.push_back(name);
    EXPECT_EQ(groups, (std::vector<std::string>{"c", "b", "a"}));
    std::vector<std::string> keys;
    const char* key = nullptr;
    const char* val = nullptr;
    // KeyGetNext is not given the group; it continues in the one named to KeyGetFirst.
    for (int ok = m2_config_KeyGetFirst(config, "b", &key, &val); ok; ok = m2_config_KeyGetNext(config, &key, &val))
        keys.push_back(std::string(key) + "=" + val);
    EXPECT_EQ(keys, (std::vector<std::string>{"k3=3", "k2=2", "k1=1"}));
    EXPECT_EQ(m2_config_KeyGetFirst(config, "none", &key, &val), 0);
    // A change ends a walk instead of leaving it on freed names.
    ASSERT_EQ(m2_config_GroupGetFirst(config, &name), 1);
    // The walk stands on "c" and "b" would come next. After the removal it ends, even though "a"
    // is still there.
    ASSERT_EQ(m2_config_UnsetGroup(config, "b"), 1);
    EXPECT_EQ(m2_config_GroupGetNext(config, &name), 0);
}

TEST(ProfileStringTest, QuotesAndTrailers)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Outer blanks and trailing separators are dropped only around quotes: "abc  " without quotes
    // keeps its blanks. A single quote on either side is enough to be stripped, and null gives an
    // empty string instead of null.
    const Case cases[] = {
        {"  \"abc\" ;", "abc"}, {"abc  ", "abc  "},   {"\"abc", "abc"},     {"abc\"", "abc"},
        {"  abc", "  abc"},     {"\"a\" ,; ", "a"},   {"\"\"", ""},          {"\"", ""},
        {"", ""},               {nullptr, ""},
    };
    for (const auto& c : cases) {
        char* s = __GetProfileString(c.in);
        EXPECT_STREQ(s, c.out) << (c.in ? c.in : "(null)");
        // Each result must be released by the caller, including the empty one returned for null.
        _m2_free(s);
    }
}

} // namespace
