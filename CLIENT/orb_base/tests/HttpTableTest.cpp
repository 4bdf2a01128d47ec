/*
 * Checks orb_http_table, which holds the parts of an HTTP head (method, target, status, fields)
 * together with url-encoded form items. Tables are filled by hand or parsed from text, then read
 * item by item or printed back through head() and form() to compare whole strings. Printed text
 * belongs to the caller and goes back through _m2_free, while tables end in orb_http_table_free. A
 * null result means that there was nothing to print or that the text was refused.
 */
#include "m2_alloc.h"
#include "orb_http_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the printed head and frees the original. "<null>" stands for a null result, so a head
// that was not written differs from an empty string.
std::string head(orb_http_table* t)
{
    char* s = orb_http_table_GetHeaderStr(t);
    std::string out = s ? s : "<null>";
    _m2_free(s);
    return out;
}

// Does for the form items what head() does for the head.
std::string form(orb_http_table* t)
{
    char* s = orb_http_table_GetFormStr(t);
    std::string out = s ? s : "<null>";
    _m2_free(s);
    return out;
}

TEST(HttpTableTest, FieldsIgnoreCaseAndKeepOrder)
{
    orb_http_table* t = orb_http_table_make();
    ASSERT_NE(t, nullptr);
    // A table that never had a status gives -1; after UnsetStatus the value is 0, as
    // HeadsAreWritten shows.
    EXPECT_EQ(orb_http_table_GetStatusValue(t), -1);
    orb_http_table_SetField(t, "Content-Length", "100");
    orb_http_table_SetField(t, "Host", "example");
    // Replaces the first field in place: it keeps its position ahead of Host but takes the new
    // spelling of the name along with the value.
    orb_http_table_SetField(t, "content-length", "7");
    EXPECT_STREQ(orb_http_table_GetField(t, "CONTENT-LENGTH"), "7");
    // Longer than the value it replaces, so the stored text has to grow.
    orb_http_table_SetField(t, "Host", "a-much-longer-host-name");
    EXPECT_STREQ(orb_http_table_GetField(t, "host"), "a-much-longer-host-name");
    // A null name or value adds nothing; the walk below still finds two fields.
    orb_http_table_SetField(t, nullptr, "x");
    orb_http_table_SetField(t, "X", nullptr);
    std::vector<std::string> seen;
    const char* name = nullptr;
    const char* value = nullptr;
    // The position of the walk is kept in the table, not by the caller, so rewind before reading
    // from the first field.
    orb_http_table_RewindField(t);
    while (orb_http_table_GetNextField(t, &name, &value))
        seen.push_back(std::string(name) + ": " + value);
    EXPECT_EQ(seen, (std::vector<std::string>{"content-length: 7", "Host: a-much-longer-host-name"}));
    orb_http_table_UnsetField(t, "HOST");
    EXPECT_EQ(orb_http_table_GetField(t, "Host"), nullptr);
    orb_http_table_ZeroField(t);
    EXPECT_EQ(orb_http_table_GetNextField(t, &name, &value), 0);
    orb_http_table_SetMethod(t, "GET");
    EXPECT_EQ(head(t), "<null>") << "a head without fields is not written";
    orb_http_table_free(t);
}

TEST(HttpTableTest, FormItemsStayEscapedAndCounted)
{
    orb_http_table* t = orb_http_table_make();
    // SetForm takes the plain value and escapes it, GetForm returns the escaped text and
    // GetFormRaw decodes it again.
    orb_http_table_SetForm(t, "q", "a b&c");
    orb_http_table_SetForm(t, "n", "1");
    EXPECT_STREQ(orb_http_table_GetForm(t, "q"), "a+b%26c");
    EXPECT_STREQ(orb_http_table_GetFormRaw(t, "q"), "a b&c");
    EXPECT_EQ(form(t), "q=a+b%26c&n=1");
    // The value grows, becomes empty and grows again; the reported length has to follow the
    // printed text each time.
    for (const char* v : {"longer value here", "", "x"}) {
        orb_http_table_SetForm(t, "q", v);
        std::string text = form(t);
        EXPECT_EQ(static_cast<int>(text.size()), orb_http_table_GetFormStrLen(t)) << v;
    }
    EXPECT_EQ(form(t), "q=x&n=1");
    orb_http_table_UnsetForm(t, "q");
    EXPECT_EQ(form(t), "n=1");
    // "n=1" alone is 3 characters; the ampersand went with the removed item.
    EXPECT_EQ(orb_http_table_GetFormStrLen(t), 3);
    orb_http_table_ZeroForm(t);
    EXPECT_EQ(orb_http_table_GetFormStrLen(t), 0);
    EXPECT_EQ(form(t), "<null>");
    orb_http_table_free(t);
}

