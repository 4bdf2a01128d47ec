/*
 * Keeps the sealing key as raw bytes in a file private to the user. A load first tries to read the
 * file, and only when it is missing makes a random key, writes it under a temporary name and links
 * it into place. If another process has put its key there first, that key is read and the new one
 * dropped, so both end up with the same one.
 */
#include "KeyFileStore.h"

#include "SealPrimitives.h"

#include <cstring>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it on every way out; copying is off so that it can't be closed
// twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool ReadKey(const std::string& path, SecretKey& key)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return false;
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, so a file shorter than the key is refused; bytes beyond
        // the key's size are not read.
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool MakePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    // Sets the mode even when the folder was there already, as create_directories leaves an
    // existing folder's mode alone and makes new ones subject to the umask.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    return !ec;
}

// Writes a new key beside the final name and links it into place, so a reader never sees half a key
// and two processes starting at once agree on one key.
bool CreateKey(const std::string& path, SecretKey& key)
{
    if (!MakePrivateFolder(std::filesystem::path(path).parent_path()))
        return false;
    if (!SealRandom(key.data(), key.size()))
        return false;
    // The process id keeps two processes from writing to the same temporary file.
    const std::string temp = path + ".new" + std::to_string(::getpid());
    bool written = false;
    {
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        // The data is flushed to disk before the final name exists, so that name should not turn
        // up after a crash with its contents missing.
        written = fd.get() >= 0 && WriteAll(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
    }
    // link() fails when the name is taken, where rename() would replace the other process's key.
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    if (linked)
        return true;
    explicit_bzero(key.data(), key.size());
    return ReadKey(path, key);
}

} // namespace

CKeyFileStore::CKeyFileStore(std::string path) : m_path(std::move(path)) {}

bool CKeyFileStore::LoadOrCreateKey(SecretKey& key)
{
    if (m_path.empty())
        return false;
    if (ReadKey(m_path, key))
        return true;
    // Only a missing file leads to a new key here; an open refused with EACCES, for example, ends
    // in false.
    if (errno != ENOENT)
        return false;
    return CreateKey(m_path, key);
}

std::string DefaultSecretKeyFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Relative or empty values are passed over. With HOME=/home/u and no XDG_CONFIG_HOME the
    // result is /home/u/.config/vorlan/secret.key; with neither usable it is empty, which
    // LoadOrCreateKey refuses.
    if (config && config[0] == '/')
        return std::string(config) + "/vorlan/secret.key";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return {};
    return std::string(home) + "/.config/vorlan/secret.key";
}
