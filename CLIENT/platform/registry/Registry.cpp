/*
 * Keeps registry-style values in one ini file per hive, with key paths as section names. Every
 * read or change loads the hive's file afresh under one lock, and a change saves it before the
 * lock is released, so nothing is cached between calls. Reads and deletions go through
 * WithHiveFile(), while the setters go through WriteRaw(), which also creates the folder. A
 * value's type is judged from its text: "dword:" with exactly eight hex digits is a number,
 * anything else a string.
 */
#include "Registry.h"

#include "AppFolder.h"
#include "ProfileFile.h"

#include <QtGlobal>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kDefaultValueKey = "@";
constexpr std::string_view kDwordPrefix = "dword:";

// A static inside the function is created on first use, so calls made during static initialisation
// find it ready. The mutex is not recursive: code running under it must not call another function
// that takes it.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// "SOFTWARE/vorlan\\im_call\" -> "SOFTWARE\vorlan\im_call"; empty when nothing is left or the path
// cannot be a section name.
std::string NormalKeyPath(std::string_view keyPath)
{
    std::string out;
    for (char c : keyPath) {
        if (c == '/')
            c = '\\';
        // A separator is kept only after some other character, so "//a//b" becomes "a\b" and at
        // most one can remain at the end.
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    // Either of these would end the "[...]" header line early and make the section unreadable
    // under its name.
    if (HasLineBreak(out) || out.find(']') != std::string::npos)
        return {};
    return out;
}

// The default value is "@"; a name that itself begins with '@' gets one more in front.
std::string StoredName(std::string_view valueName)
{
    if (valueName.empty())
        return std::string(kDefaultValueKey);
    if (valueName.front() == '@')
        return "@" + std::string(valueName);
    return std::string(valueName);
}

// Undoes StoredName(): "@" becomes the empty name, and "@@x" becomes "@x".
std::string ValueName(std::string_view stored)
{
    if (stored == kDefaultValueKey)
        return {};
    if (stored.starts_with("@@"))
        return std::string(stored.substr(1));
    return std::string(stored);
}

// True for keys at any depth below key. The backslash right after the prefix is required, so "a\b"
// is a child of "a" but "ab" is not. The size test comes first to keep the index in range.
bool IsChildKey(std::string_view section, std::string_view key)
{
    return section.size() > key.size() && section[key.size()] == '\\' &&
        ProfileNamesEqual(section.substr(0, key.size()), key);
}

std::optional<DWORD> ParseDword(std::string_view raw)
{
    // The fixed length of eight digits means the number fits a DWORD: "dword:0000001f" gives 31.
    if (!raw.starts_with(kDwordPrefix) || raw.size() != kDwordPrefix.size() + 8)
        return std::nullopt;
    DWORD value = 0;
    const char* first = raw.data() + kDwordPrefix.size();
    const auto [end, ec] = std::from_chars(first, raw.data() + raw.size(), value, 16);
    // from_chars stops without an error at the first character that is no hex digit, so "0000001g"
    // is caught only by checking where it stopped.
    if (ec != std::errc() || end != raw.data() + raw.size())
        return std::nullopt;
    return value;
}

// use(file, key, path) on the hive's file, loaded under the registry lock, with the key path made normal.
// An empty (false) answer when the path cannot be a key or the file cannot be read.
template <class Use>
auto WithHiveFile(RegHive hive, std::string_view keyPath, Use use)
{
    using Result = decltype(use(std::declval<CProfileFile&>(), std::string(), std::string()));
    const std::string key = NormalKeyPath(keyPath);
    if (key.empty())
        return Result{};
    // Held until use returns, so loading, changing and saving are one step and two threads cannot
    // overwrite each other's changes.
    std::lock_guard guard(RegistryLock());
    const std::string path = RegistryHiveFile(hive);
    CProfileFile file;
    // A file that does not exist loads as empty, so a hive never written to simply has no values.
    if (!file.Load(path))
        return Result{};
    return use(file, key, path);
}

std::optional<std::string> ReadRaw(RegHive hive, std::string_view keyPath, std::string_view valueName)
{
    return WithHiveFile(hive, keyPath, [&](CProfileFile& file, const std::string& key, const std::string&) {
        return file.Get(key, StoredName(valueName));
    });
}

bool WriteRaw(RegHive hive, std::string_view keyPath, std::string_view valueName, const std::string& stored)
{
    const std::string key = NormalKeyPath(keyPath);
    // Checked before the lock and the disk are touched. A line break in a name or value would
    // split the entry into two lines.
    if (key.empty() || HasLineBreak(valueName) || HasLineBreak(stored)) {
        // A string_view need not end in a null character, so the length is passed along with the
        // pointer.
        qWarning("registry: refused value \"%.*s\" of a key path that cannot be stored",
                 static_cast<int>(valueName.size()), valueName.data());
        return false;
    }
    std::lock_guard guard(RegistryLock());
    const std::string path = RegistryHiveFile(hive);
    std::error_code ec;
    // The error is not examined here: if the folder could not be made, Save() fails below and the
    // caller gets false.
    std::filesystem::create_directories(RegistryFolder(), ec);
    CProfileFile file;
    // When Set() refuses the name or value, the function returns before Save(), and the file on
    // disk stays as it was.
    if (!file.Load(path) || !file.Set(key, StoredName(valueName), stored))
        return false;
    return file.Save(path);
}

} // namespace

