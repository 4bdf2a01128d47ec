#pragma once

#include <string>
#include <string_view>

// The folder every data path is built below (Users/, skins/, sound/, VorlanConfig.ini ...), as a UTF-8
// path ending in '/': $VORLAN_HOME when set (created when missing), else the program's own folder when it
// is writable, else the per-user data folder (~/.local/share/vorlan/), seeded on first use with the data
// files installed beside the program.
std::string GetAppFolder();

// The user's configuration folder, ending in '/': $VORLAN_HOME/config/ when VORLAN_HOME is set (so a test
// home keeps its own registry and autostart entries), else $XDG_CONFIG_HOME/ or ~/.config/.
std::string GetUserConfigFolder();

// The folder of the running program file, ending in '/' (where its companion libraries sit).
std::string GetProgramFolder();

// GetAppFolder() joined with relative, each segment matched case-insensitively against the disk
// (see ResolvePathCase).
std::string GetAppPath(std::string_view relative);

// What the choice of the folder depends on; GetAppFolder fills it from the process.
struct AppFolderPlaces {
    std::string home; // $VORLAN_HOME, empty when unset
    std::string programFolder;
    bool programFolderWritable = false;
    std::string dataHome; // e.g. ~/.local/share
};

// The choice itself (and the seeding of the per-user folder when that is chosen and does not exist yet).
std::string ChooseAppFolder(const AppFolderPlaces& places);

// Copies the data files of an installed program folder into a new folder target, leaving out programs and
// shared libraries. The copy is made beside target and renamed into place, so an interrupted start never
// leaves a half-seeded folder. False when target could not be made.
bool SeedAppFolder(const std::string& programFolder, const std::string& target);
