#pragma once

// The video choices the setup wizard stores under HKEY_LOCAL_MACHINE "SOFTWARE\vorlan\im_call" as decimal
// texts. 1 with the capture size, frames per second, device index and codec; 0 when the key cannot be
// opened, leaving the outputs as they were. A missing or unknown value gives its default: 176 x 144,
// 3 frames per second, device 0 (also for a negative index), codec 2 (the only one the engine encodes).
int ReadVideoSettings(int* width, int* height, int* rate, int* device, int* codec);