TEST(HttpTableTest, HeadsAreWritten)
{
    orb_http_table* post = orb_http_table_make();
    // The method is printed as given, and lower case still counts as POST, so the form adds its
    // type and length fields. "1 2" is escaped to "1+2", which makes "a=1+2" 5 bytes long.
    orb_http_table_SetMethod(post, "post");
    orb_http_table_SetRequest(post, "/submit");
    orb_http_table_SetField(post, "Host", "h");
    orb_http_table_SetForm(post, "a", "1 2");
    EXPECT_EQ(head(post), "post /submit HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 5\r\n\r\n");
    orb_http_table_free(post);

    orb_http_table* get = orb_http_table_make();
    orb_http_table_SetMethod(get, "GET");
    orb_http_table_SetField(get, "Host", "h");
    orb_http_table_SetForm(get, "a", "1");
    EXPECT_EQ(head(get), "GET HTTP/1.1\r\nHost: h\r\n\r\n") << "no request target; no form fields for GET";
    orb_http_table_free(get);

    orb_http_table* response = orb_http_table_make();
    orb_http_table_SetField(response, "Server", "s");
    EXPECT_EQ(head(response), "<null>") << "neither method nor status";
    orb_http_table_SetStatus(response, "404 Not Found");
    // The number is taken from the digits that open the status text.
    EXPECT_EQ(orb_http_table_GetStatusValue(response), 404);
    EXPECT_EQ(head(response), "HTTP/1.1 404 Not Found\r\nServer: s\r\n\r\n");
    orb_http_table_UnsetStatus(response);
    EXPECT_EQ(orb_http_table_GetStatusValue(response), 0);
    orb_http_table_free(response);
}

// Printing must give back the parsed text byte for byte, including version 1.0 and colons inside
// values. Set-Cookie appears twice and both survive, whereas SetField replaces a field of the same
// name.
TEST(HttpTableTest, ParsedHeadsPrintBack)
{
    const std::vector<std::string> heads = {
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 12\r\n\r\n",
        "GET /a/b?c=d HTTP/1.0\r\nHost: example:8080\r\nAccept: */*\r\n\r\n",
        "HTTP/1.0 302 Found\r\nLocation: http://h/x\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n",
        "POST /form HTTP/1.1\r\nContent-Length: 3\r\n\r\n",
    };
    for (const auto& h : heads) {
        orb_http_table* t = orb_http_table_ParseHeaderStr(h.c_str());
        ASSERT_NE(t, nullptr) << h;
        EXPECT_EQ(head(t), h);
        orb_http_table_free(t);
    }
}

TEST(HttpTableTest, ParsingResponseHead)
{
    // Blanks and a line break before the head are skipped, and so are blanks after the colon, but
    // the blank at the end of the value is kept.
    orb_http_table* t = orb_http_table_ParseHeaderStr("  \r\nHTTP/1.1 200 OK\r\nServer:  x y \r\n\r\n");
    ASSERT_NE(t, nullptr);
    // No method and a status mark this head as a response.
    EXPECT_EQ(orb_http_table_GetMethod(t), nullptr);
    EXPECT_STREQ(t->version, "HTTP/1.1");
    EXPECT_STREQ(orb_http_table_GetStatus(t), "200 OK");
    EXPECT_EQ(orb_http_table_GetStatusValue(t), 200);
    EXPECT_STREQ(orb_http_table_GetField(t, "server"), "x y ");
    orb_http_table* copy = orb_http_table_clone(t);
    EXPECT_EQ(copy->version, nullptr) << "the version is not copied";
    EXPECT_EQ(orb_http_table_GetStatusValue(copy), 200);
    EXPECT_STREQ(orb_http_table_GetField(copy, "Server"), "x y ");
    // The clone is freed separately, so it holds its own copies of status and fields.
    orb_http_table_free(copy);
    orb_http_table_free(t);
}

