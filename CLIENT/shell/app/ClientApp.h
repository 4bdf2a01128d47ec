#pragma once

#include "DataFolderLock.h"
#include "MainDlg.h"
#include "VorUpdaterApi.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A list of same-sized pictures that windows share by index.
struct AppImageList {
    int width = 0;
    int height = 0;
    QList<QPixmap> images;
};

// The application object: the program's whole life. Run binds the updater library, reads the
// configuration, holds the data folder (a copy that already holds it gets the command, or brings its window
// forward, and this start ends), starts the local store, loads the server parameters, runs the main window
// modally and, once it has closed, shuts everything down in a fixed order (and starts a new copy when a
// restart was asked for). One exists, reached through g_pApp.
class CClientApp {
public:
    CClientApp();
    ~CClientApp();
    CClientApp(const CClientApp&) = delete;
    CClientApp& operator=(const CClientApp&) = delete;

    // The whole life of the program with these command-line arguments (program name first); the
    // process's exit code: 0, or 1 when start-up ended with an error message.
    int Run(const QStringList& arguments);

    // Seams for tests: where the updater library is looked for (default: the program folder only); the main
    // window's neighbours (the updater entry, when not given, is the
    // bound library); a hook that runs inside the main window's modal loop once it runs; and an observer
    // that sees every start-up and shutdown step by name as it begins.
    void SetUpdaterLibraryPaths(std::vector<std::string> paths) { m_updaterPaths = std::move(paths); }
    // Where the group library is looked for when the main window's services name no group library.
    void SetGroupLibraryPaths(std::vector<std::string> paths) { m_groupLibraryPaths = std::move(paths); }
    void SetMainWindowServices(const MainDlgServices& services) { m_mainServices = services; }
    void SetMainWindowHook(std::function<void(CMainDlg&)> hook) { m_mainWindowHook = std::move(hook); }
    void SetStepObserver(std::function<void(std::string_view)> observer) { m_observer = std::move(observer); }
    // How the new copy of a restart is started (default: detached, no arguments).
    void SetProgramStarter(std::function<bool(const QString& program)> starter) { m_startProgram = std::move(starter); }
    // Where the data files that seed a new data folder are installed (default: the program folder).
    void SetInstalledDataFolder(std::string folder) { m_installedDataFolder = std::move(folder); }
    // How long a start keeps trying to reach the copy that holds its data folder (default: 5 s).
    void SetHandOffWait(int milliseconds) { m_handOffWaitMs = milliseconds; }

    AppImageList m_imgLarge;
    AppImageList m_imgSmall;
    int m_nFrameCount = 0;
    std::string m_strAppFolder;
    CMainDlg* m_pMainDlg = nullptr;
    void* m_hUpdater = nullptr;
    PFN_ApplyPendingUpdate m_pfnApplyPendingUpdate = nullptr;
    PFN_CreateDataModule m_pfnCreateDataModule = nullptr;
    PFN_FreeDataModule m_pfnFreeDataModule = nullptr;
    PFN_CreateNewUserForm m_pfnCreateNewUserForm = nullptr;
    PFN_ShowNewUserForm m_pfnShowNewUserForm = nullptr;
    PFN_FreeNewUserForm m_pfnFreeNewUserForm = nullptr;
    PFN_QueryServer m_pfnQueryServer = nullptr;

private:
    enum class StartResult { GoOn, EndQuietly, EndWithError };

    void Step(std::string_view name);
    void UseStartersUpdater(const QStringList& arguments);
    StartResult LoadUpdater();
    StartResult BindUpdater();
    bool PrepareDataFolder();
    // One program per data folder: the folder is held for this run, or what the start was for goes to the
    // copy that holds it.
    StartResult HoldDataFolder(const std::string& commandText);
    void FreeUpdater();
    void StartLocalStore();
    void BuildImageLists();
    void CheckPictureControl();
    void HandServerParameters();
    std::unique_ptr<CMainDlg> RunMainWindow();
    void ShutDown();
    void StartNewCopy();
    // SIGTERM or SIGINT: open dialogs close and the main window ends as when the user quits.
    void OnExitSignal(int signal);
    // Ends a start-up that bound the updater: the data module goes, then the library.
    void EndAfterBind();

    std::vector<std::string> m_updaterPaths;
    std::vector<std::string> m_groupLibraryPaths;
    MainDlgServices m_mainServices;
    std::unique_ptr<IUpdaterEntry> m_updaterEntry;
    std::unique_ptr<IGroupLibrary> m_groupLibrary;
    std::function<void(CMainDlg&)> m_mainWindowHook;
    std::function<void(std::string_view)> m_observer;
    std::function<bool(const QString&)> m_startProgram;
    bool m_bExitRequested = false;
    std::string m_installedDataFolder;
    int m_handOffWaitMs = 5000;
    CDataFolderLock m_dataFolderLock;
};

extern CClientApp* g_pApp;
