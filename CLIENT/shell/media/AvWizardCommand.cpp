/*
 * Runs the setup wizard over a parent window, one at a time, and frees the media devices for it
 * when the user agrees. The running flag is held from before the question until the function
 * returns, so a second command during either is turned away.
 */
#include "AvWizardCommand.h"

#include "CAvRelay.h"
#include "Prompter.h"
#include "VoravconfBinding.h"

#include <QString>

namespace {

// Set while a wizard started from the main program runs.
int g_avWizardRunning = 0;

// Ties the flag to a scope, so each return after it clears the flag.
class WizardRunningFlag {
public:
    WizardRunningFlag() { g_avWizardRunning = 1; }
    ~WizardRunningFlag() { g_avWizardRunning = 0; }
    WizardRunningFlag(const WizardRunningFlag&) = delete;
    WizardRunningFlag& operator=(const WizardRunningFlag&) = delete;
};

} // namespace

int OpenAvWizard(QWidget* parent, CAvRelay* hub)
{
    if (!parent)
        return 0;
    if (g_avWizardRunning) {
        Prompter().MessageBox(parent, QString::fromUtf8("您正在进行音视频调节，无法同时进行另外一个音视频调节。"),
                              QString::fromUtf8("提示"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const WizardRunningFlag running;
    const bool busy = hub != nullptr && hub->IsBusy();
    if (busy
        && Prompter().MessageBox(parent,
                                 QString::fromUtf8("您正在进行视音频交互或者本地视音频设备已经被打开，    \r\n\r\n"
                                                   "是否关闭已经打开的视音频，进行音视频调节？"),
                                 QString::fromUtf8("提示"), MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return 1;
    // Looked up before the devices close, so a missing library leaves running media untouched.
    const PFN_ShowAvSetupWizard show = AvWizardExport();
    if (!show)
        return 1;
    if (busy)
        hub->ReopenDevices(0);
    show(parent);
    // Uses the answer from before the wizard, so the devices reopen exactly when they were closed
    // above.
    if (busy)
        hub->ReopenDevices(1);
    return 1;
}
