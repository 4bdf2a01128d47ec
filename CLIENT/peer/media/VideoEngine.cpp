/*
 * Connects the capture core to the sink the program sets, through a single engine object for the
 * process. The core calls two static functions with the engine as context, and these pass its
 * encoded frames and converted pictures on. Remote contexts do not go through the core: each is
 * decoded and drawn by itself.
 */
#include "VideoEngine.h"

#include "RemoteVideoContext.h"
#include "VideoCore.h"

#include <atomic>

namespace {

class CVideoEngine final : public IVideoEngine {
public:
    CVideoEngine()
    {
        m_core.SetFrameCallback(&CVideoEngine::ForwardFrame, this);
        m_core.SetPictureCallback(&CVideoEngine::ForwardPicture, this);
    }
    // Runs before the members are destroyed, so the sink pointer and the core still exist while
    // the capture stops.
    ~CVideoEngine() { m_core.StopCapture(); }

    void SetSink(IVideoSink* sink) override { m_sink = sink; }

    int StartCapture(int, int, int, int, HWND parent) override { return m_core.StartCapture(parent); }

    RemoteVideoContext* OpenRemote(int width, int height, int, HWND) override
    {
        // Ownership passes to the caller, who must give the context back through CloseRemote.
        return OpenRemoteVideoContext(width, height).release();
    }

    void CloseRemote(RemoteVideoContext* context) override { delete context; }

    void StopCapture() override { m_core.StopCapture(); }

    void ShowLocal(const BYTE* picture, HWND window, const RECT& rect) override
    {
        m_core.ShowLocal(picture, window, rect);
    }

    int ProbeDevice() override { return m_core.ProbeDevice(); }

    void ShowRemoteFrame(RemoteVideoContext* context, HWND window, const RECT& rect, const BYTE* bytes, int length,
                         int keepAspect) override
    {
        if (context)
            ShowRemoteVideoFrame(*context, window, rect, bytes, length, keepAspect != 0);
    }

    void Reserved(int, int, int, int) override {}

private:
    static void ForwardFrame(void* context, const BYTE* bytes, int length)
    {
        // The pointer is loaded once, so a SetSink(nullptr) between test and call cannot make it
        // null.
        if (IVideoSink* sink = static_cast<CVideoEngine*>(context)->m_sink)
            sink->OnEncodedFrame(bytes, length, 0);
    }

    static void ForwardPicture(void* context, const BYTE* picture, int, int)
    {
        if (IVideoSink* sink = static_cast<CVideoEngine*>(context)->m_sink)
            sink->OnLocalFrame(picture);
    }

    // Atomic because it may be set on one thread while the capture's thread reads it.
    std::atomic<IVideoSink*> m_sink{ nullptr };
    CVideoCore m_core;
};

} // namespace

IVideoEngine* VideoEngineGet()
{
    static CVideoEngine engine;
    return &engine;
}
