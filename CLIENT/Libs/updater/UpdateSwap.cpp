#include "UpdateSwap.h"

#include "FileSwitch.h"
#include "FileUtils.h"
#include "GbkText.h"
#include "PackageLibraries.h"
#include "PathCase.h"
#include "UpdatePackage.h"
#include "UpdaterLog.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace updater {

namespace {

constexpr int kSearchDepth = 4;
constexpr int kDeleteRetryMs = 1000;
constexpr int kFailuresBeforeWarning = 3;
constexpr size_t kCopyBlock = 65536;

bool SameName(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

std::string Extension(const std::string& path) { return LowerAscii(fs::path(path).extension().string()); }

// Packages, their signatures and partial downloads stay in the update folder.
bool IsPackageOrTemp(const std::string& path)
{
    const std::string extension = Extension(path);
    return extension == ".zip" || extension == kSignatureSuffix || IsTempFile(path);
}

std::string PreviousFolder(const std::string& updateFolder)
{
    return updateFolder + kPreviousFolderName + "/";
}

std::unique_ptr<CZipPackage> OpenPackage(const std::string& packageFile)
{
    auto zip = std::make_unique<CZipPackage>(packageFile.c_str());
    if (!*zip)
        qCWarning(lcUpdater, "cannot open the update package %s (%d)", packageFile.c_str(), zip->Error());
    return zip;
}

// The entry's path parts below the target: '\' read as '/', empty and "." parts dropped. False for
// absolute names, drive letters, ".." parts and NUL bytes.
bool SafeRelativeParts(const std::string& name, std::vector<std::string>& parts)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    parts.clear();
    std::string part;
    auto flush = [&]() {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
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
    return flush() && !parts.empty();
}

// Walks down from the folder fd through parts, making each folder that is missing; every part must be a
// real folder, never a link, so nothing is made outside. An invalid fd when the way is blocked.
UniqueFd OpenFolderChain(int rootFd, const std::vector<std::string>& parts, size_t count)
{
    UniqueFd folder(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count && folder; ++i) {
        if (::mkdirat(folder.Get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
            return UniqueFd();
        folder = UniqueFd(
            ::openat(folder.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// The unix type and mode bits of an entry; 0 when the package does not say.
mode_t EntryMode(const CZipPackage& zip, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip.Library().fileGetExternalAttributes(zip.get(), index, 0, &opsys, &attributes) != 0
        || opsys != ZIP_OPSYS_UNIX)
        return 0;
    return static_cast<mode_t>(attributes >> 16);
}

// Writes the entry as a new file name in the folder fd, replacing a file or link of that name.
bool ExtractEntry(const CZipPackage& zip, zip_uint64_t index, int folderFd, const std::string& name, mode_t mode)
{
    struct stat existing {};
    if (::fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISDIR(existing.st_mode) || ::unlinkat(folderFd, name.c_str(), 0) != 0))
        return false;
    const CZipEntry entry(zip, index);
    if (!entry)
        return false;
    const mode_t fileMode = (mode & 0111) ? 0755 : 0644;
    UniqueFd file(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
    if (!file)
        return false;
    bool ok = true;
    char buffer[kCopyBlock];
    for (;;) {
        const zip_int64_t n = entry.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        ok = n > 0 && ::write(file.Get(), buffer, static_cast<size_t>(n)) == n;
        if (!ok)
            break;
    }
    ok = ::close(file.Release()) == 0 && ok;
    if (!ok)
        ::unlinkat(folderFd, name.c_str(), 0);
    return ok;
}

enum class EntryOutcome { File, Folder, Failed };

// One entry into the folder fd.
EntryOutcome UnzipEntry(const CZipPackage& zip, zip_uint64_t index, int targetFd)
{
    const char* rawName = zip.Library().getName(zip.get(), index, ZIP_FL_ENC_RAW);
    const std::string name = rawName ? rawName : "";
    std::vector<std::string> parts;
    const mode_t mode = EntryMode(zip, index);
    const mode_t type = mode & S_IFMT;
    const bool isFolder = type == S_IFDIR || (!name.empty() && (name.back() == '/' || name.back() == '\\'));
    if (!SafeRelativeParts(name, parts) || (type != 0 && type != S_IFREG && type != S_IFDIR)) {
        qCWarning(lcUpdater, "refused update package entry \"%s\"", name.c_str());
        return EntryOutcome::Failed;
    }
    const UniqueFd folder = OpenFolderChain(targetFd, parts, isFolder ? parts.size() : parts.size() - 1);
    if (!folder) {
        qCWarning(lcUpdater, "refused update package entry \"%s\": its way passes a link or a file",
                  name.c_str());
        return EntryOutcome::Failed;
    }
    if (isFolder)
        return EntryOutcome::Folder;
    if (!ExtractEntry(zip, index, folder.Get(), parts.back(), mode)) {
        qCWarning(lcUpdater, "cannot extract update package entry \"%s\"", name.c_str());
        return EntryOutcome::Failed;
    }
    return EntryOutcome::File;
}

// The package's entry of that name (without regard to case) holds exactly the bytes of file.
bool EntryEqualsFile(const std::string& packageFile, const char* entryName, const std::string& file)
{
    const std::unique_ptr<CZipPackage> zip = OpenPackage(packageFile);
    if (!*zip)
        return false;
    const zip_int64_t index = zip->Library().nameLocate(zip->get(), entryName, ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    if (index < 0)
        return false;
    const CZipEntry entry(*zip, static_cast<zip_uint64_t>(index));
    const UniqueFd disk(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!entry || !disk)
        return false;
    std::vector<char> packed(kCopyBlock);
    std::vector<char> onDisk(kCopyBlock);
    for (;;) {
        const zip_int64_t n = entry.Read(packed.data(), packed.size());
        if (n < 0)
            return false;
        ssize_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(disk.Get(), onDisk.data() + got, static_cast<size_t>(n - got));
            if (r <= 0)
                return false;
            got += r;
        }
        if (!std::equal(packed.begin(), packed.begin() + n, onDisk.begin()))
            return false;
        if (n == 0)
            return ::read(disk.Get(), onDisk.data(), 1) == 0;
    }
}

// Every file the swap moves up: what lies in the update folder apart from packages, partial downloads and
// the files an earlier swap set aside.
std::vector<std::string> UnpackedFiles(const std::string& updateFolder)
{
    std::vector<std::string> files;
    FindFilesRecursive(files, updateFolder, kSearchDepth);
    const std::string previous = PreviousFolder(updateFolder);
    std::erase_if(files,
                  [&](const std::string& file) { return IsPackageOrTemp(file) || file.starts_with(previous); });
    return files;
}

// Waits until the old main program lets its file be moved aside, warning after every fourth failure.
bool SetAsideMainProgram(const UpdateSwapEnvironment& env, FileSwitch& files, const std::string& mainProgram)
{
    int failures = 0;
    const auto move = [&](const std::string& from, const std::string& to) {
        while (!env.setAsideMainProgram(from, to)) {
            if (!fs::exists(fs::symlink_status(from)))
                return true;
            ++failures;
            env.sleep(kDeleteRetryMs);
            if (failures > kFailuresBeforeWarning) {
                env.warnStillRunning();
                failures = 0;
            }
        }
        return true;
    };
    return files.SetAside(mainProgram, move);
}

// The program of a signed package runs whatever modes the package gave its files.
bool MakeExecutable(const std::string& file)
{
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return !ec;
}

// Moves the unpacked files up into the program folder and the copy over the main program.
bool SwitchFiles(const UpdateSwapEnvironment& env, FileSwitch& files, const std::string& updateFolder,
                 const std::string& mainFolder, const std::string& mainProgram)
{
    if (!SetAsideMainProgram(env, files, mainProgram))
        return false;
    for (const std::string& file : UnpackedFiles(updateFolder)) {
        if (SameName(FileName(file), kUpdateProgramName)) {
            if (!files.Place(file, mainProgram, true) || !MakeExecutable(mainProgram))
                return false;
            continue;
        }
        // The same relative path under the program folder; names already there are matched without
        // regard to case, as the files they replace.
        const std::string relative = fs::path(file).lexically_relative(ExcludeTrailingBackslash(updateFolder)).string();
        const std::string destination = ResolvePathCase(mainFolder, relative);
        if (!files.Place(file, destination, false)) {
            qCWarning(lcUpdater, "cannot move %s into place", destination.c_str());
            return false;
        }
    }
    return true;
}

// After a swap (or a refused one): the copy goes, and with it everything unpacked and set aside.
void FinishSwap(const std::string& updateFolder)
{
    DeleteFileForce(updateFolder + kUpdateProgramName);
    CleanUpdateFolder(updateFolder);
}

void ReportFailure(const UpdateSwapEnvironment& env, int version, const std::string& reason)
{
    qCWarning(lcUpdater, "the update is not applied: %s", reason.c_str());
    if (env.recordFailure)
        env.recordFailure(version, reason);
    if (env.reportFailure)
        env.reportFailure(reason);
}

// Ends a swap that cannot go on: the old program starts as after a swap, which clears the update folder.
int GiveUp(const UpdateSwapEnvironment& env, int version, const std::string& mainProgram, const std::string& reason)
{
    ReportFailure(env, version, reason);
    env.startProgram(mainProgram, {kUpdateParameter});
    return 1;
}

// Why the main program cannot hand over to the copy; empty when it can.
std::string HandOverProblem(const UpdateSwapEnvironment& env, const std::string& package,
                            const std::string& updateProgram, const std::string& programFolder, int& version)
{
    const PackageCheck check = CheckUpdatePackage(package, env.updateKey, env.ownVersion);
    version = std::max(check.version, 0);
    if (check.verdict != PackageVerdict::Taken)
        return PackageRefusalText(check.verdict);
    if (!EntryEqualsFile(package, kUpdateProgramName, updateProgram))
        return "解开的程序与升级包中的不一致";
    if (env.canWriteFolder && !env.canWriteFolder(programFolder))
        return "程序目录 " + ExcludeTrailingBackslash(programFolder) + " 不能写入";
    return {};
}

int RunAsMainProgram(const UpdateSwapEnvironment& env, const std::string& programFolder)
{
    const std::string updateFolder = env.dataFolder + kUpdateFolderName + "/";
    const std::string updateProgram = updateFolder + kUpdateProgramName;
    if (!fs::exists(updateProgram))
        return 0;
    if (SameName(env.firstParameter, kUpdateParameter)) {
        FinishSwap(updateFolder);
        return 0;
    }
    const std::string package = updateFolder + kUpdatePackageName;
    int version = 0;
    std::string problem = HandOverProblem(env, package, updateProgram, programFolder, version);
    // A copy that cannot run must not keep the program from starting at all.
    if (problem.empty() && !(MakeExecutable(updateProgram) && env.startProgram(updateProgram, {env.runningFile})))
        problem = "升级程序无法启动";
    if (problem.empty())
        return 1;
    ReportFailure(env, version, problem);
    FinishSwap(updateFolder);
    return 0;
}

// The main program the copy replaces: the one that started it names itself; a copy started without
// that name updates the program folder above "Update/".
std::string MainProgramOf(const UpdateSwapEnvironment& env, const std::string& updateFolder)
{
    const fs::path named(env.firstParameter);
    if (named.is_absolute() && named.filename() == kMainProgramName)
        return named.lexically_normal().string();
    return IncludeTrailingBackslash(fs::path(ExcludeTrailingBackslash(updateFolder)).parent_path().string()) +
           kMainProgramName;
}

int RunAsUpdateCopy(const UpdateSwapEnvironment& env, const std::string& updateFolder)
{
    const std::string mainProgram = MainProgramOf(env, updateFolder);
    const std::string mainFolder = IncludeTrailingBackslash(fs::path(mainProgram).parent_path().string());
    FileSwitch::PutBack(PreviousFolder(updateFolder), mainFolder);
    for (const std::string& file : UnpackedFiles(updateFolder)) {
        if (!SameName(FileName(file), kUpdateProgramName))
            DeleteFileForce(file);
    }
    const std::string package = updateFolder + kUpdatePackageName;
    if (!VerifyUpdatePackage(package, env.updateKey))
        return GiveUp(env, 0, mainProgram, PackageRefusalText(PackageVerdict::Unsigned));
    const int version = std::max(ReadPackageVersion(package), 0);
    if (!UnzipToFolder(updateFolder, package).Complete())
        return GiveUp(env, version, mainProgram, "升级包无法完整解开");

    FileSwitch files(mainFolder, PreviousFolder(updateFolder));
    if (!SwitchFiles(env, files, updateFolder, mainFolder, mainProgram)) {
        files.RollBack();
        return GiveUp(env, version, mainProgram, "新版本的文件无法放入程序目录 " + ExcludeTrailingBackslash(mainFolder));
    }
    if (!env.startProgram(mainProgram, {kUpdateParameter})) {
        files.RollBack();
        return GiveUp(env, version, mainProgram, "新版本的程序无法启动");
    }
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

UnzipResult UnzipToFolder(const std::string& targetFolder, const std::string& packageFile)
{
    UnzipResult result;
    const std::unique_ptr<CZipPackage> zip = OpenPackage(packageFile);
    const UniqueFd target(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!*zip || !target)
        return result;
    result.opened = true;
    const zip_int64_t count = zip->Library().getNumEntries(zip->get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const EntryOutcome outcome = UnzipEntry(*zip, static_cast<zip_uint64_t>(i), target.Get());
        result.written += outcome == EntryOutcome::File ? 1 : 0;
        result.failed += outcome == EntryOutcome::Failed ? 1 : 0;
    }
    return result;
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
