#pragma once

#include "WinTypes.h"

struct RemoteVideoContext;

// Where the video engine hands the local video, on the capture's thread.
class IVideoSink {
public:
    // Each encoded local frame, its 16-byte header included.
    virtual void OnEncodedFrame(const BYTE* bytes, int length, int reserved) = 0;
    // Each converted local picture: 24-bit BGR, bottom-up, of the capture's size.
    virtual void OnLocalFrame(const BYTE* picture) = 0;

protected:
    ~IVideoSink() = default;
};

// The process's one video engine: camera capture, MPEG-4 coding, and the drawing of local and received
// pictures into windows of the window table.
class IVideoEngine {
public:
    // The sink for the local video (nullptr for none); any thread.
    virtual void SetSink(IVideoSink* sink) = 0;
    // Starts the camera with the stored settings; the arguments besides parent are not used. 1 started, 0
    // failed. User-interface thread, as are StopCapture, OpenRemote and CloseRemote.
    virtual int StartCapture(int width, int height, int rate, int flags, HWND parent) = 0;
    // A decoder and display for one window that shows a peer; nullptr when the decoder cannot be made.
    virtual RemoteVideoContext* OpenRemote(int width, int height, int codec, HWND window) = 0;
    // Frees a context; nothing for nullptr.
    virtual void CloseRemote(RemoteVideoContext* context) = 0;
    virtual void StopCapture() = 0;
    // Draws a local picture (from OnLocalFrame) into rect of window; nothing without a running capture.
    virtual void ShowLocal(const BYTE* picture, HWND window, const RECT& rect) = 0;
    // Number of cameras.
    virtual int ProbeDevice() = 0;
    // Decodes one received frame and draws it into rect of window, or with keepAspect into the whole
    // window; frames that are malformed or outside the context's chain are dropped. One thread at a time
    // per context.
    virtual void ShowRemoteFrame(RemoteVideoContext* context, HWND window, const RECT& rect, const BYTE* bytes,
                                 int length, int keepAspect) = 0;
    virtual void Reserved(int, int, int, int) = 0;

protected:
    ~IVideoEngine() = default;
};

// The engine; it lives until the program ends.
IVideoEngine* VideoEngineGet();
