/*
 * Shows or restores a window, raises it and requests activation, then handles pending events so
 * that a focus change that has already arrived counts in the result.
 */
#include "WindowFront.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace updater {

bool BringWindowToFront(QWindow* window)
{
    if (!window)
        return false;
    if (window->windowStates() & Qt::WindowMinimized)
        window->showNormal();
    else
        window->show();
    window->raise();
    window->requestActivate();
    QCoreApplication::processEvents();
    return QGuiApplication::focusWindow() == window;
}

} // namespace updater
