/*
 * Pins down the chat markup in both directions: ParseChatMarkup turns markup into plain text plus
 * one font record, and BuildChatMarkup writes text and record back as markup. The record belongs
 * to a ChatFontHolder and describes the whole text, not single ranges. Broken markup is reported
 * as a line to a sink that the fixture installs, while parsing goes on and leaves the unread rest
 * as text. The remaining tests cover the font record's own functions and the in-place text splice,
 * with their limits on buffer size.
 */
#include "ChatMarkup.h"

#include "GbkText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The sink is a plain function without a context pointer, so what it receives has to be collected
// in globals.
std::vector<std::string> g_diagnostics;
std::vector<std::string> g_traces;

void Capture(ChatMarkupLine kind, std::string_view line)
{
    (kind == ChatMarkupLine::Diagnostic ? g_diagnostics : g_traces).emplace_back(line);
}

class ChatMarkupTest : public ::testing::Test {
protected:
    // The lists outlive each test, so they are emptied before the sink can add to them.
    void SetUp() override
    {
        g_diagnostics.clear();
        g_traces.clear();
        SetChatMarkupSink(&Capture);
    }
    // The sink is shared by the whole program; without this, parses outside the fixture would go
    // on filling the lists.
    void TearDown() override { SetChatMarkupSink(nullptr); }

    std::string Parse(const std::string& markup)
    {
        // One byte more than the markup is enough, since in these inputs nothing grows when
        // parsed: an entity or a <br> shrinks to one character. The 'x' filling would show up in
        // the result if the terminator were missing.
        std::vector<char> out(markup.size() + 1, 'x');
        EXPECT_EQ(ParseChatMarkup(font.slot(), out.data(), out.size(), markup.c_str()), 1);
        return out.data();
    }

    std::string Build(const std::string& text) { return BuildChatMarkup(font.slot(), text); }

    // slot() gives the address of the record pointer, hence the two dereferences.
    ChatFontStyle& style() { return **font.slot(); }

    ChatFontHolder font;
};

const std::string kSongti = Utf8ToGbk("宋体");

// The flags are those left after the whole markup has been read.
struct ParseCase {
    const char* name;
    std::string markup;
    std::string text;
    std::int32_t bold, italic, underline;
};

TEST_F(ChatMarkupTest, ParsesTextAndFlags)
{
    // A closing tag vanishes from the text but clears no flag, so "x<b>bold</b>y" still ends up
    // bold. Tag names count when written wholly in lower or wholly in upper case, entities in
    // lower case alone; anything else stays in the text unchanged.
    const ParseCase cases[] = {
        {"empty", "", "", 0, 0, 0},
        {"entities", "a&lt;b&gt;c&amp;d&nbsp;e", "a<b>c&d e", 0, 0, 0},
        {"unknown and upper-case entities stay", "&quot;&LT;&Amp;&", "&quot;&LT;&Amp;&", 0, 0, 0},
        {"br forms", "a<br>b<BR>c<br  >d", "a\nb\nc\nd", 0, 0, 0},
        {"br with slash or mixed case is text", "a<br/>b<Br>c<bR>", "a<br/>b<Br>c<bR>", 0, 0, 0},
        {"bold range", "x<b>bold</b>y", "xboldy", 1, 0, 0},
        {"bold never closed", "<b>bold", "bold", 1, 0, 0},
        {"closing tag alone changes nothing", "a</b>b</i></u></font>", "ab", 0, 0, 0},
        {"upper-case tags", "<B><I><U>t</U></I></B>", "t", 1, 1, 1},
        {"mixed-case tag is text", "<Font>a", "<Font>a", 0, 0, 0},
        {"unknown tag is text", "<script>x</script>", "<script>x</script>", 0, 0, 0},
        {"lone angle brackets", "a < b > c <", "a < b > c <", 0, 0, 0},
        {"gbk bytes pass", Utf8ToGbk("你好<b>世界"), Utf8ToGbk("你好世界"), 1, 0, 0},
        {"carriage return kept", "a\r<br>b", "a\r\nb", 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.markup), c.text);
        EXPECT_EQ(style().bold, c.bold);
        EXPECT_EQ(style().italic, c.italic);
        EXPECT_EQ(style().underline, c.underline);
    }
    // Unknown tags and stray brackets are plain text, not errors, so nothing may be reported for
    // the whole table.
    EXPECT_TRUE(g_diagnostics.empty());
}

