#pragma once

#include "MainWindowEffects.h"
#include "WinTypes.h"

#include <QPointer>
#include <QString>

class CMenuXP;
class CUserLists;
class ITrayHost;
class QWidget;

// The main window timer that tells a single click on the tray icon from a double click.
constexpr UINT_PTR TIMER_TRAY_CLICK = 1026;

// The tray icon's clicks, its menu, the global hot keys, the pop-up's click and the launchers of outside
// programs and pages, for the main window.
class CTrayController {
public:
    CTrayController(QWidget& window, ITrayHost& host, IMainTray& tray, const CUserLists& lists);

    // Adds the tray icon once, with the tip formed now; later calls do nothing.
    void AddIcon();
    // The application title and the own nick, cut to the tray's 63 bytes.
    QString TipText() const;
    // The tray menu while it is shown, else null.
    CMenuXP* Menu() const;

    // The tray icon's mouse: a single click waits to be told apart from a double click.
    LRESULT OnNotify(WPARAM iconId, LPARAM mouseMessage);
    void OnClickTimer();
    // A single click, or the right button: the first waiting item, else the tray menu.
    void OnMenu();
    void RegisterShowHotKeys();
    // The screen capture keys; again on every tick of the peer-links timer.
    void RegisterHotKeys();
    // Ctrl+Alt+A and Ctrl+Alt+keypad 1 start the screen capture.
    void OnHotKey(WPARAM id);

    // A click on the notification popup opens what it announced.
    void OnPopupClick(const PopupContent& content);

    // Launchers and account commands.
    void OnHomePage();
    void OnAdminProgram();
    void OnIpPhone();
    void OnHelpPage();
    void OnSendTextMessageCmd();
    // Both end the program; the new copy starts once the old one has closed everything.
    void OnRefreshFriendList();
    void ChangeUser(int ask);

private:
    QWidget& m_window;
    ITrayHost& m_host;
    IMainTray& m_tray;
    const CUserLists& m_lists;
    QPointer<CMenuXP> m_menu;
    bool m_iconAdded = false;
    // A single click waits to be told apart from a double click; a double click or a show hot key came.
    bool m_clickPending = false;
    bool m_hotKeyPressed = false;
};
