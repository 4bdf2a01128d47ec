/*
 * Keeps a data folder to one holder at a time with flock on a file inside it. The open descriptor
 * in m_fd is the lock: TryLock stores it, and Unlock, which the destructor also runs, closes it to
 * let go.
 */
#include "DataFolderLock.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CDataFolderLock::~CDataFolderLock()
{
    Unlock();
}

CDataFolderLock::Result CDataFolderLock::TryLock(const std::string& folder)
{
    // A lock held before is given up first, even if the new one then fails.
    Unlock();
    const std::string path = folder + kDataFolderLockFile;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qWarning("cannot open the data folder's lock %s: %s", path.c_str(), std::strerror(errno));
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return Result::Taken;
    }
    // close may overwrite errno, so it is saved first.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Result::HeldElsewhere;
    qWarning("cannot lock %s: %s", path.c_str(), std::strerror(error));
    return Result::Unavailable;
}

void CDataFolderLock::Unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}
