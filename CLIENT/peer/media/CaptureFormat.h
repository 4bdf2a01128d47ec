#pragma once

#include <vector>

// One format a camera offers, by the engine's format code.
struct CaptureFormat {
    int width;
    int height;
    int code;
};

// Which offered format a capture uses: 24-bit RGB, I420, YV12, YUY2, UYVY, YVYU in this order; for each,
// first one of exactly the wanted size, then any of that format. -1 when none of them is offered.
int ChooseCaptureFormat(const std::vector<CaptureFormat>& offered, int width, int height);
