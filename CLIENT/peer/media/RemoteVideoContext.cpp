/*
 * Takes a peer's video frames from received bytes to the window. Each frame has its header read,
 * is checked against the chain of frames, gets a decoder of its size, is decoded, turned over if
 * its format needs it, and drawn. The context carries the decoder and the chain state from one
 * call to the next, so frames must be passed in the order they were sent.
 */
#include "RemoteVideoContext.h"

#include "PixelConvert.h"
#include "VideoFormat.h"
#include "VideoFrameHeader.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcRemoteVideo, "vorlan.peer.video")

namespace {

bool FollowFrameSize(RemoteVideoContext& context, int width, int height)
{
    if (context.decoder && context.width == width && context.height == height)
        return true;
    // The old decoder goes first and the new one is stored only once it is open. After a failure
    // the context has none, so the next call tries again even for the same size.
    context.decoder.reset();
    auto decoder = std::make_unique<CXvidCodec>(context.codec);
    if (!decoder->Init() || !decoder->OpenDecoder(width, height))
        return false;
    context.decoder = std::move(decoder);
    context.width = width;
    context.height = height;
    return true;
}

// Whether the frame continues the context's chain; a key frame starts a new one.
bool TakeIntoChain(RemoteVideoContext& context, const VideoFrameInfo& info)
{
    if (info.framesSinceKey == 0) {
        context.keyFrameCount = info.keyFrameCount;
        context.lastFrame = 0;
        context.broken = false;
        return true;
    }
    // A frame with another key-frame count is dropped without breaking the chain, so a straggler
    // from an earlier key frame does no harm to the current one.
    if (context.broken || info.keyFrameCount != context.keyFrameCount)
        return false;
    const int mask = info.format == kVideoFrameFormat ? 0xFF : 0xFFFF;
    // After frame 4 only 5 is taken. A 6, or a second 4, breaks the chain, and then even the right
    // number is refused until a key frame.
    if (info.framesSinceKey != ((context.lastFrame + 1) & mask)) {
        context.broken = true;
        return false;
    }
    context.lastFrame = info.framesSinceKey;
    return true;
}

} // namespace

std::unique_ptr<RemoteVideoContext> OpenRemoteVideoContext(int width, int height)
{
    auto context = std::make_unique<RemoteVideoContext>();
    if (!FollowFrameSize(*context, width, height))
        return nullptr;
    return context;
}

bool ShowRemoteVideoFrame(RemoteVideoContext& context, HWND window, const RECT& rect, const BYTE* bytes, int length,
                          bool keepAspect)
{
    if (!window || !bytes || length <= kVideoFrameHeaderSize)
        return false;
    VideoFrameInfo info;
    const char* reason = "";
    if (!ReadVideoFrameHeader(bytes, length, info, &reason)) {
        qCWarning(lcRemoteVideo, "video frame of %d bytes dropped: %s", length, reason);
        return false;
    }
    if (!TakeIntoChain(context, info))
        return false;
    const BYTE* picture = nullptr;
    int consumed = 0;
    if (!FollowFrameSize(context, info.width, info.height) ||
        !context.decoder->Decode(info.data, info.dataLength, &picture, &consumed)) {
        // A frame that does not decode leaves nothing for the next P-frames to build on.
        context.broken = true;
        return false;
    }
    if (info.format == kVideoFrameFormat2) {
        const std::size_t bytesNeeded = static_cast<std::size_t>(Bgr24Stride(info.width)) * info.height;
        // The decoder hands out its picture as const and FlipBgr24 works in place, so a copy is
        // turned over. It lives in the context and lasts through Draw.
        context.flipped.assign(picture, picture + bytesNeeded);
        FlipBgr24(context.flipped.data(), info.width, info.height);
        picture = context.flipped.data();
    }
    context.display.Draw(window, rect, picture, info.width, info.height, keepAspect);
    return true;
}
