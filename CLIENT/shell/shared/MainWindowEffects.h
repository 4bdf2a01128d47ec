#pragma once

#include "WinTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// The main window's visible effects outside its own client area. The main window reaches them only
// through these interfaces, so that tests run the real window with fakes in their place.

// The icons the tray can show.
enum class TrayIconKind {
    Online,
    Present, // the away-like presence states
    Hidden,
    Offline,
    Blank, // the empty phase of blinking
};

// The notification icon and the global hot keys.
class IMainTray {
public:
    virtual ~IMainTray() = default;
    // Adds the icon; nothing when it is there already.
    virtual void Add() = 0;
    virtual void SetIcon(TrayIconKind icon) = 0;
    // The text shown when the pointer rests on the icon.
    virtual void SetTip(const QString& tip) = 0;
    // Removes the icon; nothing when it is gone.
    virtual void Delete() = 0;
    virtual void RegisterHotKeys() = 0;
    virtual void UnregisterHotKeys() = 0;
    // The screen capture keys; registering one that is registered already changes nothing.
    virtual void RegisterCaptureKeys() = 0;
    // Whether the icon stands in a tray the user sees, so a window hidden there can come back.
    virtual bool IsShown() const { return true; }
};

// Kinds of the notification popup's content.
constexpr int POPUP_KIND_CALL = 0;
constexpr int POPUP_KIND_CONTACT_REQUEST = 2;
constexpr int POPUP_KIND_SYSTEM_NOTICE = 3;
constexpr int POPUP_KIND_NETWORK = 4;
constexpr int POPUP_KIND_CONTACT_ONLINE = 6;
constexpr int POPUP_KIND_CONTACT_OFFLINE = 7;
constexpr int POPUP_KIND_WEB_MESSAGES = 8;

struct PopupContent {
    int kind = 0;
    QString title;
    QString text;
    // Kind 0: the call record a click opens.
    QString link;
    // The user the popup is about (0 for none).
    std::uint32_t user = 0;
};

// The small notification window that rises over the tray.
class INotifyPopup {
public:
    virtual ~INotifyPopup() = default;
    virtual void Hide() = 0;
    // activate 0: shown without taking the focus.
    virtual void Show(const PopupContent& content, bool activate) = 0;
};

// What a click on the popup asks for: the content it showed.
using PopupClickHandler = std::function<void(const PopupContent&)>;

// The implementations the program uses: the desktop's tray through Qt (nothing when the desktop has
// none), whose clicks and hot keys go to the owner window, and the sliding popup window, whose clicks go
// to onClick.
std::unique_ptr<IMainTray> MakeDesktopTray(QWidget* parent, HWND owner);
std::unique_ptr<INotifyPopup> MakeNotifyPopup(PopupClickHandler onClick);
