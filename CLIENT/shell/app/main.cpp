#include "ClientApp.h"
#include "DebugTrace.h"
#include "SystemMixer.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The program writes only into its data folder: Qt keeps no compiled shaders under ~/.cache.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QApplication app(argc, argv);
    InstallTraceHandler();
    // The call windows' volumes are the machine's own: the user's PulseAudio server, else ALSA's default card.
    SetSystemMixerChoice({true, {}, "default"});
    CClientApp theApp;
    return theApp.Run(QCoreApplication::arguments());
}
