#include "ClientApp.h"
#include "SystemMixer.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The embedded web pages share their GL contexts with the application's; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The call windows' volumes are the machine's own: the user's PulseAudio server, else ALSA's default card.
    SetSystemMixerChoice({true, {}, "default"});
    CClientApp theApp;
    return theApp.Run(QCoreApplication::arguments());
}
