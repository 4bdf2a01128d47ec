/*
 * Lets a wait on the Qt application's thread check where it runs and process pending events.
 */
#include "UiPump.h"

#include <QCoreApplication>
#include <QThread>

namespace updater {

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PumpUiEvents()
{
    QCoreApplication::processEvents();
}

} // namespace updater
