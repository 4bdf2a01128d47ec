/*
 * Turns one call with a remove flag into the matching add or remove at the media hub, or into 0
 * without a hub.
 */
#include "VideoFrameEntry.h"

#include "ChatMediaHost.h"

int RegisterVideoFrame(IChatMediaHost* media, HWND window, const QRect& frame, std::uint32_t a, std::uint32_t b,
                       int kind, int remove)
{
    if (media == nullptr)
        return 0;
    const DWORD k = static_cast<DWORD>(kind);
    if (remove)
        return media->RemoveAvRelayStream(a, b, k);
    const RECT rect = ToWinRect(frame);
    return media->AddAvRelayStream(a, b, window, rect, rect, k, k, k);
}