TEST(HttpTableTest, MalformedHeadsAreRefused)
{
    // One fault refuses the whole head. The cases cover versions other than 1.0 and 1.1, a missing
    // status or target, fields with no value, no colon or a bad name, and a missing final blank
    // line. Text after that blank line is refused too, so a caller has to pass the head without
    // the body.
    const char* bad[] = {
        "HTTP/2.0 200 OK\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX-Empty:\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX-Blank:   \r\n\r\n",
        "HTTP/1.1 200 OK\r\nBad Name: v\r\n\r\n",
        "HTTP/1.1 200 OK\r\nNoColon\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX: unterminated",
        "HTTP/1.1 200 O<K>\r\n\r\n",
        "HTTP/1.1 \r\n\r\n",
        "HTTP/1.1\r\n\r\n",
        "GET  HTTP/1.1\r\n\r\n",
        "GET /x\r\n\r\n",
        "GET /x HTTP/1.2\r\n\r\n",
        "GET /x HTTP/1.1x\r\n\r\n",
        "GET\r\n\r\n",
        "",
        "HTTP/1.1 200 OK",
        "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody",
        "HTTP/1.1 200 OK\r\n\x01: b\r\n\r\n",
    };
    for (const char* h : bad)
        EXPECT_EQ(orb_http_table_ParseHeaderStr(h), nullptr) << h;
    EXPECT_EQ(orb_http_table_ParseHeaderStr(nullptr), nullptr);
}

TEST(HttpTableTest, ParsingForms)
{
    // The leading space is skipped, and names may contain dots, underscores and hyphens. Values
    // stay escaped as they came: %20 is not rewritten as + and %41 is not shortened to A, so the
    // form prints back unchanged.
    orb_http_table* t = orb_http_table_ParseFormStr(" a=1&b.c_d-e=x%20y&z=%41");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(orb_http_table_GetForm(t, "b.c_d-e"), "x%20y");
    EXPECT_STREQ(orb_http_table_GetFormRaw(t, "b.c_d-e"), "x y");
    EXPECT_STREQ(orb_http_table_GetFormRaw(t, "z"), "A");
    EXPECT_EQ(form(t), "a=1&b.c_d-e=x%20y&z=%41");
    // 3 for "a=1", 13 for the middle item, 5 for "z=%41" and 2 ampersands make 23.
    EXPECT_EQ(orb_http_table_GetFormStrLen(t), 23);
    orb_http_table_free(t);
    // One bad item refuses the whole form, even after a good one as in "a=1&b". Empty names, empty
    // values, a missing equals sign, a doubled ampersand and a space within a name all count as
    // bad.
    for (const char* bad : {"a=", "=1", "a", "a=1&&b=2", "a b=1", "a=1&b"})
        EXPECT_EQ(orb_http_table_ParseFormStr(bad), nullptr) << bad;
}

// Getters answer a null table with their value for nothing found, and SetField and free simply
// return.
TEST(HttpTableTest, NullTableIsIgnored)
{
    EXPECT_EQ(orb_http_table_GetStatusValue(nullptr), -1);
    EXPECT_EQ(orb_http_table_GetField(nullptr, "a"), nullptr);
    EXPECT_EQ(orb_http_table_GetHeaderStr(nullptr), nullptr);
    EXPECT_EQ(orb_http_table_clone(nullptr), nullptr);
    orb_http_table_SetField(nullptr, "a", "b");
    orb_http_table_free(nullptr);
}

} // namespace
