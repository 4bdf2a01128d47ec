#include "UpdateSwap.h"

#include "FileUtils.h"
#include "GbkText.h"
#include "PathCase.h"
#include "UpdaterLog.h"

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace updater {

namespace {

constexpr int kSearchDepth = 4;
constexpr int kDeleteRetryMs = 1000;
constexpr int kFailuresBeforeWarning = 3;

bool SameName(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

std::string Extension(const std::string& path) { return LowerAscii(fs::path(path).extension().string()); }

bool IsPackageOrTemp(const std::string& path) { return Extension(path) == ".zip" || IsTempFile(path); }

// The entry's path below the target: '\' read as '/', empty and "." parts dropped. False for absolute
// names, drive letters, ".." parts and NUL bytes.
bool SafeRelativePath(const std::string& name, std::string& relative)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    relative.clear();
    std::string part;
    auto flush = [&]() {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            relative += (relative.empty() ? "" : "/") + part;
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    return flush() && !relative.empty();
}

// A folder path without its trailing '/'.
fs::path Dir(const std::string& folder)
{
    const fs::path path = fs::path(folder).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

// Inside folder (or folder itself) once links on disk are resolved.
bool StaysInside(const fs::path& path, const std::string& folder)
{
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    const fs::path root = fs::weakly_canonical(Dir(folder), ec);
    if (ec)
        return false;
    const auto rel = real.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

// The unix type and mode bits of an entry; 0 when the package does not say.
mode_t EntryMode(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return 0;
    return static_cast<mode_t>(attributes >> 16);
}

bool ExtractEntry(zip_t* zip, zip_uint64_t index, const fs::path& target, mode_t mode)
{
    zip_file_t* entry = zip_fopen_index(zip, index, 0);
    if (!entry)
        return false;
    const mode_t fileMode = (mode & 0111) ? 0755 : 0644;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    bool ok = fd >= 0;
    char buffer[65536];
    while (ok) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n == 0)
            break;
        ok = n > 0 && ::write(fd, buffer, static_cast<size_t>(n)) == n;
    }
    zip_fclose(entry);
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::error_code ec;
        if (fd >= 0)
            fs::remove(target, ec);
    }
    return ok;
}

void DeleteMainProgramUntilGone(const UpdateSwapEnvironment& env, const std::string& mainProgram)
{
    int failures = 0;
    while (!env.deleteMainProgram(mainProgram)) {
        if (!fs::exists(fs::symlink_status(mainProgram)))
            return;
        ++failures;
        env.sleep(kDeleteRetryMs);
        if (failures > kFailuresBeforeWarning) {
            env.warnStillRunning();
            failures = 0;
        }
    }
}

int RunAsMainProgram(const UpdateSwapEnvironment& env, const std::string& folder)
{
    const std::string updateProgram = folder + kUpdateFolderName + "/" + kUpdateProgramName;
    if (!fs::exists(updateProgram))
        return 0;
    if (!SameName(env.firstParameter, kUpdateParameter)) {
        // A copy that cannot run must not keep the program from starting at all.
        if (!env.startProgram(updateProgram, {})) {
            qCWarning(lcUpdater, "cannot start %s; starting without the update", updateProgram.c_str());
            return 0;
        }
        return 1;
    }
    DeleteFileForce(updateProgram);
    CleanUpdateFolder(folder + kUpdateFolderName + "/");
    return 0;
}

int RunAsUpdateCopy(const UpdateSwapEnvironment& env, const std::string& updateFolder)
{
    const std::string mainFolder = IncludeTrailingBackslash(Dir(updateFolder).parent_path().string());
    const std::string mainProgram = mainFolder + kMainProgramName;
    DeleteMainProgramUntilGone(env, mainProgram);

    std::vector<std::string> files;
    FindFilesRecursive(files, updateFolder, kSearchDepth);
    for (const std::string& file : files) {
        if (!IsPackageOrTemp(file) && !SameName(FileName(file), kUpdateProgramName))
            DeleteFileForce(file);
    }
    UnzipToFolder(updateFolder, updateFolder + kUpdatePackageName);

    files.clear();
    FindFilesRecursive(files, updateFolder, kSearchDepth);
    std::error_code ec;
    for (const std::string& file : files) {
        if (IsPackageOrTemp(file))
            continue;
        if (SameName(FileName(file), kUpdateProgramName)) {
            fs::copy_file(file, mainProgram, fs::copy_options::overwrite_existing, ec);
            continue;
        }
        // The same relative path under the program folder; names already there are matched without
        // regard to case, as the files they replace.
        const fs::path destination =
            ResolvePathCase(mainFolder, fs::path(file).lexically_relative(Dir(updateFolder)).string());
        fs::create_directories(destination.parent_path(), ec);
        fs::permissions(destination, fs::perms::owner_write, fs::perm_options::add, ec);
        if (fs::copy_file(file, destination, fs::copy_options::overwrite_existing, ec))
            DeleteFileForce(file);
    }
    env.startProgram(mainProgram, {kUpdateParameter});
    return 1;
}

} // namespace

bool IsTempFile(const std::string& fileName)
{
    const std::string name = LowerAscii(FileName(fileName));
    return Extension(name).starts_with(".tmp") || name.ends_with(".tmp.cfg");
}

bool CleanUpdateFolder(const std::string& folder)
{
    const auto keep = [](const std::string& path, bool isFolder) { return !isFolder && IsPackageOrTemp(path); };
    std::error_code ec;
    return DeleteFolderEntries(folder, keep) && fs::remove(folder, ec) && !ec;
}

int UnzipToFolder(const std::string& targetFolder, const std::string& packageFile)
{
    int error = 0;
    zip_t* zip = zip_open(packageFile.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
        qCWarning(lcUpdater, "cannot open the update package %s (%d)", packageFile.c_str(), error);
        return -1;
    }
    int written = 0;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
        const std::string name = rawName ? rawName : "";
        std::string relative;
        const mode_t mode = EntryMode(zip, index);
        const mode_t type = mode & S_IFMT;
        const bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (!SafeRelativePath(name, relative) || (type != 0 && type != S_IFREG && type != S_IFDIR)) {
            qCWarning(lcUpdater, "refused update package entry \"%s\"", name.c_str());
            continue;
        }
        const fs::path target = fs::path(targetFolder) / relative;
        std::error_code ec;
        fs::create_directories(isFolder ? target : target.parent_path(), ec);
        if (!StaysInside(isFolder ? target : target.parent_path(), targetFolder)) {
            qCWarning(lcUpdater, "refused update package entry \"%s\" leading out of the folder", name.c_str());
            continue;
        }
        if (isFolder || type == S_IFDIR)
            continue;
        if (fs::exists(fs::symlink_status(target)) && !DeleteFileForce(target.string())) {
            qCWarning(lcUpdater, "cannot replace %s", target.c_str());
            continue;
        }
        if (ExtractEntry(zip, index, target, mode))
            ++written;
        else
            qCWarning(lcUpdater, "cannot extract update package entry \"%s\"", name.c_str());
    }
    zip_close(zip);
    return written;
}

int ApplyPendingUpdateIn(const UpdateSwapEnvironment& environment)
{
    const fs::path running(environment.runningFile);
    const std::string folder = IncludeTrailingBackslash(running.parent_path().string());
    if (SameName(running.filename().string(), kUpdateProgramName))
        return RunAsUpdateCopy(environment, folder);
    return RunAsMainProgram(environment, folder);
}

} // namespace updater
