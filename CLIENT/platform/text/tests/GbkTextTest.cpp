/*
 * Checks the GBK conversions in both directions, the exact file-name crossings built on them, and
 * the helpers that cut, copy and lower-case GBK bytes. Expected GBK is mostly spelled as hex
 * escapes, so the results are compared byte for byte and not only by a round trip.
 */
#include "GbkText.h"
#include "LocalFileName.h"

#include <gtest/gtest.h>

namespace {

const std::string kNiHaoGbk = "\xC4\xE3\xBA\xC3"; // 你好

TEST(GbkText, ConvertsBothWays)
{
    EXPECT_EQ(GbkToUtf8(kNiHaoGbk), "你好");
    EXPECT_EQ(Utf8ToGbk("你好"), kNiHaoGbk);
    EXPECT_EQ(GbkToUtf8("abc"), "abc");
    EXPECT_EQ(GbkToQString(kNiHaoGbk), QStringLiteral("你好"));
    EXPECT_EQ(QStringToGbk(QStringLiteral("与 %s 交谈中")), Utf8ToGbk("与 %s 交谈中"));
}

TEST(GbkText, BadBytesBecomeQuestionMarks)
{
    EXPECT_EQ(GbkToUtf8(std::string("a\xC4", 2)), "a?");
    // The literal is split because "\xFFb" would be read as one hex escape; the b must survive on
    // its own after the bad byte.
    EXPECT_EQ(GbkToUtf8(std::string("\xFF" "b", 2)), "?b");
    EXPECT_EQ(Utf8ToGbk("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(Utf8ToGbk("价\xF0\x9F\x98\x80.bin"), "\xBC\xDB?.bin");
    // The stray 0xFF gives one '?', and the truncated sequence F0 9F gives one more for both of
    // its bytes.
    EXPECT_EQ(Utf8ToGbk("a\xFF\xF0\x9F"), "a??");
}

// File names cross exactly or not at all: a name GBK cannot carry, or bytes that are no GBK, are refused
// instead of turning into a name with '?' in it.
TEST(GbkText, FileNamesCrossExactlyOrAreRefused)
{
    struct Case {
        const char* local;
        const char* gbk;
    };
    // The last case holds the euro sign, which is the single byte 0x80 here, just below the
    // lead-byte range.
    for (const Case& c : {Case{"报价单.xls", "\xB1\xA8\xBC\xDB\xB5\xA5.xls"}, Case{"a b (1).bin", "a b (1).bin"},
                          Case{"/tmp/样品资料/收货", "/tmp/\xD1\xF9\xC6\xB7\xD7\xCA\xC1\xCF/\xCA\xD5\xBB\xF5"},
                          Case{"价€·—", "\xBC\xDB\x80\xA1\xA4\xA1\xAA"}}) {
        std::string gbk = "untouched";
        ASSERT_TRUE(GbkNameOf(std::string_view(c.local), gbk)) << c.local;
        EXPECT_EQ(gbk, c.gbk) << c.local;
        ASSERT_TRUE(GbkNameOf(QString::fromUtf8(c.local), gbk)) << c.local;
        EXPECT_EQ(gbk, c.gbk) << c.local;
        std::string local;
        ASSERT_TRUE(LocalPathOf(c.gbk, local)) << c.local;
        EXPECT_EQ(local, c.local);
    }
    // The third name is an e followed by a combining accent: it is refused, not composed into one
    // accented letter.
    for (const char* local : {"报价\xF0\x9F\x98\x80.bin", "\xF0\x9F\x98\x8E", "e\xCC\x81", "a\xFF"}) {
        std::string gbk = "untouched";
        EXPECT_FALSE(GbkNameOf(std::string_view(local), gbk)) << local;
        EXPECT_EQ(gbk, "untouched");
    }
    std::string emoji;
    EXPECT_FALSE(GbkNameOf(QString::fromUtf8("图\xF0\x9F\x98\x80"), emoji));
    // The last entry pairs a lead byte with a space, which cannot be a second byte.
    for (const std::string gbk : {std::string("a\xC4", 2),
                                  std::string("\xFF"
                                              "b",
                                              2),
                                  std::string("\x81\x20.txt")}) {
        std::string local = "untouched";
        EXPECT_FALSE(LocalPathOf(gbk, local)) << gbk;
        EXPECT_EQ(local, "untouched");
    }
}

TEST(GbkText, SafeLengthNeverSplitsACharacter)
{
    const std::string mixed = "a" + kNiHaoGbk + "b"; // a 你 好 b
    struct Case { std::size_t max; std::size_t want; };
    // The bytes are a, C4 E3, BA C3, b: a limit of 2 would keep only C4 of the first pair, so the
    // length falls back to 1.
    for (auto c : { Case{ 0, 0 }, Case{ 1, 1 }, Case{ 2, 1 }, Case{ 3, 3 }, Case{ 4, 3 }, Case{ 5, 5 },
                    Case{ 6, 6 }, Case{ 99, 6 } })
        EXPECT_EQ(GbkSafeLength(mixed.data(), mixed.size(), c.max), c.want) << "max " << c.max;
    // A lone lead byte at the end is dropped.
    EXPECT_EQ(GbkSafeLength("ab\xC4", 3, 10), 2u);
}

TEST(GbkText, SafeCopyTerminatesWithinCapacity)
{
    char buf[4];
    // Capacity 4 leaves 3 bytes beside the terminator, which fits "a" and one character. Capacity
    // 3 leaves 2, and capacity 0 leaves no room even for the terminator.
    EXPECT_EQ(GbkSafeCopy(buf, sizeof buf, "a" + kNiHaoGbk), 3u);
    EXPECT_EQ(std::string(buf), "a\xC4\xE3");
    EXPECT_EQ(GbkSafeCopy(buf, 3, kNiHaoGbk), 2u);
    EXPECT_EQ(GbkSafeCopy(buf, 0, "x"), 0u);
    EXPECT_EQ(GbkSafeCopy(buf, sizeof buf, std::string_view()), 0u);
    EXPECT_EQ(buf[0], '\0');
}

TEST(GbkText, LowerAsciiLeavesSecondBytesOfGbkCharactersAlone)
{
    // 0x81 0x41 is one character whose second byte reads as 'A'.
    EXPECT_EQ(LowerAscii("AbC\x81\x41Z"), "abc\x81\x41z");
    EXPECT_EQ(LowerAscii("UPDATE/Vorlan.ZIP"), "update/vorlan.zip");
    EXPECT_EQ(GbkCharSize("\x81\x41", 0), 2u);
    EXPECT_EQ(GbkCharSize("\x81", 0), 1u) << "a lead byte at the end stands alone";
    EXPECT_EQ(GbkCharSize("A", 0), 1u);
}

} // namespace
