/*
 * Checks the escaping of URL text in both directions and the splitting of form data into names and
 * values. Small helpers call the allocating functions, copy the result and release it with the
 * matching free, so the tables compare plain strings. The form tests parse one text and then query
 * the same handle by name, as text or as integer.
 */
#include "m2_alloc.h"
#include "m2_cgi.h"
#include "m2_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string escaped(const std::string& text)
{
    // The length is passed along, so zero bytes inside the text are escaped too and do not end it.
    char* s = m2_url_escape_malloc(text.data(), static_cast<int>(text.size()));
    std::string out = s ? s : "<null>";
    m2_url_escape_free(s);
    return out;
}

std::string unescaped(const std::string& text)
{
    char* s = m2_url_unescape_malloc(text.data(), static_cast<int>(text.size()));
    // The copy ends at the first zero byte, so a decoded text that begins with %00 reads as empty.
    std::string out = s ? s : "<null>";
    m2_url_unescape_free(s);
    return out;
}

TEST(UrlEscapeTest, EscapingTable)
{
    struct Case {
        std::string plain;
        std::string escaped;
    };
    // Letters, digits and the star stay, a blank becomes a plus, and the other bytes shown turn
    // into a percent sign with two capital hex digits.
    const Case cases[] = {
        {"x y-z", "x+y%2Dz"},
        {"AZaz09*", "AZaz09*"},
        {"a&b=c/d?e%f", "a%26b%3Dc%2Fd%3Fe%25f"},
        {"._~'+", "%2E%5F%7E%27%2B"},
        {std::string("\x00\xff\r\n", 4), "%00%FF%0D%0A"},
        {"\xd6\xd0", "%D6%D0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped(c.plain), c.escaped);
        // One row starts with a zero byte, and for it the expected text is empty; the rest must
        // come back whole.
        EXPECT_EQ(unescaped(c.escaped), c.plain.substr(0, c.plain.find('\0') == std::string::npos ? c.plain.size() : 0))
            << c.escaped;
    }
    char* whole = m2_url_escape_malloc("a b", 0);
    EXPECT_STREQ(whole, "a+b") << "length 0 takes the text's own length";
    m2_url_escape_free(whole);
    EXPECT_EQ(m2_url_escape_malloc(nullptr, 3), nullptr);
    EXPECT_EQ(m2_url_unescape_malloc(nullptr, 3), nullptr);
}

TEST(UrlEscapeTest, UnescapingOddPercents)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // One hex digit is enough: "%4z" gives the byte 4 and then z. Without any digit the percent
    // sign stays, so in "%%41" the first is kept and the second starts the A.
    const Case cases[] = {
        {"100%", "100%"}, {"%zz", "%zz"}, {"%4", "\x04"}, {"%4z", "\x04z"}, {"%41%42", "AB"},
        {"%e4%B8", "\xe4\xb8"}, {"a+b+", "a b "}, {"%%41", "%A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unescaped(c.in), c.out) << c.in;
}

TEST(CgiTest, SplitsAndDecodesPairs)
{
    const char text[] = "a=1&b=x%41y&c";
    // 13 is the length of the text without its terminator.
    m2_cgi* form = m2_cgi_malloc(text, 13);
    ASSERT_NE(form, nullptr);
    char buf[32];
    EXPECT_EQ(m2_cgi_FormString(form, "a", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(m2_cgi_FormString(form, "b", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "xAy");
    // A name without an equals sign does not count as a pair.
    EXPECT_EQ(m2_cgi_FormString(form, "c", buf, sizeof buf), 0);
    int value = 0;
    // A value that is no number reports 0 and stores the caller's default, here 7.
    EXPECT_EQ(m2_cgi_FormInteger(form, "b", &value, 7), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(m2_cgi_FormInteger(form, "a", &value, 7), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m2_cgi_FormInteger(form, "none", &value, 9), 0);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(form->vars->extra[0][0], 0);
    m2_cgi_free(form);
}

TEST(CgiTest, ValuesNumbersAndLineBreaks)
{
    m2_cgi* form = m2_cgi_malloc("n=+42&m=%20-7&e=&t=a%0D%0A%0D%0Ab%0A%0D%0Dc&w=hello+world&p=50%&q=%2", 0);
    ASSERT_NE(form, nullptr);
    struct IntCase {
        const char* name;
        int result;
        int value;
    };
    // The plus before 42 decodes to a blank, which is skipped like the %20 before -7. An empty
    // value counts as found but yields the default 3.
    for (const auto& c : {IntCase{"n", 1, 42}, IntCase{"m", 1, -7}, IntCase{"e", 1, 3}, IntCase{"w", 0, 3}}) {
        int value = 0;
        EXPECT_EQ(m2_cgi_FormInteger(form, c.name, &value, 3), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    char buf[64];
    ASSERT_EQ(m2_cgi_FormString(form, "t", buf, sizeof buf), 1);
    // CR LF, LF CR and a lone CR each become one line feed, so LF CR CR after b makes two.
    EXPECT_STREQ(buf, "a\n\nb\n\nc");
    ASSERT_EQ(m2_cgi_FormString(form, "w", buf, 6), 1);
    EXPECT_STREQ(buf, "hello") << "at most size - 1 characters";
    ASSERT_EQ(m2_cgi_FormString(form, "e", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(m2_cgi_FormString(form, "p", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "50") << "a percent sign without two characters is dropped";
    ASSERT_EQ(m2_cgi_FormString(form, "q", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    // With no buffer the call only tells whether the name exists.
    EXPECT_EQ(m2_cgi_FormString(form, "w", nullptr, 0), 1);
    m2_cgi_free(form);

    // No text at all still gives a usable form in which nothing is found.
    m2_cgi* empty = m2_cgi_malloc(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(m2_cgi_FormString(empty, "a", buf, sizeof buf), 0);
    m2_cgi_free(empty);
}

} // namespace
