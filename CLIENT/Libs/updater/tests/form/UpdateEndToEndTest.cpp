#include "AppFolder.h"
#include "DataModule.h"
#include "FormWiring.h"
#include "NewUserForm.h"
#include "OwnerWindow.h"
#include "PrivateProfile.h"
#include "ScriptedPrompter.h"
#include "WindowTable.h"

#include "../UdpTestSupport.h"
#include "../UpdateSigning.h"
#include "../ZipPackage.h"
#include "FixtureLog.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace updater;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 120000;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// True once the process has a handler of its own for the signal (its bit in SigCgt of /proc/<pid>/status).
bool Catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// The programs a swap starts on its own are detached: this process takes them in when their parent
// ends, so the test can end them and wait for them.
class AdoptedPrograms {
public:
    AdoptedPrograms() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptedPrograms()
    {
        for (pid_t pid : Running())
            ::kill(pid, SIGKILL);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Processes of this one's children that run program.
    std::vector<pid_t> Running(const std::string& program = {}) const
    {
        std::vector<pid_t> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string pid, comm, state;
            pid_t parent = 0;
            stat >> pid >> comm >> state >> parent;
            if (parent != ::getpid())
                continue;
            const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
            if (program.empty() || (!ec && exe == program))
                found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return found;
    }
};

// What a user's machine holds: the program in a folder of its own, its data in VORLAN_HOME, and the
// publisher's servers (the updater's session server announcing a version and a web server with the
// package).
class UpdateEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataFolder = GetAppFolder();
        programFolder = programDir.path().toStdString() + "/";
        oldProgram = Read(VOR_BIN_DIR "/Vorlan");
        ASSERT_FALSE(oldProgram.empty());
        std::ofstream(programFolder + "Vorlan", std::ios::binary) << oldProgram;
        fs::permissions(programFolder + "Vorlan", fs::perms::owner_all);
        // What the program ships beside itself, as far as this build made it: its data and the libraries it
        // links and loads, which it finds only in its own folder.
        for (const char* data : kSeededAppData) {
            if (fs::exists(fs::path(VOR_BIN_DIR) / data))
                fs::copy(fs::path(VOR_BIN_DIR) / data, fs::path(programFolder) / data, fs::copy_options::recursive);
        }
        for (const auto& entry : fs::directory_iterator(VOR_BIN_DIR)) {
            if (entry.path().extension() == ".so")
                fs::create_symlink(entry.path(), fs::path(programFolder) / entry.path().filename());
        }
        fs::create_directories(served);
        newProgram = oldProgram + "\nthe build of version 1089\n";
    }

    // The package of a version as the publisher makes and signs it.
    void Publish(const char* version, const std::string& program)
    {
        updatertest::Package zip(served + "UpdateVorlan.zip");
        zip.StoredFile("UpdateVorlan", program);
        zip.File("UpdateVersion", version);
        zip.File("sound/new.wav", "ring");
        ASSERT_TRUE(zip.Close());
        signer.Sign(served + "UpdateVorlan.zip");
        fs::permissions(served + "UpdateVorlan.zip", fs::perms::owner_read | fs::perms::owner_write);
    }

    // One run of the program's updater part as a start of the program has it: the session with the
    // updater server, the form that takes the update notices, until the form asks for the restart or the
    // session has been told of the version and let it be.
    void RunSession(quint16 serverPort, OwnerWindow& owner, const std::function<bool(TDM&)>& done)
    {
        const std::string ini = dataFolder + "SysOpt.ini";
        WritePrivateProfileString("NormalSet", "BPort", std::to_string(serverPort).c_str(), ini.c_str());
        WritePrivateProfileString("NormalSet", "DefaultPort", std::to_string(updatertest::FreeUdpPort()).c_str(),
                                  ini.c_str());
        WritePrivateProfileString("NormalSet", "UpdateKey", signer.PublicKeyHex().c_str(), ini.c_str());
        TDataModuleSetup setup;
        setup.appFolder = dataFolder;
        setup.registrationHosts = {"127.0.0.1"};
        setup.bindAddress = updatertest::Loopback();
        setup.localAddresses = [] { return std::vector<uint32_t>{updatertest::Loopback()}; };
        auto dm = std::make_unique<TDM>(std::move(setup));
        TNewUserFormHost host = DataModuleFormHost([&] { return dm.get(); }, dataFolder);
        host.programFolder = programFolder;
        TFrmNewUser form(host, owner.handle);
        WireUpdateNotices(*dm, form.Handle());
        const QDeadlineTimer deadline(kWaitMs);
        while (!done(*dm) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        UnwireUpdateNotices(*dm);
        lastNewestVersion = dm->Session().NewestVersion();
        dm.reset();
    }

    // The program started as a user starts it, with this test's home.
    void StartProgram(QProcess& program)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORLAN_HOME"), QString::fromStdString(dataFolder));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dataFolder));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        // The programs it starts in turn write where it writes: into a file, which outlives each of them.
        program.setStandardOutputFile(QString::fromStdString(ProgramLog()), QIODevice::Append);
        program.setStandardErrorFile(QString::fromStdString(ProgramLog()), QIODevice::Append);
        program.start(QString::fromStdString(programFolder + "Vorlan"), {});
    }

    std::string ProgramLog() const { return served + "program.log"; }

    vortest::TempHome home;
    QTemporaryDir programDir;
    QTemporaryDir servedDir;
    std::string dataFolder;
    std::string programFolder;
    std::string served = servedDir.path().toStdString() + "/";
    std::string oldProgram;
    std::string newProgram;
    updatertest::UpdateSigner signer;
    CScriptedPrompter prompter;
    uint16_t lastNewestVersion = 0;
};

