/*
 * Checks the parsing, resolving, relativizing, normalizing and writing of URIs, mostly with tables
 * of inputs and expected texts. A parsed handle lends out its components and is freed by the test,
 * while the functions that build a text return memory the caller owns. Such results pass through a
 * helper that copies and frees them, so a table row can be compared in one expression. Refused
 * input shows up as a null result.
 */
#include "m2_alloc.h"
#include "orb_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes over a returned text: it is copied first and then freed. A null result turns into a
// visible marker, so a refusal fails the comparison instead of crashing the test.
std::string take(char* s)
{
    std::string out = s ? s : "<null>";
    _m2_free(s);
    return out;
}

// For texts that still belong to the handle, so nothing is freed. Turning both sides into strings
// compares the characters and lets null match null.
std::string orNull(const char* s)
{
    return s ? s : "<null>";
}

// RFC 3986 section 5.4: every normal and abnormal example against the base of that section.
TEST(UriTest, ReferenceResolutionExamples)
{
    // A relative path replaces what follows the last slash of the base, here "d;p". For "../g" the
    // joined path /b/c/../g shrinks to /b/g.
    const char* base = "http://a/b/c/d;p?q";
    struct Case {
        const char* reference;
        const char* target;
    };
    // Steps above the root are dropped, so "../../../g" still ends at /g. Dot segments inside a
    // query or fragment stay as they are. "?y" keeps the path of the base, and an empty reference
    // keeps its query too.
    const Case cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(take(orb_uri_BuildURI(c.reference, base)), c.target) << "reference \"" << c.reference << "\"";
    // The blank makes the reference invalid, and a missing base is refused as well; both give
    // null, so there is nothing to free.
    EXPECT_EQ(orb_uri_BuildURI("a b", base), nullptr);
    EXPECT_EQ(orb_uri_BuildURI("g", nullptr), nullptr);
}

TEST(UriTest, RelativeReferencesResolveBack)
{
    struct Case {
        const char* uri;
        const char* base;
        const char* relative;
        const char* resolved = nullptr; // null: the uri itself
    };
    // A bare "x:y" would read as scheme x, so its colon is escaped and stays escaped after
    // resolving. The last row returns "d" and not an empty text, because an empty reference would
    // inherit the query of the base. Another host or scheme leaves the URI whole.
    const Case cases[] = {
        {"http://a/b/c/g", "http://a/b/c/d;p?q", "g"},
        {"http://a/b/g", "http://a/b/c/d", "../g"},
        {"http://a/x/y/z", "http://a/b/c/d", "../../x/y/z"},
        {"http://a/b/c/d?y", "http://a/b/c/d?q", "?y"},
        {"http://a/b/c/d?q#f", "http://a/b/c/d?q", "#f"},
        {"http://a/b/c/", "http://a/b/c/d", "./"},
        {"http://a/b/c/a%20b", "http://a/b/c/d", "a%20b"},
        {"http://a/b/c/x:y", "http://a/b/c/d", "x%3Ay", "http://a/b/c/x%3Ay"},
        {"http://other/b", "http://a/b/c", "http://other/b"},
        {"ftp://a/b", "http://a/b", "ftp://a/b"},
        {"http://a/", "http://a/b/c", "../"},
        {"http://a/b/c/d", "http://a/b/c/d?q", "d"},
    };
    for (const auto& c : cases) {
        std::string rel = take(orb_uri_BuildRelativeURI(c.uri, c.base));
        EXPECT_EQ(rel, c.relative) << c.uri << " from " << c.base;
        // Resolving the result against the same base must lead back to the start, which checks the
        // two functions against each other.
        EXPECT_EQ(take(orb_uri_BuildURI(rel.c_str(), c.base)), c.resolved ? c.resolved : c.uri) << rel;
    }
}

