#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

// File, folder and program functions the updater shares. Paths are UTF-8; folders end in '/'.

namespace updater {

// Owns an open file descriptor; -1 when there is none.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int m_fd;
};

// The whole count of bytes at offset of an open file, going on after short reads and writes; false on an
// error or the end of the file.
bool ReadExactly(int fd, void* buffer, size_t count, off_t offset);
bool WriteExactly(int fd, const void* buffer, size_t count, off_t offset);

// A path of the task and share records (GBK) as this machine names it; empty when its bytes are no GBK
// text, so that no file is made, read or deleted under a guessed name.
std::string DiskPathOf(const std::string& gbkPath);
// Adds '/' unless the path is empty or already ends with one.
std::string IncludeTrailingBackslash(const std::string& path);
// The path without its trailing '/' (the root stays "/").
std::string ExcludeTrailingBackslash(const std::string& path);
// The name is "." or "..".
bool IsDotEntry(const std::string& name);
// The file's lines without their line ends, empty ones left out; none when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);
// The size of the file; -1 when there is none.
int64_t GetFileSize64(const std::string& fileName);
// The file exists and the low 32 bits of its size are above 0; info receives what the system says of it.
bool FileHasData(const std::string& fileName, struct stat& info);
// A file time as a local date-time: days since 1899-12-30 00:00 local time, the fraction the time of day.
double FileTimeToLocalDateTime(std::time_t fileTime);

// Adds the full path of every regular file of folder (hidden files too), then searches each subfolder with
// depth - 1 as long as depth is 0 or more. Links are not followed and not listed. Stops at once when stop
// is set.
void FindFilesRecursive(std::vector<std::string>& list, const std::string& folder, int depth,
                        const std::atomic<bool>* stop = nullptr);
// Deletes every file (after making it writable) and subfolder (with all it holds) of folder for which
// keep gives false; after the first failure nothing more is deleted. True when everything went.
bool DeleteFolderEntries(const std::string& folder, const std::function<bool(const std::string& path, bool isFolder)>& keep);
// Deletes every file and subfolder of folder, then folder; after the first failure nothing more is
// deleted. True when everything went.
bool DeleteFolderTree(const std::string& folder);
// Makes the file writable by its owner, then deletes it; true on success.
bool DeleteFileForce(const std::string& fileName);

// Starts program with its arguments as a list, never through a shell, from the program's folder. With
// wait, returns when it has ended. A libraryFolder is searched first for the libraries the program links.
// False when it could not be started.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool wait,
                const std::string& libraryFolder = {});

} // namespace updater
