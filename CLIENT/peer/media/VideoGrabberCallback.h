#pragma once

#include "WinTypes.h"

// The engine's function that receives every captured picture, on the capture's thread.
using VideoFrameHandler = void (*)(void* context, double sampleTime, BYTE* buffer, long length);

// Where a camera hands each picture: straight on to the frame handler, on the thread that delivers it.
class CVideoGrabberCallback {
public:
    static constexpr int kInvalidPointer = -1;

    void SetHandler(VideoFrameHandler handler, void* context)
    {
        m_handler = handler;
        m_context = context;
    }

    // Whole samples are not used; pictures come as buffers.
    int SampleCB(double, void*) { return 0; }
    // kInvalidPointer for a null buffer, else 0 once the handler has had the picture.
    int BufferCB(double sampleTime, BYTE* buffer, long length)
    {
        if (!buffer)
            return kInvalidPointer;
        if (m_handler)
            m_handler(m_context, sampleTime, buffer, length);
        return 0;
    }

private:
    VideoFrameHandler m_handler = nullptr;
    void* m_context = nullptr;
};
