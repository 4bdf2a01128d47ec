/*
 * Exercises a whole data module over loopback, either against a scripted server process or with no
 * server at all. Each test has the fixture write a settings file into a temporary home and build a
 * module on it. Where a server runs, the test follows the session through the lines that server
 * prints, and it reads replies, share records and results from the module itself. Those lines are
 * consumed as they are read, so the waits have to follow the order of the session.
 */
#include "DataModule.h"
#include "PrivateProfile.h"
#include "ServerAddrManager.h"
#include "ShareFilesManager.h"
#include "SysOpt.h"
#include "TempFileList.h"

#include "../UdpTestSupport.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace updater;
using namespace updatertest;

namespace {

// Linux keeps one directory per live thread under /proc/self/task, so counting the entries counts
// this process's threads.
size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Reads the fixture's lines until one starts with prefix; empty when none came in timeoutMs.
std::string WaitForLine(vortest::Fixture& fixture, const std::string& prefix, int timeoutMs = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // A line that does not match is dropped for good, so a later wait cannot find it again.
        // The short read timeout lets the loop look at the deadline even when the server stays
        // silent.
        const QByteArray line = fixture.readLine(200).trimmed();
        if (line.startsWith(prefix.c_str()))
            return line.toStdString();
    }
    return {};
}

// A data module in a home of its own, on 127.0.0.1, whose settings name the scripted server (if any).
class DataModuleTest : public ::testing::Test {
protected:
    // Port 0 asks for a module without a server. The settings are on disk before the module is
    // built on their folder.
    std::unique_ptr<TDM> Make(uint16_t serverPort)
    {
        // The closing slash is needed because file names are appended to the folder as plain text.
        const std::string folder = home.path().toStdString() + "/";
        {
            // The inner scope ends this object after its save, before the port is written straight
            // into the same file.
            TSysOpt options(folder, "SysOpt.ini");
            options.SetBootIP(serverPort ? "127.0.0.1" : "");
            options.SetLocalDefaultPort(FreeUdpPort());
            options.Save();
        }
        // The boot server's port is set by the installation only.
        const std::string port = std::to_string(serverPort);
        WritePrivateProfileString("NormalSet", "BPort", port.c_str(), (folder + "SysOpt.ini").c_str());
        TDataModuleSetup setup;
        setup.appFolder = folder;
        setup.registrationHosts = {serverPort ? "127.0.0.1" : ""};
        setup.bindAddress = Loopback();
        setup.localAddresses = [] { return std::vector<uint32_t>{Loopback()}; };
        return std::make_unique<TDM>(std::move(setup));
    }

    std::string File(const std::string& name) const { return home.path().toStdString() + "/" + name; }

    vortest::TempHome home;
};

} // namespace

TEST_F(DataModuleTest, LogsInKeepsAliveAnswersTheShopAndLogsOut)
{
    vortest::Fixture server("updater_server.py", {"--session", "--all-groups", "--user-id", "123457"});
    ASSERT_TRUE(server.started());
    // Counted once the server fixture is up and before the module exists, so the difference at the
    // end is down to the module alone.
    const size_t threadsBefore = ThreadCount();
    auto dm = Make(server.port());
    EXPECT_FALSE(WaitForLine(server, "LOGIN 123457").empty());
    EXPECT_FALSE(WaitForLine(server, "KEEPALIVE 123457 24149").empty());
    EXPECT_TRUE(dm->Session().Online());

    char reply[65];
    // Filling the buffer with a non-zero byte makes a missing terminator show up in the comparison
    // below.
    std::memset(reply, 'x', sizeof reply);
    dm->QueryServer("12345", reply);
    EXPECT_EQ(WaitForLine(server, "QUERY"), "QUERY 12345");
    std::string expected;
    // Thirteen rounds of 5 characters give 65, which the cut to 64 shortens by one, so the text
    // ends in "1234".
    while (expected.size() < 64)
        expected += "12345";
    expected.resize(64);
    EXPECT_EQ(std::string(reply), expected) << "at most 64 bytes and a zero";
    // The buffer still holds the long answer here, so an empty result proves that it was cleared.
    dm->QueryServer("short", reply);
    EXPECT_STREQ(reply, "") << "a reply of 5 bytes is no answer";

    // Destroyed by hand while the server still runs, so that its logout line and the thread count
    // can be checked afterwards.
    dm.reset();
    EXPECT_FALSE(WaitForLine(server, "LOGOUT 123457 24149").empty());
    EXPECT_EQ(ThreadCount(), threadsBefore) << "no thread of the library outlives the data module";
}

