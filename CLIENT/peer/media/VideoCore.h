#pragma once

#include "VideoCapture.h"
#include "VideoDisplay.h"
#include "WinTypes.h"
#include "XvidCodec.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The video engine's inside: the running capture, the conversion of its pictures to bottom-up 24-bit BGR,
// the MPEG-4 encoder with the key-frame counters, the framing of every encoded frame, and the display of
// the local picture. Capture start and stop belong to the user-interface thread; the local frame flow runs
// on the capture's thread.
class CVideoCore {
public:
    using FrameCallback = void (*)(void* context, const BYTE* bytes, int length);
    using PictureCallback = void (*)(void* context, const BYTE* picture, int width, int height);

    CVideoCore() = default;
    ~CVideoCore();
    CVideoCore(const CVideoCore&) = delete;
    CVideoCore& operator=(const CVideoCore&) = delete;

    void SetFrameCallback(FrameCallback callback, void* context);
    void SetPictureCallback(PictureCallback callback, void* context);

    // Starts the camera with the stored settings (320 x 240, 3 frames per second, camera 0 without them),
    // its picture window a child of parent. 1 started; 0 when a capture exists already, or the camera or
    // the encoder cannot be opened (a capture that failed stays until StopCapture).
    int StartCapture(HWND parent);
    // Stops and forgets the capture. The encoder stays open, and the key-frame counters go on.
    void StopCapture();
    // Number of cameras, as the first call found them.
    int ProbeDevice();
    // Draws a converted local picture into rect of window; nothing without a running capture.
    void ShowLocal(const BYTE* picture, HWND window, const RECT& rect);

private:
    static void OnCapturedFrame(void* context, double sampleTime, BYTE* buffer, long length);
    void LocalFrame(const BYTE* buffer, long length);
    const BYTE* ConvertPicture(const BYTE* buffer, long length);
    void SendEncoded(const BYTE* picture);

    std::mutex m_mutex; // the encoder, the buffers and the counters
    std::unique_ptr<CXvidCodec> m_encoder;
    std::vector<BYTE> m_picture;
    std::vector<BYTE> m_frame;
    DWORD m_framesSinceKey = 0;
    DWORD m_keyFrameCount = 0;

    std::unique_ptr<CVideoCapture> m_capture;
    std::unique_ptr<CVideoCapture> m_deviceList;
    std::atomic<bool> m_running{ false };
    std::atomic<int> m_width{ 320 };
    std::atomic<int> m_height{ 240 };
    std::atomic<int> m_format{ 11 };

    std::atomic<FrameCallback> m_frameCallback{ nullptr };
    std::atomic<void*> m_frameContext{ nullptr };
    std::atomic<PictureCallback> m_pictureCallback{ nullptr };
    std::atomic<void*> m_pictureContext{ nullptr };

    CVideoDisplay m_localDisplay;
};