// The slash at the end is needed because RegistryHiveFile() appends the file name directly.
std::string RegistryFolder() { return GetUserConfigFolder() + "vorlan/"; }

std::string RegistryHiveFile(RegHive hive)
{
    switch (hive) {
    case RegHive::LocalMachine:
        return RegistryFolder() + "HKEY_LOCAL_MACHINE.ini";
    case RegHive::CurrentUser:
        return RegistryFolder() + "HKEY_CURRENT_USER.ini";
    case RegHive::ClassesRoot:
        return RegistryFolder() + "HKEY_CLASSES_ROOT.ini";
    }
    // Reached only for a hive value that none of the cases covers.
    return {};
}

bool RegSetString(RegHive hive, std::string_view keyPath, std::string_view valueName, std::string_view value)
{
    // Quoted, so blanks at either end survive the ini reader.
    return WriteRaw(hive, keyPath, valueName, "\"" + std::string(value) + "\"");
}

bool RegSetDword(RegHive hive, std::string_view keyPath, std::string_view valueName, DWORD value)
{
    char text[16];
    // Padded with zeros because ParseDword() accepts nothing but eight digits: 255 is stored as
    // "dword:000000ff".
    std::snprintf(text, sizeof text, "%08x", value);
    return WriteRaw(hive, keyPath, valueName, std::string(kDwordPrefix) + text);
}

std::optional<std::string> RegGetString(RegHive hive, std::string_view keyPath, std::string_view valueName)
{
    auto raw = ReadRaw(hive, keyPath, valueName);
    // A number is not converted to text; asking for it as a string gives the same result as a
    // missing value.
    if (!raw || ParseDword(*raw))
        return std::nullopt;
    return raw;
}

std::optional<DWORD> RegGetDword(RegHive hive, std::string_view keyPath, std::string_view valueName)
{
    const auto raw = ReadRaw(hive, keyPath, valueName);
    // Likewise, a string that does not have the exact dword form gives nullopt.
    return raw ? ParseDword(*raw) : std::nullopt;
}

bool RegKeyExists(RegHive hive, std::string_view keyPath)
{
    return WithHiveFile(hive, keyPath, [](CProfileFile& file, const std::string& key, const std::string&) {
        for (const std::string& section : file.SectionNames()) {
            // A key counts as existing when it or a key below it holds at least one value. "a"
            // therefore exists if only "a\b" has values, and a section left with no values does
            // not count.
            if ((ProfileNamesEqual(section, key) || IsChildKey(section, key)) && !file.KeyNames(section).empty())
                return true;
        }
        return false;
    });
}

std::vector<std::string> RegValueNames(RegHive hive, std::string_view keyPath)
{
    return WithHiveFile(hive, keyPath, [](CProfileFile& file, const std::string& key, const std::string&) {
        std::vector<std::string> names;
        // Turns the stored names back into the callers' form, so the default value is listed as an
        // empty name.
        for (const std::string& stored : file.KeyNames(key))
            names.push_back(ValueName(stored));
        return names;
    });
}

bool RegDeleteValue(RegHive hive, std::string_view keyPath, std::string_view valueName)
{
    return WithHiveFile(hive, keyPath, [&](CProfileFile& file, const std::string& key, const std::string& path) {
        // Saves only if something was removed; false means either that the value was not there or
        // that saving failed.
        return file.RemoveKey(key, StoredName(valueName)) && file.Save(path);
    });
}

bool RegDeleteTree(RegHive hive, std::string_view keyPath)
{
    return WithHiveFile(hive, keyPath, [](CProfileFile& file, const std::string& key, const std::string& path) {
        bool removed = false;
        for (const std::string& section : file.SectionNames()) {
            // RemoveSection() stands to the left of "||" so that it runs for each matching
            // section; the other way round, the first success would skip the rest.
            if (ProfileNamesEqual(section, key) || IsChildKey(section, key))
                removed = file.RemoveSection(section) || removed;
        }
        // The file is written once, after all the sections are gone, and not at all when none
        // matched.
        return removed && file.Save(path);
    });
}
