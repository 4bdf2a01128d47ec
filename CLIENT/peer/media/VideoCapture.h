#pragma once

#include "CameraBackend.h"
#include "VideoGrabberCallback.h"
#include "WinTypes.h"

#include <memory>
#include <string>
#include <vector>

// Takes pictures from a camera and hands each, on the capture's own thread, to the frame handler.
// Building, starting and stopping belong to the user-interface thread.
class CVideoCapture {
public:
    static constexpr int kMostDevices = 10;

    CVideoCapture();
    virtual ~CVideoCapture();
    CVideoCapture(const CVideoCapture&) = delete;
    CVideoCapture& operator=(const CVideoCapture&) = delete;

    // Wanted size, format code and rate (3 frames per second for a rate below 1).
    void SetSize(int width, int height, int formatCode, int rate);
    void SetDevice(int deviceIndex, HWND ownerWindow);
    void SetFrameHandler(VideoFrameHandler handler, void* context);

    // Opens the camera (camera 0 for an index beyond the list) in the format it chooses; 1, or 0 when
    // already built or when the camera cannot be opened.
    int BuildGraph();
    // 1 once pictures flow (at once when already running), else 0. The rectangle of the preview the
    // pictures would show in is kept; the engine gives an empty one.
    int Start(HWND ownerWindow, const RECT& rect);
    // Stops the pictures and closes the camera.
    void Stop();

    // The size, format and bits per pixel of the pictures delivered.
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFormat() const { return m_formatCode; }
    int GetBitCount() const { return m_bitCount; }

    // Number of cameras (at most kMostDevices kept).
    int ListDevices();
    // 1 with the name of camera index (0 to 9) once listed, else 0.
    int GetDeviceName(std::string* name, int index) const;

private:
    std::shared_ptr<IVideoCameraBackend> m_backend;
    std::unique_ptr<IVideoCameraStream> m_stream;
    CVideoGrabberCallback m_grabber;
    std::vector<std::string> m_deviceNames;
    int m_deviceCount = 0;
    int m_deviceIndex = 0;
    HWND m_ownerWindow = 0;
    RECT m_videoRect{};
    int m_formatCode = 11;
    int m_bitCount = 24;
    int m_width = 320;
    int m_height = 240;
    int m_rate = 3;
    bool m_running = false;
    bool m_graphBuilt = false;
};
