/*
 * Grabs the primary screen through Qt as an image, or logs a warning and gives a null image when
 * there is no screen.
 */
#include "ScreenSource.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

class CDesktopScreenSource final : public IScreenSource {
public:
    QImage GrabScreen() override
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            qWarning() << "screen capture: no screen to take a picture of";
            return {};
        }
        // Window id 0 means the whole screen.
        return screen->grabWindow(0).toImage();
    }
};

} // namespace

IScreenSource& DesktopScreenSource()
{
    static CDesktopScreenSource source;
    return source;
}
