#pragma once

#include <QImage>

// Where the screen capture takes its picture of the screen from: the real screen on a desktop, a made
// picture in the tests.
class IScreenSource {
public:
    virtual ~IScreenSource() = default;
    // The whole primary screen; a null image when there is none.
    virtual QImage GrabScreen() = 0;
};

// The primary screen through the window system (X11 and friends).
IScreenSource& DesktopScreenSource();
