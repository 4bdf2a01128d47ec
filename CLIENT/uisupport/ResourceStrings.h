#pragma once

#include "WinTypes.h"

#include <QString>

// The program's string table: message texts and captions by their resource ids. Empty for an unknown id.
QString LoadResString(UINT id);
