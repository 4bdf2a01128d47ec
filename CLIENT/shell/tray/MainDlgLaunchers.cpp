#include "MainDlg.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "DesktopServices.h"
#include "MessageBoxes.h"
#include "OutsidePrograms.h"
#include "Prompter.h"
#include "ServerConnection.h"
#include "SessionState.h"
#include "UserSettings.h"
#include "Vormmng.h"
#include "WebLinkBuilders.h"

#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcLaunchers, "vorlan.main.launchers")

namespace {

// The login time that makes the next login ask for every contact's details again.
constexpr char kForgottenLoginTime[] = "20080101010101";
constexpr UINT IDS_NO_SMS_RIGHT = 32875;
constexpr UINT IDS_WARNING = 32829;

} // namespace

void CMainDlg::OnHomePage()
{
    OpenUrlInBrowser(g_ClientSettings.szHomeUrl);
}

void CMainDlg::OnAdminProgram()
{
    const QString program = QString::fromStdString(GetAppFolder()) + QStringLiteral("Admin.exe");
    if (!StartOutsideProgram(program, {}))
        qCInfo(lcLaunchers) << "the administration program did not start:" << program;
}

void CMainDlg::OnIpPhone()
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
    const QString program = parts.takeFirst();
    if (!StartOutsideProgram(program, parts))
        qCInfo(lcLaunchers) << "the IP phone program did not start:" << program;
}

void CMainDlg::OnHelpPage()
{
    if (!g_ClientSettings.bWebOption) {
        OpenOwnProfilePage();
        return;
    }
    if (!OpenHelpPage(WebLinks()))
        qCInfo(lcLaunchers) << "no help page link from the server";
}

void CMainDlg::OnSendTextMessageCmd()
{
    if (m_tree && m_tree->GetSelectedItem())
        ResMessageBox(IDS_NO_SMS_RIGHT, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
}

void CMainDlg::OnRefreshFriendList()
{
    const QString question =
        QStringLiteral("刷新好友列表需要重新退出程序，然后重新登录。\r\n\r\n您现在需要刷新好友列表吗？");
    if (MainMessageBox(question, MB_YESNO) != IDYES)
        return;
    SetTextParam(g_dwLoginUid, "login_time", kForgottenLoginTime);
    CloseServerSocket();
    // The new copy starts once this one has closed its store and left its name (the application's end).
    g_bRestartAfterExit = 1;
    ShutDown();
}

void CMainDlg::ChangeUser(int ask)
{
    if (ask && MainMessageBox(QStringLiteral("你确定要更改当前登录的用户吗？"), MB_YESNO) != IDYES)
        return;
    CloseServerSocket();
    VormmngCloseSettings(g_dwLoginUid, 1);
    // The new copy waits at the login panel instead of signing the user in again.
    SetBoolParam(0, "enable_auto_login", 0);
    g_bRestartAfterExit = 1;
    ShutDown();
}
