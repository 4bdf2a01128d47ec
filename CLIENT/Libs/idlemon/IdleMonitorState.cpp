#include "IdleMonitorState.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ValidName(const char* name)
{
    if (!name || name[0] != '/' || name[1] == '\0')
        return false;
    for (const char* p = name + 1; *p; ++p) {
        if (*p == '/')
            return false;
    }
    return std::char_traits<char>::length(name) < 255;
}

// The block of this user: made owner-only when missing; one that exists must belong to this user and be
// open to nobody else, since another local user who made it first could read or steer the idle state.
int OpenOwnBlock(const std::string& name)
{
    const int made = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0 || errno != EEXIST)
        return made;
    const int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0)
        return fd;
    qWarning("idle monitor: the shared block %s belongs to another user or is open to others; not used",
             name.c_str());
    close(fd);
    return -1;
}

IdleMonitorState* MapShared(const std::string& name)
{
    const int fd = OpenOwnBlock(name);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Two processes that make the block at once both grow it to the same size; a grown block reads zero.
    bool sized = fstat(fd, &info) == 0 &&
                 (info.st_size >= static_cast<off_t>(sizeof(IdleMonitorState)) ||
                  ftruncate(fd, sizeof(IdleMonitorState)) == 0);
    void* block =
        sized ? mmap(nullptr, sizeof(IdleMonitorState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    return block == MAP_FAILED ? nullptr : static_cast<IdleMonitorState*>(block);
}

} // namespace

std::string IdleMonitorStateName()
{
    const char* chosen = std::getenv("VORSTAMON_SHM");
    if (ValidName(chosen))
        return chosen;
    return "/Vorstam." + std::to_string(getuid());
}

CSharedIdleState::CSharedIdleState(const std::string& name)
{
    m_state = ValidName(name.c_str()) ? MapShared(name) : nullptr;
    m_shared = m_state != nullptr;
    if (!m_state)
        m_state = &m_private;
}

CSharedIdleState::~CSharedIdleState()
{
    if (m_shared)
        munmap(m_state, sizeof(IdleMonitorState));
}
