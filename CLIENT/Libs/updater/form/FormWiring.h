#pragma once

#include "NewUserForm.h"

#include <functional>

namespace updater {

class TDM;

// The form reaches the data module only through these, so either may exist without the other:
// dataModule gives the current one or nullptr.
TNewUserFormHost DataModuleFormHost(std::function<TDM*()> dataModule, const std::string& appFolder);

// The update notices reach the form as window messages, from whichever thread raises them.
void WireUpdateNotices(TDM& dm, HWND form);
void UnwireUpdateNotices(TDM& dm);

} // namespace updater
