#pragma once

#include <functional>
#include <string>
#include <vector>

// The update swap at start-up. A new version arrives as the package "UpdateVorlan.zip" in the folder
// "Update/" of the program folder; the package holds the new program files, the main program among them
// as "UpdateVorlan". The same program file runs in turn as "Vorlan" in the program folder and as the copy
// "UpdateVorlan" in "Update/"; the running file's name and its first parameter say what to do.

namespace updater {

inline constexpr char kMainProgramName[] = "Vorlan";
inline constexpr char kUpdateProgramName[] = "UpdateVorlan";
inline constexpr char kUpdatePackageName[] = "UpdateVorlan.zip";
inline constexpr char kUpdateFolderName[] = "Update";
inline constexpr char kUpdateParameter[] = "Update";

// What the swap needs from the process, so tests can run it in a temporary install tree.
struct UpdateSwapEnvironment {
    std::string runningFile; // absolute path of the running program file
    std::string firstParameter; // the first command-line parameter, "" when there is none
    // Starts a program without waiting; false when it could not be started.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
    std::function<void(int milliseconds)> sleep;
    // Tells the user that the old program still runs.
    std::function<void()> warnStillRunning;
    // Deletes the old main program file (DeleteFileForce unless a test puts another in).
    std::function<bool(const std::string& fileName)> deleteMainProgram;
};

// 0: go on with the start-up; 1: end now (the swap goes on in another process).
int ApplyPendingUpdateIn(const UpdateSwapEnvironment& environment);

// The two files of a partial download: an extension beginning with ".tmp", or a name ending ".tmp.cfg"
// (without regard to case).
bool IsTempFile(const std::string& fileName);

// Deletes everything in folder (ending in '/') except ".zip" files and partial downloads; after the first
// failure nothing more is deleted. When all went, the folder itself is removed (which fails while kept
// files remain). True when every deletion and the removal succeeded.
bool CleanUpdateFolder(const std::string& folder);

// Unpacks every entry of the zip package into targetFolder (ending in '/'), replacing files that are
// there. Entries whose names are absolute, hold a ".." part, are links or other special files, or would
// land outside targetFolder through a link already on disk, are refused and logged; an entry that cannot
// be extracted is skipped. Returns the number of files written, -1 when the package cannot be opened.
int UnzipToFolder(const std::string& targetFolder, const std::string& packageFile);

} // namespace updater
