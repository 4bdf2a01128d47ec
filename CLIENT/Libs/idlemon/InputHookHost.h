#pragma once

#include <cstdint>

constexpr int WH_KEYBOARD = 2;
constexpr int WH_MOUSE = 7;

// Mouse message ids as the mouse hook sees them.
constexpr std::uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr std::uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_XBUTTONDOWN = 0x020B;
// A non-client mouse message and its client counterpart lie this far apart.
constexpr std::uint32_t NC_TO_CLIENT = WM_MOUSEMOVE - WM_NCMOUSEMOVE;

// Where the hook procedures are called from.
class CInputHookSink {
public:
    virtual ~CInputHookSink() = default;
    virtual void KeyboardHookProc() = 0;
    // code below 0 is passed on without a look, as hook codes are.
    virtual void MouseHookProc(int code, std::uint32_t message, int x, int y) = 0;
};

// Installs and removes input hooks: hookType WH_KEYBOARD or WH_MOUSE. A handle is never 0; 0 means the
// hook could not be installed.
class CInputHookHost {
public:
    virtual ~CInputHookHost() = default;
    virtual std::uint32_t SetHook(int hookType, CInputHookSink& sink) = 0;
    // Non-zero when the hook was installed here and is now removed.
    virtual int Unhook(std::uint32_t handle) = 0;
};
