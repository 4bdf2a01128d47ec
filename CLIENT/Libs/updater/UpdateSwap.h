#pragma once

#include <functional>
#include <string>
#include <vector>

// The update swap at start-up. A new version arrives as the package "UpdateVorlan.zip" with its signature
// "UpdateVorlan.zip.sig" in the folder "Update/" of the data folder, which is the program folder only in a
// portable install; the package holds the new program files, the main program among them as
// "UpdateVorlan". The same program file runs in turn as "Vorlan" in the program folder and as the copy
// "UpdateVorlan" in "Update/", which the main program starts with its own path as the first parameter;
// the running file's name and its first parameter say what to do. Nothing of a package runs or is
// unpacked before its signature and version are checked, the files a swap replaces wait in
// "Update/.previous/" until the new program has started once, and a swap that cannot be made is reported
// and kept as failed, so its version is not fetched again.

namespace updater {

inline constexpr char kMainProgramName[] = "Vorlan";
inline constexpr char kUpdateProgramName[] = "UpdateVorlan";
inline constexpr char kUpdatePackageName[] = "UpdateVorlan.zip";
inline constexpr char kUpdateFolderName[] = "Update";
inline constexpr char kUpdateParameter[] = "Update";
inline constexpr char kPreviousFolderName[] = ".previous";

// What the swap needs from the process, so tests can run it in a temporary install tree.
struct UpdateSwapEnvironment {
    std::string runningFile; // absolute path of the running program file
    std::string firstParameter; // the first command-line parameter, "" when there is none
    std::string dataFolder; // ending in '/': the main program's data folder, whose "Update/" holds the package
    std::string updateKey; // the public key packages must be signed with (64 hex digits)
    int ownVersion = 0; // the running program's version; a package must carry a newer one
    // Starts a program without waiting; false when it could not be started.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
    std::function<void(int milliseconds)> sleep;
    // Tells the user that the old program still runs.
    std::function<void()> warnStillRunning;
    // Moves the old main program file aside (a rename unless a test puts another in); false while the
    // old program keeps it.
    std::function<bool(const std::string& from, const std::string& to)> setAsideMainProgram;
    // True when files can be made and replaced in the folder.
    std::function<bool(const std::string& folder)> canWriteFolder;
    // Tells the user why an update is not applied (UTF-8), and keeps the package's version as failed
    // (0 when the package names none that can be trusted).
    std::function<void(const std::string& reason)> reportFailure;
    std::function<void(int version, const std::string& reason)> recordFailure;
};

// 0: go on with the start-up; 1: end now (the swap goes on in another process).
int ApplyPendingUpdateIn(const UpdateSwapEnvironment& environment);

// The two files of a partial download: an extension beginning with ".tmp", or a name ending ".tmp.cfg"
// (without regard to case).
bool IsTempFile(const std::string& fileName);

// Deletes everything in folder (ending in '/') except packages, their signatures and partial downloads;
// after the first failure nothing more is deleted. When all went, the folder itself is removed (which
// fails while kept files remain). True when every deletion and the removal succeeded.
bool CleanUpdateFolder(const std::string& folder);

struct UnzipResult {
    bool opened = false;
    int written = 0;
    int failed = 0; // entries refused or not extracted
    bool Complete() const { return opened && failed == 0; }
};

// Unpacks every entry of the zip package into targetFolder (ending in '/'), replacing files that are
// there. Entries whose names are absolute or hold a ".." part, links and other special files, and entries
// whose way down passes a link or a file already on disk are refused and logged, before anything of them
// is created; an entry that cannot be extracted is skipped. Both count as failed.
UnzipResult UnzipToFolder(const std::string& targetFolder, const std::string& packageFile);

} // namespace updater
