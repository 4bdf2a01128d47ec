#pragma once

#include <cstdint>

// The options of the program's settings that live in the per-user store: loaded at login into the global
// settings, saved by the windows that change them. Passwords are stored only sealed by the installed
// password protection; without one they are not stored.

bool LoadUserOptions(std::uint32_t uid);
bool SavePasswordOptions(std::uint32_t uid, const char* password);
bool SaveOfflineFileOptions(std::uint32_t uid);
bool SaveProxySettings();
bool SaveGroupFileOptions();
bool SaveWindowPlacement(std::uint32_t uid, int left, int top, int right, int bottom);
