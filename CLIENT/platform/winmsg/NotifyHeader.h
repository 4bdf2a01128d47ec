#pragma once

#include "WinTypes.h"

// What a control tells its parent window: WM_NOTIFY with wParam the control's id and lParam a record that
// starts with NMHDR. The record lives on the sender's stack for the duration of the send only.
constexpr UINT WM_NOTIFY = 0x004E;

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct POINT {
    LONG x;
    LONG y;
};
