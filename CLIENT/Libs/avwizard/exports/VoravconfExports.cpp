#include "AvSetupWizard.h"

// The library's one export; nothing else leaves it.
extern "C" __attribute__((visibility("default"))) int ShowAvSetupWizard(QWidget* parent)
{
    return RunAvSetupWizard(parent);
}
