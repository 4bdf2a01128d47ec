#pragma once

namespace updater {

// A wait on the host's user-interface thread keeps that thread's events flowing.
bool OnUiThread();
void PumpUiEvents();

} // namespace updater
