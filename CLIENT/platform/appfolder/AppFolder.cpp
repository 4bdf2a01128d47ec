/*
 * Picks the folder that holds the program's data, checks that it can be written, and fills it with
 * shipped files it lacks. GetAppFolder gathers the environment into an AppFolderPlaces and leaves
 * the decision to ChooseAppFolder. PrepareAppFolder checks the name, makes the folder, probes it
 * and only then seeds it. Trouble with a single file goes to ReportUnreadableDataFile and does not
 * stop the rest.
 */
#include "AppFolder.h"

#include "LocalFileName.h"
#include "PathCase.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string WithoutSlash(std::string folder)
{
    // The size test keeps the root: "/data//" becomes "/data", but "///" becomes "/" and not an
    // empty string.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Copies one file to a temporary name beside target, then renames it into place; an existing target
// stays as it is.
void CopyMissingFile(const fs::path& from, const fs::path& target)
{
    std::error_code ec;
    // symlink_status looks at the name itself, so even a link that points nowhere counts as
    // present and is left alone.
    if (fs::exists(fs::symlink_status(target, ec)))
        return;
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    std::string temp = target.string() + ".seed-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        ReportUnreadableDataFile(target.string());
        return;
    }
    ::close(fd);
    // mkstemp has already created the file, so the copy must be allowed to overwrite it.
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        ReportUnreadableDataFile(from.string());
    } else if (!fs::exists(fs::symlink_status(target, ec))) {
        // rename replaces an existing target, hence the second look after the copy, which may have
        // taken a while.
        fs::rename(temp, target, ec);
        if (ec)
            ReportUnreadableDataFile(target.string());
    }
    // After a successful rename the temporary name is gone and this does nothing; on the other
    // paths it clears the leftover.
    fs::remove(temp, ec);
}

// Copies a shipped file or folder tree; links are not followed.
void CopyMissing(const fs::path& from, const fs::path& target)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (fs::is_regular_file(status)) {
        CopyMissingFile(from, target);
        return;
    }
    // Links end here, and so does a name the program folder does not have, without a report.
    if (!fs::is_directory(status))
        return;
    // Makes one level only, so the parent must exist. A folder already there is no error; the test
    // below decides.
    fs::create_directory(target, ec);
    if (!fs::is_directory(target, ec)) {
        ReportUnreadableDataFile(target.string());
        return;
    }
    fs::directory_iterator it(from, ec);
    // A failed open or a failed step sets ec and ends the loop; what was copied before that stays.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        CopyMissing(it->path(), target / it->path().filename());
    if (ec)
        ReportUnreadableDataFile(from.string());
}

bool SameFolder(const std::string& a, const std::string& b)
{
    // Compares what the paths lead to, not their text, so a link to a folder equals the folder. An
    // error, such as a missing path, gives false.
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Whether a file can be made in folder, tried by making one and taking it away again.
bool CanWriteIn(const std::string& folder, std::error_code& ec)
{
    std::string probe = WithSlash(folder) + ".vorlan-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        // errno is taken at once, before another call can change it.
        ec.assign(errno, std::generic_category());
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string DataHome()
{
    // A relative XDG_DATA_HOME is ignored in favour of HOME; with neither usable the result is
    // empty.
    const std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return xdg;
    const std::string home = Env("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

AppFolderPlaces ProcessPlaces()
{
    AppFolderPlaces places;
    places.home = Env("VORLAN_HOME");
    places.programFolder = GetProgramFolder();
    // Asks for permission only and creates nothing; the real write test is left to
    // PrepareAppFolder.
    places.programFolderWritable = ::access(places.programFolder.c_str(), W_OK) == 0;
    places.dataHome = DataHome();
    return places;
}

} // namespace

void SeedAppFolder(const std::string& programFolder, const std::string& target)
{
    if (SameFolder(programFolder, target))
        return;
    for (const char* data : kSeededAppData)
        CopyMissing(fs::path(programFolder) / data, fs::path(target) / data);
}

bool PrepareAppFolder(const std::string& folder, const std::string& programFolder, std::string& problem)
{
    // Records name files below the data folder in GBK: a folder GBK cannot name would lose them.
    std::string gbk;
    // Runs before create_directories, so a refused name leaves no new folder behind.
    if (!GbkNameOf(folder, gbk)) {
        problem = "文件夹的名字中有不能使用的字符，例如表情符号";
        return false;
    }
    std::error_code made;
    fs::create_directories(WithoutSlash(folder), made);
    std::error_code ec;
    // This test decides, not the result of create_directories; made is kept only because it
    // explains a failure best.
    if (!fs::is_directory(folder, ec)) {
        problem = made ? made.message() : ec ? ec.message() : std::string("not a folder");
        return false;
    }
    if (!CanWriteIn(folder, ec)) {
        problem = ec.message();
        return false;
    }
    SeedAppFolder(programFolder, folder);
    return true;
}

void ReportUnreadableDataFile(const std::string& path)
{
    // Shared by all callers in the process, so the mutex guards the set. Paths are compared as
    // text: "a/b" and "a//b" are reported separately.
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(path).second)
        qWarning("data file missing or unreadable: %s", path.c_str());
}

std::string ChooseAppFolder(const AppFolderPlaces& places)
{
    std::error_code ec;
    if (!places.home.empty()) {
        // A relative home is tied to the current working folder: "data" started from /tmp gives
        // "/tmp/data/".
        const fs::path home = fs::absolute(places.home, ec);
        fs::create_directories(home, ec);
        return WithSlash(home.string());
    }
    if (places.programFolderWritable)
        return WithSlash(places.programFolder);
    return WithSlash(places.dataHome) + "vorlan/";
}

std::string GetUserConfigFolder()
{
    const std::string home = Env("VORLAN_HOME");
    if (!home.empty())
        return WithSlash(fs::absolute(home).string()) + "config/";
    const std::string config = Env("XDG_CONFIG_HOME");
    if (!config.empty())
        return WithSlash(config);
    return WithSlash(Env("HOME")) + ".config/";
}

std::string GetProgramFolder()
{
    std::error_code ec;
    // The link leads to the running executable whatever the working folder is; only if it cannot
    // be read does the result fall back to the working folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return WithSlash(exe.parent_path().string());
}

std::string GetAppFolder()
{
    // Read on every call, so a changed VORLAN_HOME takes effect, while the choice below is kept.
    // The other fields can stay empty because ChooseAppFolder returns before looking at them.
    const std::string home = Env("VORLAN_HOME");
    if (!home.empty())
        return ChooseAppFolder(AppFolderPlaces{ home, {}, false, {} });
    // The program's place does not change while it runs; look once.
    static const std::string folder = ChooseAppFolder(ProcessPlaces());
    return folder;
}

std::string GetAppPath(std::string_view relative)
{
    return ResolvePathCase(GetAppFolder(), relative);
}
