/*
 * Turns tray mouse messages, hot keys and popup clicks into calls on the host window. A left click
 * goes from OnNotify through a host timer to OnClickTimer, which calls OnMenu unless a double
 * click or a show hot key set m_hotKeyPressed in the meantime; a right click calls OnMenu at once.
 * The remaining methods start outside programs, open pages or end the session. The two that
 * restart the client set the restart flag before they ask the host to shut down.
 */
#include "TrayController.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "DesktopServices.h"
#include "GbkText.h"
#include "GlobalHotKeys.h"
#include "MainTrayIcon.h"
#include "MenuIcon.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "OutsidePrograms.h"
#include "Prompter.h"
#include "ServerConnection.h"
#include "SessionState.h"
#include "TrayHost.h"
#include "UserLists.h"
#include "UserSettings.h"
#include "Vormmng.h"
#include "WebLinkBuilders.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QProcess>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTray, "vorlan.main.tray")
Q_LOGGING_CATEGORY(lcPopup, "vorlan.main.popup")
Q_LOGGING_CATEGORY(lcLaunchers, "vorlan.main.launchers")

namespace {

// A click waits this much longer than the desktop's double-click time before it counts as single.
constexpr int kTrayClickSlack = 50;
// The shell's tip holds 63 bytes.
constexpr std::size_t kTrayTipMax = 63;
// Documents of the briefcase arrived.
constexpr int POPUP_KIND_BRIEFCASE = 5;
// The login time that makes the next login ask for every contact's details again.
constexpr char kForgottenLoginTime[] = "20080101010101";
constexpr UINT IDS_NO_SMS_RIGHT = 32875;
constexpr UINT IDS_WARNING = 32829;

struct TrayMenuRow {
    unsigned id; // 0 for a separator
    const char* text;
    bool extrasOnly;
    unsigned icon;
};

// The tray menu: the main menu's commands, the conference ones only with the menu extras.
constexpr TrayMenuRow kTrayMenu[] = {
    {40008, "网络视频会议", true, 515},
    {40014, "音视频调节", true, 598},
    {0, nullptr, true, 0},
    {40013, "消息管理器", false, 375},
    {40007, "发起多人讨论组", true, 209},
    {0, nullptr, false, 0},
    {40002, "个人名片", false, 373},
    {40017, "修改详细资料", false, 723},
    {40020, "修改我的LOGO", false, 771},
    {0, nullptr, false, 0},
    {40003, "系统参数", false, 255},
    {0, nullptr, false, 0},
    {40016, "注销用户", false, 722},
    {40000, "退出", false, 254},
};

} // namespace

CTrayController::CTrayController(QWidget& window, ITrayHost& host, IMainTray& tray, const CUserLists& lists)
    : m_window(window), m_host(host), m_tray(tray), m_lists(lists)
{
}

QString CTrayController::TipText() const
{
    // The limit counts GBK bytes, so the cut is made before the conversion to QString, whose
    // length counts UTF-16 units.
    const std::string tip =
        std::string(RecordText(g_ClientSettings.szTrayTipPrefix)) + std::string(RecordText(m_lists.m_ownUser.nick));
    return GbkToQString(tip.substr(0, GbkSafeLength(tip.data(), tip.size(), kTrayTipMax)));
}

CMenuXP* CTrayController::Menu() const
{
    // The menu deletes itself on close and m_menu is a QPointer, so this turns null without a
    // reset elsewhere.
    return m_menu;
}

void CTrayController::AddIcon()
{
    if (m_iconAdded)
        return;
    m_iconAdded = true;
    m_tray.SetTip(TipText());
    m_tray.Add();
}

