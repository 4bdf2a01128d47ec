/*
 * Exports the plain C functions through which a host program drives the updater. Two globals hold
 * the data module and the new-user form; either may be created first, and whichever comes second
 * connects the update notices to the form's window handle. The form looks the data module up anew
 * on every use, so freeing the module leaves no dangling pointer in the form. ApplyPendingUpdate
 * uses neither global: it gathers paths, settings and callbacks into one environment and returns
 * what the swap answers.
 */
#include "AppFolder.h"
#include "DataModule.h"
#include "FileSwitch.h"
#include "FileUtils.h"
#include "FormWiring.h"
#include "NewUserForm.h"
#include "Prompter.h"
#include "SessionCommands.h"
#include "SysOpt.h"
#include "UpdateSwap.h"
#include "VorUpdaterApi.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <type_traits>
#include <unistd.h>

// C linkage keeps the names unmangled so they can be looked up by name, and default visibility
// exports them even from a build that hides its symbols.
#define VOR_UPDATER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The data module and the new-user form, made and freed on the host's user-interface thread.
std::unique_ptr<updater::TDM> g_dm;
std::unique_ptr<updater::TFrmNewUser> g_form;

// Gives an empty text instead of throwing when the link cannot be read; ApplyPendingUpdate stops
// on that.
std::string RunningFile()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string FirstParameter()
{
    // Item 0 is the program itself, so a first parameter exists from two items on. The list needs
    // a living QCoreApplication.
    const QStringList arguments = QCoreApplication::arguments();
    return arguments.size() > 1 ? arguments.at(1).toStdString() : std::string();
}

// The data folder of the program that the swap updates, which holds the settings file. The copy runs
// from that folder's "Update/".
std::string SettingsFolder(const std::string& runningFile)
{
    const std::filesystem::path running(runningFile);
    if (running.filename() != updater::kUpdateProgramName)
        return GetAppFolder();
    // For a copy run as /opt/app/Update/NAME, the first parent_path gives /opt/app/Update and the
    // second /opt/app.
    return updater::IncludeTrailingBackslash(running.parent_path().parent_path().string());
}

// The copy in "Update/" has no libraries beside it: it links those of the program folder that starts it,
// the folder the main program's own libraries come from anyway.
std::string LibraryFolderFor(const std::string& program, const std::string& runningFile)
{
    if (std::filesystem::path(program).filename() != updater::kUpdateProgramName)
        return {};
    return std::filesystem::path(runningFile).parent_path().string();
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
    environment.startProgram = [running = environment.runningFile](const std::string& program,
                                                                   const std::vector<std::string>& arguments) {
        // The running path is captured by value, so the callback does not point back into the
        // environment that holds it.
        return updater::RunProgram(program, arguments, false, LibraryFolderFor(program, running));
    };
    environment.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    environment.warnStillRunning = WarnStillRunning;
    environment.setAsideMainProgram = updater::FileSwitch::Rename;
    // Without the own path the settings folder cannot be told, so this ends with 0 before any
    // setting is read or written.
    if (environment.runningFile.empty())
        return 0;
    const std::string settings = SettingsFolder(environment.runningFile);
    environment.dataFolder = settings;
    environment.updateKey = updater::TSysOpt::ReadUpdateKey(settings, "SysOpt.ini");
    environment.ownVersion = updater::TSessionCommands::kClientVersion;
    environment.canWriteFolder = [](const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; };
    environment.recordFailure = [settings](int version, const std::string& reason) {
        updater::TSysOpt::WriteFailedUpdate(settings, "SysOpt.ini", version, reason);
    };
    environment.reportFailure = [](const std::string& reason) {
        Prompter().MessageBox(nullptr, QStringLiteral("沃澜升级失败: %1").arg(QString::fromStdString(reason)),
                              QStringLiteral("升级失败"), MB_OK | MB_ICONERROR);
    };
    return updater::ApplyPendingUpdateIn(environment);
}

VOR_UPDATER_EXPORT void* CreateDataModule()
{
    // A repeated call returns the existing module. The pointer stays owned by g_dm and is valid
    // until FreeDataModule.
    if (!g_dm) {
        updater::TDataModuleSetup setup;
        setup.appFolder = GetAppFolder();
        g_dm = std::make_unique<updater::TDM>(std::move(setup));
        if (g_form)
            updater::WireUpdateNotices(*g_dm, g_form->Handle());
    }
    return g_dm.get();
}

// An existing form may stay: its callbacks then find nullptr and answer false, 0 or empty text.
VOR_UPDATER_EXPORT void FreeDataModule() { g_dm.reset(); }

VOR_UPDATER_EXPORT void CreateNewUserForm(int ownerWindow)
{
    const HWND owner = ownerWindow > 0 ? static_cast<HWND>(ownerWindow) : 0;
    // The lambda reads g_dm at each call, so a module made or freed later is seen. An earlier form
    // is destroyed by this assignment, after the new one is built.
    g_form = std::make_unique<updater::TFrmNewUser>(
        updater::DataModuleFormHost([] { return g_dm.get(); }, GetAppFolder()), owner);
    // The notices must point at the new form's handle, also when an earlier form was wired before.
    if (g_dm)
        updater::WireUpdateNotices(*g_dm, g_form->Handle());
}

VOR_UPDATER_EXPORT unsigned char ShowNewUserForm(char* number, char* password)
{
    return g_form ? g_form->ShowNewUser(number, password) : 0;
}

VOR_UPDATER_EXPORT void FreeNewUserForm()
{
    // Unwired before the form goes, so the module does not post to a handle that no longer has a
    // form.
    if (g_dm)
        updater::UnwireUpdateNotices(*g_dm);
    g_form.reset();
}

VOR_UPDATER_EXPORT void QueryServer(const char* text, char* reply)
{
    if (!reply)
        return;
    // Emptied first, so the host reads an empty text when there is no data module.
    reply[0] = '\0';
    if (g_dm)
        g_dm->QueryServer(text, reply);
}

// The signatures the program binds must match the exports above.
static_assert(std::is_same_v<decltype(&ApplyPendingUpdate), PFN_ApplyPendingUpdate>);
static_assert(std::is_same_v<decltype(&CreateDataModule), PFN_CreateDataModule>);
static_assert(std::is_same_v<decltype(&FreeDataModule), PFN_FreeDataModule>);
static_assert(std::is_same_v<decltype(&CreateNewUserForm), PFN_CreateNewUserForm>);
static_assert(std::is_same_v<decltype(&ShowNewUserForm), PFN_ShowNewUserForm>);
static_assert(std::is_same_v<decltype(&FreeNewUserForm), PFN_FreeNewUserForm>);
static_assert(std::is_same_v<decltype(&QueryServer), PFN_QueryServer>);
