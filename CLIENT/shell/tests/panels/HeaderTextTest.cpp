/*
 * Checks how the header line is counted, cut and fitted, working on GBK bytes; the UTF-8 literals
 * pass through Gbk() first. FitHeaderText() takes its measuring function as an argument, so
 * SixPerByte() can replace a font and turn widths into plain arithmetic.
 */
#include "GbkText.h"
#include "HeaderText.h"

#include <gtest/gtest.h>

namespace {

// Six pixels a byte: a two-byte character is twelve.
int SixPerByte(std::string_view gbk)
{
    return static_cast<int>(gbk.size()) * 6;
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

} // namespace

TEST(HeaderText, CharactersAreCountedWithTheirTrailBytes)
{
    // Six bytes but four characters: the first two take three bytes, and asking for nine gives the
    // whole text.
    const std::string text = Gbk("a你b好");
    EXPECT_EQ(CountChars(text), 4u);
    EXPECT_EQ(LeadingChars(text, 2), Gbk("a你"));
    EXPECT_EQ(LeadingChars(text, 9), text);
    // A lead byte at the very end, or before a zero byte, stands alone.
    EXPECT_EQ(CountChars(std::string("ab\xD5")), 3u);
    EXPECT_FALSE(IsDbcsLeadPair(std::string_view("\xD5\0", 2), 0));
    EXPECT_TRUE(IsDbcsLeadPair(text, 1));
}

TEST(HeaderText, TheLineFitsItsWidth)
{
    // "ab(...)(在线)" is 13 bytes or 78 pixels, so width 78 shows the dots and width 70 drops the
    // signature. At width 100 one character of it makes 90, and a second would make 102. A
    // shortened name needs 54 for its dots and the state, so at 50 the dots go too.
    struct Case {
        const char* what;
        const char* name;
        const char* sign;
        int width;
        const char* line;
    };
    // State "在线" throughout: "(在线)" is 36 pixels wide.
    const Case cases[] = {
        {"too small even for the bracketed state", "ab", "", 36, "在线"},
        {"the whole line", "ab", "你好世界", 108, "ab(你好世界)(在线)"},
        {"a long name keeps whole characters", "张三丰大侠", "", 70, "张...(在线)"},
        {"not one character of the name fits", "张三丰大侠", "", 50, "(在线)"},
        {"an empty signature never gives its brackets", "ab", "", 48, "ab(在线)"},
        {"an empty signature with a short name", "张三丰大侠", "", 200, "张三丰大侠(在线)"},
        {"no room for the shortened signature drops it", "ab", "你好世界", 70, "ab(在线)"},
        {"the signature partly fits", "ab", "你好世界", 100, "ab(你...)(在线)"},
        {"not one character of the signature fits", "ab", "你好世界", 78, "ab(...)(在线)"},
        {"a signature of letters and characters", "ab", "a你b好cc", 96, "ab(a你...)(在线)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = FitHeaderText(SixPerByte, c.width, Gbk(c.name), Gbk("在线"), Gbk(c.sign));
        EXPECT_EQ(GbkToUtf8(line), c.line);
        EXPECT_LE(SixPerByte(line), std::max(c.width, SixPerByte(Gbk("在线"))));
    }
}

TEST(HeaderText, AnOverLongSignatureIsCutOnCharacterBounds)
{
    std::string sign;
    for (int i = 0; i < 60; ++i)
        sign += Gbk(i % 3 == 0 ? "x" : "签");
    const std::string name = Gbk("我");
    // The signature has 100 bytes, 600 pixels, so even the last width, 395, cuts it. Name,
    // brackets, dots and state take 13 bytes, 78 pixels, and fit from 80 on.
    for (int width = 80; width < 400; width += 7) {
        SCOPED_TRACE(width);
        const std::string line = FitHeaderText(SixPerByte, width, name, Gbk("在线"), sign);
        ASSERT_LE(SixPerByte(line), width);
        const std::string tail = "...)" + Gbk("(在线)");
        // Guards the subtractions below, whose unsigned results would wrap on a shorter line.
        ASSERT_GE(line.size(), name.size() + 1 + tail.size());
        ASSERT_EQ(line.substr(line.size() - tail.size()), tail);
        // What stands between "我(" and "...)" is a beginning of the signature, whole characters only.
        const std::string kept = line.substr(name.size() + 1, line.size() - tail.size() - name.size() - 1);
        // A split character would still count as one, LeadingChars() would return both its bytes,
        // and the comparison would fail.
        EXPECT_EQ(LeadingChars(sign, CountChars(kept)), kept);
    }
}
