/*
 * Runs the program from start to end: it loads the updater library, prepares and locks the data
 * folder, starts the local store, reads the server parameters, shows the main window and then
 * takes everything down. Run fixes this order, and each early exit undoes just what has been set
 * up by then. The updater's function pointers are members filled by BindUpdater and cleared by
 * FreeUpdater, so calls into the library belong between the two. Exit signals may arrive at any
 * stage and are remembered until a main window can act on them.
 */
#include "ClientApp.h"

#include "AppAnimationImages.h"
#include "AppFolder.h"
#include "ClientSettings.h"
#include "CommandLinkController.h"
#include "ComRuntime.h"
#include "IAnimatorFace.h"
#include "CommandLine.h"
#include "EarlyGroupPackets.h"
#include "GbkText.h"
#include "GroupLibraryBinding.h"
#include "MessageBoxes.h"
#include "ServerConnection.h"
#include "ServerFields.h"
#include "ServerParameters.h"
#include "SessionState.h"
#include "SignalExit.h"
#include "StandardDialogTexts.h"
#include "ToolkitFont.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <utility>

// Set by the constructor and reset by the destructor, provided it still names that object.
CClientApp* g_pApp = nullptr;

namespace {

constexpr char kClientVersion[] = "c1.00.011057";
constexpr int kSmallImageCount = 14;
constexpr int kImageListCapacity = 30;

const QString kConfigurationBroken = QStringLiteral(
    " 沃澜配置出现严重问题，请先卸载并手工删除Vorlan安装目录，然后重新安装。\r\n\r\n");

const QString kDataFolderUnusable = QStringLiteral(
    "沃澜无法在数据文件夹“%1”中保存文件（%2）。\n请检查环境变量 VORLAN_HOME 或该文件夹的权限，然后重新启动沃澜。");

const QString kDataFolderBusy =
    QStringLiteral("另一个沃澜正在使用数据文件夹“%1”，但没有应答。\n请先关闭它，再启动沃澜。");

// How often a start tries again to reach the copy that holds its data folder (that copy may still be
// starting, or ending).
constexpr unsigned long kHandOffRetryMs = 200;

// The framework's own message box: the program's name as caption, OK only.
void FrameworkMessageBox(const QString& text)
{
    Prompter().MessageBox(nullptr, text, QCoreApplication::applicationName(), MB_OK);
}

// The images of the shared 16 x 16 list: simple marks in distinct colours, one per slot.
QPixmap SmallImage(int index)
{
    QPixmap image(16, 16);
    // A new pixmap has undefined content, so the corners around the circle must be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Spreads the hues evenly over the circle: index 1 gives 25 and index 13 gives 334, so the
    // value stays below 360.
    painter.setBrush(QColor::fromHsv((index * 360) / kSmallImageCount, 160, 200));
    painter.drawEllipse(2, 2, 12, 12);
    return image;
}

// The main window's view of the bound updater library.
class CBoundUpdater final : public IUpdaterEntry {
public:
    // Keeps a reference to the application and reads its function pointers at each call, so it
    // must not be called after FreeUpdater has cleared them.
    explicit CBoundUpdater(const CClientApp& app) : m_app(app) {}

    void CreateNewUserForm(HWND mainWindow) override { m_app.m_pfnCreateNewUserForm(static_cast<int>(mainWindow)); }
    void CreateDataModule() override { m_app.m_pfnCreateDataModule(); }
    int ShowNewUserForm(char* number, char* password, int size) override
    {
        // The library fills 100-byte buffers; the caller's may be smaller.
        char newNumber[100] = {};
        char newPassword[100] = {};
        // The size is tested first, so the library's form is not opened when there is no room for
        // its answer.
        if (size <= 0 || m_app.m_pfnShowNewUserForm(newNumber, newPassword) == 0)
            return 0;
        // Ends the text even if the library filled all 100 bytes; the copy below relies on a final
        // zero.
        newNumber[sizeof newNumber - 1] = '\0';
        newPassword[sizeof newPassword - 1] = '\0';
        GbkSafeCopy(number, static_cast<std::size_t>(size), newNumber);
        GbkSafeCopy(password, static_cast<std::size_t>(size), newPassword);
        return 1;
    }
    std::string QueryServer(const std::string& text) override
    {
        // The library writes at most 64 bytes and a zero.
        char reply[100] = {};
        m_app.m_pfnQueryServer(text.c_str(), reply);
        reply[sizeof reply - 1] = '\0';
        return reply;
    }

private:
    const CClientApp& m_app;
};

} // namespace

