#pragma once

#include "WinTypes.h"

#include <memory>

// Draws 24-bit pictures into a rectangle of a window. The window is a handle of the window table whose
// object is a widget; the picture appears over it in a child view that the display owns and removes when
// it goes. Draw may be called on any thread: off the user-interface thread the newest picture is handed
// over and drawn there.
class CVideoDisplay {
public:
    CVideoDisplay();
    ~CVideoDisplay();
    CVideoDisplay(const CVideoDisplay&) = delete;
    CVideoDisplay& operator=(const CVideoDisplay&) = delete;

    // picture: width x height, 24-bit BGR, bottom-up rows of whole 32-bit words. Without keepAspect it
    // fills rect (client coordinates); with it, the whole window at the window's full width, centred
    // vertically, and rect is not used.
    void Draw(HWND window, const RECT& rect, const BYTE* picture, int width, int height, bool keepAspect);
    // Takes the picture away, and any still on its way; the next Draw shows again.
    void Clear();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