TEST(UriTest, ParsedComponents)
{
    // The surrounding blanks are dropped. In the path "./" goes, "b/.." cancels out and the double
    // slash becomes one, which leaves /a/c/d.
    orb_uri* u = orb_uri_malloc("  http://user:pw@Example.com:8080/a/./b/../c//d?x=1&y=%41#frag  ");
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(orb_uri_GetScheme(u), "http");
    EXPECT_STREQ(orb_uri_GetUser(u), "user:pw");
    EXPECT_STREQ(orb_uri_GetHost(u), "Example.com");
    EXPECT_EQ(orb_uri_GetPort(u), 8080);
    EXPECT_STREQ(orb_uri_GetPortString(u), "8080");
    EXPECT_STREQ(orb_uri_GetPath(u), "/a/c/d");
    EXPECT_STREQ(orb_uri_GetQuery(u), "x=1&y=A");
    // The raw query keeps %41 where the plain getter gives A. The texts built below use the raw
    // form.
    EXPECT_STREQ(orb_uri_GetQueryRaw(u), "x=1&y=%41");
    EXPECT_STREQ(orb_uri_GetFragment(u), "frag");
    EXPECT_EQ(take(orb_uri_GetURIRequest(u)), "/a/c/d?x=1&y=%41");
    EXPECT_EQ(take(orb_uri_GetURIString(u)), "http://user:pw@Example.com:8080/a/c/d?x=1&y=%41#frag");
    orb_uri* copy = orb_uri_clone(u);
    // The original is freed before the copy is read, so the copy must hold strings of its own.
    orb_uri_free(u);
    EXPECT_EQ(take(orb_uri_GetURIString(copy)), "http://user:pw@Example.com:8080/a/c/d?x=1&y=%41#frag");
    orb_uri_free(copy);
}

TEST(UriTest, PortsPathsAndWriting)
{
    struct Case {
        const char* text;
        uint16_t port;
        const char* path;
        const char* pathRaw;
        const char* written;
    };
    // Without a port the scheme decides: 80, 443 or 21, and 0 where the scheme has none. A port
    // equal to that default is left out when writing, also for "HTTPS" in capitals. Additional
    // slashes before an http host are skipped, whereas a file URI keeps its empty host. "./a:b/c"
    // is written with its "./" again, since "a:" would otherwise pass for a scheme.
    const Case cases[] = {
        {"http://host", 80, "/", "/", "http://host/"},
        {"https://host:8443/x", 8443, "/x", "/x", "https://host:8443/x"},
        {"HTTPS://host:443/x", 443, "/x", "/x", "HTTPS://host/x"},
        {"ftp://h/a%20b", 21, "/a b", "/a%20b", "ftp://h/a%20b"},
        {"http://h/%E4%B8%AD", 80, "/\xe4\xb8\xad", "/%E4%B8%AD", "http://h/%E4%B8%AD"},
        {"unknown://h/p", 0, "/p", "/p", "unknown://h/p"},
        {"http://[::1]:81/v6", 81, "/v6", "/v6", "http://[::1]:81/v6"},
        {"http://g%3Ah/x", 80, "/x", "/x", "http://g%3Ah/x"},
        {"http:///extra/slashes", 80, "/slashes", "/slashes", "http://extra/slashes"},
        {"file:///etc/hosts", 0, "/etc/hosts", "/etc/hosts", "file:///etc/hosts"},
        {"//h:99/p?q", 99, "/p", "/p", "//h:99/p?q"},
        {"/only/path", 0, "/only/path", "/only/path", "/only/path"},
        {"mailto:a@b.c", 0, nullptr, nullptr, "mailto:a@b.c"},
        {"h/x:1", 0, "h/x:1", "h/x%3A1", "h/x:1"},
        {"./a:b/c", 0, "a:b/c", "a%3Ab/c", "./a:b/c"},
    };
    for (const auto& c : cases) {
        orb_uri* u = orb_uri_malloc(c.text);
        ASSERT_NE(u, nullptr) << c.text;
        EXPECT_EQ(orb_uri_GetPort(u), c.port) << c.text;
        EXPECT_EQ(orNull(orb_uri_GetPath(u)), orNull(c.path)) << c.text;
        EXPECT_EQ(orNull(orb_uri_GetPathRaw(u)), orNull(c.pathRaw)) << c.text;
        EXPECT_EQ(take(orb_uri_GetURIString(u)), c.written) << c.text;
        orb_uri_free(u);
    }
}

