#pragma once

#include "VideoDisplay.h"
#include "WinTypes.h"
#include "XvidCodec.h"

#include <memory>
#include <vector>

// The decoder and display of one window that shows a peer's video, with the state of the chain of
// frames it follows: a P-frame is only decoded when it is the next one after the key frame the context
// last took; a gap breaks the chain until the next key frame.
struct RemoteVideoContext {
    std::unique_ptr<CXvidCodec> decoder;
    int width = 320;
    int height = 240;
    int codec = CXvidCodec::kCodecId;
    CVideoDisplay display;
    int keyFrameCount = 0;
    int lastFrame = 0;
    // Set from the start: nothing is shown before the first key frame.
    bool broken = true;
    std::vector<BYTE> flipped;
};

// A context with a decoder for width x height; nullptr when the decoder cannot be made.
std::unique_ptr<RemoteVideoContext> OpenRemoteVideoContext(int width, int height);

// Decodes one received frame (16-byte header and data, or the older 24-byte header) and draws it into
// rect of window, or with keepAspect into the whole window. False when the frame was dropped: it was
// malformed (traced), not decodable, or outside the context's chain.
bool ShowRemoteVideoFrame(RemoteVideoContext& context, HWND window, const RECT& rect, const BYTE* bytes, int length,
                          bool keepAspect);
