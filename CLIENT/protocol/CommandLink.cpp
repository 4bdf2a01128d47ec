/*
 * Parses command links and takes typed values out of them. CmdLinkParse drops the prefix and keeps
 * the rest as the record's text, which the CmdLinkGet functions then search. Lookups go through
 * FindPair, so a key counts only at the start of a pair and the first match wins. The getters that
 * fill a record reset it first, so after a false return it holds defaults plus whatever was read
 * before the failure.
 */
#include "CommandLink.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kPrefixLength = 3;
// Room for the longest link and a terminator, so a value from a parsed record cannot fail here for
// its size.
constexpr std::size_t kValueBuffer = kCmdLinkMaxText + 1;

// The value of key in text, matched only where a pair begins.
bool FindPair(std::string_view text, std::string_view key, std::string_view* value)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        // The last pair has no '?' behind it; find then returns npos and min turns that into the
        // end of the text.
        const std::size_t end = std::min(text.find('?', start), text.size());
        const std::string_view pair = text.substr(start, end - start);
        // The '=' test keeps "uid" from matching "uid2=5". The size test comes first so that the
        // index is valid; "uid=" matches with an empty value.
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=') {
            *value = pair.substr(key.size() + 1);
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A decimal number of digits only that fits 32 bits.
bool ParseDecimal(std::string_view text, std::uint32_t* out)
{
    if (text.empty())
        return false;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" stops before the end and "4294967296" overflows, so both are refused; from_chars also
    // takes no leading blank or sign here.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    *out = value;
    return true;
}

bool GetNumber(const char* rest, const char* key, std::uint32_t* out)
{
    char value[kValueBuffer];
    return CmdLinkGetValue(rest, key, value, sizeof value) && ParseDecimal(value, out);
}

} // namespace

bool CmdLinkGetValue(const char* text, const char* key, char* out, std::size_t outSize)
{
    if (!text || !key || !*key || !out)
        return false;
    std::string_view value;
    if (!FindPair(text, key, &value) || value.size() >= outSize)
        return false;
    std::memcpy(out, value.data(), value.size());
    out[value.size()] = '\0';
    return true;
}

bool CmdLinkParse(const char* text, CommandLineRecord* record)
{
    if (!text || !record)
        return false;
    // Looks at no more than 256 bytes, which is enough to tell that a text is too long.
    const std::size_t length = strnlen(text, kCmdLinkMaxText + 1);
    if (length < kCmdLinkMinText || length > kCmdLinkMaxText)
        return false;
    // Built apart, so the caller's record stays as it was when the link is refused. The zeroed
    // array also supplies the terminator: at most 255 - 3 = 252 characters go into 261.
    CommandLineRecord parsed{};
    std::memcpy(parsed.text, text + kPrefixLength, length - kPrefixLength);
    if (!CmdLinkGetValue(parsed.text, "cmd", parsed.cmd, sizeof parsed.cmd))
        return false;
    *record = parsed;
    return true;
}

bool CmdLinkGetUid(const char* rest, UidLinkRecord* out)
{
    if (!out)
        return false;
    *out = UidLinkRecord();
    return GetNumber(rest, "uid", &out->uid);
}

bool CmdLinkGetAddress(const char* text, char* host, std::size_t hostSize, std::uint32_t* port)
{
    if (!text || !host || hostSize == 0 || !port)
        return false;
    *port = kDefaultMeetingPort;
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        // A false from here still leaves a host and the default port behind, which
        // CmdLinkGetMeeting relies on.
        ResolveHostAddress(text, host, hostSize);
        return false;
    }
    const std::size_t hostLength = static_cast<std::size_t>(colon - text);
    if (hostLength >= hostSize)
        return false;
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    std::uint32_t value = 0;
    // A port that is no number counts as none, as atoi would read it.
    *port = ParseDecimal(colon + 1, &value) && value <= 65535 ? value : 0;
    if (hostLength < 5 && *port == 0)
        return false;
    // Copied because the resolver writes into host, which would otherwise be its input and output
    // at once.
    const std::string name(host);
    ResolveHostAddress(name.c_str(), host, hostSize);
    return true;
}

bool CmdLinkGetMeeting(const char* rest, MeetingLinkRecord* out)
{
    if (!out)
        return false;
    *out = MeetingLinkRecord();
    std::uint32_t id = 0;
    bool found = false;
    for (const char* key : {"room", "mid", "meet"}) {
        char value[kValueBuffer];
        if (CmdLinkGetValue(rest, key, value, sizeof value)) {
            // The first key present decides, even when its value is no number: "room=abc?mid=5"
            // fails. The limit keeps the id positive in its signed field, where -1 means none.
            found = ParseDecimal(value, &id) && id <= 0x7FFFFFFF;
            break;
        }
    }
    if (!found)
        return false;
    out->id = static_cast<std::int32_t>(id);
    char ip[kCmdLinkMaxAddress + 1];
    if (!CmdLinkGetValue(rest, "ip", ip, sizeof ip) || !*ip)
        return false;
    // The result is ignored on purpose, because an address without a port also returns false. The
    // host part fits, as ip and address have the same size.
    CmdLinkGetAddress(ip, out->address, sizeof out->address, &out->port);
    // Catches a port of 0 or 1 and one that is no number, which was read as 0.
    if (out->port <= 1)
        out->port = kDefaultMeetingPort;
    out->port2 = out->port;
    return true;
}

bool CmdLinkGetGroup(const char* rest, GroupLinkRecord* out)
{
    if (!out)
        return false;
    *out = GroupLinkRecord();
    char code[kValueBuffer];
    if (CmdLinkGetValue(rest, "groupid", code, sizeof code)) {
        const std::string_view text(code);
        if (text.size() < 3)
            return false;
        // "1234501" splits into major 12345 and minor 01, read as 1. Three characters are the
        // least that leave a digit for the major id.
        const std::size_t split = text.size() - 2;
        return ParseDecimal(text.substr(0, split), &out->major) && ParseDecimal(text.substr(split), &out->minor);
    }
    if (!GetNumber(rest, "groupmajor", &out->major))
        return false;
    return GetNumber(rest, "groupminor", &out->minor);
}

bool CmdLinkGetLogin(const char* command, const char* rest)
{
    if (!command || std::strcmp(command, "msg") != 0)
        return false;
    std::string_view value;
    // Only the presence of both pairs counts; value is overwritten and its content is not looked
    // at.
    return rest && FindPair(rest, "passwd", &value) && FindPair(rest, "uid", &value);
}

void CmdLinkDropPassword(CommandLineRecord* record)
{
    if (!record)
        return;
    const std::string_view text(record->text, strnlen(record->text, sizeof record->text));
    std::string kept;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('?', start), text.size());
        const std::string_view pair = text.substr(start, end - start);
        // substr stops at the end of a shorter pair, so no length test is needed.
        if (pair.substr(0, 7) != "passwd=") {
            // The separator goes in only between kept pairs: "cmd=msg?passwd=x?uid=5" becomes
            // "cmd=msg?uid=5".
            if (!kept.empty())
                kept += '?';
            kept += pair;
        }
        start = end + 1;
    }
    // The whole field is cleared so that no byte of the password stays behind the terminator.
    std::memset(record->text, 0, sizeof record->text);
    // Stops one byte short of the field, so the last zero from the memset stays as terminator even
    // for a full text.
    std::memcpy(record->text, kept.data(), std::min(kept.size(), sizeof record->text - 1));
}
