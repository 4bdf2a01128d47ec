/*
 * Checks where GetRuntimeFolder puts its folder, and which folders it refuses, by pointing
 * XDG_RUNTIME_DIR and TMPDIR at temporary folders and changing their modes or owners. The fixture
 * saves both variables before a test and puts them back afterwards. Refusals are logged once per
 * folder and reason in a process, so the log checks rely on each test having fresh folder names.
 */
#include "RuntimeFolder.h"

#include "OtherUser.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// XDG_RUNTIME_DIR and TMPDIR as a test sets them, restored afterwards.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whether a variable was set is kept apart from its value, so that TearDown can unset it
        // again instead of leaving it empty.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }
    void TearDown() override
    {
        for (const Saved& saved : m_saved) {
            if (saved.was)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

    // Gives the permission bits with the sticky bit, or 0 when the path cannot be read, which
    // matches none of the modes expected here.
    static mode_t Mode(const std::string& path)
    {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    static void SetMode(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    std::string Fallback() const
    {
        return QFile::encodeName(m_temp.path()).toStdString() + "/vorlan-" + std::to_string(::geteuid()) + "/";
    }

    struct Saved {
        const char* name;
        QByteArray value;
        bool was;
    };
    std::vector<Saved> m_saved;
    QTemporaryDir m_temp;
    QTemporaryDir m_runtime;
};

TEST_F(RuntimeFolderTest, APrivateRuntimeFolderHoldsTheProgramsFolderClosedToOthers)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    const std::string folder = GetRuntimeFolder();
    EXPECT_EQ(folder, QFile::encodeName(m_runtime.path()).toStdString() + "/vorlan/");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_TRUE(PrivateFolderProblem(folder).empty());
}

// Where the runtime folder cannot be trusted, the user's own folder in the temporary folder takes its place.
TEST_F(RuntimeFolderTest, WithoutAUsableRuntimeFolderAFolderOfTheUsersOwnInTheTemporaryFolder)
{
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(GetRuntimeFolder(), Fallback());
    qputenv("XDG_RUNTIME_DIR", "relative/path");
    EXPECT_EQ(GetRuntimeFolder(), Fallback());
    // The folder is still the user's own, but the bits for group and others make
    // PrivateFolderProblem refuse it. It is not closed again, as GetRuntimeFolder does that only
    // to its own "vorlan" folder.
    SetMode(m_runtime.path(), 01777);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    vortest::LogCapture log;
    EXPECT_EQ(GetRuntimeFolder(), Fallback());
    EXPECT_FALSE(QDir(m_runtime.path()).exists(QStringLiteral("vorlan")));
    EXPECT_FALSE(log.lines(QStringLiteral("others may enter it")).isEmpty());
    EXPECT_EQ(Mode(Fallback()), 0700u);
}

TEST_F(RuntimeFolderTest, AnOwnFolderOpenedToOthersIsClosedAgainAndALinkIsRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(GetRuntimeFolder(), Fallback());
    // Here the opened folder is the program's own, so it is accepted and fchmod takes it from 0777
    // back to 0700.
    SetMode(QString::fromStdString(Fallback()), 0777);
    EXPECT_EQ(GetRuntimeFolder(), Fallback());
    EXPECT_EQ(Mode(Fallback()), 0700u);

    // The final '/' has to go, as the link must be made under the folder's bare name. mkdir then
    // reports EEXIST, and the open with O_NOFOLLOW fails on the link.
    const std::string folder = Fallback().substr(0, Fallback().size() - 1);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(m_runtime.path()).constData(), folder.c_str()), 0);
    vortest::LogCapture log;
    EXPECT_EQ(GetRuntimeFolder(), "") << "a link may lead anywhere";
    EXPECT_FALSE(log.lines(QStringLiteral("refused")).isEmpty());
}

TEST_F(RuntimeFolderTest, AFolderAnotherUserMadeFirstIsRefused)
{
    if (!vortest::OtherUser::Possible())
        GTEST_SKIP() << "only root can act as a second local user";
    // The system's shared temporary folder, where the other user can reach it.
    QTemporaryDir shared(QStringLiteral("/tmp/vorshared-XXXXXX"));
    // QTemporaryDir makes a folder for its owner alone; 01777 lets the second user create an entry
    // in it.
    SetMode(shared.path(), 01777);
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const std::string folder =
        QFile::encodeName(shared.path()).toStdString() + "/vorlan-" + std::to_string(::geteuid());
    // The other user takes the very name GetRuntimeFolder will want. The owner check fails before
    // fchmod is reached, so the mode stays 0777.
    vortest::OtherUser other({QStringLiteral("mkdir"), QString::fromStdString(folder)});
    ASSERT_TRUE(other.Ready());
    vortest::LogCapture log;
    EXPECT_EQ(GetRuntimeFolder(), "");
    EXPECT_FALSE(log.lines(QStringLiteral("belongs to uid 65534")).isEmpty());
    EXPECT_EQ(Mode(folder), 0777u) << "another user's folder is left as it is";
}

} // namespace
