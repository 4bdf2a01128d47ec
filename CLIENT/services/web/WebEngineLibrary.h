#pragma once

#include "WebEngineApi.h"

// The engine library's entry, loaded on the first call and kept for good; null, logged, when the library
// cannot be loaded. Looks in the program's folder, then where the program finds its own libraries.
PFN_CreateWebView WebEngineEntry();
