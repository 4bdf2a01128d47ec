/*
 * Turns chat markup into plain text plus one style record, and builds markup from such a record
 * and a text. The parser walks the bytes once: entities and tags are tried at '&' and '<', and
 * what neither accepts is copied as text, so malformed input gives diagnostics but never stops the
 * parse. The tag helpers take the read pointer by reference and move it only past what they
 * consumed. Diagnostics and the builder's trace line share one process-wide sink.
 */
#include "ChatMarkup.h"

#include "GbkText.h"
#include "HexDigit.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Bounds the attribute loop. An unknown attribute leaves the read pointer where it is, so without
// a limit the loop would not end; after the last pass the rest is read as ordinary text.
constexpr int kFontPasses = 7;
constexpr std::size_t kFaceChars = ChatFontStyle::kFaceSize - 1;

std::atomic<ChatMarkupSink> g_sink{nullptr};

void Emit(ChatMarkupLine kind, std::string_view line)
{
    // The sink is loaded once into a local, so a change from another thread cannot slip in between
    // the test and the call.
    if (const ChatMarkupSink sink = g_sink.load()) {
        sink(kind, line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Writes the plain text; past the capacity it stops and the end is trimmed to a whole character.
class PlainWriter {
public:
    PlainWriter(char* out, std::size_t size) : m_out(out), m_size(size) {}

    void Put(char c)
    {
        // One byte stays reserved for the terminator. Once a byte is refused m_len stops growing,
        // so all later bytes are refused too and the text has no gaps.
        if (m_len + 1 < m_size)
            m_out[m_len++] = c;
        else
            m_cut = true;
    }

    void Finish()
    {
        if (m_size == 0)
            return;
        if (m_cut)
            m_len = GbkSafeLength(m_out, m_len, m_len);
        m_out[m_len] = '\0';
    }

private:
    char* m_out;
    std::size_t m_size;
    std::size_t m_len = 0;
    bool m_cut = false;
};

char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when p begins with name written all in lower case or all in upper case.
bool StartsWithName(const char* p, std::string_view name)
{
    // Both flags start true and a mismatch clears its own: "<font" and "<FONT" match, while in
    // "<Font" the 'F' clears lower and the 'o' clears upper.
    bool lower = true;
    bool upper = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (p[i] == '\0')
            return false;
        lower = lower && p[i] == name[i];
        upper = upper && p[i] == ToUpper(name[i]);
        if (!lower && !upper)
            return false;
    }
    return true;
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ')
        ++p;
    return p;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal as the C library reads it (leading white space, a sign), held to the 32-bit range.
std::int32_t ReadDecimal(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::int64_t value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Holding the value one above the maximum keeps further digits from overflowing 64 bits,
        // and its negation is exactly the 32-bit minimum: "-99999999999" gives -2147483648.
        if (value > std::numeric_limits<std::int32_t>::max())
            value = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::uint32_t ReadHex(const char* p)
{
    std::uint64_t value = 0;
    for (int d; (d = HexDigitValue(*p)) >= 0; ++p) {
        value = (value << 4) | static_cast<unsigned>(d);
        // Stops at the first digit that leaves 32 bits; the caller steps over the remaining digits
        // itself.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

enum class Attribute { Face, Size, Color };

struct AttributeText {
    std::string_view name;
    const char* noEquals;
    const char* noQuote;
};

AttributeText TextsOf(Attribute a)
{
    switch (a) {
    case Attribute::Face:
        return {"face", "syntax error: \"face\" no '=' !", "syntax error: \"face=\" no '\"\"' !"};
    case Attribute::Size:
        return {"size", "syntax error: \"size\" no '=' !", "syntax error: \"size=\" no '\"\"' !"};
    case Attribute::Color:
        break;
    }
    return {"color", "syntax error: \"color\" no '=' !", "syntax error: \"color=\" no '\"\"' !"};
}

// Reads one attribute at p; on a failed requirement reports it and leaves p after what was read.
void ParseAttribute(const char*& p, Attribute which, ChatFontStyle& style)
{
    const AttributeText texts = TextsOf(which);
    // Another name is no error here, because the caller tries each attribute in turn at the same
    // place.
    if (!StartsWithName(p, texts.name))
        return;
    const char* q = p + texts.name.size();
    // The name must end here, so that "sizes" is not taken for "size".
    if (*q != ' ' && *q != '=' && *q != '\0')
        return;

    // Captures q by reference, so p moves to the point reached when the failure is found, and the
    // part already read is not parsed again.
    auto fail = [&](const char* diagnostic) {
        Emit(ChatMarkupLine::Diagnostic, diagnostic);
        p = q;
    };

    q = SkipBlanks(q);
    if (*q != '=')
        return fail(texts.noEquals);
    q = SkipBlanks(q + 1);
    if (*q != '"')
        return fail(texts.noQuote);
    ++q;

    switch (which) {
    case Attribute::Size:
        style.size = ReadDecimal(q);
        while (IsDigit(*q))
            ++q;
        break;
    case Attribute::Color:
        if (*q != '#')
            return fail("syntax error: \"color=\" no '#' !");
        ++q;
        style.colour = ReadHex(q);
        while (HexDigitValue(*q) >= 0)
            ++q;
        break;
    case Attribute::Face: {
        std::size_t n = 0;
        // Stops at the closing quote or at the record's capacity. A longer face is stored cut, and
        // then fails the quote check below.
        while (q[n] != '\0' && q[n] != '"' && n < kFaceChars)
            ++n;
        GbkSafeCopy(style.face, sizeof style.face, std::string_view(q, n));
        q += n;
        break;
    }
    }

    // The value is already in the style by now, so it stays even when the closing quote is
    // missing.
    if (*q != '"')
        return fail(texts.noQuote);
    p = SkipBlanks(q + 1);
}

void ParseFontAttributes(const char*& p, ChatFontStyle& style)
{
    for (int pass = 0; pass < kFontPasses; ++pass) {
        if (*p == '\0') {
            // Reported only when nothing follows the tag name; a text that ends after some
            // attributes ends the tag silently.
            if (pass == 0)
                Emit(ChatMarkupLine::Diagnostic, "syntax error: key '<font' cann't find '>' symbol!");
            return;
        }
        if (*p == '>') {
            ++p;
            return;
        }
        // One pass takes attributes standing in this order. In the reverse order color, size, face
        // each pass takes one, and the fourth pass finds the '>'.
        ParseAttribute(p, Attribute::Face, style);
        ParseAttribute(p, Attribute::Size, style);
        ParseAttribute(p, Attribute::Color, style);
    }
}

enum class TagMatch { None, Closed, Attributes, Unclosed };

// Moves p only when the name matches: past the '>' for Closed, otherwise to the first character
// after the name and its blanks.
TagMatch MatchTag(const char*& p, std::string_view name)
{
    if (!StartsWithName(p, name))
        return TagMatch::None;
    const char* q = p + name.size();
    // Keeps "<b" from matching the start of "<br>", so the order in which tags are tried does not
    // matter.
    if (*q != '>' && *q != ' ' && *q != '\0')
        return TagMatch::None;
    q = SkipBlanks(q);
    if (*q == '>') {
        p = q + 1;
        return TagMatch::Closed;
    }
    p = q;
    if (name == "<font")
        return TagMatch::Attributes;
    std::string diagnostic = "syntax error: key '";
    diagnostic.append(name);
    diagnostic += "' cann't find '>' symbol!";
    Emit(ChatMarkupLine::Diagnostic, diagnostic);
    return TagMatch::Unclosed;
}

// Consumes a tag at p ('<') and applies it; false when no tag of the grammar stands there.
bool ParseTag(const char*& p, ChatFontStyle& style, PlainWriter& out)
{
    // An unclosed tag counts as well, here and for the flags below: "<b x" sets bold and leaves
    // "x" as text.
    if (MatchTag(p, "<br") != TagMatch::None) {
        out.Put('\n');
        return true;
    }
    if (MatchTag(p, "<font") != TagMatch::None) {
        ParseFontAttributes(p, style);
        return true;
    }
    struct Flag {
        std::string_view open;
        std::string_view close;
        std::int32_t ChatFontStyle::*field;
    };
    static constexpr Flag kFlags[] = {
        {"<u", "</u", &ChatFontStyle::underline},
        {"<i", "</i", &ChatFontStyle::italic},
        {"<b", "</b", &ChatFontStyle::bold},
    };
    // Closing tags are consumed without effect, since one style covers the whole message:
    // "<b>a</b>c" gives bold and the text "ac".
    if (MatchTag(p, "</font") != TagMatch::None)
        return true;
    for (const Flag& flag : kFlags) {
        if (MatchTag(p, flag.open) != TagMatch::None) {
            style.*flag.field = 1;
            return true;
        }
        if (MatchTag(p, flag.close) != TagMatch::None)
            return true;
    }
    return false;
}

bool ParseEntity(const char*& p, PlainWriter& out)
{
    struct Entity {
        std::string_view text;
        char value;
    };
    static constexpr Entity kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&nbsp;", ' '}};
    // Entities must match exactly, in lower case and with the semicolon; others such as "&copy;"
    // stay in the text as written.
    for (const Entity& e : kEntities) {
        if (std::strncmp(p, e.text.data(), e.text.size()) == 0) {
            out.Put(e.value);
            p += e.text.size();
            return true;
        }
    }
    return false;
}

} // namespace

int ParseChatMarkup(ChatFontStyle** slot, char* out, std::size_t outSize, const char* markup)
{
    ChatFontStyle scratch;
    ChatFontStyle& style = (slot && *slot) ? **slot : scratch;
    std::memset(&style, 0, sizeof style);

    // A null out gets capacity 0, so nothing is written but the style is still read.
    PlainWriter writer(out, out ? outSize : 0);
    const char* p = markup ? markup : "";
    // Going byte by byte is sound for GBK, because the second byte of a two-byte character is at
    // least 0x40, above '&', '<' and '>'.
    while (*p != '\0') {
        if (*p == '&' && ParseEntity(p, writer))
            continue;
        if (*p == '<' && ParseTag(p, style, writer))
            continue;
        writer.Put(*p++);
    }
    writer.Finish();
    return 1;
}

std::string EscapeChatText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each source character is replaced once, so the '&' of a new entity is not escaped again:
    // "a<b" becomes "a&lt;b".
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case ' ': out += "&nbsp;"; break;
        case '&': out += "&amp;"; break;
        case '\n': out += "<br>"; break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

int CopyOut(const std::string& text, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return -1;
    // The extra byte is the terminator, which the copy below takes along from the string.
    if (text.size() + 1 > outSize || text.size() > std::size_t(std::numeric_limits<int>::max())) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text.data(), text.size() + 1);
    return static_cast<int>(text.size());
}

std::string_view TextOf(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

} // namespace

int EscapeChatText(char* out, std::size_t outSize, const char* text)
{
    return CopyOut(EscapeChatText(TextOf(text)), out, outSize);
}

std::string BuildChatMarkup(ChatFontStyle** slot, std::string_view text)
{
    ChatFontStyle empty {};
    const ChatFontStyle& style = (slot && *slot) ? **slot : empty;
    // Bounded by the array, so a face that fills it without a terminator is not read past its end.
    const std::string_view face(style.face, strnlen(style.face, sizeof style.face));

    std::string out;
    // Colour 0 counts as not set; parsing the result gives 0 again, because the parser clears the
    // record first.
    const bool font = !face.empty() || style.size > 0 || style.colour != 0;
    if (font) {
        out += "<font";
        if (!face.empty()) {
            out += " face=\"";
            out += face;
            out += '"';
        }
        if (style.size > 0)
            out += " size=\"" + std::to_string(style.size) + '"';
        if (style.colour != 0) {
            char colour[16];
            // Pads to at least six digits: 0xff is written as "0000ff".
            std::snprintf(colour, sizeof colour, "%6.6x", static_cast<unsigned>(style.colour));
            out += " color=\"#";
            out += colour;
            out += '"';
        }
        out += '>';
    }
    // Only the value 1, which the parser stores, switches a flag on; other non-zero values write
    // no tag.
    if (style.bold == 1)
        out += "<b>";
    if (style.italic == 1)
        out += "<i>";
    if (style.underline == 1)
        out += "<u>";

    const std::string escaped = EscapeChatText(text);
    Emit(ChatMarkupLine::Trace, "[" + escaped + "]");
    out += escaped;

    // Closed in the reverse of the opening order, so that the tags nest.
    if (style.underline == 1)
        out += "</u>";
    if (style.italic == 1)
        out += "</i>";
    if (style.bold == 1)
        out += "</b>";
    if (font)
        out += "</font>";
    return out;
}

int BuildChatMarkup(ChatFontStyle** slot, char* out, std::size_t outSize, const char* text)
{
    return CopyOut(BuildChatMarkup(slot, TextOf(text)), out, outSize);
}

int ReplaceInText(char* buffer, std::size_t bufferSize, std::size_t position, std::size_t count,
                  const char* source, std::size_t length)
{
    if (!buffer || (!source && length > 0))
        return 0;
    const std::size_t len = strnlen(buffer, bufferSize);
    // A length equal to bufferSize means no terminator was found. Position is tested before the
    // subtraction, which therefore cannot wrap.
    if (len == bufferSize || position > len || count > len - position)
        return 0;
    // With "hello" in 10 bytes there are 4 to spare, so replacing 1 byte by 5 fits and by 6 does
    // not.
    if (length > count && length - count > bufferSize - 1 - len)
        return 0;
    // The source may lie inside the buffer, so it is taken out before the text moves.
    const std::string replacement(source ? source : "", length);
    // The final 1 moves the terminator too: in "hello", replacing 2 bytes at position 1 by 3 moves
    // "lo" and its zero, 3 bytes, from offset 3 to 4.
    std::memmove(buffer + position + length, buffer + position + count, len - position - count + 1);
    std::memcpy(buffer + position, replacement.data(), length);
    return 1;
}

int ReplaceInTextStr(char* buffer, std::size_t bufferSize, std::size_t position, std::size_t count,
                     const char* source)
{
    // A null source has length 0, so it deletes the span.
    return ReplaceInText(buffer, bufferSize, position, count, source, source ? std::strlen(source) : 0);
}

void SetChatMarkupSink(ChatMarkupSink sink)
{
    g_sink.store(sink);
}