CClientApp::CClientApp()
{
    m_updaterPaths = {GetProgramFolder() + kUpdaterLibraryFile};
    m_groupLibraryPaths = DefaultGroupLibraryPaths();
    m_installedDataFolder = GetProgramFolder();
    g_pApp = this;
}

CClientApp::~CClientApp()
{
    // The pointers handed out by BuildImageLists lead into this object and must be withdrawn
    // before it goes.
    SetAppAnimationImages(nullptr, nullptr);
    if (g_pApp == this)
        g_pApp = nullptr;
}

// Announces a stage by name before it runs; without an observer it does nothing.
void CClientApp::Step(std::string_view name)
{
    if (m_observer)
        m_observer(name);
}

// Returns 0 for a normal or quiet end and 1 when the start failed.
int CClientApp::Run(const QStringList& arguments)
{
    // Declared first and so destroyed last: signals are handled during the whole run, including
    // the release of the data folder.
    const CSignalExit exitSignals([this](int signal) { OnExitSignal(signal); });
    // Covers each return below, so no exit path has to unlock the folder itself.
    const auto releaseDataFolder = qScopeGuard([this] { m_dataFolderLock.Unlock(); });
    const CStandardDialogTexts dialogTexts;
    UseChineseApplicationFont();
    // Must precede LoadUpdater, since it may replace the paths tried there.
    UseStartersUpdater(arguments);
    StartResult result = LoadUpdater();
    if (result == StartResult::GoOn)
        result = BindUpdater();
    // No cleanup is needed here: a failed load left no handle, and a failed bind has already let
    // the library go.
    if (result != StartResult::GoOn)
        return result == StartResult::EndWithError ? 1 : 0;

    Step("ApplyPendingUpdate");
    // Nonzero ends this run with exit code 0, before the command line is read or the data folder
    // is touched.
    if (m_pfnApplyPendingUpdate() != 0) {
        FreeUpdater();
        return 0;
    }

    Step("ParseCommandLine");
    const AppCommandLine commandLine = ParseAppCommandLine(arguments);
    if (commandLine.embedding) {
        EndAfterBind();
        return 0;
    }

    // The folder must be usable before HoldDataFolder tries to lock it.
    if (!PrepareDataFolder()) {
        EndAfterBind();
        return 1;
    }

    Step("LoadGlobalConfiguration");
    LoadGlobalConfiguration();
    Step("SetClientVersion");
    GbkSafeCopy(g_szClientVersion, sizeof g_szClientVersion, kClientVersion);
    SetLocalIpText(g_szClientVersion);

    // Comes before StartLocalStore, so a copy that merely hands its command to a running one does
    // not open the stores.
    const StartResult held = HoldDataFolder(commandLine.commandText);
    if (held != StartResult::GoOn) {
        EndAfterBind();
        return held == StartResult::EndWithError ? 1 : 0;
    }

    StartLocalStore();
    BuildImageLists();
    CheckPictureControl();

    Step("LoadServerParameters");
    if (!LoadServerParameters(0)) {
        Prompter().MessageBox(nullptr, kConfigurationBroken, QStringLiteral("警告"), MB_OK);
        EndAfterBind();
        return 1;
    }
    // Copies what LoadServerParameters has just read, and must run before the main window starts.
    HandServerParameters();

    Step("CreateGroupPacketQueue");
    // Opened before the main window runs and closed in ShutDown after it has ended.
    OpenEarlyGroupPackets();

    // The window object outlives its modal run: ShutDown works while it still exists, and it is
    // destroyed afterwards.
    std::unique_ptr<CMainDlg> mainDlg = RunMainWindow();
    ShutDown();
    Step("DestroyMainWindow");
    // Both pointers to the window are cleared before its destruction, so they do not lead to a
    // half-destroyed object.
    SetAppMainWindow(nullptr);
    m_pMainDlg = nullptr;
    mainDlg.reset();
    // The window was given plain pointers to these two objects, so they may go only after it.
    m_updaterEntry.reset();
    m_groupLibrary.reset();
    return 0;
}

