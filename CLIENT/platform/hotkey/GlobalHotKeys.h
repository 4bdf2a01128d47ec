#pragma once

#include "WinTypes.h"

#include <map>
#include <memory>

// Posted to the target window when a registered hot key is pressed; wParam is the key's id.
constexpr UINT WM_HOTKEY = 0x0312;

// Modifier flags of a hot key.
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;

// The X key symbol of a virtual key code: letters, digits, F1 to F24 and the keypad digits; 0 for any
// other code.
unsigned long KeySymOfVirtualKey(UINT virtualKey);

// System-wide key combinations that reach one window wherever the focus is. On an X11 display each is
// grabbed on the root window (whatever the state of Caps Lock and Num Lock); without one (offscreen,
// Wayland) they are unavailable and registering fails.
class CGlobalHotKeys {
public:
    explicit CGlobalHotKeys(HWND target);
    ~CGlobalHotKeys();
    CGlobalHotKeys(const CGlobalHotKeys&) = delete;
    CGlobalHotKeys& operator=(const CGlobalHotKeys&) = delete;

    // False when the key is unavailable, taken by another program or the id is registered already.
    bool Register(int id, UINT modifiers, UINT virtualKey);
    // False when the id was not registered.
    bool Unregister(int id);
    void UnregisterAll();
    bool IsRegistered(int id) const { return m_keys.count(id) != 0; }
    // Whether the program runs on an X11 display that can grab keys.
    static bool Available();

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0;
    };
    class CEventFilter;

    HWND m_target;
    std::map<int, Grab> m_keys;
    std::unique_ptr<CEventFilter> m_filter;
};
