/*
 * Checks date parsing and formatting, wildcard patterns and console line input against fixed
 * expected results. Tables of inputs drive the parse, compile and match tests, and a failing row
 * prints its input. Two places replace process-wide state, the TZ variable and standard input, and
 * put it back before returning, so tests that run later in the same process see the usual values.
 */
#include "m2_alloc.h"
#include "m2_date.h"
#include "m2_pattern.h"
#include "m2_tty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(DateTest, ParsesTheThreeHttpForms)
{
    // The result -1 means the text was not understood. The two-digit year 94 gives 1994 while 05
    // gives 2005: 1131235200 is 13093 whole days after the epoch, midnight on 6 November 2005.
    struct Case {
        const char* text;
        time_t expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov 6 08:49:37 GMT 1994", 784111777},
        {"  \t06 Nov 1994 08:49:37 GMT", 784111777},
        {"08:49:37 GMT 06-nov-1994", 784111777},
        {"Sun, 06 Novx 1994 08:49:37 GMT", -1},
        {"Sonntag, 06 Nov 1994 08:49:37 GMT", -1},
        {"06 Nov 05 00:00:00 GMT", 1131235200},
        {"yesterday", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m2_DateParse(c.text), c.expected) << c.text;
    EXPECT_EQ(m2_DateParse(nullptr), -1);
}

TEST(DateTest, GmtStringParsesBackInAnyZone)
{
    const char* oldTz = std::getenv("TZ");
    // Copied because setenv may overwrite or release the storage that getenv returned.
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // The clock is read on both sides of the call, so the parsed second has to lie between the
    // readings. Shanghai time written as GMT would be eight hours off.
    time_t before = time(nullptr);
    char* text = m2_GetGMTString();
    time_t after = time(nullptr);
    ASSERT_NE(text, nullptr);
    time_t parsed = m2_DateParse(text);
    EXPECT_GE(parsed, before) << text;
    EXPECT_LE(parsed, after) << text;
    _m2_free(text);
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DateTest, LocalDateFitsItsBuffer)
{
    char full[64];
    int n = m2_GetLocalDate(full, sizeof full);
    EXPECT_EQ(n, 21) << full;
    EXPECT_EQ(full[4], '.');
    char small[8];
    EXPECT_EQ(m2_GetLocalDate(small, sizeof small), 7);
    EXPECT_EQ(std::string(small), std::string(full, 7));
}

struct Compiled {
    int kind;
    int length;
    const char* text;
};

Compiled compile(const char* pattern)
{
    m2_pattern* p = m2_pattern_make(pattern);
    // Static so that the returned text outlives both this call and the freed pattern. The next
    // call overwrites it, so use a result before compiling again.
    static std::string keep;
    keep = p->text;
    Compiled c{p->kind, p->length, keep.c_str()};
    m2_pattern_free(p);
    return c;
}

TEST(PatternTest, CompilesToKinds)
{
    // Compiling may rearrange the text: a?bcd is kept back to front as dcb?a under kind 1, and in
    // a?*b the star moves ahead of the question mark.
    struct Case {
        const char* pattern;
        int kind;
        const char* text;
    } cases[] = {
        {"*.txt", 3, ".txt"}, {"abc*", 2, "abc"},  {"abc", 4, "abc"},   {"a*b", 0, "a*b"},
        {"a?bcd", 1, "dcb?a"}, {"ab?c", 0, "ab?c"}, {"a?*b", 0, "a*?b"}, {"", 4, ""},
    };
    for (const Case& c : cases) {
        Compiled got = compile(c.pattern);
        EXPECT_EQ(got.kind, c.kind) << c.pattern;
        EXPECT_STREQ(got.text, c.text) << c.pattern;
    }
    m2_pattern* one = m2_pattern_make("a*b?c");
    m2_pattern* two = m2_pattern_make("a**b?c");
    EXPECT_EQ(m2_pattern_equal(one, two), 1);
    EXPECT_EQ(m2_pattern_equal(one, nullptr), 0);
    m2_pattern_free(one);
    m2_pattern_free(two);
    EXPECT_EQ(m2_pattern_make(nullptr), nullptr);
}

TEST(PatternTest, MatchTable)
{
    // Ignoring case does not reach all patterns: abc matches ABC in the blind column, but a*b?c
    // against AXXbYc and a?cdef against abcdeF expect 0 in both columns.
    struct Case {
        const char* pattern;
        const char* text;
        int exact;
        int blind;
    } cases[] = {
        {"*.txt", "a.txt", 1, 1},   {"*.txt", "a.TXT", 0, 1},    {"abc", "abcd", 0, 0},      {"abc*", "abcd", 1, 1},
        {"abc", "ABC", 0, 1},       {"a*b?c", "aXXbYc", 1, 1},   {"a*b?c", "AXXbYc", 0, 0},  {"a?cdef", "abcdef", 1, 1},
        {"a?cdef", "abcdeF", 0, 0}, {"*a*b", "xxaxxbxb", 1, 1}, {"?", "", 0, 0},            {"*", "", 1, 1},
        {"a*a*a", "aaa", 1, 1},     {"a*a*a", "aa", 0, 0},      {"ab*", "a", 0, 0},         {"*", "anything", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m2_pattern_match_simple(c.pattern, c.text), c.exact) << c.pattern << " / " << c.text;
        EXPECT_EQ(m2_pattern_match_isimple(c.pattern, c.text), c.blind) << c.pattern << " / " << c.text;
    }
    EXPECT_EQ(m2_pattern_match_simple(nullptr, "a"), 0);
    EXPECT_EQ(m2_pattern_match_simple("a", nullptr), 0);
}

// Feeds keys to the console reader through a pipe in place of standard input.
std::string readWith(const std::string& keys, bool password, std::string* shown)
{
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    // The keys are written before anything reads them, so they have to fit in the pipe's buffer.
    // Closing the write end lets the reader meet end of file after the last key.
    EXPECT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(p[1]);
    int savedIn = dup(STDIN_FILENO);
    dup2(p[0], STDIN_FILENO);
    close(p[0]);
    char buffer[130] = {};
    testing::internal::CaptureStdout();
    if (password)
        m2_TTY_GetPassword(buffer, sizeof buffer);
    else
        m2_TTY_GetLoginName("Name:", buffer, sizeof buffer);
    *shown = testing::internal::GetCapturedStdout();
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
    return buffer;
}

TEST(ConsoleInputTest, NameAndPasswordKeys)
{
    std::string shown;
    // The first backspace finds nothing to erase and echoes nothing. The second erases b on screen
    // with backspace, space, backspace. The two trailing spaces are echoed but trimmed from the
    // result, leaving ac.
    EXPECT_EQ(readWith("\bab\bc  \n", false, &shown), "ac");
    EXPECT_EQ(shown, "Name:ab\b \bc  ");
    // The literal is split because c is a hex digit and would join the \x7f escape. That key
    // erases the e, so s and cret remain, and the carriage return ends input before later.
    EXPECT_EQ(readWith("se\x7f" "cret\rlater", true, &shown), "scret");
    EXPECT_EQ(shown, "Enter password:**\b \b****\n\n");
    EXPECT_EQ(readWith("\x03tail", false, &shown), "");
}

} // namespace