// The update copy binds the updater of the program folder that started it, the only one it may load.
void CClientApp::UseStartersUpdater(const QStringList& arguments)
{
    // Any other program name, or a start without an argument, keeps the default paths.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() != QLatin1String(kUpdateCopyFile)
        || arguments.size() < 2)
        return;
    const QFileInfo starter(arguments.at(1));
    // A relative path would depend on the working directory, so it is ignored, as is one that
    // names no file.
    if (!starter.isAbsolute() || !starter.isFile())
        return;
    // Replaces the whole list, so there is no falling back to a library in another folder.
    m_updaterPaths = {starter.absolutePath().toStdString() + "/" + kUpdaterLibraryFile};
}

CClientApp::StartResult CClientApp::LoadUpdater()
{
    Step("LoadUpdater");
    // The first path that loads is used. RTLD_NOW resolves the library's references at once, so a
    // missing dependency shows here and not at a later call.
    for (const std::string& path : m_updaterPaths) {
        // Never unmapped: its widgets leave font names and meta data in Qt's caches that outlive the handle.
        m_hUpdater = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (m_hUpdater)
            return StartResult::GoOn;
    }
    // Describes the last failure, so with several paths the earlier reasons are not logged. It can
    // be null, as with an empty list of paths.
    const char* why = dlerror();
    qWarning("cannot load the updater library: %s", why ? why : "not found");
    FrameworkMessageBox(QStringLiteral("Load VorUpdater.dll failed !"));
    return StartResult::EndWithError;
}

CClientApp::StartResult CClientApp::BindUpdater()
{
    // Paired by position with kUpdaterExportNames: a changed order would bind a pointer to the
    // wrong function.
    void** const entries[kUpdaterExportCount] = {
        reinterpret_cast<void**>(&m_pfnApplyPendingUpdate), reinterpret_cast<void**>(&m_pfnCreateDataModule),
        reinterpret_cast<void**>(&m_pfnFreeDataModule),     reinterpret_cast<void**>(&m_pfnCreateNewUserForm),
        reinterpret_cast<void**>(&m_pfnShowNewUserForm),    reinterpret_cast<void**>(&m_pfnFreeNewUserForm),
        reinterpret_cast<void**>(&m_pfnQueryServer),
    };
    for (int i = 0; i < kUpdaterExportCount; ++i) {
        Step(std::string("Resolve ") + kUpdaterExportNames[i]);
        *entries[i] = dlsym(m_hUpdater, kUpdaterExportNames[i]);
        // One missing name fails the whole bind; FreeUpdater then also clears the pointers already
        // filled.
        if (!*entries[i]) {
            qWarning("the updater library lacks %s", kUpdaterExportNames[i]);
            FrameworkMessageBox(QStringLiteral("load function error !"));
            FreeUpdater();
            return StartResult::EndWithError;
        }
    }
    return StartResult::GoOn;
}

