#pragma once

#include "VoravconfApi.h"

#include <string>

// The wizard's export, bound on first use from the library in the program's folder (or the path set
// before); null when it cannot be bound. A failure is logged each time it is asked for.
PFN_ShowAvSetupWizard AvWizardExport();
// Where AvWizardExport loads from; set it before the first use (tests point it at the build's library).
void SetAvWizardLibraryPath(const std::string& path);
