/*
 * Independent helpers for paths, sizes, searching, phone numbers, random numbers and notice texts.
 * Those that produce text write GBK into a buffer of the caller's, mostly through GbkSafeCopy with
 * its capacity. They share no state except the random generator, which lives as long as the
 * process.
 */
#include "TextHelpers.h"

#include "GbkText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

std::mt19937& Generator()
{
    // Seeded from the clock on first use, once per process.
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(std::random_device{}()));
    return generator;
}

} // namespace

bool GetFileNameFromPath(const char* path, char* out, std::size_t outSize)
{
    if (!path || !out || outSize == 0)
        return false;
    const std::string_view text(path);
    std::size_t nameStart = std::string_view::npos;
    // Steps by whole characters, since the second byte of a GBK character can equal a backslash
    // (0x5C) and would split the name.
    for (std::size_t i = 0; i < text.size(); i += GbkCharSize(text, i)) {
        if (text[i] == '\\' || text[i] == '/')
            nameStart = i + 1;
    }
    if (nameStart == std::string_view::npos)
        return false;
    const std::string_view name = text.substr(nameStart);
    // Equal size is refused too, as the terminator needs a byte: "C:\a\b.txt" gives "b.txt" and
    // needs 6. A path ending in a separator succeeds with an empty name.
    if (name.size() >= outSize)
        return false;
    GbkSafeCopy(out, outSize, name);
    return true;
}

void FormatByteSize(std::int64_t size, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return;
    if (size < 1024) {
        std::snprintf(out, outSize, "%d \xd7\xd6\xbd\xda", static_cast<int>(size));
        return;
    }
    // Steps of 1024, as the file page counts, so one file reads the same everywhere.
    const char* unit = "KB";
    double scaled = static_cast<double>(size) / 1024.0;
    // 1572864 bytes are 1536 KB, so one more step gives "1.5 MB". GB is the last unit, so larger
    // sizes just grow: 2048 GB stays "2048.0 GB".
    for (const char* next : {"MB", "GB"}) {
        if (scaled < 1024.0)
            break;
        scaled /= 1024.0;
        unit = next;
    }
    std::snprintf(out, outSize, "%.1f %s", scaled, unit);
}

int FindNoCase(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return -1;
    // Both lengths are capped before comparing, so a match that runs past byte 203 of the text is
    // not found. The result is a byte offset, not a character count.
    const std::string_view t(text, std::min<std::size_t>(std::strlen(text), 203));
    const std::string_view p(pattern, std::min<std::size_t>(std::strlen(pattern), 215));
    if (p.empty())
        return 0;
    if (p.size() > t.size())
        return -1;
    const auto at = LowerAscii(t).find(LowerAscii(p));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool IsValidPhoneNumber(const char* text)
{
    if (!text)
        return false;
    std::string_view t(text);
    // The length is tested before the leading '-' is removed, so "-12" passes with two digits.
    if (t.size() < 3 || t.size() > 19)
        return false;
    if (t.front() == '-')
        t.remove_prefix(1);
    for (char c : t) {
        // The cast matters: GBK bytes can be negative as char, which isdigit does not allow.
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+')
            return false;
    }
    return true;
}

int RandomInRange(int a, int b)
{
    if (a == b)
        return a;
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    // The distribution includes both ends, so hi - 1 keeps the larger number out: 5 and 2 give 2,
    // 3 or 4. Equal arguments had to return earlier, because the range would be empty.
    std::uniform_int_distribution<int> pick(lo, hi - 1);
    return pick(Generator());
}

bool GetDefaultVideoSize(int* width, int* height)
{
    // Either pointer may be null when the caller wants only one value.
    if (width)
        *width = 320;
    if (height)
        *height = 240;
    return true;
}

void EncodeWebPassword(char* out, std::size_t outSize, const char* password)
{
    // A null password is written as empty text.
    GbkSafeCopy(out, outSize, password ? password : "");
}

void EncodeWebPasswordOf(char* out, std::size_t outSize, const char* password)
{
    EncodeWebPassword(out, outSize, password);
}

bool NoticeKindText(int kind, char* out, std::size_t outSize)
{
    struct KindText {
        int kind;
        const char* utf8;
    };
    // Kept as UTF-8 and converted on a match. Some entries end in a line break and others do not,
    // so callers get differing endings.
    static constexpr KindText kTexts[] = {
        {2, "对方通过了您的添加请求\r\n"}, {3, "对方请求您通过认证\r\n"}, {4, "拒绝您的身份验证\r\n"},
        {5, "将您列入好友名单"},           {9, "系统广播"},               {10, "系统广告\r\n"},
    };
    for (const KindText& entry : kTexts) {
        if (entry.kind == kind) {
            GbkSafeCopy(out, outSize, Utf8ToGbk(entry.utf8));
            return true;
        }
    }
    return false;
}
