#include "AppFolder.h"
#include "DataModule.h"
#include "FileUtils.h"
#include "GbkText.h"
#include "NewUserForm.h"
#include "SessionCommands.h"
#include "SysOpt.h"
#include "UpdateSwap.h"
#include "VorUpdaterApi.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <type_traits>

#define VOR_UPDATER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The data module and the new-user form, made and freed on the host's user-interface thread.
std::unique_ptr<updater::TDM> g_dm;
std::unique_ptr<updater::TFrmNewUser> g_form;

// The form reaches the data module only through these, so either may exist without the other.
updater::TNewUserFormHost FormHost()
{
    updater::TNewUserFormHost host;
    host.requestFields = [](const std::string& request, std::vector<std::string>& answer) {
        return g_dm && g_dm->RequestFields(0, request, answer);
    };
    host.updateAddress = [] { return g_dm ? g_dm->Session().UpdateAddress() : std::string(); };
    host.addUpdateTask = [](const std::string& address) {
        return g_dm && g_dm->AddDownTask(address, 0, "", 1, 0, "", "");
    };
    host.addSignatureTask = [](const std::string& address, const std::string& savedFile) {
        return g_dm && g_dm->AddSignatureTask(address, Utf8ToGbk(savedFile));
    };
    host.updateStarted = [] { return g_dm && g_dm->Session().UpdateDownloadStarted(); };
    host.setUpdateStarted = [] {
        if (g_dm)
            g_dm->Session().SetUpdateDownloadStarted(true);
    };
    host.appFolder = GetAppFolder();
    host.updateKey = updater::TSysOpt::ReadUpdateKey(GetAppFolder(), "SysOpt.ini");
    return host;
}

// The update notices reach the form as window messages, from whichever thread raises them.
void WireUpdateNotices(updater::TDM& dm, HWND form)
{
    using updater::TFrmNewUser;
    dm.SetOnNewVersion([form] { PostMessage(form, TFrmNewUser::kMsgNewVersion, 0, 0); });
    dm.SetOnUpdateAdded([form] { PostMessage(form, TFrmNewUser::kMsgUpdateTask, 0, 0); });
    dm.SetOnUpdateFinished([form](const std::string& gbkPath) {
        auto* text = new std::string(GbkToUtf8(gbkPath));
        if (!PostMessage(form, TFrmNewUser::kMsgUpdateTask, reinterpret_cast<WPARAM>(text), 1))
            delete text;
    });
}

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

VOR_UPDATER_EXPORT void* CreateDataModule()
{
    if (!g_dm) {
        updater::TDataModuleSetup setup;
        setup.appFolder = GetAppFolder();
        g_dm = std::make_unique<updater::TDM>(std::move(setup));
        if (g_form)
            WireUpdateNotices(*g_dm, g_form->Handle());
    }
    return g_dm.get();
}

VOR_UPDATER_EXPORT void FreeDataModule() { g_dm.reset(); }

VOR_UPDATER_EXPORT void CreateNewUserForm(int ownerWindow)
{
    g_form = std::make_unique<updater::TFrmNewUser>(FormHost(), ownerWindow > 0 ? static_cast<HWND>(ownerWindow) : 0);
    if (g_dm)
        WireUpdateNotices(*g_dm, g_form->Handle());
}

VOR_UPDATER_EXPORT unsigned char ShowNewUserForm(char* number, char* password)
{
    return g_form ? g_form->ShowNewUser(number, password) : 0;
}

VOR_UPDATER_EXPORT void FreeNewUserForm()
{
    if (g_dm) {
        g_dm->SetOnNewVersion({});
        g_dm->SetOnUpdateAdded({});
        g_dm->SetOnUpdateFinished({});
    }
    g_form.reset();
}

VOR_UPDATER_EXPORT void QueryServer(const char* text, char* reply)
{
    if (!reply)
        return;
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
