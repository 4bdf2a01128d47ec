#pragma once

#include <string>

// Start with the desktop session: an XDG autostart entry "<valueName>.desktop" in the user's autostart
// folder (GetUserConfigFolder() + "autostart/") whose Exec line starts this program.

// on == 1 writes the entry for the running program; anything else removes it. False only when the program
// path cannot be found or valueName cannot be a file name.
bool SetAutoStart(const char* valueName, int on);
// True when the entry exists and names a program of more than 5 characters; the entry is then written
// again with the current program path, so a moved installation stays registered.
bool IsAutoStartSet(const char* valueName);

// The autostart entry's path for valueName; empty when valueName cannot be a file name.
std::string AutoStartEntryPath(const char* valueName);