TEST_F(ChatMarkupTest, ParsesFontAttributes)
{
    struct Case {
        const char* name;
        std::string markup;
        std::string text;
        std::string face;
        std::int32_t size;
        std::uint32_t colour;
    };
    // Colours are read as hexadecimal with no fixed number of digits: "#ff" gives 0xff and seven
    // digits are all kept. An attribute that is not recognised ends the tag early, so "<font " is
    // swallowed and the rest, including its '>', appears as text, without a diagnostic. A second
    // font tag changes just the fields it names, which is why size 9 survives the new face.
    const Case cases[] = {
        {"size face color", "<font size=\"180\" face=\"" + kSongti + "\" color=\"#0000ff\">hi</font>", "hi",
         kSongti, 180, 0xff},
        {"no blanks between", "<font face=\"A\"size=\"20\"color=\"#ff\">x", "x", "A", 20, 0xff},
        {"upper-case names", "<FONT FACE = \"B\" SIZE=\"7\" COLOR=\"#ABCDEF\" >x", "x", "B", 7, 0xabcdef},
        {"more than six hex digits", "<font color=\"#1234567\">", "", "", 0, 0x1234567},
        {"font without attributes", "<font>x", "x", "", 0, 0},
        {"second font overrides named fields", "<font face=\"Long Name\" size=\"9\"><font face=\"S\">x", "x",
         "S", 9, 0},
        {"other attribute ends after seven passes", "<font x=\"1\">rest", "x=\"1\">rest", "", 0, 0},
        {"mixed-case attribute ignored", "<font Size=\"5\">t", "Size=\"5\">t", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.markup), c.text);
        EXPECT_EQ(std::string(style().face), c.face);
        EXPECT_EQ(style().size, c.size);
        EXPECT_EQ(style().colour, c.colour);
    }
    EXPECT_TRUE(g_diagnostics.empty());
}

