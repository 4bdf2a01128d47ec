/*
 * Maps a presence keyword to its tray icon by exact, case-sensitive comparison: "busy" gives
 * Present, "Busy" ends as Offline. The status must not be null, since strcmp reads it at once.
 */
#include "TrayStatusIcon.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

TrayIconKind TrayIconForStatus(const char* status)
{
    if (std::strcmp(status, "online") == 0)
        return TrayIconKind::Online;
    if (std::strcmp(status, "hide") == 0)
        return TrayIconKind::Hidden;
    static constexpr std::string_view kAwayLike[] = {"idle", "phone", "busy", "away", "rest", "sleep"};
    if (std::find(std::begin(kAwayLike), std::end(kAwayLike), std::string_view(status)) != std::end(kAwayLike))
        return TrayIconKind::Present;
    return TrayIconKind::Offline;
}
