#pragma once

#include "WinRect.h"

#include <cstdint>

class IChatMediaHost;

// Adds (remove 0) or removes the hub's display entry (a, b, kind) for a page's video frame: the frame is
// both source and display rectangle and kind also the entry's two further kind values. The hub's answer;
// 0 without a hub.
int RegisterVideoFrame(IChatMediaHost* media, HWND window, const QRect& frame, std::uint32_t a, std::uint32_t b,
                       int kind, int remove);
