/*
 * Holds the basic file, folder, descriptor and process operations that other updater code builds
 * on. Failure is reported through results such as false, -1 or an empty value. Deleting a tree is
 * a mutual recursion: DeleteFolderTree empties a folder through DeleteFolderEntries, which calls
 * it again for subfolders and DeleteFileForce for the rest. Exact reads and writes share one loop
 * that differs just in the system call handed to it.
 */
#include "FileUtils.h"

#include "LocalFileName.h"
#include "UpdaterLog.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace updater {

namespace {

// Adds the owner's write bit and leaves the others as they are. With nofollow the target of a link
// keeps its mode. Errors are dropped, since the caller's removal decides the outcome.
void MakeWritable(const fs::path& path)
{
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ec);
}

} // namespace

std::string DiskPathOf(const std::string& gbkPath)
{
    std::string local;
    if (!LocalPathOf(gbkPath, local))
        return {};
    return local;
}

// Closes the descriptor held so far, then takes over fd. Do not pass the one already held: it
// would be closed and then kept. The destructor calls this with the default -1.
void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::string IncludeTrailingBackslash(const std::string& path)
{
    // An empty path stays empty, because adding '/' would turn it into the root.
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

std::string ExcludeTrailingBackslash(const std::string& path)
{
    std::string trimmed = path;
    // "/a//" becomes "/a", while the size test stops "//" at "/".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

std::vector<std::string> ReadTextLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so the '\r' of a CRLF ending is still there. It goes before the
        // empty test: "a\r\n\r\nb" gives "a" and "b".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

int64_t GetFileSize64(const std::string& fileName)
{
    std::error_code ec;
    const auto size = fs::file_size(fileName, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool FileHasData(const std::string& fileName, struct stat& info)
{
    // Cleared first, so that info holds zeros rather than old values when stat fails.
    info = {};
    // The mask makes a file of exactly 4 GiB count as having no data, while one byte more passes.
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (static_cast<uint64_t>(info.st_size) & 0xFFFFFFFFu) != 0;
}

double FileTimeToLocalDateTime(std::time_t fileTime)
{
    std::tm local{};
    if (!::localtime_r(&fileTime, &local))
        return 0;
    namespace chrono = std::chrono;
    // localtime_r counts years from 1900 and months from 0, hence the two corrections.
    const chrono::sys_days date = chrono::year_month_day(chrono::year(local.tm_year + 1900),
                                                         chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                                         chrono::day(static_cast<unsigned>(local.tm_mday)));
    constexpr chrono::sys_days kDateTimeZero = chrono::year(1899) / chrono::December / 30;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    // Whole days plus the share of the day: 1970-01-01 06:00 local time gives 25569 + 21600 /
    // 86400 = 25569.25.
    return static_cast<double>((date - kDateTimeZero).count()) + seconds / 86400.0;
}

// Lists the files of a folder before those of its subfolders. The subfolders are gathered first
// and entered after the walk has ended, so nested calls do not hold the parent directories open.
// When stopped, list keeps what was found so far.
void FindFilesRecursive(std::vector<std::string>& list, const std::string& folder, int depth,
                        const std::atomic<bool>* stop)
{
    std::error_code ec;
    std::vector<fs::path> subfolders;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (stop && *stop)
            return;
        // Must come before the two tests below, which follow links and would take a link for its
        // target.
        if (entry.is_symlink(ec))
            continue;
        if (entry.is_regular_file(ec))
            list.push_back(entry.path().string());
        else if (entry.is_directory(ec))
            subfolders.push_back(entry.path());
    }
    // Tested after the listing, so depth -1 lists just this folder and depth 0 also its direct
    // subfolders.
    if (depth < 0)
        return;
    for (const fs::path& sub : subfolders) {
        if (stop && *stop)
            return;
        FindFilesRecursive(list, IncludeTrailingBackslash(sub.string()), depth - 1, stop);
    }
}

bool DeleteFileForce(const std::string& fileName)
{
    MakeWritable(fileName);
    std::error_code ec;
    // A file that does not exist gives false too, since remove then reports that it deleted
    // nothing.
    return fs::remove(fileName, ec) && !ec;
}

bool DeleteFolderEntries(const std::string& folder, const std::function<bool(const std::string& path, bool isFolder)>& keep)
{
    std::error_code ec;
    // The entries are gathered first, because deleting while a directory is being read leaves open
    // which entries the walk still sees.
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        entries.push_back(entry);
    if (ec)
        return false;
    for (const auto& entry : entries) {
        const std::string path = entry.path().string();
        // is_directory follows links, so the second test is needed: a link to a folder is deleted
        // as a file and its target stays untouched.
        const bool isFolder = entry.is_directory(ec) && !entry.is_symlink(ec);
        // keep is asked about direct entries only; a subfolder it lets go is deleted whole without
        // further questions. A kept entry is no failure.
        if (keep && keep(path, isFolder))
            continue;
        const bool gone = isFolder ? DeleteFolderTree(IncludeTrailingBackslash(path)) : DeleteFileForce(path);
        if (!gone)
            return false;
    }
    return true;
}

bool DeleteFolderTree(const std::string& folder)
{
    std::error_code ec;
    // The folder itself is removed only once it has been emptied; a missing folder gives false.
    return DeleteFolderEntries(folder, nullptr) && fs::remove(folder, ec) && !ec;
}

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool wait,
                const std::string& libraryFolder)
{
    QStringList args;
    for (const std::string& argument : arguments)
        args << QString::fromStdString(argument);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(args);
    process.setWorkingDirectory(QString::fromStdString(fs::path(program).parent_path().string()));
    if (!libraryFolder.empty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString inherited = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
        const QString folder = QString::fromStdString(libraryFolder);
        // The given folder goes first so that its libraries win: "/app/lib" before "/opt/x" gives
        // "/app/lib:/opt/x". No ':' is added to an empty value, since the loader reads an empty
        // element as the current directory.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                           inherited.isEmpty() ? folder : folder + QLatin1Char(':') + inherited);
        process.setProcessEnvironment(environment);
    }
    if (!wait) {
        const bool started = process.startDetached();
        if (!started)
            qCWarning(lcUpdater, "cannot start %s", program.c_str());
        return started;
    }
    process.start();
    if (!process.waitForStarted()) {
        qCWarning(lcUpdater, "cannot start %s", program.c_str());
        return false;
    }
    // Waits without a time limit and blocks the calling thread. The exit code is not examined, so
    // true means started and ended, not succeeded.
    process.waitForFinished(-1);
    return true;
}

namespace {

// Repeats the transfer until count is used up: if 10 bytes at offset 100 first yield 6, the next
// call asks for 4 at 106. The calls carry their own offset, so the descriptor's file position is
// neither used nor moved.
template <class Byte, class Transfer>
bool TransferExactly(Transfer transfer, int fd, Byte* p, size_t count, off_t offset)
{
    while (count > 0) {
        const ssize_t n = transfer(fd, p, count, offset);
        // 0 is the end of the file on a read and must end the loop, which would otherwise never
        // finish.
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace

bool ReadExactly(int fd, void* buffer, size_t count, off_t offset)
{
    return TransferExactly(::pread, fd, static_cast<uint8_t*>(buffer), count, offset);
}

// On false, part of the data may already be in the file.
bool WriteExactly(int fd, const void* buffer, size_t count, off_t offset)
{
    return TransferExactly(::pwrite, fd, static_cast<const uint8_t*>(buffer), count, offset);
}

} // namespace updater