TEST_F(ChatMarkupTest, ReportsEveryDiagnostic)
{
    struct Case {
        const char* name;
        std::string markup;
        std::string diagnostic;
        std::string text;
    };
    // The text column shows where reading resumed after the error: with size=1>x the parser stops
    // at the missing quote, and "1>x" becomes text. An empty diagnostic column means the name was
    // not taken for an attribute at all, because neither a blank nor '=' follows it.
    const Case cases[] = {
        {"size no equals", "<font size \"1\">", "syntax error: \"size\" no '=' !", "\"1\">"},
        {"size no opening quote", "<font size=1>x", "syntax error: \"size=\" no '\"\"' !", "1>x"},
        {"size no closing quote", "<font size=\"12>x", "syntax error: \"size=\" no '\"\"' !", "x"},
        {"color directly before > is no attribute", "<font color>", "", "color>"},
        {"color no equals", "<font color >", "syntax error: \"color\" no '=' !", ""},
        {"color no quote", "<font color=#ff>", "syntax error: \"color=\" no '\"\"' !", "#ff>"},
        {"color no hash", "<font color=\"ff\">", "syntax error: \"color=\" no '#' !", "ff\">"},
        {"face glued to a quote is no attribute", "<font face\"A\">", "", "face\"A\">"},
        {"face no equals with blank", "<font face \"A\">", "syntax error: \"face\" no '=' !", "\"A\">"},
        {"face no closing quote", "<font face=\"A", "syntax error: \"face=\" no '\"\"' !", ""},
        {"b not closed", "<b x", "syntax error: key '<b' cann't find '>' symbol!", "x"},
        {"upper-case tag named in lower case", "<I", "syntax error: key '<i' cann't find '>' symbol!", ""},
        {"font ends right after name", "a<font  ", "syntax error: key '<font' cann't find '>' symbol!", "a"},
        {"br not closed", "<br x", "syntax error: key '<br' cann't find '>' symbol!", "\nx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the size check below counts this case's reports alone.
        g_diagnostics.clear();
        EXPECT_EQ(Parse(c.markup), c.text);
        if (c.diagnostic.empty()) {
            EXPECT_TRUE(g_diagnostics.empty());
        } else {
            ASSERT_EQ(g_diagnostics.size(), 1u);
            EXPECT_EQ(g_diagnostics[0], c.diagnostic);
        }
    }
}

TEST_F(ChatMarkupTest, FailedAttributeKeepsWhatWasStoredAndSetsFlags)
{
    // The digits are stored before the closing quote is looked for, so 12 remains although the
    // attribute failed at the 'x'.
    EXPECT_EQ(Parse("<font size=\"12x\">t"), "x\">t");
    EXPECT_EQ(style().size, 12);

    // The flag is set before the '>' is looked for, so an unfinished tag still makes the text
    // bold. The same holds for "<i" at the very end.
    EXPECT_EQ(Parse("<b x"), "x");
    EXPECT_EQ(style().bold, 1);
    EXPECT_EQ(Parse("ab<i"), "ab");
    EXPECT_EQ(style().italic, 1);
}

TEST_F(ChatMarkupTest, ParseResetsTheRecord)
{
    Parse("<font face=\"F\" size=\"5\" color=\"#1\"><b><i><u>x");
    // The work area is dirtied by hand, because the next parse has to clear it along with the
    // visible fields.
    style().work[2] = 7;
    EXPECT_EQ(Parse(""), "");
    ChatFontStyle zero;
    // Filled with memset because the comparison below covers all bytes of the record, including
    // any padding between fields.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&style(), &zero, sizeof zero), 0);
}

TEST_F(ChatMarkupTest, LongFaceIsCutAndReported)
{
    const std::string face(300, 'f');
    Parse("<font face=\"" + face + "\">");
    // Copying stops after 256 bytes. The next byte is another 'f' where the quote should be, so
    // the long name is reported as a missing quote.
    EXPECT_EQ(std::string(style().face), face.substr(0, 256));
    ASSERT_EQ(g_diagnostics.size(), 1u);
    EXPECT_EQ(g_diagnostics[0], "syntax error: \"face=\" no '\"\"' !");
}

TEST_F(ChatMarkupTest, SmallOutputBufferCutsAtWholeCharacter)
{
    const std::string markup = "a" + Utf8ToGbk("你好");
    // The text takes five bytes: 'a' and two characters of two bytes each. Four bytes leave room
    // for three and the terminator, which is 'a' and one character.
    char out[4];
    ParseChatMarkup(font.slot(), out, sizeof out, markup.c_str());
    EXPECT_EQ(std::string(out), "a" + Utf8ToGbk("你"));
    // Two bytes remain beside the terminator here, but the second would split a character, so only
    // the 'a' is written.
    char tiny[3];
    ParseChatMarkup(font.slot(), tiny, sizeof tiny, markup.c_str());
    EXPECT_EQ(std::string(tiny), "a");
}

TEST_F(ChatMarkupTest, BuildsMarkup)
{
    struct Case {
        const char* name;
        std::string face;
        std::int32_t size;
        std::uint32_t colour;
        std::int32_t bold, italic, underline;
        std::string text;
        std::string markup;
    };
    // An empty face, a size of zero or less and a zero colour are left out, and without any of the
    // three there is no font tag. A flag counts only when it is exactly 1. A line feed turns into
    // <br> while a carriage return passes as it is.
    const Case cases[] = {
        {"plain", "", 0, 0, 0, 0, 0, "a  b", "a&nbsp;&nbsp;b"},
        {"bold red songti", kSongti, 180, 0xff, 1, 0, 0, "hi",
         "<font face=\"" + kSongti + "\" size=\"180\" color=\"#0000ff\"><b>hi</b></font>"},
        {"face and size only", kSongti, 180, 0, 0, 0, 0, "x", "<font face=\"" + kSongti + "\" size=\"180\">x</font>"},
        {"all flags", "", 0, 0, 1, 1, 1, "x", "<b><i><u>x</u></i></b>"},
        {"flag other than one is unset", "", 0, 0, 2, -1, 0, "x", "x"},
        {"negative size not written", "", -5, 0, 0, 0, 0, "x", "x"},
        {"colour with blue", "", 0, 0xfa0a0a, 0, 0, 0, "", "<font color=\"#fa0a0a\"></font>"},
        {"escaping", "", 0, 0, 0, 0, 0, "<a>&\n\r", "&lt;a&gt;&amp;<br>\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFontStyle s {};
        std::strcpy(s.face, c.face.c_str());
        s.size = c.size;
        s.colour = c.colour;
        s.bold = c.bold;
        s.italic = c.italic;
        s.underline = c.underline;
        // Replaces the whole record, so nothing of the previous case shows through.
        ChatFontSet(font.slot(), s);
        EXPECT_EQ(Build(c.text), c.markup);
    }
    // The trace holds the built markup in brackets. It is compared with the escaping case, which
    // therefore has to stay last in the table.
    EXPECT_EQ(g_traces.back(), "[&lt;a&gt;&amp;<br>\r]");
}

TEST_F(ChatMarkupTest, RoundTripsThroughBuildAndParse)
{
    // Texts that already look like markup are the hard ones: "&lt;" is written as "&amp;lt;" and
    // must lose just one level of escaping on the way back.
    const std::string texts[] = {"", "plain", "  two blanks", "<b>not a tag</b>", "&amp; &lt;",
                                 "line\nbreak\r\n", Utf8ToGbk("中文 <混合> & text"), "/:a1 emoticon"};
    ChatFontStyle s {};
    std::strcpy(s.face, kSongti.c_str());
    s.size = 200;
    s.colour = 0x123456;
    s.bold = 1;
    s.underline = 1;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Parse overwrites the record, so the style is set anew for each text before it is built.
        ChatFontSet(font.slot(), s);
        const std::string markup = Build(text);
        EXPECT_EQ(Parse(markup), text);
        ChatFontStyle back {};
        ChatFontGet(font.slot(), &back);
        EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    }
    EXPECT_TRUE(g_diagnostics.empty());
}

TEST_F(ChatMarkupTest, BufferBuildRefusesWhatDoesNotFit)
{
    // Escaping a blank takes six bytes: 400 blanks need 2400 bytes, more than a 2 KB work area.
    const std::string blanks(400, ' ');
    // 400 blanks at six bytes each make 2400, plus one for the terminator. The returned length
    // leaves the terminator out.
    std::vector<char> big(2401);
    EXPECT_EQ(BuildChatMarkup(font.slot(), big.data(), big.size(), blanks.c_str()), 2400);
    EXPECT_EQ(std::string(big.data()), EscapeChatText(blanks));

    // One byte short, for the terminator. A refusal leaves an empty string and does not touch the
    // bytes behind it, so no half-built markup can be sent.
    std::vector<char> small(2400, 'x');
    EXPECT_EQ(BuildChatMarkup(font.slot(), small.data(), small.size(), blanks.c_str()), -1);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], 'x');

    // Room for one escaped blank and its terminator; two blanks would need thirteen bytes.
    char escaped[7];
    EXPECT_EQ(EscapeChatText(escaped, sizeof escaped, " "), 6);
    EXPECT_EQ(EscapeChatText(escaped, sizeof escaped, "  "), -1);
}

