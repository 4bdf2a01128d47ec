#pragma once

// The client switches a deployment sets in section [ClientSettings] of "VorlanConfig.ini", one key per
// switch named as its field of g_ClientSettings. A missing key, a value that is no number or one out of
// the switch's range leaves the built-in value and is logged.
void LoadDeploymentSwitches();
