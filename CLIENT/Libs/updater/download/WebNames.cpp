/*
 * Takes apart and builds web addresses, and derives file names from addresses and response
 * headers. The functions share no state and can be called in any order. DispositionName only swaps
 * forbidden characters, while SafeFileName also cuts folders and outer dots and checks the
 * encoding, so a name from a server needs the latter before it is used on disk.
 */
#include "WebNames.h"

#include "FileUtils.h"
#include "HexDigit.h"
#include "LocalFileName.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

namespace updater {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter for bytes from 0x80 up, as in GBK text: a negative char passed to
        // tolower is undefined behaviour.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool IsUnsafeNameChar(char c)
{
    // Without the cast, a signed char from 0x80 up would be negative and count as a control
    // character.
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
}

std::string ReplaceUnsafe(std::string_view text)
{
    std::string out(text);
    std::replace_if(out.begin(), out.end(), IsUnsafeNameChar, '_');
    return out;
}

// "scheme://host[:port]" of an absolute address; empty when it has none.
std::string OriginOf(const std::string& address)
{
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return {};
    // The search starts after "://" so that its slashes are not taken for the path. With no path
    // at all, the whole address is the origin.
    const size_t path = address.find_first_of("/?#", scheme + 3);
    return address.substr(0, path);
}

} // namespace

int WebProtocolOf(std::string_view address)
{
    if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://"))
        return wpHttp;
    if (StartsWithNoCase(address, "ftp://"))
        return wpFtp;
    return wpNone;
}

// A '%' is left alone, so an address that is already escaped is not escaped twice. A space, 0x20,
// gives the digits 2 and 0 and becomes "%20".
std::string UrlAddEscapes(std::string_view address)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::string_view("<>\"^`{|}").find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlRemoveEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded: "%41" gives 4 * 16 + 1 = 65, the
        // letter A, while "%4" at the end or "%zz" is copied as it stands.
        const int high = i + 2 < text.size() && text[i] == '%' ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string ResolveLocation(const std::string& base, std::string location)
{
    if (location.size() < 3)
        return location;
    // A target starting with "../" stays relative even if "://" appears later, for example in its
    // query.
    if (location.rfind("../", 0) != 0 && location.find("://") != std::string::npos)
        return location;
    // A path from the root is the server's root, not the folder of the page that answered.
    if (location[0] == '/') {
        const std::string origin = OriginOf(base);
        if (!origin.empty())
            return origin + location;
        // The base has no scheme, so the path is joined to its folder; the slash goes because the
        // join adds one.
        location.erase(0, 1);
    }
    std::string dir = base.substr(0, base.rfind('?'));
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos)
        dir.resize(slash);
    for (int i = 0; i < 10 && location.rfind("../", 0) == 0; ++i) {
        location.erase(0, 3);
        if (std::count(dir.begin(), dir.end(), '/') > 2)
            dir.resize(dir.rfind('/'));
    }
    return dir + "/" + location;
}

std::string DispositionName(std::string_view rawHeaders)
{
    static constexpr std::string_view kHeader = "Content-Disposition:";
    static constexpr std::string_view kAttachment = "attachment; filename=";
    size_t at = 0;
    while (at < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', at);
        if (end == std::string_view::npos)
            end = rawHeaders.size();
        // Lines are split at the line feed, and Trim takes off the carriage return left before it.
        const std::string_view line = Trim(rawHeaders.substr(at, end - at));
        at = end + 1;
        if (!StartsWithNoCase(line, kHeader))
            continue;
        const std::string_view value = Trim(line.substr(kHeader.size()));
        // The first Content-Disposition line decides: if its value has another form, the result is
        // empty and later lines are not tried.
        if (!StartsWithNoCase(value, kAttachment))
            return {};
        return ReplaceUnsafe(Trim(value.substr(kAttachment.size())));
    }
    return {};
}

std::string DocumentOf(std::string_view address)
{
    address = address.substr(0, address.find_first_of("?#"));
    const size_t scheme = address.find("://");
    const size_t hostEnd = scheme == std::string_view::npos ? 0 : address.find('/', scheme + 3);
    if (hostEnd == std::string_view::npos)
        return {};
    const size_t slash = address.rfind('/');
    return std::string(slash == std::string_view::npos || slash < hostEnd ? address : address.substr(slash + 1));
}

// Reduces a name to one that stays within its folder: "..\..\a?.exe" becomes "a_.exe". A name of
// only dots and spaces, such as "..", gives an empty result, which callers must treat as no usable
// name.
std::string SafeFileName(std::string_view name)
{
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    std::string out = ReplaceUnsafe(name);
    const size_t first = out.find_first_not_of(" .");
    if (first == std::string::npos)
        return {};
    out.erase(0, first);
    out.erase(out.find_last_not_of(" .") + 1);
    // Names are GBK, as the records keep them; one in another encoding would be saved under a guessed name.
    std::string local;
    // The converted path serves only as a check; the name returned is still the GBK one.
    if (!LocalPathOf(out, local))
        return {};
    return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b)
{
    // With equal lengths, a matching prefix is the whole text.
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string TrimmedText(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The slash is kept, so a file name can be appended directly. A path without one gives an empty
// string.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The GBK path is converted to its form on disk before the test. A folder counts as existing too.
bool GbkPathExists(const std::string& gbkPath)
{
    struct stat st {};
    return ::stat(DiskPathOf(gbkPath).c_str(), &st) == 0;
}

std::string LowerExtensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    // A separator after the last dot means the dot belongs to a folder, so "v1.2/setup" has no
    // extension. "A.TAR.GZ" gives ".gz", dot included.
    if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos)
        return {};
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Expects the form LowerExtensionOf returns, lower case with the dot; ".PHP" or "php" would not
// match.
bool IsScriptExtension(std::string_view lowerExtension)
{
    static constexpr std::string_view kScripts[] = {".asp", ".aspx", ".jsp", ".jspx", ".php",
                                                    ".cfm", ".xml", ".cgi", ".asx"};
    return std::find(std::begin(kScripts), std::end(kScripts), lowerExtension) != std::end(kScripts);
}

} // namespace updater
