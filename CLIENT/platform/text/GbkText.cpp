/*
 * Converts text between GBK and UTF-8 or QString through iconv, and measures, lowercases and cuts
 * GBK text without breaking its two-byte characters. The conversions share one routine that copies
 * ASCII straight through and otherwise uses a converter kept per thread. The exact variants fail
 * on text that does not convert, while the others put '?' in its place.
 */
#include "GbkText.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <utility>

namespace {

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Opening a converter costs several times a short name's conversion, so each thread keeps one per
// direction; its shift state is cleared before each use.
iconv_t ThreadConverter(bool toUtf8)
{
    thread_local IconvHandle fromGbk("UTF-8", "GBK");
    thread_local IconvHandle toGbk("GBK", "UTF-8");
    IconvHandle& cd = toUtf8 ? fromGbk : toGbk;
    if (!cd.valid())
        return cd.get();
    // Null buffers tell iconv to return to its initial state, so an earlier conversion that
    // stopped halfway cannot affect this one.
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    return cd.get();
}

// Bytes of the UTF-8 character that starts text (left bytes long): its lead byte and the continuation
// bytes that follow it; 1 for a byte that starts none.
std::size_t Utf8UnitSize(const char* text, std::size_t left)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t size = lead >= 0xF0 && lead <= 0xF4 ? 4
        : lead >= 0xE0 && lead < 0xF0                     ? 3
        : lead >= 0xC2 && lead < 0xE0                     ? 2
                                                          : 1;
    // Stops early when a continuation byte is missing: E4 BD followed by 'A' gives 2, so the 'A'
    // is kept.
    std::size_t n = 1;
    while (n < size && n < left && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// The whole text converted; a unit that does not convert becomes '?' unless exact is asked, which then
// fails instead.
bool Convert(bool toUtf8, std::string_view in, bool exact, std::string& out)
{
    // ASCII reads the same in both encodings.
    if (IsAscii(in)) {
        out.assign(in);
        return true;
    }
    const iconv_t cd = ThreadConverter(toUtf8);
    out.clear();
    // out is already empty here, so the variants that do not report failure return an empty
    // string.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;

    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const auto grow = [&] {
        // Resizing may move the buffer, so the write position is rebuilt from the number of bytes
        // already used.
        const std::size_t used = out.size() - dstLeft;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = out.size() - used;
    };

    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1))
            break;
        // iconv has moved src and dst past what it did convert, so the loop resumes there with
        // more room.
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ or EINVAL: the unit has no counterpart.
        if (exact) {
            out.clear();
            return false;
        }
        if (dstLeft == 0)
            grow();
        *dst++ = '?';
        --dstLeft;
        // A bad GBK byte is skipped alone because the next one may be valid: 0xFF before 'A' gives
        // "?A". From UTF-8 the whole character goes, so it leaves one '?' and not one per byte.
        const std::size_t skip = toUtf8 ? 1 : Utf8UnitSize(src, srcLeft);
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - dstLeft);
    return true;
}

std::string Convert(bool toUtf8, std::string_view in)
{
    std::string out;
    Convert(toUtf8, in, false, out);
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert(true, gbk);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Convert(false, utf8);
}

bool GbkToUtf8Exact(std::string_view gbk, std::string& utf8)
{
    std::string out;
    if (!Convert(true, gbk, true, out))
        return false;
    // Assigned only on success, so the caller's string keeps its old content when the conversion
    // fails.
    utf8 = std::move(out);
    return true;
}

bool Utf8ToGbkExact(std::string_view utf8, std::string& gbk)
{
    std::string out;
    if (!Convert(false, utf8, true, out))
        return false;
    gbk = std::move(out);
    return true;
}

QString GbkToQString(std::string_view gbk)
{
    if (IsAscii(gbk))
        return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    const std::string utf8 = GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToGbk(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::size_t GbkCharSize(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    // A lead byte at the very end counts as 1, so a loop stepping by this size never passes the
    // end. at must be inside the text.
    return (c >= 0x81 && c <= 0xFE && at + 1 < text.size()) ? 2 : 1;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    // The second byte of a GBK character can fall in 'A'..'Z', as in 0x81 0x41, so stepping
    // bytewise would corrupt it.
    for (std::size_t i = 0; i < out.size(); i += GbkCharSize(out, i)) {
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

std::size_t GbkSafeLength(const char* text, std::size_t len, std::size_t maxBytes)
{
    std::size_t i = 0;
    std::size_t limit = len < maxBytes ? len : maxBytes;
    while (i < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte (0x81..0xFE) starts a two-byte character.
        const std::size_t step = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
        // A character that does not fit whole is left out: "ab\xC4\xE3" with a limit of 3 gives 2.
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

std::size_t GbkSafeCopy(char* dst, std::size_t dstSize, std::string_view text)
{
    if (dstSize == 0)
        return 0;
    // One byte is held back for the terminator, so a dstSize of 5 takes at most 4 bytes of text.
    const std::size_t n = GbkSafeLength(text.data(), text.size(), dstSize - 1);
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (n > 0)
        std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
    return n;
}
