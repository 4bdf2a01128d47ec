#pragma once

#include <QPixmap>
#include <QString>

#include <cstdint>

// How a chat window shows its peer's presence: the suffix after the name in the header and the
// number of the 16 x 16 icon beside it.

// "(在线)" for "online" ... "(离线)" for every keyword it does not know, "hide" and "logout" included.
QString PresenceSuffix(const char* keyword);

constexpr int kPresenceIconBroadcast = 298;
// By gender value (0 or other) and presence keyword; a broadcast window always shows kPresenceIconBroadcast.
int PresenceIconId(int gender, const char* keyword, bool broadcast);
// The icon of that number, drawn here; an empty picture for a number that is no presence icon.
QPixmap PresenceIcon(int id);