TEST_F(DataModuleTest, FinishedFilesArePublishedAndAnswered)
{
    vortest::Fixture server("updater_server.py", {"--session", "--all-groups"});
    ASSERT_TRUE(server.started());
    auto dm = Make(server.port());
    ASSERT_FALSE(WaitForLine(server, "LOGIN").empty());
    const std::string path = File("shared.bin");
    std::ofstream(path, std::ios::binary) << "shared data";
    TMD4Digest digest{};
    digest[3] = 9;
    ASSERT_TRUE(dm->ShareFiles().AddShareFile(path, &digest, 11));
    EXPECT_EQ(WaitForLine(server, "PUBLISH"), "PUBLISH 1 1");
    TDBFileServer& db = dm->ShareFiles().Database();
    // The answer leaves the pending batches before it reaches the records: wait for the record itself.
    const auto answered = [&db] {
        // The lock is held for one look only and released between polls, so the records can be
        // updated meanwhile.
        std::lock_guard guard(db.Lock());
        return db.Count() == 1 && db.Get(0)->state == ssPublished;
    };
    // Gives up after about 5 seconds (500 times 10 ms) without failing; the checks below then
    // report the state.
    for (int i = 0; i < 500 && !answered(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard guard(db.Lock());
    ASSERT_EQ(db.Count(), 1);
    EXPECT_EQ(db.Get(0)->state, ssPublished);
    EXPECT_EQ(db.Get(0)->serverValue, 900u);
}

TEST_F(DataModuleTest, WithoutServersRequestsAnswerEmptyAtOnce)
{
    auto dm = Make(0);
    char reply[65] = "old";
    const auto start = std::chrono::steady_clock::now();
    dm->QueryServer("12345", reply);
    EXPECT_STREQ(reply, "");
    // Starts with an entry so that the test sees the failed request empty the list.
    std::vector<std::string> list{"stale"};
    EXPECT_FALSE(dm->RequestFields(0, "x", list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(dm->Request(3, "x", 5000), "");
    // The limit covers the three calls together, so a single one sitting out a long wait would
    // break it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(DataModuleTest, AddDownTaskTakesOnlyKnownAddresses)
{
    auto dm = Make(0);
    EXPECT_FALSE(dm->AddDownTask("file:///etc/passwd", 10, "", 0, 0, File("got/a.bin"), ""));
    EXPECT_FALSE(dm->AddDownTask("javascript://x", 10, "", 0, 0, File("got/b.bin"), ""));
    EXPECT_TRUE(dm->AddDownTask(" http://127.0.0.1:9/u.zip ", 10, "", 1, 0, "", ""));
    EXPECT_TRUE(QDir(QString::fromStdString(File("Update"))).exists()) << "the package's folder is made";
    EXPECT_TRUE(dm->AddDownTask("ed2k://|file|YS5iaW4=|100|0123456789ABCDEF0123456789ABCDEF|/", 0, "", 0, 0,
                                File("got/c.bin"), ""))
        << "an ed2k link answers with the result of adding its file";
    // The scheme alone is not enough: an ed2k link to a server is refused where one to a file was
    // taken.
    EXPECT_FALSE(dm->AddDownTask("ed2k://|server|1.2.3.4|4661|/", 0, "", 0, 0, File("got/d.bin"), ""));
}

TEST_F(DataModuleTest, PeersGetOnlyListedFilesByBareName)
{
    auto dm = Make(0);
    const std::string path = File("movie.avi");
    std::ofstream(path, std::ios::binary) << "frames";
    TMD4Digest digest{};
    digest[0] = 1;
    ASSERT_TRUE(dm->ShareFiles().AddShareFile(path, &digest, 6));
    // This file lies beside the shared one but is never added, so its refusal comes from the share
    // list and not from a missing file.
    std::ofstream(File("secret.txt"), std::ios::binary) << "private";
    struct Case {
        std::string asked;
        bool served;
    };
    // Letter case does not matter, but a path does: even the shared file's own full path is
    // refused.
    for (const Case& c : {Case{"movie.avi", true}, Case{"MOVIE.AVI", true}, Case{path, false},
                          Case{"secret.txt", false}, Case{"../movie.avi", false}, Case{"", false}}) {
        // A copy, because the handler replaces the name with the full path when it finds the file.
        std::string name = c.asked;
        int64_t size = 0;
        bool result = false;
        dm->Tasks().OnIMLocalFile(dm->Tasks(), name, size, result);
        EXPECT_EQ(result, c.served) << c.asked;
        if (result) {
            EXPECT_EQ(name, path);
            EXPECT_EQ(size, 6);
        }
    }
}
