#include "AppFolder.h"
#include "FileUtils.h"
#include "SysOpt.h"
#include "UpdateSwap.h"
#include "VorUpdaterApi.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <type_traits>

#define VOR_UPDATER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string RunningFile()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string FirstParameter()
{
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.size() > 1 ? arguments.at(1).toStdString() : std::string();
}

// The folder of the settings file: the data folder of the program that the swap updates. The copy runs
// from "Update/", whose own data folder would be "Update/" itself.
std::string SettingsFolder(const std::string& runningFile)
{
    const std::filesystem::path running(runningFile);
    const char* home = std::getenv("VORLAN_HOME");
    if (running.filename() != updater::kUpdateProgramName || (home && *home))
        return GetAppFolder();
    return updater::IncludeTrailingBackslash(running.parent_path().parent_path().string());
}

void WarnStillRunning()
{
    QMessageBox::warning(nullptr, QStringLiteral("自动升级"),
                         QStringLiteral("Vorlan在处理升级过程,请关闭正在运行的Vorlan.exe!\n"
                                        "注:如果连续弹出此窗口,请查看任务管理器的进程中是否还残留有Vorlan.exe进程,"
                                        "\"结束进程\"即可完成升级."));
}

} // namespace

VOR_UPDATER_EXPORT int ApplyPendingUpdate()
{
    updater::UpdateSwapEnvironment environment;
    environment.runningFile = RunningFile();
    environment.firstParameter = FirstParameter();
    environment.startProgram = [](const std::string& program, const std::vector<std::string>& arguments) {
        return updater::RunProgram(program, arguments, false);
    };
    environment.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    environment.warnStillRunning = WarnStillRunning;
    environment.setAsideMainProgram = [](const std::string& from, const std::string& to) {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        return !ec;
    };
    if (environment.runningFile.empty())
        return 0;
    environment.updateKey = updater::TSysOpt::ReadUpdateKey(SettingsFolder(environment.runningFile), "SysOpt.ini");
    return updater::ApplyPendingUpdateIn(environment);
}

// The data module's services (UDP session, downloads, shared files) are not part of this build yet: no
// data module is made, and every export behaves as its description says for "no data module".
VOR_UPDATER_EXPORT void* CreateDataModule() { return nullptr; }

VOR_UPDATER_EXPORT void FreeDataModule() {}

// The registration form is not part of this build yet: there is no form to prepare, show or free.
VOR_UPDATER_EXPORT void CreateNewUserForm(int) {}

VOR_UPDATER_EXPORT unsigned char ShowNewUserForm(char*, char*) { return 0; }

VOR_UPDATER_EXPORT void FreeNewUserForm() {}

VOR_UPDATER_EXPORT void QueryServer(const char*, char* reply)
{
    if (reply)
        reply[0] = '\0';
}

// The signatures the program binds must match the exports above.
static_assert(std::is_same_v<decltype(&ApplyPendingUpdate), PFN_ApplyPendingUpdate>);
static_assert(std::is_same_v<decltype(&CreateDataModule), PFN_CreateDataModule>);
static_assert(std::is_same_v<decltype(&FreeDataModule), PFN_FreeDataModule>);
static_assert(std::is_same_v<decltype(&CreateNewUserForm), PFN_CreateNewUserForm>);
static_assert(std::is_same_v<decltype(&ShowNewUserForm), PFN_ShowNewUserForm>);
static_assert(std::is_same_v<decltype(&FreeNewUserForm), PFN_FreeNewUserForm>);
static_assert(std::is_same_v<decltype(&QueryServer), PFN_QueryServer>);
