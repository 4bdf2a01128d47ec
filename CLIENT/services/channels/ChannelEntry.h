#pragma once

#include <QIcon>

#include <cstdint>

// One web channel the server announced; made by the main window, owned by the icon manager once added.
struct ChannelEntry {
    char kind[36] = {};     // "channel" for a tab of its own; other kinds get no tab and no icon file
    std::int32_t number = 0; // names the icon file
    char name[65] = {};
    char pageUrl[200] = {};
    char iconUrl[200] = {};
    char user[33] = {};
    char password[33] = {};
    char extra1[65] = {};
    char extra2[65] = {};
    char extra3[67] = {};
    QIcon icon;
    std::int32_t iconReady = 0;
    std::int32_t tabIndex = -1;

    bool IsChannel() const;
};
