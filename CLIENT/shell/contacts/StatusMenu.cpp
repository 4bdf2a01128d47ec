/*
 * Fills a menu with the status entries and three entries about the user, then marks the current
 * status. The status ids come from PresenceInfoOf, so the menu and the status commands share one
 * set of numbers.
 */
#include "StatusMenu.h"

#include "MenuXP.h"
#include "PresenceStatus.h"

namespace {

constexpr unsigned ID_OWN_CARD = 40002;
constexpr unsigned ID_OWN_DETAILS = 40017;
constexpr unsigned ID_OWN_LOGO = 40020;

} // namespace

void BuildStatusMenu(CMenuXP& menu, std::string_view ownKeyword)
{
    const unsigned online = PresenceInfoOf("online").commandId;
    const unsigned away = PresenceInfoOf("away").commandId;
    const unsigned busy = PresenceInfoOf("busy").commandId;
    const unsigned hide = PresenceInfoOf("hide").commandId;
    const unsigned logout = PresenceInfoOf("logout").commandId;
    menu.AppendItem(online, QStringLiteral("在线         "));
    menu.AppendSeparator();
    menu.AppendItem(away, QStringLiteral("离开"));
    menu.AppendItem(busy, QStringLiteral("忙碌"));
    menu.AppendSeparator();
    menu.AppendItem(hide, QStringLiteral("隐身"));
    menu.AppendItem(logout, QStringLiteral("离线"));
    menu.AppendSeparator();
    menu.AppendItem(ID_OWN_CARD, QStringLiteral("我的个人名片"));
    menu.AppendItem(ID_OWN_DETAILS, QStringLiteral("我的详细资料"));
    menu.AppendItem(ID_OWN_LOGO, QStringLiteral("我的LOGO"));
    // These three statuses have no entry of their own. Without this return they would fall through
    // to the line below and check the logout entry.
    if (ownKeyword == "phone" || ownKeyword == "sleep" || ownKeyword == "rest")
        return;
    // PresenceInfoOf is asked only for keywords that have an entry here; an empty keyword ends up
    // at logout.
    const bool ownEntry = ownKeyword == "online" || ownKeyword == "away" || ownKeyword == "busy" || ownKeyword == "hide";
    menu.CheckMenuItem(ownEntry ? PresenceInfoOf(ownKeyword).commandId : logout, true);
}
