/*
 * Serves the private-profile calls from CProfileFile, one object per call. A call that needs the
 * file loads it afresh, so nothing is kept between calls and a read sees what the last write
 * saved. Reads pass their result through CopyValue or CopyNameList, which fit it to the caller's
 * buffer, or through ParseLeadingInt for numbers. A write loads, edits in memory and saves,
 * holding g_writeMutex throughout. Reads take no lock, because Save swaps the finished file in by
 * rename.
 */
#include "PrivateProfile.h"

#include "GbkText.h"
#include "ProfileFile.h"

#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Writers read, change and replace whole files; one at a time keeps two changes from losing one.
std::mutex g_writeMutex;

DWORD CopyValue(std::string_view value, char* buf, DWORD size)
{
    if (!buf || size == 0)
        return 0;
    return static_cast<DWORD>(GbkSafeCopy(buf, size, value));
}

// "a\0b\0\0"; the last name that does not fit is cut, still ending in two NULs.
DWORD CopyNameList(const std::vector<std::string>& names, char* buf, DWORD size)
{
    if (!buf || size == 0)
        return 0;
    // One byte cannot hold the two NULs, and the unsigned size - 2 below would wrap to a huge
    // count.
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& name : names) {
        // Room for this name's text, keeping a byte for its NUL and one for the list's final NUL (an empty
        // name needs those two bytes too).
        const std::size_t room = used + 2 <= size ? size - 2 - used : 0;
        // With size 7 and the names "one" and "two", "one" leaves used at 4 and room at 1, so "t"
        // is kept and 5 returned. The second test catches an empty name, which is never longer
        // than room.
        if (name.size() > room || used + 2 > size) {
            const std::size_t cut = GbkSafeLength(name.data(), name.size(), room);
            std::memcpy(buf + used, name.data(), cut);
            // When used is already size - 1, only one byte is cleared here; the NUL stored after
            // the previous name completes the pair.
            std::memset(buf + used + cut, 0, size - used - cut);
            return size - 2;
        }
        std::memcpy(buf + used, name.data(), name.size());
        used += static_cast<DWORD>(name.size());
        buf[used++] = '\0';
    }
    // In range, since a name is copied whole only if used stays at size - 1 or less afterwards.
    buf[used] = '\0';
    // An empty list has no name's NUL to pair with the one just written, so it needs a second.
    if (used == 0 && size > 1)
        buf[1] = '\0';
    return used;
}

std::string_view TrimTrailingBlanks(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Skips blanks, takes one sign and an optional "0x", then adds up digits until the first character
// that is not one: "12px" gives 12 and "abc" gives 0.
UINT ParseLeadingInt(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    // Needs a character after the prefix; a bare "0x" is read as decimal and stops at the 'x' with
    // 0.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint32_t value = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * base + digit; // wraps like the 32-bit value it stands for
    }
    // Negation is done unsigned, so "-7" comes back as 0xFFFFFFF9, which the caller can cast to
    // int.
    return negative ? 0u - value : value;
}

} // namespace

DWORD GetPrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                              char* lpReturnedString, DWORD nSize, const char* lpFileName)
{
    CProfileFile file;
    // Load's result is not needed here: a failed load leaves the file empty, just as a null name
    // does, and the lookups then give the default or an empty list.
    if (lpFileName)
        file.Load(lpFileName);
    if (!lpAppName)
        return CopyNameList(file.SectionNames(), lpReturnedString, nSize);
    if (!lpKeyName)
        return CopyNameList(file.KeyNames(lpAppName), lpReturnedString, nSize);
    if (const auto value = file.Get(lpAppName, lpKeyName))
        return CopyValue(*value, lpReturnedString, nSize);
    return CopyValue(TrimTrailingBlanks(lpDefault ? lpDefault : ""), lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(const char* lpAppName, const char* lpKeyName, int nDefault, const char* lpFileName)
{
    if (!lpAppName || !lpKeyName || !lpFileName)
        return static_cast<UINT>(nDefault);
    CProfileFile file;
    file.Load(lpFileName);
    const auto value = file.Get(lpAppName, lpKeyName);
    // Only a missing or empty value gives the default; text without a number goes on to the parser
    // and gives 0.
    if (!value || value->empty())
        return static_cast<UINT>(nDefault);
    return ParseLeadingInt(*value);
}

BOOL WritePrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpString,
                               const char* lpFileName)
{
    if (!lpFileName)
        return FALSE;
    if (!lpAppName)
        return (!lpKeyName && !lpString) ? TRUE : FALSE; // all three null only flushes, and nothing is cached
    std::lock_guard lock(g_writeMutex);
    CProfileFile file;
    // Stopping here matters: saving after a failed load would replace the whole file with just the
    // new entry.
    if (!file.Load(lpFileName))
        return FALSE;
    bool changed = false;
    if (!lpKeyName) {
        changed = file.RemoveSection(lpAppName);
    } else if (!lpString) {
        changed = file.RemoveKey(lpAppName, lpKeyName);
    } else {
        if (!file.Set(lpAppName, lpKeyName, lpString)) {
            qWarning("profile: refused to write [%s] %s into %s: the names or value would break its lines",
                     lpAppName, lpKeyName, lpFileName);
            return FALSE;
        }
        changed = true;
    }
    // Deleting something absent skips the save, so a missing file is not created by it.
    if (!changed)
        return TRUE;
    return file.Save(lpFileName) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionNames(char* lpszReturnBuffer, DWORD nSize, const char* lpFileName)
{
    return GetPrivateProfileString(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}