TEST_F(ChatMarkupTest, EscapingGrowth)
{
    struct Case {
        std::string text;
        std::size_t length;
    };
    // Lengths are bytes after escaping: a blank becomes "&nbsp;" with six, a line feed "<br>" with
    // four. A two-byte GBK character is not escaped.
    const Case cases[] = {{"abc", 3}, {"<", 4}, {">", 4}, {" ", 6}, {"&", 5}, {"\n", 4}, {"\r", 1},
                          {Utf8ToGbk("字"), 2}};
    for (const Case& c : cases)
        EXPECT_EQ(EscapeChatText(c.text).size(), c.length) << c.text;
}

TEST(ChatFontStyleTest, NewFreeSetGet)
{
    ChatFontStyle* slot = nullptr;
    ChatFontNew(&slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->face[0], '\0');
    EXPECT_EQ(slot->size, 0);

    ChatFontStyle in {};
    std::strcpy(in.face, "Face");
    in.size = 240;
    in.colour = 0x00ff00;
    in.italic = 1;
    // The work area is not part of a style, so setting one must zero it instead of copying the 99.
    in.work[0] = 99;
    ChatFontSet(&slot, in);
    EXPECT_EQ(slot->work[0], 0);

    ChatFontStyle out {};
    ChatFontGet(&slot, &out);
    EXPECT_STREQ(out.face, "Face");
    EXPECT_EQ(out.size, 240);
    EXPECT_EQ(out.colour, 0x00ff00u);
    EXPECT_EQ(out.italic, 1);

    ChatFontFree(&slot);
    EXPECT_EQ(slot, nullptr);
    // Freeing sets the slot to null, so freeing again and reading from the empty slot must both be
    // harmless.
    ChatFontFree(&slot);
    ChatFontGet(&slot, &out);
}

