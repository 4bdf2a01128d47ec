/*
 * Fits relative names, written with either slash and any ASCII letter case, to the names really on
 * a case-sensitive disk, and cuts a GBK path down to its last part. ResolvePathCase walks the
 * segments, trying the exact name through Exists before FindFolded searches the folder.
 * SafePeerFileName works on the bytes alone and does not touch the disk.
 */
#include "PathCase.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EqualFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded; bytes of other letters must match exactly.
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The name in folder that equals segment case-insensitively, "" when none does.
std::string FindFolded(const std::string& folder, std::string_view segment)
{
    // An empty folder means a relative path with nothing before it, so the working folder is
    // searched.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir)
        return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // readdir has no fixed order, so the smallest match in byte order wins: of "Skins" and
        // "skins" it is "Skins" each time.
        if (EqualFoldingAscii(name, segment) && (best.empty() || name < best))
            best = name;
    }
    return best;
}

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

} // namespace

std::string ResolvePathCase(std::string_view base, std::string_view relative)
{
    std::string path(base);
    if (!path.empty() && path.back() != '/')
        path += '/';
    // Cleared at the first segment the disk lacks: nothing can exist below it, so the rest is
    // appended as written.
    bool matching = true;
    bool first = true;
    std::size_t pos = 0;
    while (pos < relative.size()) {
        auto end = pos;
        while (end < relative.size() && !IsSeparator(relative[end]))
            ++end;
        const std::string_view segment = relative.substr(pos, end - pos);
        pos = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (!first)
            path += '/';
        first = false;
        // With "skins/blue.bmp" on disk, "Skins\Blue.BMP" fails the exact test twice and is folded
        // twice, giving "skins/blue.bmp" below base.
        if (matching && !Exists(path + std::string(segment))) {
            const std::string found = FindFolded(path, segment);
            if (!found.empty()) {
                path += found;
                continue;
            }
            matching = false;
        }
        path += segment;
    }
    // A closing separator is kept as '/', unless no segment was added, since base already has its
    // own.
    if (!first && !relative.empty() && IsSeparator(relative.back()))
        path += '/';
    return path;
}

std::string SafePeerFileName(std::string_view gbkName)
{
    gbkName = gbkName.substr(0, gbkName.find('\0'));
    std::size_t start = 0;
    for (std::size_t i = 0; i < gbkName.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbkName[i]);
        // A GBK trail byte can be 0x5C, the code of '\'. Stepping over the whole pair keeps 0x81
        // 0x5C from being cut in the middle.
        if (IsGbkLead(c) && i + 1 < gbkName.size() && IsGbkTrail(static_cast<unsigned char>(gbkName[i + 1]))) {
            ++i;
            continue;
        }
        if (IsSeparator(gbkName[i]))
            start = i + 1;
    }
    const std::string_view name = gbkName.substr(start);
    // True for an empty name as well as for "." and "..", so "dir\.." gives an empty string while
    // "dir\a.txt" gives "a.txt".
    if (name.find_first_not_of('.') == std::string_view::npos)
        return {};
    return std::string(name);
}
