#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An ini file as its lines, so that changing one value leaves every other byte of the file as it was
// (comments, spacing, blank lines, line endings, duplicate sections). Section and key names compare with
// ASCII case folding; the second byte of a GBK character is never folded. Texts are raw bytes.
class CProfileFile {
public:
    // A missing file reads as empty; false only when an existing file cannot be read.
    bool Load(const std::string& path);
    // Replaces the file in one step (a temporary file beside it, then rename), keeping its permissions.
    bool Save(const std::string& path) const;

    void SetText(std::string_view text);
    std::string Text() const;

    // The value of the first matching key in the matching sections, blanks around it and one pair of
    // enclosing quotes removed.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Section names in file order, and the key names of a section, each name once.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Sets the key's first occurrence, else appends it to the first matching section, else appends the
    // section. Refuses (false) names and values that would change the file's shape: line breaks, '='
    // in a key, ']' in a section name, keys that would read as a comment or a section header.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Remove every occurrence; true when something was removed.
    bool RemoveKey(std::string_view section, std::string_view key);
    bool RemoveSection(std::string_view section);

private:
    struct Line {
        std::string text; // without its line ending
        std::string ending; // "\r\n", "\n", or "" for a last line without one
    };

    std::string NewLineEnding() const;
    // Ranges [header, end) of the sections matching name.
    std::vector<std::pair<std::size_t, std::size_t>> SectionRanges(std::string_view section) const;
    void InsertLine(std::size_t at, std::string text);

    std::vector<Line> m_lines;
};

// ASCII case-insensitive equality that leaves the trail bytes of GBK characters alone.
bool ProfileNamesEqual(std::string_view a, std::string_view b);