TEST(ReplaceInTextTest, SplicesWithinCapacity)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t position, count;
        std::string source;
        std::size_t capacity;
        int result;
        std::string after;
    };
    // The capacity includes the terminator: "abc" with two more bytes needs 6 and fits in 6, with
    // three more it needs 7 and is refused. A refusal returns 0 and leaves the text as it was. The
    // position may equal the length, which appends, but the replaced span may not reach past the
    // end.
    const Case cases[] = {
        {"shrink", "hello world", 6, 5, "all", 32, 1, "hello all"},
        {"grow", "a'b", 1, 1, "''", 32, 1, "a''b"},
        {"insert at end", "abc", 3, 0, "de", 6, 1, "abcde"},
        {"grow exactly to capacity", "abc", 0, 0, "xy", 6, 1, "xyabc"},
        {"grow past capacity refused", "abc", 0, 0, "xyz", 6, 0, "abc"},
        {"span past end refused", "abc", 2, 2, "x", 16, 0, "abc"},
        {"position past end refused", "abc", 4, 0, "x", 16, 0, "abc"},
        {"delete", "abcdef", 1, 4, "", 16, 1, "af"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(c.capacity, '#');
        // Copies the terminator too, since the splice finds the length of the text by it.
        std::memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);
        EXPECT_EQ(ReplaceInTextStr(buffer.data(), buffer.size(), c.position, c.count, c.source.c_str()), c.result);
        EXPECT_EQ(std::string(buffer.data()), c.after);
    }
}

TEST(ReplaceInTextTest, UnterminatedBufferRefused)
{
    // All four bytes are used and there is no terminator within the capacity, so the length is
    // unknown and the buffer must stay untouched.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ReplaceInText(buffer, sizeof buffer, 0, 1, "x", 1), 0);
    EXPECT_EQ(buffer[0], 'a');
}

TEST(ReplaceInTextTest, SourceInsideBuffer)
{
    char buffer[16] = "abcdef";
    // The source "def" lies in the tail that moves two places to the right to make room. The
    // result must hold the bytes as they were before the move: "def" in place of 'a', followed by
    // "bcdef".
    EXPECT_EQ(ReplaceInText(buffer, sizeof buffer, 0, 1, buffer + 3, 3), 1);
    EXPECT_STREQ(buffer, "defbcdef");
}

} // namespace
