/*
 * Reads the stored video choices from the registry and turns each into a value from a fixed set or
 * range, with a default for the rest.
 */
#include "VideoSettings.h"

#include "Registry.h"
#include "XvidCodec.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kVideoKey = "SOFTWARE\\vorlan\\im_call";

// Text that is no number reads as 0.
int ReadNumber(const char* name)
{
    const std::optional<std::string> text = RegGetString(RegHive::LocalMachine, kVideoKey, name);
    return text ? std::atoi(text->c_str()) : 0;
}

// The stored width alone selects the pair; a stored height is not read. Only exact matches count,
// so 321 gives 176 x 144.
void CaptureSize(int videoWidth, int* width, int* height)
{
    switch (videoWidth) {
    case 320:
        *width = 320, *height = 240;
        break;
    case 352:
        *width = 352, *height = 288;
        break;
    case 360:
        *width = 360, *height = 240;
        break;
    case 640:
        *width = 640, *height = 480;
        break;
    case 720:
        *width = 720, *height = 576;
        break;
    default:
        *width = 176, *height = 144;
        break;
    }
}

} // namespace

int ReadVideoSettings(int* width, int* height, int* rate, int* device, int* codec)
{
    // Tells a missing key, which returns 0, from a missing value, which gets its default.
    if (!RegKeyExists(RegHive::LocalMachine, kVideoKey))
        return 0;
    CaptureSize(ReadNumber("VideoWidth"), width, height);
    // Other rates are not rounded to a neighbour: 10 gives 3, not 9.
    const int frames = ReadNumber("VideoFrames");
    *rate = (frames == 6 || frames == 9 || frames == 12) ? frames : 3;
    *device = std::max(ReadNumber("VideoDevice"), 0);
    *codec = CXvidCodec::kCodecId;
    return 1;
}