LRESULT CTrayController::OnNotify(WPARAM iconId, LPARAM mouseMessage)
{
    // 1 means that the message belongs to another icon; for this icon the result is 0 even when
    // nothing was done.
    if (iconId != TRAY_ICON_ID)
        return 1;
    switch (mouseMessage) {
    case WM_LBUTTONUP:
        // Windows reports a double click as up, double-click, up. The second up has to find the
        // click still pending: otherwise it would clear m_hotKeyPressed and start the timer again,
        // and the menu would follow the item that the double click has just opened.
        if (m_clickPending)
            break;
        m_hotKeyPressed = false;
        // With a double-click time of 500 ms the timer runs for 550 ms, so the second click of a
        // slow double click still arrives before it.
        m_host.SetTimer(TIMER_TRAY_CLICK, static_cast<UINT>(QApplication::doubleClickInterval() + kTrayClickSlack));
        m_clickPending = true;
        break;
    case WM_LBUTTONDBLCLK:
        m_hotKeyPressed = true;
        m_host.OpenNextWaitingItem();
        break;
    case WM_RBUTTONUP:
        if (g_bContactsLoaded)
            OnMenu();
        break;
    default:
        break;
    }
    return 0;
}

void CTrayController::OnClickTimer()
{
    // Stopped before OnMenu runs, so a timer that repeats cannot come back for the same click.
    m_host.KillTimer(TIMER_TRAY_CLICK);
    // A double click in the meantime took the click over.
    if (!m_hotKeyPressed && g_bContactsLoaded)
        OnMenu();
    // Cleared last: a button release that arrives while OnMenu is still running is ignored instead
    // of starting a new wait.
    m_clickPending = false;
}

void CTrayController::OnMenu()
{
    // Waiting items take precedence, so the menu appears only when none is left.
    if (m_host.HasWaitingItems()) {
        m_host.OpenNextWaitingItem();
        return;
    }
    if (m_menu)
        m_menu->close();
    auto* menu = new CMenuXP(&m_window);
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TrayMenuRow& row : kTrayMenu) {
        // Separators carry the flag too, so a hidden group takes its line with it. Without the
        // extras the first four rows drop out and the menu begins with 40013, not with a
        // separator.
        if (row.extrasOnly && !g_ClientSettings.bMenuExtras)
            continue;
        if (row.id == 0)
            menu->AppendSeparator();
        else
            menu->AppendItem(row.id, QString::fromUtf8(row.text), MenuIcon(row.icon));
    }
    if (m_window.isMinimized())
        m_window.hide();
    m_window.activateWindow();
    // Set before the menu pops up, so Menu() already answers while PopupCommandMenu is running.
    m_menu = menu;
    m_host.PopupCommandMenu(*menu, QCursor::pos());
}

void CTrayController::RegisterShowHotKeys()
{
    // The user's setting governs the show keys alone; the capture keys are registered whatever it
    // says.
    if (g_Settings.bHotKey == 1)
        m_tray.RegisterHotKeys();
    RegisterHotKeys();
}

void CTrayController::RegisterHotKeys()
{
    m_tray.RegisterCaptureKeys();
}

void CTrayController::OnHotKey(WPARAM id)
{
    switch (id) {
    case HOTKEY_SHOW_FIRST:
    case HOTKEY_SHOW_SECOND:
        // Cancels a tray click that is still waiting as well: OnClickTimer sees the flag and
        // leaves the menu closed.
        m_hotKeyPressed = true;
        m_host.OpenNextWaitingItem();
        break;
    case HOTKEY_CAPTURE_FIRST:
    case HOTKEY_CAPTURE_SECOND:
        m_host.StartScreenCapture();
        break;
    default:
        qCInfo(lcTray) << "hot key" << id << "has no action here";
        break;
    }
}

