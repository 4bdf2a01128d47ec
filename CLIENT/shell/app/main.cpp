#include "ClientApp.h"
#include "DebugTrace.h"
#include "SystemMixer.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallTraceHandler();
    // The call windows' volumes are the machine's own: the user's PulseAudio server, else ALSA's default card.
    SetSystemMixerChoice({true, {}, "default"});
    CClientApp theApp;
    return theApp.Run(QCoreApplication::arguments());
}