TEST(UriTest, KeptEscapesAndUnwiseCharacters)
{
    orb_uri* raw = orb_uri_mallocx("http://h/a%41b c", 1);
    EXPECT_EQ(raw, nullptr) << "text after a blank is refused";
    // With the flag set to 1 escapes are not decoded, so the plain and the raw getter agree and
    // %26 cannot be mistaken for a separator.
    raw = orb_uri_mallocx("http://h/a%41b%20c?q=%26", 1);
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(orb_uri_GetPath(raw), "/a%41b%20c");
    EXPECT_STREQ(orb_uri_GetPathRaw(raw), "/a%41b%20c");
    EXPECT_STREQ(orb_uri_GetQuery(raw), "q=%26");
    EXPECT_EQ(take(orb_uri_GetURIString(raw)), "http://h/a%41b%20c?q=%26");
    orb_uri_free(raw);
    orb_uri* frag = orb_uri_malloc("http://h/p#a{b}");
    ASSERT_NE(frag, nullptr) << "a fragment may hold the unwise characters";
    EXPECT_STREQ(orb_uri_GetFragment(frag), "a{b}");
    orb_uri_free(frag);
}

TEST(UriTest, MalformedReferencesAreRefused)
{
    // Each text breaks one rule: 99999 is beyond a 16-bit port, "%4" lacks a digit, "1a" starts a
    // scheme with a digit, "[::1" is never closed. Braces are refused here because they stand in
    // the path.
    const char* bad[] = {
        "http://h/a b", "http://h/%4", "http://h/%zz", "http://h:99999/", "http://h:12x/", "http://[::1/",
        "http://h/{x}", "1a:b",         "http://us er@h/", "c:\\dir\\file", "http://h/p?q|r", "http://h/\x01", "http://:80/x",
    };
    for (const char* text : bad)
        EXPECT_EQ(orb_uri_malloc(text), nullptr) << text;
    EXPECT_EQ(orb_uri_malloc(nullptr), nullptr);
}

TEST(UriTest, NormalizingPaths)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Leading ".." of a relative path has nothing to cancel and stays: in "a/../../b" the first
    // one removes "a" and the second remains. A double slash survives only at the very start.
    const Case cases[] = {
        {"/a/./b/../c//d", "/a/c/d"}, {"../x", "../x"},   {"//a//b", "//a/b"}, {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},          {"a/../../b", "../b"}, {"/", "/"},       {"", ""},
        {"./a", "a"},                  {"/a/b/", "/a/b/"},
    };
    for (const auto& c : cases) {
        // The function rewrites its argument in place, so it needs a writable copy. The string's
        // own size does not follow the shortened text, which is why the check below reads up to
        // the terminator.
        std::string buffer = c.in;
        ASSERT_EQ(orb_uri_NormalizeURIPath(buffer.data()), 0);
        EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
    }
    EXPECT_EQ(orb_uri_NormalizeURIPath(nullptr), -1);
}

TEST(UriTest, FilePathsBecomeUris)
{
    struct Case {
        const char* in;
        const char* canonic;
        const char* uri;
    };
    // The two functions part ways only on the relative name with a blank, which the first leaves
    // alone and the second escapes. A drive letter leads to a file URI with forward slashes.
    const Case cases[] = {
        {"C:\\dir\\my file.txt", "file:///C:/dir/my%20file.txt", "file:///C:/dir/my%20file.txt"},
        {"http://h/a b", "http://h/a%20b", "http://h/a%20b"},
        {"http://h/x", "http://h/x", "http://h/x"},
        {"dir\\sub\\f", "dir/sub/f", "dir/sub/f"},
        {"dir/a b.txt", "dir/a b.txt", "dir/a%20b.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(take(orb_uri_CanonicPath(c.in)), c.canonic) << c.in;
        EXPECT_EQ(take(orb_uri_PathToURI(c.in)), c.uri) << c.in;
    }
}

} // namespace
