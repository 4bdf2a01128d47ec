/*
 * Writes received bytes to a descriptor, turns error numbers into texts, and moves a file between
 * its partial and final names. Before each write, WriteReceivedBytes asks an injectable fault how
 * many bytes may pass, so a disk that fills up midway can be imitated; the fault's state is shared
 * by the whole process.
 */
#include "ReceivedFileWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> g_faultError{ 0 };
std::atomic<std::uint64_t> g_faultRoom{ 0 };

// The part of length the injected fault lets through; sets errno when it lets nothing through.
std::size_t FaultAllowance(std::size_t length)
{
    const int error = g_faultError;
    if (error == 0)
        return length;
    std::uint64_t room = g_faultRoom;
    std::size_t allowed = 0;
    // With room for 1000 bytes, a write of 700 passes whole, the next one passes 300, and the one
    // after gets errno. A failed exchange reloads room, so the share is worked out anew when
    // another thread has used some.
    do {
        allowed = room < length ? static_cast<std::size_t>(room) : length;
    } while (!g_faultRoom.compare_exchange_weak(room, room - allowed));
    if (allowed == 0)
        errno = error;
    return allowed;
}

} // namespace

// When this returns false, a first part of the bytes may already be in the file.
bool WriteReceivedBytes(int fd, const char* bytes, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const std::size_t allowed = FaultAllowance(length - done);
        if (allowed == 0)
            return false;
        const ssize_t n = ::write(fd, bytes + done, allowed);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string WriteFailureText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足";
    case ENOENT:
    case ENOTDIR:
        return "保存文件的文件夹不存在";
    case EACCES:
    case EPERM:
    case EROFS:
        return "没有在保存的文件夹中写文件的权限";
    case ENAMETOOLONG:
        return "文件名太长";
    default:
        return std::strerror(error);
    }
}

std::string ReadFailureText(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "文件已经不存在";
    case EACCES:
    case EPERM:
        return "没有读这个文件的权限";
    default:
        return std::strerror(error);
    }
}

std::string PartialFilePath(const std::string& finalPath)
{
    return finalPath + ".part";
}

std::string CommitReceivedFile(const std::string& partialPath, const std::string& finalPath)
{
    // rename replaces a file that already has the final name. An empty text means success.
    if (std::rename(partialPath.c_str(), finalPath.c_str()) == 0)
        return {};
    return std::strerror(errno);
}

bool AdoptFileToContinue(const std::string& partialPath, const std::string& finalPath)
{
    struct stat info {};
    // An earlier partial file is kept, as the rename below would replace it.
    if (::stat(partialPath.c_str(), &info) == 0)
        return false;
    return std::rename(finalPath.c_str(), partialPath.c_str()) == 0;
}

void ReturnAdoptedFile(const std::string& partialPath, const std::string& finalPath)
{
    struct stat info {};
    // A file that has appeared under the final name stays, and the partial one keeps its name.
    if (::stat(finalPath.c_str(), &info) == 0)
        return;
    std::rename(partialPath.c_str(), finalPath.c_str());
}

void SetReceivedWriteFault(int error, std::uint64_t afterBytes)
{
    // The room is set before the error that switches the fault on, so a writer that sees a newly
    // set error does not count against the old room. Error 0 switches the fault off.
    g_faultRoom = afterBytes;
    g_faultError = error;
}
