#pragma once

#include "WinTypes.h"

// What the group library asks of the program's screen capture: aim it at a window and open it. The library
// reaches the capture owner the main window hands it through this alone and links none of its code.
class IScreenCaptureTool {
public:
    virtual ~IScreenCaptureTool() = default;

    // The window that receives the next picture with WM_INSERT_PICTURE; 0 for none.
    virtual void SetTargetWindow(HWND window) = 0;
    // Brings an open capture window to the front, or opens one over a fresh picture of the screen.
    virtual void ShowCaptureDialog() = 0;
};
