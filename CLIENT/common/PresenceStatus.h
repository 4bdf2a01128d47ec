#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

// What a presence keyword means for the windows: the status command that chooses it, the texts
// shown for it, the order class of the tree and the icons of the tree and of the group panels.
struct PresenceInfo {
    const char* keyword;
    unsigned commandId;
    const char* displayText; // UTF-8
    const char* treeSuffix;  // UTF-8
    std::uint32_t presenceClass;
    int treeIcon;
    int groupPanelIcon;
};

// Added to a tree icon for a user whose gender value is 1.
inline constexpr int kFemaleIconOffset = 6;

// The entry of a keyword; any text outside the table (an empty one too) counts as "logout".
const PresenceInfo& PresenceInfoOf(std::string_view keyword);
// The entry of a status command id, else null.
const PresenceInfo* PresenceInfoOfCommand(unsigned commandId);

// The keyword's display text in GBK into out (size bytes, terminated).
void GetStatusDisplayText(std::string_view keyword, char* out, std::size_t size);
// The same text; returns the group panel icon.
int GetStatusTextAndIcon(std::string_view keyword, char* out, std::size_t size);
// The own header panel's text of a keyword: "隐身" for "hide"; empty for a text outside the table.
QString OwnStatusHeaderText(std::string_view keyword);
