/*
 * Answers questions about a presence keyword from one constant table, searched by keyword or by
 * command id. Lookups that must give an entry fall back to the table's last one, while the command
 * lookup and the own header text report a miss instead.
 */
#include "PresenceStatus.h"

#include "GbkText.h"

#include <algorithm>
#include <iterator>

namespace {

// The "logout" row must stay last, because LogoutEntry() takes it by position.
constexpr PresenceInfo kPresenceTable[] = {
    {"online", 32774, "在线", "(在线)", 0, 0, 13},
    {"idle", 32822, "空闲", "(空闲)", 0, 0, 16},
    {"phone", 32820, "电话中", "(电话中)", 1, 1, 14},
    {"busy", 32817, "忙碌", "(忙碌)", 1, 1, 15},
    {"away", 32821, "离开", "(离开)", 1, 1, 12},
    {"rest", 32818, "休息中", "(休息中)", 1, 1, 18},
    {"sleep", 32819, "睡觉中", "(睡觉中)", 1, 1, 17},
    {"hide", 32800, "离线", "(离线)", 2, 3, 10},
    {"logout", 32785, "离线", "(离线)", 3, 3, 10},
};

const PresenceInfo& LogoutEntry()
{
    return kPresenceTable[std::size(kPresenceTable) - 1];
}

} // namespace

const PresenceInfo& PresenceInfoOf(std::string_view keyword)
{
    const auto it = std::find_if(std::begin(kPresenceTable), std::end(kPresenceTable),
                                 [keyword](const PresenceInfo& info) { return keyword == info.keyword; });
    return it == std::end(kPresenceTable) ? LogoutEntry() : *it;
}

const PresenceInfo* PresenceInfoOfCommand(unsigned commandId)
{
    const auto it = std::find_if(std::begin(kPresenceTable), std::end(kPresenceTable),
                                 [commandId](const PresenceInfo& info) { return info.commandId == commandId; });
    return it == std::end(kPresenceTable) ? nullptr : it;
}

void GetStatusDisplayText(std::string_view keyword, char* out, std::size_t size)
{
    GbkSafeCopy(out, size, Utf8ToGbk(PresenceInfoOf(keyword).displayText));
}

// For "busy" the text is 忙碌 and the result 15; an unknown keyword gives the logout text and 10.
int GetStatusTextAndIcon(std::string_view keyword, char* out, std::size_t size)
{
    GetStatusDisplayText(keyword, out, size);
    return PresenceInfoOf(keyword).groupPanelIcon;
}

QString OwnStatusHeaderText(std::string_view keyword)
{
    if (keyword == "hide")
        return QStringLiteral("隐身");
    // Searched here rather than through PresenceInfoOf(), which would turn an unknown keyword into
    // the logout entry and show 离线 instead of nothing.
    const auto it = std::find_if(std::begin(kPresenceTable), std::end(kPresenceTable),
                                 [keyword](const PresenceInfo& info) { return keyword == info.keyword; });
    return it == std::end(kPresenceTable) ? QString() : QString::fromUtf8(it->displayText);
}
