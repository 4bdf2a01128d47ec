/*
 * Runs the tray icon: its tip, clicks, popup menu and the global hot keys. A left click waits for
 * a timer, and m_bHotKeyPressed, cleared by the click and set by a double click or a show hot key,
 * tells the timer that the click was taken over. Waiting items go before the menu, which a click
 * opens only once the contacts are loaded.
 */
#include "ClientSettings.h"
#include "GbkText.h"
#include "GlobalHotKeys.h"
#include "MainDlg.h"
#include "MainTrayIcon.h"
#include "MenuIcon.h"
#include "MenuXP.h"
#include "SessionState.h"
#include "UserSettings.h"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTray, "vorlan.main.tray")

namespace {

// A click waits this much longer than the desktop's double-click time before it counts as single.
constexpr int kTrayClickSlack = 50;
// The shell's tip holds 63 bytes.
constexpr std::size_t kTrayTipMax = 63;

struct TrayMenuRow {
    unsigned id; // 0 for a separator
    const char* text;
    // Separators carry the flag too: with the extras off the first three rows drop out together,
    // and the menu starts at 40013 rather than with a separator.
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

QString CMainDlg::TrayTipText() const
{
    const std::string tip = std::string(RecordText(g_ClientSettings.szTrayTipPrefix)) + std::string(RecordText(m_ownUser.nick));
    // The cut is made on the GBK bytes before conversion, as the limit counts bytes: 63 bytes hold
    // at most 31 two-byte characters. The prefix stands first, so a long nick loses its end.
    return GbkToQString(tip.substr(0, GbkSafeLength(tip.data(), tip.size(), kTrayTipMax)));
}

CMenuXP* CMainDlg::TrayMenu() const
{
    return m_trayMenu;
}

void CMainDlg::AddTrayIcon()
{
    // Later calls do nothing, and the tip is set before the icon is added so that it appears with
    // its text.
    if (m_bTrayAdded)
        return;
    m_bTrayAdded = 1;
    m_pTray->SetTip(TrayTipText());
    m_pTray->Add();
}

LRESULT CMainDlg::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId != TRAY_ICON_ID)
        return 1;
    switch (mouseMessage) {
    case WM_LBUTTONUP:
        // A double click arrives as up, double click, up. The second up must not get past this
        // check, or it would clear the flag the double click has just set and the timer would open
        // the menu as well.
        if (m_bTrayClickPending)
            break;
        m_bHotKeyPressed = 0;
        // With a double-click time of 400 ms the timer fires after 450 ms.
        SetTimer(TIMER_TRAY_CLICK, static_cast<UINT>(QApplication::doubleClickInterval() + kTrayClickSlack));
        m_bTrayClickPending = 1;
        break;
    case WM_LBUTTONDBLCLK:
        m_bHotKeyPressed = 1;
        OpenNextWaitingItem();
        break;
    case WM_RBUTTONUP:
        if (g_bContactsLoaded)
            OnTrayMenu();
        break;
    default:
        break;
    }
    return 0;
}

void CMainDlg::OnTrayClickTimer()
{
    KillTimer(TIMER_TRAY_CLICK);
    // A double click in the meantime took the click over.
    if (!m_bHotKeyPressed && g_bContactsLoaded)
        OnTrayMenu();
    m_bTrayClickPending = 0;
}

void CMainDlg::OnTrayMenu()
{
    if (!m_waitingItems.empty()) {
        OpenNextWaitingItem();
        return;
    }
    if (m_trayMenu)
        m_trayMenu->close();
    auto* menu = new CMenuXP(this);
    menu->setObjectName(QStringLiteral("trayMenu"));
    // Each menu frees itself on closing and a new one is built for every popup, so a change of
    // bMenuExtras shows at the next opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TrayMenuRow& row : kTrayMenu) {
        if (row.extrasOnly && !g_ClientSettings.bMenuExtras)
            continue;
        if (row.id == 0)
            menu->AppendSeparator();
        else
            menu->AppendItem(row.id, QString::fromUtf8(row.text), MenuIcon(row.icon));
    }
    if (isMinimized())
        hide();
    activateWindow();
    m_trayMenu = menu;
    PopupCommandMenu(*menu, QCursor::pos());
}

void CMainDlg::RegisterShowHotKeys()
{
    // Only the show keys depend on the setting; the capture keys are registered either way.
    if (g_Settings.bHotKey == 1)
        m_pTray->RegisterHotKeys();
    RegisterHotKeys();
}

void CMainDlg::RegisterHotKeys()
{
    m_pTray->RegisterCaptureKeys();
}

void CMainDlg::OnHotKey(WPARAM id)
{
    switch (id) {
    case HOTKEY_SHOW_FIRST:
    case HOTKEY_SHOW_SECOND:
        // This also cancels the menu of a tray click still waiting for its timer.
        m_bHotKeyPressed = 1;
        OpenNextWaitingItem();
        break;
    case HOTKEY_CAPTURE_FIRST:
    case HOTKEY_CAPTURE_SECOND:
        StartScreenCapture();
        break;
    default:
        qCInfo(lcTray) << "hot key" << id << "has no action here";
        break;
    }
}
