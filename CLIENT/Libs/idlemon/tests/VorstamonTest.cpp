#include "Vorstamon.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The library's block gets a name of this process's own, made before the first export call and
// removed at the end, so that tests running side by side never share it.
class OwnBlockName : public ::testing::Environment {
public:
    void SetUp() override
    {
        name = "/Vorstam.test." + std::to_string(getpid());
        setenv("VORSTAMON_SHM", name.c_str(), 1);
    }
    void TearDown() override { shm_unlink(name.c_str()); }
    std::string name;
};

const auto* const g_block = ::testing::AddGlobalTestEnvironment(new OwnBlockName);

std::uint32_t SteadyTick()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The same library loaded in a second process.
class Probe {
public:
    Probe()
    {
        m_process.start(VOR_BIN_DIR "/vorstamon_probe", {});
        m_started = m_process.waitForStarted(10000);
    }
    ~Probe()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool Started() const { return m_started; }
    std::string Run(const char* command)
    {
        m_process.write(command);
        m_process.write("\n");
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return "no answer";
        }
        return m_process.readLine().trimmed().toStdString();
    }

private:
    QProcess m_process;
    bool m_started = false;
};

TEST(VorstamonTest, TickIsZeroBeforeInstallAndTheInstallTimeAfter)
{
    EXPECT_EQ(GetLastInputTick(), 0u);
    std::uint32_t before = SteadyTick();
    EXPECT_EQ(InstallInputHooks(), 1);
    std::uint32_t tick = GetLastInputTick();
    std::uint32_t after = SteadyTick();
    EXPECT_LE(tick - before, after - before) << "a tick on the program's own clock";
    EXPECT_EQ(RemoveInputHooks(), 1) << "the hooks of this process were removed";
}

TEST(VorstamonTest, TwoProcessesShareOneInstallCount)
{
    Probe probe;
    ASSERT_TRUE(probe.Started());
    std::uint32_t before = SteadyTick();
    ASSERT_EQ(InstallInputHooks(), 1);
    std::uint32_t after = SteadyTick();
    std::uint32_t seen = static_cast<std::uint32_t>(std::stoul(probe.Run("tick")));
    EXPECT_LE(seen - before, after - before) << "the other process reads the install time written here";

    EXPECT_EQ(probe.Run("install"), "1");
    EXPECT_EQ(probe.Run("remove"), "1") << "this process's install still counts";
    EXPECT_EQ(probe.Run("install"), "1");
    EXPECT_EQ(RemoveInputHooks(), 1) << "the other process's install still counts";
    // The other process has no application to hook, so the pair its install stored is empty.
    EXPECT_EQ(probe.Run("remove"), "0");
    EXPECT_EQ(InstallInputHooks(), 1);
    EXPECT_EQ(RemoveInputHooks(), 1) << "back at zero with this process's own pair stored";
    EXPECT_EQ(probe.Run("remove"), "-1");
}

} // namespace
