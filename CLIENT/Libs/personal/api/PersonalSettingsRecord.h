#pragma once

#include <cstdint>

// The host's settings that the personal settings sheet shows and edits in place; the host owns it and it
// outlives the sheet. Host and library are built from this one declaration. Texts are zero-terminated GBK.
struct PersonalSettingsRecord {
    std::uint32_t uid = 0;
    char userName[129] = {};
    char nickname[65] = {};
    char signature[258] = {};
    std::uint32_t proxyKind = 0; // 0 none, 1 HTTP proxy
    char proxyHost[68] = {};
    std::uint32_t proxyPort = 0;
    char proxyUser[129] = {};
    char proxyPassword[67] = {};
    std::uint32_t autoLogin = 0;
    std::uint32_t autoHideMainWindow = 0;
    std::uint32_t loginHidden = 0;
    std::uint32_t startWithSystem = 0;
    std::uint32_t friendOnlineTips = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t showQuickSearch = 0;
    std::uint32_t remindBackup = 0;
    std::uint32_t popMiniHomePage = 0;
    std::uint32_t soundTips = 0;
    std::uint32_t awayWhenIdle = 0;
    std::uint32_t popUpMessages = 0;
    std::uint32_t clearRecordsAtExit = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t idleMinutes = 0;
    char reserved3[516] = {};
    std::uint32_t friendAuth = 0; // 0 anyone may add me, 1 authentication needed, 2 nobody may add me
    std::uint32_t messageHotKeyOn = 0;
    std::uint32_t messageHotKeyKind = 1; // 1 the default CTRL+ALT+X, 2 the user's key
    std::uint16_t messageHotKeyVirtualKey = 0;
    std::uint16_t messageHotKeyModifiers = 0;
    std::uint32_t screenshotHotKeyOn = 0;
    std::uint32_t screenshotHotKeyKind = 1; // 1 the default CTRL+ALT+A, 2 the user's key
    std::uint16_t screenshotHotKeyVirtualKey = 0;
    std::uint16_t screenshotHotKeyModifiers = 0;
};