void CTrayController::OnPopupClick(const PopupContent& content)
{
    switch (content.kind) {
    case POPUP_KIND_CALL:
        // The GBK string is a temporary that ends with this statement, so the pointer is good only
        // during the call.
        m_host.OpenCallMsgViewer(QStringToGbk(content.link).c_str(), 0);
        break;
    case POPUP_KIND_CONTACT_REQUEST:
    case POPUP_KIND_SYSTEM_NOTICE:
    case POPUP_KIND_WEB_MESSAGES:
        m_host.OpenNextNotice();
        break;
    case POPUP_KIND_BRIEFCASE:
        m_host.OpenBriefcase();
        break;
    case POPUP_KIND_CONTACT_ONLINE:
    case POPUP_KIND_CONTACT_OFFLINE: {
        // The user is looked up now: the record the popup was shown for may be gone.
        UserRecord* user = content.user != 0 ? m_lists.FindContactOrStranger(content.user) : nullptr;
        if (user)
            m_host.OpenChatWindow(user, nullptr);
        else
            qCInfo(lcPopup) << "popup of" << content.user << "clicked; the user is in no list now";
        break;
    }
    default:
        break;
    }
}

void CTrayController::OnHomePage()
{
    OpenUrlInBrowser(g_ClientSettings.szHomeUrl);
}

void CTrayController::OnAdminProgram()
{
    // The file name is appended without a separator, so the folder has to come with a trailing
    // one.
    const QString program = QString::fromStdString(GetAppFolder()) + QStringLiteral("Admin.exe");
    if (!StartOutsideProgram(program, {}))
        qCInfo(lcLaunchers) << "the administration program did not start:" << program;
}

void CTrayController::OnIpPhone()
{
    char command[261] = {};
    if (!FindIpPhoneProgram(command, sizeof command)) {
        MainMessageBox(QStringLiteral("您没有安装IP电话。"), MB_OK);
        return;
    }
    // The registered command line may carry arguments of its own; they are split, not handed to a shell.
    QStringList parts = QProcess::splitCommand(QString::fromLocal8Bit(command));
    if (parts.isEmpty())
        return;
    // The first part is the program and the rest are its arguments: "C:\My Phone\p.exe" -d, quotes
    // included, gives the path and one argument. Only the double quotes keep a path with a space
    // in one piece.
    const QString program = parts.takeFirst();
    if (!StartOutsideProgram(program, parts))
        qCInfo(lcLaunchers) << "the IP phone program did not start:" << program;
}

void CTrayController::OnHelpPage()
{
    if (!g_ClientSettings.bWebOption) {
        OpenOwnProfilePage();
        return;
    }
    if (!OpenHelpPage(m_host.WebLinks()))
        qCInfo(lcLaunchers) << "no help page link from the server";
}

void CTrayController::OnSendTextMessageCmd()
{
    if (m_host.TreeItemSelected())
        ResMessageBox(IDS_NO_SMS_RIGHT, IDS_WARNING, &m_window, MB_OK | MB_ICONINFORMATION);
}

void CTrayController::OnRefreshFriendList()
{
    const QString question =
        QStringLiteral("刷新好友列表需要重新退出程序，然后重新登录。\r\n\r\n您现在需要刷新好友列表吗？");
    if (MainMessageBox(question, MB_YESNO) != IDYES)
        return;
    // Written before the shutdown begins, while the settings store is still open; the restarted
    // copy then finds the old time at its login.
    SetTextParam(g_dwLoginUid, "login_time", kForgottenLoginTime);
    CloseServerSocket();
    // The new copy starts once this one has closed its store and left its name (the application's end).
    g_bRestartAfterExit = 1;
    m_host.ShutDown();
}

void CTrayController::ChangeUser(int ask)
{
    // With ask at 0 the question is skipped and the change goes ahead at once.
    if (ask && MainMessageBox(QStringLiteral("你确定要更改当前登录的用户吗？"), MB_YESNO) != IDYES)
        return;
    CloseServerSocket();
    // The settings are closed under the uid of the account being left, while the automatic login
    // option below is written under uid 0.
    VormmngCloseSettings(g_dwLoginUid, 1);
    // The new copy waits at the login panel instead of signing the user in again.
    SetBoolParam(0, "enable_auto_login", 0);
    g_bRestartAfterExit = 1;
    m_host.ShutDown();
}
