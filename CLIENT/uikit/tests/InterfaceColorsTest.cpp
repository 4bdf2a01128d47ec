/*
 * Checks the parser for colour texts and the table of interface colours built on it. The parser
 * cases run from one parameter list that also fixes what the outputs hold after a failure. The
 * table is shared state, so its tests use a fixture that restores the built-in colours after each
 * one.
 */
#include "InterfaceColors.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    // The values expected in the outputs afterwards, for refused texts too.
    int r, g, b;
};

class ParseRgbColorTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseRgbColorTest, ReadsTheThreeNumbers)
{
    const ParseCase& c = GetParam();
    // Starting at -1 shows which outputs were written. A refused text may leave some of them set:
    // "RGB(1,2)" gives 1 for red, but green stays -1 because no comma follows the 2.
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(ParseRgbColor(c.text, r, g, b), c.ok) << c.text;
    EXPECT_EQ(r, c.r) << c.text;
    EXPECT_EQ(g, c.g) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
}

// The cases show that anything before the bracket is skipped, that a part which is no number reads
// as 0, and that values above 255 are not cut down. Nine digits pass and ten are refused.
INSTANTIATE_TEST_SUITE_P(Texts, ParseRgbColorTest,
    ::testing::Values(
        ParseCase{"RGB(133,162,188)", true, 133, 162, 188},
        ParseCase{"junk before(1,2,3)", true, 1, 2, 3},
        ParseCase{"RGB( 7, x,300)", true, 7, 0, 300},
        ParseCase{"RGB 1,2,3)", false, -1, -1, -1},
        ParseCase{"RGB(1,2)", false, 1, -1, -1},
        ParseCase{"RGB(1,2,3", false, 1, 2, -1},
        ParseCase{"RGB(1234567890,2,3)", false, -1, -1, -1},
        ParseCase{"RGB(123456789,2,3)", true, 123456789, 2, 3},
        ParseCase{"", false, -1, -1, -1}));

TEST(ParseRgbColor, NullTextIsRefused)
{
    int r = 0, g = 0, b = 0;
    EXPECT_FALSE(ParseRgbColor(nullptr, r, g, b));
}

class InterfaceColorsTest : public ::testing::Test {
protected:
    void TearDown() override { InterfaceColors::ResetDefaults(); }
};

TEST_F(InterfaceColorsTest, BuiltInTableHoldsTheTenColours)
{
    const COLORREF expected[InterfaceColors::kCount] = {
        MakeColorRef(133, 162, 188), MakeColorRef(242, 247, 251), MakeColorRef(239, 243, 255),
        MakeColorRef(11, 91, 152), MakeColorRef(237, 223, 247), MakeColorRef(214, 231, 255),
        MakeColorRef(239, 243, 255), MakeColorRef(222, 235, 247), MakeColorRef(181, 199, 239),
        MakeColorRef(0, 0, 255),
    };
    for (int i = 0; i < InterfaceColors::kCount; ++i)
        EXPECT_EQ(InterfaceColors::Get(i), expected[i]) << "entry " << i;
    // 133, 162 and 188 are 0x85, 0xA2 and 0xBC; with red lowest and blue highest that makes
    // 0xBCA285.
    EXPECT_EQ(InterfaceColors::Get(0), 0xBCA285u); // red in the low byte
    EXPECT_EQ(InterfaceColors::Color(9), QColor(0, 0, 255));
}

TEST_F(InterfaceColorsTest, SetterReplacesAndBadTextKeepsTheEntry)
{
    EXPECT_TRUE(InterfaceColors::SetFromText(1, "RGB(1,2,3)"));
    EXPECT_EQ(InterfaceColors::Get(1), MakeColorRef(1, 2, 3));
    // The parser fails here after reading the 4, yet the entry must keep all three old channels.
    EXPECT_FALSE(InterfaceColors::SetFromText(1, "RGB(4,5)"));
    EXPECT_EQ(InterfaceColors::Get(1), MakeColorRef(1, 2, 3));
    EXPECT_TRUE(InterfaceColors::Set(9, MakeColorRef(9, 8, 7)));
    EXPECT_EQ(InterfaceColors::Color(9), QColor(9, 8, 7));
}

TEST_F(InterfaceColorsTest, IndexOutOfRangeIsRefused)
{
    // Valid indices run from 0 to 9, so 10 and -1 are the nearest bad ones.
    EXPECT_FALSE(InterfaceColors::Set(10, 1));
    EXPECT_FALSE(InterfaceColors::Set(-1, 1));
    EXPECT_FALSE(InterfaceColors::SetFromText(10, "RGB(1,2,3)"));
    // A bad index reads as 0, which is also the value of black, so the result alone does not
    // reveal the error.
    EXPECT_EQ(InterfaceColors::Get(10), 0u);
    EXPECT_EQ(InterfaceColors::DefaultText(10), nullptr);
    EXPECT_STREQ(InterfaceColors::DefaultText(3), "RGB(11,91,152)");
}

TEST_F(InterfaceColorsTest, ResetBringsBackTheBuiltInColours)
{
    InterfaceColors::Set(0, 0);
    InterfaceColors::ResetDefaults();
    EXPECT_EQ(InterfaceColors::Get(0), MakeColorRef(133, 162, 188));
}

} // namespace
