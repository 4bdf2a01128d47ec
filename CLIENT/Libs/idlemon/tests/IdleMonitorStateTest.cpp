/*
 * Checks which shared memory blocks CSharedIdleState accepts: a block it made itself with
 * owner-only access is shared by a second object, while one open to other users is refused and
 * State() stays usable.
 */
#include "IdleMonitorState.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A block name of this process's own, removed at the end.
class BlockName {
public:
    explicit BlockName(const char* what) : name("/Vorstam.state." + std::string(what) + "." + std::to_string(getpid()))
    {
        // A block left behind by an earlier process with the same id would otherwise be found
        // instead of made.
        shm_unlink(name.c_str());
    }
    ~BlockName() { shm_unlink(name.c_str()); }
    const std::string name;
};

// Returns 0 when the block cannot be opened or examined, which matches neither mode the tests
// expect.
mode_t Mode(const std::string& name)
{
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    struct stat info {};
    const bool ok = fd >= 0 && fstat(fd, &info) == 0;
    if (fd >= 0)
        close(fd);
    return ok ? info.st_mode & 0777 : 0;
}

TEST(IdleMonitorStateTest, AMissingBlockIsMadeOwnerOnlyAndShared)
{
    const BlockName block("new");
    CSharedIdleState first(block.name);
    ASSERT_TRUE(first.IsShared());
    EXPECT_EQ(Mode(block.name), 0600u);
    first.State().lastInputTick = 4242;
    CSharedIdleState second(block.name);
    ASSERT_TRUE(second.IsShared()) << "this user's own block is taken";
    EXPECT_EQ(second.State().lastInputTick, 4242u);
}

TEST(IdleMonitorStateTest, ABlockOpenToOthersIsNotUsed)
{
    const BlockName block("open");
    // Made first by someone else's rules: readable and writable by every local user.
    const int fd = shm_open(block.name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Set with fchmod because the umask cuts a mode given to shm_open: under 022, 0666 would
    // become 0644.
    ASSERT_EQ(fchmod(fd, 0666), 0);
    // Given its full size, so that a wrong length cannot be the reason for the refusal.
    ASSERT_EQ(ftruncate(fd, sizeof(IdleMonitorState)), 0);
    close(fd);

    CSharedIdleState state(block.name);
    EXPECT_FALSE(state.IsShared());
    state.State().lastInputTick = 7;
    EXPECT_EQ(state.State().lastInputTick, 7u) << "the monitor still works for this process";
    EXPECT_EQ(Mode(block.name), 0666u) << "the stranger's block is left alone";
}

} // namespace
