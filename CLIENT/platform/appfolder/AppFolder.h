#pragma once

#include <string>
#include <string_view>

// The folder every data path is built below (Users/, skins/, sound/, VorlanConfig.ini ...), as a UTF-8
// path ending in '/': $VORLAN_HOME when set (created when missing), else the program's own folder when it
// is writable, else the per-user data folder (~/.local/share/vorlan/). The program's start-up makes it
// ready with PrepareAppFolder before it reads anything from it.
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

// The choice itself; nothing is seeded here.
std::string ChooseAppFolder(const AppFolderPlaces& places);

// What the program ships beside itself and a data folder gets a copy of: folders and files, relative
// to the program folder.
inline constexpr const char* kSeededAppData[] = {
    "skins", "sound", "face", "ChatBackBmp", "UserHead", "VorlanConfig.ini", "MeetBack", "TestSnd.wav"};

// Copies into target whatever of kSeededAppData in programFolder it lacks, file by file; a file that is
// already there is never replaced. Each file is written beside its place and renamed into it, so an
// interrupted start leaves no half-written file. A file that cannot be copied is logged by name and
// left out. Nothing happens when both are the same folder.
void SeedAppFolder(const std::string& programFolder, const std::string& target);

// Makes sure folder exists and can be written to, then seeds it from programFolder. False, with the
// reason in problem, when the folder cannot be made or written; no data is then written anywhere.
bool PrepareAppFolder(const std::string& folder, const std::string& programFolder, std::string& problem);

// Logs one line naming a data file that is missing or cannot be read, the first time it is reported in
// this process; later reports of the same file are quiet.
void ReportUnreadableDataFile(const std::string& path);