// The server announces a newer version: the package is fetched, checked and unpacked into the data
// folder, and the next start of the program puts the new program in its place and runs it.
TEST_F(UpdateEndToEndTest, AnAnnouncedUpdateIsAppliedAtTheRestart)
{
    Publish("1089", newProgram);
    vortest::Fixture web("http_peer.py", {"--files", QString::fromStdString(served)});
    ASSERT_TRUE(web.started());
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/UpdateVorlan.zip").arg(web.port());
    vortest::Fixture server("updater_server.py",
                            {"--session", "--all-groups", "--newest-version", "1089", "--update-address", address});
    ASSERT_TRUE(server.started());
    OwnerWindow owner;
    prompter.AnswerMessageBox(IDOK);
    RunSession(server.port(), owner, [&](TDM&) { return !owner.messages.empty(); });
    ASSERT_EQ(owner.messages, std::vector<UINT>{TFrmNewUser::kMsgRestart});
    ASSERT_EQ(prompter.Questions().back().caption, QStringLiteral("升级成功"));
    ASSERT_TRUE(fs::exists(dataFolder + "Update/UpdateVorlan"));

    AdoptedPrograms adopted;
    QProcess oldRun;
    StartProgram(oldRun);
    ASSERT_TRUE(oldRun.waitForStarted(kWaitMs));
    ASSERT_TRUE(oldRun.waitForFinished(kWaitMs)) << "the old program hands over and ends: " << Read(ProgramLog());
    const std::string program = programFolder + "Vorlan";
    const QDeadlineTimer deadline(kWaitMs);
    std::vector<pid_t> restarted;
    while (!deadline.hasExpired()) {
        restarted = adopted.Running(program);
        if (!restarted.empty() && !fs::exists(dataFolder + "Update/UpdateVorlan"))
            break;
        QThread::msleep(50);
    }
    ASSERT_EQ(restarted.size(), 1u) << Read(ProgramLog());
    EXPECT_FALSE(fs::exists(dataFolder + "Update/UpdateVorlan")) << "the restarted program removed the copy";
    EXPECT_TRUE(Read(program) == newProgram) << "the new program file is in place";
    EXPECT_EQ(Read(programFolder + "sound/new.wav"), "ring");
    EXPECT_EQ(GetPrivateProfileInt("NormalSet", "FailedUpdateVersion", 0, (dataFolder + "SysOpt.ini").c_str()), 0);

    // Ended as a desktop session ends it, once it is up: its handler stands and it has opened its store.
    const QDeadlineTimer up(kWaitMs);
    while (!(Catches(restarted.front(), SIGTERM) && fs::exists(dataFolder + "Users/0/usetting.dat")) &&
           !up.hasExpired())
        QThread::msleep(20);
    ::kill(restarted.front(), SIGTERM);
    int status = 0;
    EXPECT_EQ(::waitpid(restarted.front(), &status, 0), restarted.front());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Read(ProgramLog());
}

// A package that cannot be applied (signed, but of an older version) is refused with its reason, and the
// next start does not fetch that version again.
TEST_F(UpdateEndToEndTest, ARefusedPackageIsNotFetchedAgain)
{
    Publish("1087", "the build of version 1087");
    vortest::Fixture web("http_peer.py", {"--files", QString::fromStdString(served)});
    ASSERT_TRUE(web.started());
    vortest::FixtureLog webLog(web);
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/UpdateVorlan.zip").arg(web.port());
    vortest::Fixture server("updater_server.py",
                            {"--session", "--all-groups", "--newest-version", "1089", "--update-address", address});
    ASSERT_TRUE(server.started());
    OwnerWindow owner;
    prompter.AnswerMessageBox(IDOK);
    RunSession(server.port(), owner, [&](TDM&) { return !prompter.Questions().empty(); });
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("升级失败"));
    EXPECT_TRUE(prompter.Questions().back().text.contains(QStringLiteral("版本不比当前版本新")))
        << prompter.Questions().back().text.toStdString();
    EXPECT_TRUE(owner.messages.empty()) << "no restart";
    EXPECT_FALSE(fs::exists(dataFolder + "Update/UpdateVorlan"));
    const auto fetches = [&] {
        return std::count_if(webLog.Lines().begin(), webLog.Lines().end(), [](const QByteArray& line) {
            return line.startsWith("GET /files/UpdateVorlan.zip ");
        });
    };
    const auto fetched = fetches();
    EXPECT_GE(fetched, 1);

    // The next start: the server announces the same version again, and the form takes the notice.
    vortest::LogCapture log;
    OwnerWindow next;
    RunSession(server.port(), next, [&](TDM& dm) { return dm.Session().UpdateDownloadStarted(); });
    EXPECT_EQ(lastNewestVersion, 1089) << "the announcement arrived";
    EXPECT_EQ(log.lines(QStringLiteral("not fetched again")).size(), 1);
    EXPECT_EQ(fetches(), fetched) << "not fetched again";
    EXPECT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(next.messages.empty());
}

} // namespace
