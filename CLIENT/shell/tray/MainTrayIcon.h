#pragma once

#include "MainWindowEffects.h"
#include "WinTypes.h"

#include <memory>
#include <set>
#include <utility>

class CGlobalHotKeys;
class QSystemTrayIcon;
class QWidget;

// The tray icon tells the main window about the mouse as the shell's notification icon does: this
// message with the icon's id in wParam and the mouse message in lParam.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 101;
constexpr UINT TRAY_ICON_ID = 128;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONUP = 0x0205;

// The hot keys that bring up the main window or the first waiting item (Ctrl+Alt+F9, Ctrl+Alt+X).
constexpr int HOTKEY_SHOW_FIRST = 1002;
constexpr int HOTKEY_SHOW_SECOND = 1003;
// The screen capture keys (Ctrl+Alt+keypad 1, Ctrl+Alt+A).
constexpr int HOTKEY_CAPTURE_FIRST = 1004;
constexpr int HOTKEY_CAPTURE_SECOND = 1005;

// The main window's icon in the desktop's tray (nothing shows where the desktop has none) and its
// global hot keys. Clicks on the icon and the hot keys reach the owner window as WM_TRAY_NOTIFY and
// WM_HOTKEY.
class CMainTrayIcon final : public IMainTray {
public:
    CMainTrayIcon(QWidget* parent, HWND owner);
    ~CMainTrayIcon() override;

    void Add() override;
    void SetIcon(TrayIconKind icon) override;
    void SetTip(const QString& tip) override;
    void Delete() override;
    void RegisterHotKeys() override;
    void UnregisterHotKeys() override;
    // Without an X11 display the keys are unavailable: said once in the log, not tried again. A key another
    // program holds is not tried again either, so the once-a-second call stays quiet.
    void RegisterCaptureKeys() override;
    bool IsShown() const override;

    TrayIconKind Icon() const { return m_icon; }
    QSystemTrayIcon& SystemIcon() { return *m_tray; }

private:
    HWND m_owner;
    TrayIconKind m_icon = TrayIconKind::Offline;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<CGlobalHotKeys> m_hotKeys;
    bool m_bCaptureUnavailable = false;
    std::set<int> m_refusedCaptureKeys;
};