bool CClientApp::PrepareDataFolder()
{
    Step("PrepareAppFolder");
    const std::string folder = GetAppFolder();
    std::string problem;
    // Prepares the folder with the installed data folder as second input. On failure the problem
    // text goes both to the log and into the message.
    if (PrepareAppFolder(folder, m_installedDataFolder, problem))
        return true;
    qWarning("cannot use the data folder %s: %s", folder.c_str(), problem.c_str());
    const QString text = kDataFolderUnusable.arg(QString::fromStdString(folder), QString::fromStdString(problem));
    Prompter().MessageBox(nullptr, text, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
    return false;
}

CClientApp::StartResult CClientApp::HoldDataFolder(const std::string& commandText)
{
    const std::string folder = GetAppFolder();
    // The time runs from here and is checked after a hand-over attempt, so even a wait of 0 allows
    // one attempt.
    const QDeadlineTimer deadline(m_handOffWaitMs);
    bool handing = false;
    // Locking is tried again in each round, so this copy takes the folder over if the other one
    // ends in the meantime.
    while (m_dataFolderLock.TryLock(folder) == CDataFolderLock::Result::HeldElsewhere) {
        // The exchange is false in the first round alone, so the stage is announced once however
        // many rounds follow.
        if (!std::exchange(handing, true))
            Step("HandToRunningCopy");
        // The running copy has accepted the command, so this one has nothing left to do.
        if (HandToRunningCopy(commandText.c_str()))
            return StartResult::EndQuietly;
        if (deadline.hasExpired()) {
            qWarning("the copy that holds the data folder %s does not answer", folder.c_str());
            Prompter().MessageBox(nullptr, kDataFolderBusy.arg(QString::fromStdString(folder)), QStringLiteral("错误"),
                                  MB_OK | MB_ICONERROR);
            return StartResult::EndWithError;
        }
        // With a wait of 1000 ms and attempts that take no time, there are about five pauses
        // before giving up.
        QThread::msleep(kHandOffRetryMs);
    }
    // This copy now goes on as the main one; with a command it first asks CheckRunningInstance,
    // where 0 ends it quietly.
    if (commandText.empty())
        return StartResult::GoOn;
    Step("CheckRunningInstance");
    return CheckRunningInstance(commandText.c_str()) == 0 ? StartResult::EndQuietly : StartResult::GoOn;
}

void CClientApp::FreeUpdater()
{
    Step("FreeUpdater");
    // The library stays mapped because of RTLD_NODELETE, but the handle and pointers are cleared
    // all the same, and a repeated call skips dlclose.
    if (m_hUpdater)
        dlclose(m_hUpdater);
    m_hUpdater = nullptr;
    m_pfnApplyPendingUpdate = nullptr;
    m_pfnCreateDataModule = nullptr;
    m_pfnFreeDataModule = nullptr;
    m_pfnCreateNewUserForm = nullptr;
    m_pfnShowNewUserForm = nullptr;
    m_pfnFreeNewUserForm = nullptr;
    m_pfnQueryServer = nullptr;
}

// For exits after a successful BindUpdater, because it calls through a bound pointer. The data
// module is freed before the library is let go.
void CClientApp::EndAfterBind()
{
    Step("FreeDataModule");
    m_pfnFreeDataModule();
    FreeUpdater();
}

void CClientApp::StartLocalStore()
{
    Step("StartLocalStore");
    m_strAppFolder = GetAppFolder();
    // The folder name is joined without a separator, so GetAppFolder must end in a slash.
    const std::string users = m_strAppFolder + "Users/";
    std::error_code ec;
    // This form reports through ec and does not throw; a folder that already exists is no error.
    std::filesystem::create_directories(users, ec);
    VormmngStartup();
    VormmngSetRootFolder(users.c_str());
}

void CClientApp::BuildImageLists()
{
    Step("BuildImageLists");
    m_imgLarge = AppImageList{32, 32, {}};
    // Room is reserved but the large list stays empty here; 14 images go into the small one.
    m_imgLarge.images.reserve(kImageListCapacity);
    m_imgSmall = AppImageList{16, 16, {}};
    m_imgSmall.images.reserve(kImageListCapacity);
    for (int i = 0; i < kSmallImageCount; ++i)
        m_imgSmall.images.push_back(SmallImage(i));
    // Hands out the addresses of the vector and the frame count, not copies, so later changes are
    // seen through them and both must stay where they are.
    SetAppAnimationImages(&m_imgLarge.images, &m_nFrameCount);
}

void CClientApp::CheckPictureControl()
{
    Step("CreatePictureControl");
    ComPtr<IAnimatorFace> probe;
    // The object is made just to learn whether its class can be created; if so, no registration is
    // needed.
    if (SUCCEEDED(CoCreateInstance(CLSID_AnimatorFace, nullptr, IID_IAnimatorFace, probe.ReceiveVoid())))
        return;
    Step("RegisterAnimatorControl");
    const HRESULT hr = ComRegisterServer(GetProgramFolder() + kAnimatorFaceModuleName);
    // A failed registration is logged and the start goes on.
    if (FAILED(hr))
        qWarning("the picture control could not be registered (0x%08x)", static_cast<unsigned>(hr));
}

void CClientApp::HandServerParameters()
{
    Step("HandServerParameters");
    SetServerIpText(g_Settings.szServerHost);
    g_wSrvPort = static_cast<std::uint16_t>(g_Settings.nTcpPort);
    g_wSrvUdpPort = static_cast<std::uint16_t>(g_Settings.nUdpPort);
    GbkSafeCopy(g_szMcuServerHost, sizeof g_szMcuServerHost, g_Settings.szConferenceHost);
    g_dwSmsSerial = g_Settings.dwSmsSerial;
    // Later changes of the saved parameters reach the protocol layer's copies at once.
    g_ProtocolServerFields = ProtocolServerFields{&g_wSrvPort, &g_wSrvUdpPort, &g_dwSmsSerial};
}

std::unique_ptr<CMainDlg> CClientApp::RunMainWindow()
{
    Step("RunMainWindow");
    MainDlgServices services = m_mainServices;
    if (!services.updater) {
        // Created when no updater was supplied. The member owns it, as the services carry a plain
        // pointer.
        m_updaterEntry = std::make_unique<CBoundUpdater>(*this);
        services.updater = m_updaterEntry.get();
    }
    if (!services.groups) {
        // Without the library the program goes on without groups; the binding answers as an absent one.
        auto groups = std::make_unique<CGroupLibraryBinding>(m_groupLibraryPaths,
                                                             [this](std::string_view step) { Step(step); });
        groups->Load();
        m_groupLibrary = std::move(groups);
        services.groups = m_groupLibrary.get();
    }
    auto mainDlg = std::make_unique<CMainDlg>(nullptr, services);
    m_pMainDlg = mainDlg.get();
    SetAppMainWindow(mainDlg.get());
    // The zero timer fires once the event loop of DoModal runs, so the hook meets a working
    // window. With the window as context, the call is dropped if the window is gone.
    if (m_mainWindowHook)
        QTimer::singleShot(0, mainDlg.get(), [this, window = mainDlg.get()] { m_mainWindowHook(*window); });
    // A signal that came before the window existed could only set the flag, so the shutdown is
    // made up for here, inside the modal loop.
    if (m_bExitRequested)
        QTimer::singleShot(0, mainDlg.get(), [window = mainDlg.get()] { window->ShutDown(); });
    // Must come before DoModal, which does not return until the window is closed.
    mainDlg->CommandLinks().Listen();
    mainDlg->DoModal();
    return mainDlg;
}

void CClientApp::OnExitSignal(int signal)
{
    qInfo("signal %d: the program ends as when the user quits", signal);
    // Set first, so that a signal during the start is not lost while there is no main window yet.
    m_bExitRequested = true;
    // Open modal windows run loops of their own inside the main one and would keep it from
    // returning, so they are ended first. Hidden and non-modal windows are left alone.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == m_pMainDlg || !window->isVisible() || !window->isModal())
            continue;
        // Rejecting ends a dialog as if cancelled, so the code waiting on it takes its cancel
        // path; other windows are just closed.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
    // Null before RunMainWindow has made the window and after Run has let it go.
    if (m_pMainDlg)
        m_pMainDlg->ShutDown();
}

// Takes down what Run set up. The connection closes first and the updater library goes last,
// because freeing its module and form still needs the bound pointers.
void CClientApp::ShutDown()
{
    Step("CloseServerSocket");
    CloseServerSocket();
    Step("FreePendingCommands");
    FreePendingCommands();
    Step("FreeImageLists");
    // Assigning empty lists frees the images but leaves the vector at its address, which
    // SetAppAnimationImages was given.
    m_imgSmall = AppImageList{};
    m_imgLarge = AppImageList{};
    Step("CloseStores");
    // The stores of the signed-in user are closed one by one before the store library as a whole
    // shuts down.
    VormmngCloseSettings(g_dwLoginUid, 1);
    VormmngCloseLists(g_dwLoginUid, 1);
    VormmngCloseRecords(g_dwLoginUid, 1);
    VormmngCloseFourthStore(g_dwLoginUid, 1);
    VormmngShutdown();
    VormmngFinish();
    Step("DeleteGroupPacketQueue");
    CloseEarlyGroupPackets();
    Step("FreeDataModule");
    m_pfnFreeDataModule();
    Step("FreeNewUserForm");
    m_pfnFreeNewUserForm();
    // The main window still exists here with its updater entry, which must not be called any more.
    FreeUpdater();
    if (g_bRestartAfterExit == 1) {
        // The new copy takes the data folder over.
        m_dataFolderLock.Unlock();
        StartNewCopy();
    }
}

void CClientApp::StartNewCopy()
{
    Step("StartNewCopy");
    std::error_code ec;
    // The link names the running executable itself, whatever the working directory or the name it
    // was started by. If it cannot be read, no new copy is started.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    const QString program = QString::fromStdString(self.string());
    // A detached process outlives this one. It gets no arguments, so the command of this run is
    // not repeated.
    const bool started = m_startProgram ? m_startProgram(program) : QProcess::startDetached(program, {});
    if (!started)
        qWarning("cannot start the program anew");
}
