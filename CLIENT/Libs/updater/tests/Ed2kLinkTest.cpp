/*
 * Checks MD4 digests and their hex form, Base64 decoding and the parsing of ed2k links against
 * fixed inputs. The link table leans on the other two formats: a name is written in Base64 and a
 * hash as 32 hex digits. Bad input is part of each group, mostly to show that it yields an empty
 * value.
 */
#include "Base64.h"
#include "Ed2kLink.h"
#include "MD4.h"

#include <gtest/gtest.h>

using namespace updater;

TEST(MD4, KnownDigests)
{
    struct Case {
        const char* text;
        const char* hex;
    };
    // The 80-character text is longer than MD4's 64-byte block, so it covers carrying state from
    // one block to the next.
    const Case cases[] = {
        { "", "31D6CFE0D16AE931B73C59D7E0C089C0" },
        { "abc", "A448017AAF21D8525FC10AE87AA6729D" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "E33B4DDC9C38F2199C3E7B164FCC0536" },
    };
    for (const Case& c : cases) {
        TMD4Digest d;
        MD4Text(c.text, d);
        EXPECT_EQ(DigestToHex(d), c.hex) << c.text;
    }
}

TEST(MD4, HexDigests)
{
    TMD4Digest d;
    HexToDigest("a448017aaf21d8525fc10ae87aa6729d", d);
    EXPECT_EQ(DigestToHex(d), "A448017AAF21D8525FC10AE87AA6729D");
    // 31 digits are one too few. The digest still holds the value from above, so a failed
    // conversion has to clear it.
    HexToDigest("A448017AAF21D8525FC10AE87AA6729", d);
    EXPECT_TRUE(DigestIsEmpty(d));
    HexToDigest("G448017AAF21D8525FC10AE87AA6729D", d);
    EXPECT_TRUE(DigestIsEmpty(d));
}

TEST(Base64, DecodesAndTreatsStrangersAsPadding)
{
    EXPECT_EQ(Base64Decode("YS56aXA="), "a.zip");
    EXPECT_EQ(Base64Decode("YWJj"), "abc");
    EXPECT_EQ(Base64Decode("YQ=="), "a");
    // An exclamation mark counts like the equals sign; three characters without padding make no
    // full group and give nothing.
    EXPECT_EQ(Base64Decode("YQ!!"), "a");
    EXPECT_EQ(Base64Decode("YWJ"), "");
}

TEST(Ed2kLink, ParseTable)
{
    const std::string hash = "31D6CFE0D16AE931B73C59D7E0C089C0";
    struct Case {
        const char* what;
        std::string link;
        bool parsed;
        uint8_t kind;
        std::string name;
        int64_t size;
        std::string hash;
    };
    // A recognised link with bad fields still parses: sizes "abc" and "-5" become 0, and the name
    // ".." becomes empty. Callers must check the fields, not just the pointer.
    const Case cases[] = {
        { "file link", "ed2k://|file|YS56aXA=|1025|" + hash + "|/", true, 1, "a.zip", 1025, hash },
        { "capitals", "ED2K://|FILE|YS56aXA=|1025|" + hash + "|/", true, 1, "a.zip", 1025, hash },
        { "play link", "ed2k://|play|YS56aXA=|7|" + hash, true, 2, "a.zip", 7, hash },
        { "server link", "ed2k://|server|1.2.3.4|4661|/", true, 0, "", 0, "" },
        { "bad size", "ed2k://|file|YS56aXA=|abc|" + hash, true, 1, "a.zip", 0, hash },
        { "negative size", "ed2k://|file|YS56aXA=|-5|" + hash, true, 1, "a.zip", 0, hash },
        // "../../x" and "C:\x" as names: reduced to a bare file name.
        { "path in name", "ed2k://|file|Li4vLi4veA==|1|" + hash, true, 1, "x", 1, hash },
        { "dots only", "ed2k://|file|Li4=|1|" + hash, true, 1, "", 1, hash },
        { "short fields", "ed2k://|file", true, 1, "", 0, "" },
        { "web address", "http://host/a.zip", false, 0, "", 0, "" },
        { "no body", "ed2k://|", false, 0, "", 0, "" },
        { "too short", "ed2k:/", false, 0, "", 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto link = TEd2kLinkManager::ParseLink(c.link);
        ASSERT_EQ(link != nullptr, c.parsed);
        if (!link)
            continue;
        EXPECT_EQ(link->Kind(), c.kind);
        EXPECT_EQ(link->Name(), c.name);
        EXPECT_EQ(link->Size(), c.size);
        EXPECT_EQ(link->Hash(), c.hash);
        EXPECT_TRUE(link->Sources().empty());
    }
    // ParseLink reports refusal with a null pointer, the constructor with an exception.
    EXPECT_THROW(TEd2kFileLink(""), std::invalid_argument);
}
