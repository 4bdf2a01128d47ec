/*
 * Sets the strip capacity in the global client settings to 1, replacing any earlier value.
 */
#include "InterfaceHelpers.h"

#include "ClientSettings.h"

void ApplyInterfaceSettings() { g_ClientSettings.nStripCapacity = 1; }
