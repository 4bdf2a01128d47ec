#pragma once

#include "MainWindowEffects.h"

// The tray icon of a presence keyword: the away-like states share one, anything unknown shows offline.
TrayIconKind TrayIconForStatus(const char* status);
