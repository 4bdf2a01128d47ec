#pragma once

class QWidget;

// The audio and video setup wizard's library: one export, found by name with dlsym.
inline constexpr char kVoravconfLibraryFile[] = "libVoravconf.so";
inline constexpr char kShowAvSetupWizardExport[] = "ShowAvSetupWizard";

// Runs the wizard modally over parent (a second run while one is shown only says so); the result has no
// meaning for the caller.
using PFN_ShowAvSetupWizard = int (*)(QWidget* parent);
