#pragma once

#include <cstdint>

// The idle monitor library's exports, bound by name.
extern "C" {
// Sets the last-input tick to now, installs the input hooks and counts the install; always 1.
int InstallInputHooks();
// The tick count (steady clock, milliseconds, wrapping at 2^32) of the last keyboard or mouse input.
std::uint32_t GetLastInputTick();
// Counts one install down; at zero removes the hooks.
int RemoveInputHooks();
}
