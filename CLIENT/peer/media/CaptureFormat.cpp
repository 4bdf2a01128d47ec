/*
 * Picks a camera format by trying the codes in a fixed order, where code outranks size.
 */
#include "CaptureFormat.h"

#include "VideoFormat.h"

int ChooseCaptureFormat(const std::vector<CaptureFormat>& offered, int width, int height)
{
    const int preference[] = {VIDEO_FORMAT_RGB24, VIDEO_FORMAT_I420, VIDEO_FORMAT_YV12,
                              VIDEO_FORMAT_YUY2,  VIDEO_FORMAT_UYVY, VIDEO_FORMAT_YVYU};
    for (const int code : preference) {
        int any = -1;
        for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
            if (offered[i].code != code)
                continue;
            if (offered[i].width == width && offered[i].height == height)
                return i;
            // For 640x480, an RGB24 entry of 320x240 beats an I420 entry of exactly 640x480.
            if (any < 0)
                any = i;
        }
        if (any >= 0)
            return any;
    }
    return -1;
}
