/*
 * Turns URI references into orb_uri records, writes records back as text, and resolves,
 * relativises and normalises references and file paths. Parser tries the absolute form and then
 * the relative one, storing user, host, path, query and fragment unescaped unless
 * ORB_URI_KEEP_ESCAPED is set; its last step fills in the default port, normalises the path and
 * derives path_raw. Resolving and relativising use a parse only as a verdict and then work on the
 * strings that split cuts from the text, so the record's unescaping does not touch them. The
 * character sets at the top decide separately what is accepted and what is written unescaped.
 */
#include "orb_uri.h"

#include "m2_alloc.h"
#include "m2_strbuf.h"
#include "m2_string.h"
#include "m2_url.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct DefaultPort {
    const char* scheme;
    uint16_t port;
};

// Searched from front to back, so the order has no meaning. A scheme that is missing here, such as
// file, gets port 0, which the writer takes as no port to show.
constexpr DefaultPort kDefaultPorts[] = {
    {"http", 80},     {"ftp", 21},       {"https", 443},    {"gopher", 70}, {"ldap", 389},
    {"nntp", 119},    {"snews", 563},    {"imap", 143},     {"pop", 110},   {"sip", 5060},
    {"rtsp", 554},    {"wais", 210},     {"z39.50r", 210},  {"z39.50s", 210}, {"prospero", 191},
    {"nfs", 2049},    {"tip", 3372},     {"acap", 674},     {"telnet", 23}, {"ssh", 22},
};

bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isUnreserved(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// strchr also finds the terminator of its list, so without the test of c the end of a text would
// count as an allowed character.
bool isSubDelim(unsigned char c) { return c && std::strchr("!$&'()*+,;=", c) != nullptr; }
bool isUnwise(unsigned char c) { return c && std::strchr("{}|\\^[]`", c) != nullptr; }
// Bytes from 0x80 up are accepted on reading, so raw UTF-8 parses; the sets used for writing lack
// them, so they go out escaped.
bool isPchar(unsigned char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c >= 0x80; }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Bytes that a request line carries as they are; everything else is written as %XX.
bool isPathRawChar(unsigned char c)
{
    // Unlike isPathOutChar this set has no colon, so path_raw carries it escaped. ? and # are
    // missing too, or an unescaped one in the path would be read as the start of the query or
    // fragment.
    return isAlpha(c) || isDigit(c) || (c && std::strchr("-_.!~*'()/;@&=+$,", c) != nullptr);
}

bool isPathOutChar(unsigned char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryOutChar(unsigned char c) { return isPathOutChar(c) || c == '?'; }
bool isUserOutChar(unsigned char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool isHostOutChar(unsigned char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
// Leaves out the colon that isHostOutChar keeps: in a plain host name it would be read back as the
// start of the port.
bool isRegNameOutChar(unsigned char c) { return isUnreserved(c) || isSubDelim(c); }

// A host written in brackets: an IPv6 address (hexadecimal digits, colons and dots).
bool isAddressLiteral(const char* host)
{
    if (!std::strchr(host, ':'))
        return false;
    for (const char* p = host; *p; ++p) {
        if (m2_hex_digit(static_cast<unsigned char>(*p)) < 0 && *p != ':' && *p != '.')
            return false;
    }
    return true;
}

bool isRelativeKeep(unsigned char c) { return isUnreserved(c) || (c && std::strchr("/;&=+$,", c) != nullptr); }

bool isEscape(const char* p)
{
    // p[2] is looked at only once p[1] has proved to be a hex digit, so a text that ends in % is
    // not read past its terminator.
    return p[0] == '%' && m2_hex_digit(static_cast<unsigned char>(p[1])) >= 0 &&
           m2_hex_digit(static_cast<unsigned char>(p[2])) >= 0;
}

// Escapes every byte that keep refuses; with keep_escapes a valid %XX stays as it is.
void putEscaped(m2_strbuf* b, const char* text, bool (*keep)(unsigned char), bool keep_escapes)
{
    // With keep_escapes the % goes out as it is and the next two turns pass its hex digits, which
    // the keep sets accept. Without it the % is escaped itself, so %20 becomes %2520. A null text
    // adds nothing.
    for (const char* p = text; p && *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (keep(c) || (keep_escapes && isEscape(p)))
            m2_strbuf_putc(b, static_cast<char>(c));
        else
            m2_strbuf_put_escaped(b, c);
    }
}

char* escapedCopy(const char* text, bool (*keep)(unsigned char), bool keep_escapes)
{
    m2_strbuf b;
    m2_strbuf_init(&b, 64);
    putEscaped(&b, text, keep, keep_escapes);
    return m2_strbuf_take(&b);
}

char* unescapedCopy(const char* text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // An escape counts only when it lies wholly inside the n bytes, since the range may end in
        // the middle of a longer text. For a%20b, n is 5 and i is 1: 3 < 5 holds, 2 * 16 + 0 gives
        // 32, a blank, and the loop goes on at b. A % that starts no escape is copied as it is.
        if (text[i] == '%' && i + 2 < n && isEscape(text + i)) {
            out.push_back(static_cast<char>(m2_hex_digit(static_cast<unsigned char>(text[i + 1])) * 16 +
                                            m2_hex_digit(static_cast<unsigned char>(text[i + 2]))));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return m2_strndup(out.data(), static_cast<int>(out.size()));
}

// Clearing the slot lets the same field be dropped or cleaned again without freeing its text
// twice.
void dropText(char** slot)
{
    _m2_free(*slot);
    *slot = nullptr;
}

// The reference parser: every component is checked character by character.
class Parser {
public:
    Parser(orb_uri* uri, const char* text) : m_uri(uri), m_text(text) {}

    // Skips leading blanks and tries the text as an absolute URI; if that fails at any point, even
    // in finish(), it starts again from the same place as a relative reference. When both fail,
    // the record may be partly filled and the caller has to free it.
    bool run()
    {
        const char* start = m_text;
        while (isBlank(static_cast<unsigned char>(*start)))
            ++start;
        m_p = start;
        if (absolute() && finish())
            return true;
        // The failed attempt may have left texts behind, which must go before the second one fills
        // the record. The cleaning also zeroes the flags, so they are carried over by hand.
        int flags = m_uri->flags;
        orb_uri_cleanall(m_uri);
        m_uri->flags = flags;
        m_p = start;
        return relative() && finish();
    }

private:
    bool unwise() const { return (m_uri->flags & ORB_URI_ACCEPT_UNWISE) != 0; }
    bool keepEscaped() const { return (m_uri->flags & ORB_URI_KEEP_ESCAPED) != 0; }

    // Scans a run of bytes allowed by ok (and %XX escapes); false on a broken escape.
    bool scan(bool (*ok)(unsigned char, bool), bool unwise_ok, const char** end) const
    {
        // m_p stays where it is: the caller gets the end of the run and moves on itself, usually
        // after copying the text between the two. A byte outside the set is no error here; it ends
        // the run, and what follows decides whether it is legal.
        const char* p = m_p;
        for (;;) {
            auto c = static_cast<unsigned char>(*p);
            if (c == '%') {
                if (!isEscape(p))
                    return false;
                p += 3;
            } else if (c && ok(c, unwise_ok)) {
                ++p;
            } else {
                *end = p;
                return true;
            }
        }
    }

    // The second argument admits the unwise characters; the user, host and literal sets below take
    // it just to fit scan() and ignore it.
    static bool pathChar(unsigned char c, bool u) { return isPchar(c) || c == '/' || (u && isUnwise(c)); }
    static bool queryChar(unsigned char c, bool u) { return pathChar(c, u) || c == '?'; }
    static bool userChar(unsigned char c, bool) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c >= 0x80; }
    // Neither : nor @ belongs to this set, so a host ends at the colon of its port, and a second @
    // leaves a rest that authority() refuses.
    static bool hostChar(unsigned char c, bool) { return isUnreserved(c) || isSubDelim(c) || c >= 0x80; }
    static bool literalChar(unsigned char c, bool) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }

    char* component(const char* from, const char* to) const
    {
        if (keepEscaped())
            return m2_strndup(from, static_cast<int>(to - from));
        return unescapedCopy(from, static_cast<size_t>(to - from));
    }

    // Takes scheme:, then either //authority with a path, a path that starts with a slash, or an
    // opaque text. The scheme is stored before the rest is checked, so a later failure relies on
    // run() to clean the record.
    bool absolute()
    {
        if (!isAlpha(static_cast<unsigned char>(*m_p)))
            return false;
        const char* p = m_p + 1;
        while (isAlpha(static_cast<unsigned char>(*p)) || isDigit(static_cast<unsigned char>(*p)) || *p == '+' ||
               *p == '-' || *p == '.')
            ++p;
        if (*p != ':')
            return false;
        m_uri->scheme = m2_strndup(m_p, static_cast<int>(p - m_p));
        m_p = p + 1;
        if (m_p[0] == '/' && m_p[1] == '/') {
            m_p += 2;
            // Extra slashes are skipped, so only a file URI can have an empty host.
            bool file = m2_stricmp(m_uri->scheme, "file") == 0;
            if (!file) {
                while (*m_p == '/')
                    ++m_p;
            }
            return authority() && (file || *m_uri->host) && path(false) && tail();
        }
        if (*m_p == '/')
            return path(false) && tail();
        return opaque() && fragment();
    }

    bool relative()
    {
        if (m_p[0] == '/' && m_p[1] == '/') {
            m_p += 2;
            return authority() && path(false) && tail();
        }
        return path(true) && tail();
    }

    bool opaque()
    {
        // The set includes ?, so mailto:a@b?subject=x gives the opaque text a@b?subject=x and no
        // query; a # ends it. The text is stored as written, whatever the flags.
        const char* end = nullptr;
        if (!scan(queryChar, unwise(), &end))
            return false;
        // A scheme with nothing after its colon, such as x:, fails here, and relative() then
        // refuses it too because of the colon.
        if (end == m_p)
            return false;
        m_uri->opaque = m2_strndup(m_p, static_cast<int>(end - m_p));
        m_p = end;
        return m_uri->opaque != nullptr;
    }

    bool authority()
    {
        // The end is fixed before the parts are read, and the return statement checks that they
        // reach it exactly. Blanks end the authority too, so that finish() can skip them behind a
        // bare host.
        const char* end = m_p;
        while (*end && !std::strchr("/?#", *end) && !isBlank(static_cast<unsigned char>(*end)))
            ++end;
        m_uri->authority = m2_strndup(m_p, static_cast<int>(end - m_p));
        const char* at = static_cast<const char*>(std::memchr(m_p, '@', static_cast<size_t>(end - m_p)));
        if (at) {
            // The set for the user has no @, so the scan can get no further than the first one;
            // stopping earlier means a character that is not allowed in a user.
            const char* userEnd = nullptr;
            if (!scan(userChar, false, &userEnd) || userEnd != at)
                return false;
            m_uri->user = component(m_p, at);
            m_p = at + 1;
        }
        const char* hostEnd = nullptr;
        if (*m_p == '[') {
            const char* close = static_cast<const char*>(std::memchr(m_p, ']', static_cast<size_t>(end - m_p)));
            if (!close)
                return false;
            // Escapes are refused between brackets, as % is not in the literal set. The host is
            // stored without its brackets: [::1]:80 gives host ::1 and port 80, and
            // orb_uri_GetURIString puts them back.
            for (const char* q = m_p + 1; q < close; ++q) {
                if (!literalChar(static_cast<unsigned char>(*q), false))
                    return false;
            }
            m_uri->host = m2_strndup(m_p + 1, static_cast<int>(close - m_p - 1));
            hostEnd = close + 1;
        } else {
            if (!scan(hostChar, false, &hostEnd))
                return false;
            m_uri->host = component(m_p, hostEnd);
        }
        m_p = hostEnd;
        if (*m_p == ':') {
            ++m_p;
            long port = 0;
            for (; isDigit(static_cast<unsigned char>(*m_p)); ++m_p) {
                port = port * 10 + (*m_p - '0');
                // Testing after each digit keeps the number small: at most 65535 * 10 + 9 is
                // reached before the refusal, so a long row of digits cannot overflow. A colon
                // without digits leaves port 0, which finish() treats like a missing port.
                if (port > 65535)
                    return false;
            }
            m_uri->port = static_cast<uint16_t>(port);
        }
        // Anything left before the end fails the parse, such as the x in host:80x.
        return m_p == end && m_uri->host != nullptr;
    }

    bool path(bool relative_start)
    {
        const char* end = nullptr;
        if (!scan(pathChar, unwise(), &end))
            return false;
        // In a relative reference a colon before the first slash would read as a scheme, so 1:b is
        // refused while a/b:c passes.
        if (relative_start && *m_p != '/') {
            const char* slash = static_cast<const char*>(std::memchr(m_p, '/', static_cast<size_t>(end - m_p)));
            const char* firstEnd = slash ? slash : end;
            if (std::memchr(m_p, ':', static_cast<size_t>(firstEnd - m_p)))
                return false;
        }
        // An empty path leaves the field null, and finish() decides whether it becomes /.
        if (end > m_p)
            m_uri->path = component(m_p, end);
        m_p = end;
        return true;
    }

    bool tail()
    {
        if (*m_p == '?') {
            ++m_p;
            const char* end = nullptr;
            if (!scan(queryChar, unwise(), &end))
                return false;
            // The query is kept twice, because unescaping loses the difference between an escaped
            // & and one that separates fields. For x%20y, query_raw stays x%20y and query becomes
            // x y. A bare ? gives empty texts rather than null ones.
            m_uri->query_raw = m2_strndup(m_p, static_cast<int>(end - m_p));
            m_uri->query = component(m_p, end);
            m_p = end;
        }
        return fragment();
    }

    bool fragment()
    {
        if (*m_p == '#') {
            ++m_p;
            const char* end = nullptr;
            // Unwise characters are accepted in a fragment whatever the flags say.
            if (!scan(queryChar, true, &end))
                return false;
            m_uri->fragment = component(m_p, end);
            m_p = end;
        }
        return true;
    }

    // Shared end of both forms: only blanks may follow the last component, then the derived fields
    // are set. Port and path must be final before port_text and path_raw are made from them.
    bool finish()
    {
        while (isBlank(static_cast<unsigned char>(*m_p)))
            ++m_p;
        if (*m_p)
            return false;
        if (m_uri->host && m_uri->scheme && m_uri->port == 0)
            m_uri->port = orb_uri_DefaultPort(m_uri->scheme);
        std::snprintf(m_uri->port_text, sizeof m_uri->port_text, "%u", static_cast<unsigned>(m_uri->port));
        // Runs on the stored path, so without ORB_URI_KEEP_ESCAPED an escaped dot counts as a dot:
        // /a/%2E%2E/b is stored as /a/../b and becomes /b.
        if (m_uri->path)
            orb_uri_NormalizeURIPath(m_uri->path);
        if (m_uri->host && (!m_uri->path || !*m_uri->path)) {
            dropText(&m_uri->path);
            m_uri->path = m2_strdup("/");
        }
        if (m_uri->path) {
            // Made from the normalised path rather than from the input, so both fields name the
            // same place. If the path was kept escaped, its escapes must stay, or %20 would turn
            // into %2520.
            m_uri->path_raw = escapedCopy(m_uri->path, isPathRawChar, keepEscaped());
            if (!m_uri->path_raw)
                return false;
        }
        return true;
    }

    orb_uri* m_uri;
    const char* m_text;
    const char* m_p = nullptr;
};

// The five components of RFC 3986 appendix B, as written.
struct Parts {
    // The flags tell an empty component from a missing one: a? has an empty query and a has none,
    // and resolve() treats the two differently.
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

// Trims blanks and cuts the text at its delimiters without checking any characters, so callers let
// parses() judge the text first. recompose() puts the pieces back together unchanged.
Parts split(const char* text)
{
    std::string s(text);
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    Parts p;
    size_t at = 0;
    // The first delimiter must be the colon for a scheme to exist: in a/b:c the slash comes first,
    // so the whole text is a path.
    size_t colon = s.find_first_of(":/?#");
    if (colon != std::string::npos && colon > 0 && s[colon] == ':') {
        p.hasScheme = true;
        p.scheme = s.substr(0, colon);
        at = colon + 1;
    }
    if (s.compare(at, 2, "//") == 0) {
        size_t end = s.find_first_of("/?#", at + 2);
        end = end == std::string::npos ? s.size() : end;
        p.hasAuthority = true;
        p.authority = s.substr(at + 2, end - at - 2);
        at = end;
    }
    size_t end = s.find_first_of("?#", at);
    end = end == std::string::npos ? s.size() : end;
    p.path = s.substr(at, end - at);
    at = end;
    if (at < s.size() && s[at] == '?') {
        end = s.find('#', at);
        end = end == std::string::npos ? s.size() : end;
        p.hasQuery = true;
        p.query = s.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < s.size() && s[at] == '#') {
        p.hasFragment = true;
        p.fragment = s.substr(at + 1);
    }
    return p;
}

// Moves the path from in to out one segment at a time, taking back the last segment of out at each
// /../. For /a/b/../c, out grows to /a/b, shrinks to /a, and ends as /a/c.
std::string removeDotSegments(std::string in)
{
    std::string out;
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0) {
            in.erase(0, 3);
        } else if (in.compare(0, 2, "./") == 0) {
            in.erase(0, 2);
        } else if (in.compare(0, 3, "/./") == 0) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Removes the last segment together with its slash. When out is already empty nothing
            // is removed, so a .. at the root has no effect.
            size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search starts behind a leading slash, so /a/b moves /a and leaves /b. Starting
            // at 0 would find that slash itself, move nothing and loop for ever.
            size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            next = next == std::string::npos ? in.size() : next;
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

std::string recompose(const Parts& p)
{
    std::string s;
    if (p.hasScheme)
        s += p.scheme + ":";
    if (p.hasAuthority)
        s += "//" + p.authority;
    s += p.path;
    if (p.hasQuery)
        s += "?" + p.query;
    if (p.hasFragment)
        s += "#" + p.fragment;
    return s;
}

Parts resolve(const Parts& r, const Parts& base)
{
    Parts t;
    if (r.hasScheme) {
        t = r;
        t.path = removeDotSegments(r.path);
        return t;
    }
    if (r.hasAuthority) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        // An empty path means the base's document, so its query is inherited too unless the
        // reference has one, even an empty one.
        if (r.path.empty()) {
            t.path = base.path;
            t.hasQuery = r.hasQuery || base.hasQuery;
            t.query = r.hasQuery ? r.query : base.query;
        } else {
            if (r.path[0] == '/') {
                t.path = removeDotSegments(r.path);
            } else if (base.hasAuthority && base.path.empty()) {
                t.path = removeDotSegments("/" + r.path);
            } else {
                size_t slash = base.path.rfind('/');
                // Everything in the base path up to its last slash stays, and the reference takes
                // the place of the rest.
                std::string merged = slash == std::string::npos ? r.path : base.path.substr(0, slash + 1) + r.path;
                t.path = removeDotSegments(merged);
            }
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        }
        t.hasAuthority = base.hasAuthority;
        t.authority = base.authority;
    }
    t.hasScheme = base.hasScheme;
    t.scheme = base.scheme;
    // The fragment comes from the reference alone; one in the base is dropped.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return t;
}

char* newText(const std::string& s)
{
    return m2_strndup(s.data(), static_cast<int>(s.size()));
}

// A full parse made for its verdict only. It runs without ORB_URI_ACCEPT_UNWISE, so a path with a
// backslash or a brace does not pass.
bool parses(const char* text)
{
    orb_uri* u = orb_uri_malloc(text);
    orb_uri_free(u);
    return u != nullptr;
}

// Gives one more piece than there are slashes, so the result is never empty, and callers use
// back() and pop_back() on it unchecked. /a/ gives an empty piece, a and another empty piece; the
// last one marks the trailing slash.
std::vector<std::string> segments(const std::string& path)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) {
            out.push_back(path.substr(at));
            break;
        }
        out.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

std::string relativeEscaped(const std::string& path)
{
    // Unescaping first keeps existing escapes from being escaped twice. isRelativeKeep has no
    // colon, so a first segment that holds one cannot be taken for a scheme. If memory runs out,
    // the segment is used as written.
    char* plain = unescapedCopy(path.data(), path.size());
    char* escaped = plain ? escapedCopy(plain, isRelativeKeep, false) : nullptr;
    std::string out = escaped ? escaped : path;
    _m2_free(plain);
    _m2_free(escaped);
    return out;
}

// The relative path from the base's directory to path (both absolute).
std::string relativePath(const std::string& path, const std::string& basePath)
{
    // Climbs out of the base directories that are not shared, then descends to the target. For
    // /a/c/d against /a/b/x the empty piece and a are shared, b costs one ../, and the result is
    // ../c/d.
    std::vector<std::string> to = segments(path);
    std::vector<std::string> from = segments(basePath);
    from.pop_back(); // the base's last segment is no directory
    size_t common = 0;
    // The target's last segment is never counted as shared, since it is a name and not a
    // directory: /a/b against /a/b/c must give ../b.
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string rel;
    for (size_t i = common; i < from.size(); ++i)
        rel += "../";
    for (size_t i = common; i < to.size(); ++i) {
        rel += relativeEscaped(to[i]);
        if (i + 1 < to.size())
            rel += "/";
    }
    // An empty reference would mean the base document itself, so the base's own directory is
    // written as ./, as for /a/ against /a/x.
    return rel.empty() ? "./" : rel;
}

bool isDrivePath(const char* p)
{
    return isAlpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
}

bool keepCanonic(unsigned char c)
{
    // The delimiters : / ? # stay, as this set is applied to a whole URI text and not to a single
    // component.
    return isUnreserved(c) || (c && std::strchr(":/?_.#&;=", c) != nullptr);
}

std::string slashes(const char* path)
{
    std::string s(path);
    for (char& c : s) {
        if (c == '\\')
            c = '/';
    }
    return s;
}

bool hasSchemeAndSlashes(const char* p)
{
    int n = 0;
    while (isAlpha(static_cast<unsigned char>(p[n])))
        ++n;
    return n >= 1 && n <= 20 && std::strncmp(p + n, "://", 3) == 0;
}

// A relative path whose first segment holds a colon would read as a scheme (RFC 3986 section 4.2).
bool firstSegmentHasColon(const char* path)
{
    if (!path || *path == '/')
        return false;
    size_t first = std::strcspn(path, "/");
    return std::memchr(path, ':', first) != nullptr;
}

const char* orEmpty(const char* s)
{
    return s ? s : "";
}

} // namespace

uint16_t orb_uri_DefaultPort(const char* scheme)
{
    // A null scheme matches nothing and gives 0, which orb_uri_GetURIString relies on for a record
    // without a scheme.
    for (const auto& d : kDefaultPorts) {
        if (scheme && m2_stricmp(scheme, d.scheme) == 0)
            return d.port;
    }
    return 0;
}

orb_uri* orb_uri_mallocx(const char* text, int raw)
{
    if (!text)
        return nullptr;
    auto u = static_cast<orb_uri*>(_m2_malloc(sizeof(orb_uri)));
    if (!u)
        return nullptr;
    // The parser may clean the record halfway, which frees every text pointer, so they have to be
    // null from the start.
    std::memset(u, 0, sizeof *u);
    if (raw)
        u->flags |= ORB_URI_KEEP_ESCAPED;
    Parser parser(u, text);
    if (!parser.run()) {
        orb_uri_free(u);
        return nullptr;
    }
    return u;
}

orb_uri* orb_uri_malloc(const char* text)
{
    return orb_uri_mallocx(text, 0);
}

orb_uri* orb_uri_clone(const orb_uri* uri)
{
    if (!uri)
        return nullptr;
    auto u = static_cast<orb_uri*>(_m2_malloc(sizeof(orb_uri)));
    if (!u)
        return nullptr;
    *u = *uri;
    char** texts[] = {&u->scheme, &u->opaque, &u->authority, &u->host,     &u->user,
                      &u->path,   &u->path_raw, &u->query,   &u->fragment, &u->query_raw};
    bool ok = true;
    // The record was copied with the source's pointers, so the loop goes on after a failed copy:
    // stopping early would leave pointers to the source's texts, and orb_uri_free below would free
    // them. A new text field must be added here and in orb_uri_cleanall.
    for (char** t : texts) {
        if (*t) {
            *t = m2_strdup(*t);
            ok = ok && *t;
        }
    }
    if (!ok) {
        orb_uri_free(u);
        return nullptr;
    }
    return u;
}

// Also zeroes the port, port_text and the flags; the record itself stays allocated and can be
// filled again.
void orb_uri_cleanall(orb_uri* uri)
{
    if (!uri)
        return;
    char** texts[] = {&uri->scheme, &uri->opaque, &uri->authority, &uri->host,     &uri->user,
                      &uri->path,   &uri->path_raw, &uri->query,   &uri->fragment, &uri->query_raw};
    for (char** t : texts)
        dropText(t);
    std::memset(uri, 0, sizeof *uri);
}

void orb_uri_free(orb_uri* uri)
{
    if (!uri)
        return;
    orb_uri_cleanall(uri);
    _m2_free(uri);
}

// The getters lend the record's own texts, which last until it is cleaned or freed and must not be
// freed by the caller. A component that was absent is null.
const char* orb_uri_GetScheme(const orb_uri* uri) { return uri ? uri->scheme : nullptr; }
const char* orb_uri_GetHost(const orb_uri* uri) { return uri ? uri->host : nullptr; }
uint16_t orb_uri_GetPort(const orb_uri* uri) { return uri ? uri->port : 0; }
const char* orb_uri_GetPortString(const orb_uri* uri) { return uri ? uri->port_text : nullptr; }
const char* orb_uri_GetUser(const orb_uri* uri) { return uri ? uri->user : nullptr; }
const char* orb_uri_GetPath(const orb_uri* uri) { return uri ? uri->path : nullptr; }
const char* orb_uri_GetPathRaw(const orb_uri* uri) { return uri ? uri->path_raw : nullptr; }
const char* orb_uri_GetQuery(const orb_uri* uri) { return uri ? uri->query : nullptr; }
const char* orb_uri_GetQueryRaw(const orb_uri* uri) { return uri ? uri->query_raw : nullptr; }
const char* orb_uri_GetFragment(const orb_uri* uri) { return uri ? uri->fragment : nullptr; }

char* orb_uri_GetURIRequest(const orb_uri* uri)
{
    if (!uri)
        return nullptr;
    m2_strbuf b;
    m2_strbuf_init(&b, 256);
    m2_strbuf_puts(&b, uri->path_raw);
    if (uri->query_raw) {
        m2_strbuf_putc(&b, '?');
        m2_strbuf_puts(&b, uri->query_raw);
    }
    return m2_strbuf_take(&b);
}

// Writes the components back in order, escaping what the parser unescaped. An opaque text stands
// in place of authority and path. The stored authority text is not used: it is rebuilt from user,
// host and port.
char* orb_uri_GetURIString(const orb_uri* uri)
{
    if (!uri)
        return nullptr;
    bool keep = (uri->flags & ORB_URI_KEEP_ESCAPED) != 0;
    m2_strbuf b;
    m2_strbuf_init(&b, 2048);
    if (uri->scheme) {
        m2_strbuf_puts(&b, uri->scheme);
        m2_strbuf_putc(&b, ':');
    }
    if (uri->opaque) {
        m2_strbuf_puts(&b, uri->opaque);
    } else {
        if (uri->host) {
            m2_strbuf_puts(&b, "//");
            if (uri->user) {
                putEscaped(&b, uri->user, isUserOutChar, keep);
                m2_strbuf_putc(&b, '@');
            }
            bool literal = isAddressLiteral(uri->host);
            if (literal)
                m2_strbuf_putc(&b, '[');
            putEscaped(&b, uri->host, literal ? isHostOutChar : isRegNameOutChar, keep);
            if (literal)
                m2_strbuf_putc(&b, ']');
            if (uri->port != 0 && uri->port != orb_uri_DefaultPort(uri->scheme)) {
                m2_strbuf_putc(&b, ':');
                m2_strbuf_puts(&b, uri->port_text);
            }
        }
        // Such a path arises when the parser unescapes a colon or drops a leading ./ segment;
        // without the prefix the text would not parse back as the same path.
        if (!uri->scheme && !uri->host && firstSegmentHasColon(uri->path))
            m2_strbuf_puts(&b, "./");
        putEscaped(&b, uri->path, isPathOutChar, keep);
    }
    if (uri->query_raw || uri->query) {
        m2_strbuf_putc(&b, '?');
        // The query as written is preferred, because escaping the unescaped one again could not
        // restore an escaped & or =.
        if (uri->query_raw)
            m2_strbuf_puts(&b, uri->query_raw);
        else
            putEscaped(&b, uri->query, isQueryOutChar, keep);
    }
    if (uri->fragment) {
        m2_strbuf_putc(&b, '#');
        putEscaped(&b, uri->fragment, isQueryOutChar, keep);
    }
    return m2_strbuf_take(&b);
}

// Resolution follows RFC 3986 section 5.2 on the components as written, so dot segments that
// would climb above the root are dropped (RFC 2396 kept them).
char* orb_uri_BuildURI(const char* reference, const char* base)
{
    if (!reference || !base || !parses(reference) || !parses(base))
        return nullptr;
    return newText(recompose(resolve(split(reference), split(base))));
}

// The inverse of orb_uri_BuildURI where the two share scheme and authority; the result is a path,
// a query, a fragment or a mix of them. The authorities are compared as written, so h and h:80
// count as different.
char* orb_uri_BuildRelativeURI(const char* uri, const char* base)
{
    if (!uri || !base || !parses(uri) || !parses(base))
        return nullptr;
    Parts u = split(uri);
    Parts b = split(base);
    // No relative path leads from one to the other in these cases, so the URI is returned whole.
    if (u.hasScheme != b.hasScheme || m2_stricmp(u.scheme.c_str(), b.scheme.c_str()) != 0 ||
        u.hasAuthority != b.hasAuthority || u.authority != b.authority || (!u.path.empty() && u.path[0] != '/') ||
        (!b.path.empty() && b.path[0] != '/'))
        return newText(recompose(u));
    Parts r;
    // With the same path and query an empty reference is enough, and with a query of its own the
    // query alone is. If only the base has a query, the path must be written out, since an empty
    // path would inherit that query: /a/b against /a/b?x gives b.
    if (u.path == b.path && u.hasQuery == b.hasQuery && u.query == b.query) {
        r.path = "";
    } else if (u.path == b.path && u.hasQuery) {
        r.path = "";
        r.hasQuery = true;
        r.query = u.query;
    } else {
        r.path = u.path.empty() ? "/" : relativePath(u.path, b.path.empty() ? "/" : b.path);
        r.hasQuery = u.hasQuery;
        r.query = u.query;
    }
    r.hasFragment = u.hasFragment;
    r.fragment = u.fragment;
    return newText(recompose(r));
}

// Collects the segments that stay in kept, where a .. takes back the one before it, and writes
// them behind the leading slashes. /a/./b//../c/ becomes /a/c/. Unlike removeDotSegments it keeps
// a .. that has nothing to take back, so /../a is unchanged.
int orb_uri_NormalizeURIPath(char* path)
{
    if (!path)
        return -1;
    size_t lead = 0;
    while (path[lead] == '/')
        ++lead;
    std::vector<std::string> kept;
    std::vector<std::string> parts = segments(path + lead);
    bool trailing = false;
    for (const std::string& s : parts) {
        // Remembers whether the last segment names a directory, which calls for a slash at the
        // end: a/b/.. becomes a/.
        trailing = s.empty() || s == "." || s == "..";
        if (s.empty() || s == ".")
            continue;
        if (s == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else
            kept.push_back(s);
    }
    // A path that ends in a .. which is kept gets no slash added, so ../.. stays as it is.
    if (!kept.empty() && kept.back() == ".." && parts.back() == "..")
        trailing = false;
    std::string out(path, lead);
    for (size_t i = 0; i < kept.size(); ++i)
        out += (i ? "/" : "") + kept[i];
    if (trailing && !kept.empty())
        out += "/";
    // The result is never longer than the input, as segments only go and an added slash replaces
    // one that was there, so it fits in the caller's buffer.
    std::memcpy(path, out.c_str(), out.size() + 1);
    return 0;
}

char* orb_uri_CanonicPath(const char* path)
{
    if (!path)
        return nullptr;
    if (parses(path))
        return m2_strdup(path);
    if (hasSchemeAndSlashes(path)) {
        char* escaped = escapedCopy(path, keepCanonic, false);
        if (escaped && parses(escaped))
            return escaped;
        _m2_free(escaped);
    }
    std::string fixed = slashes(path);
    if (isDrivePath(path)) {
        char* p = escapedCopy(("/" + fixed).c_str(), isPathOutChar, false);
        std::string text = std::string("file://") + orEmpty(p);
        _m2_free(p);
        return newText(text);
    }
    return newText(fixed);
}

char* orb_uri_PathToURI(const char* path)
{
    if (!path)
        return nullptr;
    if (parses(path))
        return m2_strdup(path);
    char* canonic = orb_uri_CanonicPath(path);
    if (!canonic)
        return nullptr;
    // Ownership of the canonical text passes to the caller here; on the path below it is freed
    // after being copied.
    if (parses(canonic))
        return canonic;
    std::string fixed = slashes(canonic);
    _m2_free(canonic);
    // Last resort for a path that still does not parse, such as a b, which becomes a%20b.
    return escapedCopy(fixed.c_str(), isPathOutChar, false);
}

void orb_uri_print(const orb_uri* uri)
{
    if (!uri)
        return;
    // Both texts are made for this print and freed at its end; a null one is printed as empty.
    char* text = orb_uri_GetURIString(uri);
    char* request = orb_uri_GetURIRequest(uri);
    std::printf("==URI print==:\n");
    std::printf("uri : %s\n", orEmpty(text));
    std::printf("scheme: [%s]\n", orEmpty(uri->scheme));
    std::printf("opaque: [%s]\n", orEmpty(uri->opaque));
    std::printf("authority: [%s]\n", orEmpty(uri->authority));
    std::printf("user: [%s]\n", orEmpty(uri->user));
    std::printf("host:port: [%s:%d]\n", orEmpty(uri->host), uri->port);
    std::printf("path: [%s]\n", orEmpty(uri->path));
    std::printf("path_raw: [%s]\n", orEmpty(uri->path_raw));
    std::printf("query: [%s]\n", orEmpty(uri->query));
    std::printf("query_raw: [%s]\n", orEmpty(uri->query_raw));
    std::printf("request: [%s]\n", orEmpty(request));
    std::printf("fragment: [%s]\n", orEmpty(uri->fragment));
    std::fflush(stdout);
    _m2_free(text);
    _m2_free(request);
}
