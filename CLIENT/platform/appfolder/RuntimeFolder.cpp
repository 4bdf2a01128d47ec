#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOthersAccess = S_IRWXG | S_IRWXO;

// Each refused folder is logged once per reason, as the folder is looked up for every socket.
void ReportRefused(const std::string& folder, const std::string& problem)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(folder + '\n' + problem).second)
        qWarning("runtime folder %s refused: %s", folder.c_str(), problem.c_str());
}

// Why a folder of this status is not one the user alone may enter; othersToo: also when others may.
std::string Problem(const struct stat& status, bool othersToo)
{
    if (!S_ISDIR(status.st_mode))
        return "no folder";
    if (status.st_uid != ::geteuid())
        return "it belongs to uid " + std::to_string(status.st_uid);
    if (othersToo && (status.st_mode & kOthersAccess))
        return "others may enter it";
    return {};
}

// Makes folder when missing and closes an own one to others. Opened without following a link, so that what
// is checked and changed is the folder itself.
std::string MakePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return std::strerror(errno);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? std::string("a link or no folder") : std::strerror(errno);
    struct stat status {};
    std::string problem = ::fstat(fd, &status) == 0 ? Problem(status, false) : std::strerror(errno);
    if (problem.empty() && (status.st_mode & kOthersAccess) && ::fchmod(fd, S_IRWXU) != 0)
        problem = std::strerror(errno);
    ::close(fd);
    return problem;
}

std::string FolderFromTemp()
{
    return QFile::encodeName(QDir::tempPath()).toStdString() + "/vorlan-" + std::to_string(::geteuid());
}

} // namespace

std::string PrivateFolderProblem(const std::string& folder)
{
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return std::strerror(errno);
    return Problem(status, true);
}

std::string GetRuntimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        const std::string problem = PrivateFolderProblem(xdg);
        if (problem.empty())
            folder = std::string(xdg) + "/vorlan";
        else
            ReportRefused(xdg, problem);
    }
    if (folder.empty())
        folder = FolderFromTemp();
    const std::string problem = MakePrivateFolder(folder);
    if (!problem.empty()) {
        ReportRefused(folder, problem);
        return {};
    }
    return folder + '/';
}
