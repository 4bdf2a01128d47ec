#include "AvWizardCommand.h"

#include "Prompter.h"
#include "VoravconfBinding.h"

#include <QString>

namespace {

// Set while a wizard started from the main program runs.
int g_avWizardRunning = 0;

} // namespace

int OpenAvWizard(QWidget* parent)
{
    if (!parent)
        return 0;
    if (g_avWizardRunning) {
        Prompter().MessageBox(parent, QString::fromUtf8("您正在进行音视频调节，无法同时进行另外一个音视频调节。"),
                              QString::fromUtf8("提示"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const PFN_ShowAvSetupWizard show = AvWizardExport();
    if (!show)
        return 1;
    g_avWizardRunning = 1;
    show(parent);
    g_avWizardRunning = 0;
    return 1;
}
