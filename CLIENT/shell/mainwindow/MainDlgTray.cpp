#include "ClientSettings.h"
#include "GlobalHotKeys.h"
#include "MainDlg.h"
#include "MainTrayIcon.h"
#include "SessionState.h"
#include "UserSettings.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTray, "vorlan.main.tray")

// A click waits this much longer than the desktop's double-click time before it counts as single.
constexpr int kTrayClickSlack = 50;

LRESULT CMainDlg::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId != TRAY_ICON_ID)
        return 1;
    switch (mouseMessage) {
    case WM_LBUTTONUP:
        if (m_bTrayClickPending)
            break;
        m_bHotKeyPressed = 0;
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
    qCInfo(lcTray) << "the tray menu has no window in this build";
}

void CMainDlg::RegisterShowHotKeys()
{
    if (g_Settings.bHotKey == 1)
        m_pTray->RegisterHotKeys();
}

void CMainDlg::OnHotKey(WPARAM id)
{
    if (id != HOTKEY_SHOW_FIRST && id != HOTKEY_SHOW_SECOND) {
        qCInfo(lcTray) << "hot key" << id << "has no action here";
        return;
    }
    m_bHotKeyPressed = 1;
    OpenNextWaitingItem();
}
