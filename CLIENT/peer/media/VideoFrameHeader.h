#pragma once

#include "WinTypes.h"

// The header in front of every encoded video frame. Format 3 (16 bytes) is what the engine sends; the
// older format 2 (24 bytes) is still accepted from peers. Multi-byte fields are little-endian.
constexpr int kVideoFrameHeaderSize = 16;
constexpr int kVideoFrameHeaderSize2 = 24;
constexpr BYTE kVideoFrameFormat = 3;
constexpr BYTE kVideoFrameFormat2 = 2;

struct VideoFrameInfo {
    int format = 0;             // 3, or 2 for the older layout
    int framesSinceKey = 0;     // 0: this frame is a key frame
    int keyFrameCount = 0;      // count of the key frame this frame follows
    int codec = 0;              // 2: MPEG-4
    int width = 0;
    int height = 0;
    DWORD tick = 0;             // format 3 only: when the frame was encoded
    int dataLength = 0;         // bytes of encoded data behind the header
    const BYTE* data = nullptr; // the encoded data, inside the received bytes
};

// The key frame count a new key frame carries: 1 to 254, then 0, so that no frame ever carries 255.
DWORD NextKeyFrameCount(DWORD count);

// Writes the 16-byte format-3 header; the counters and the length keep their low 8 or 16 bits.
void WriteVideoFrameHeader(BYTE* out, int framesSinceKey, int keyFrameCount, int width, int height, DWORD tick,
                           int dataLength);
// Writes the 24-byte format-2 header, as older peers sent it.
void WriteVideoFrameHeader2(BYTE* out, int framesSinceKey, int keyFrameCount, int width, int height,
                            int dataLength);

// Reads a received frame's header. False, with a reason for the trace, when the frame is not one the
// engine can decode: an unknown format or codec, a picture size the engine does not offer, or a data
// length of 0 or beyond the bytes received.
bool ReadVideoFrameHeader(const BYTE* bytes, int length, VideoFrameInfo& info, const char** reason);

// The capture sizes the engine offers; a received frame must have one of them.
bool IsOfferedVideoSize(int width, int height);
