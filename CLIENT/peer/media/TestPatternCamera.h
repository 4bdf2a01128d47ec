#pragma once

#include "CameraBackend.h"
#include "WinTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct PatternColour {
    BYTE red;
    BYTE green;
    BYTE blue;
};

// The test pattern: eight colour bars (white, yellow, cyan, green, magenta, red, blue, black) over the top
// three quarters, moving 8 pixels to the left with every frame, above a white left half and a black right
// half, so that a picture drawn upside down or mirrored shows.
PatternColour TestPatternColour(int frameIndex, int x, int y, int width, int height);
// Frame frameIndex of the pattern in the engine's format code: 24-bit BGR bottom-up with rows of whole
// words; I420 and YV12 in video range (as the codec library converts them); the packed formats in the
// full range of the engine's own converters. Empty for an unknown format code or an odd size.
std::vector<BYTE> DrawTestPattern(int frameIndex, int width, int height, int formatCode);

// Cameras that show the test pattern, at the size and rate asked for and in a chosen format code. They
// stand in when the system has no camera, and tests use them.
class CTestPatternCameras final : public IVideoCameraBackend {
public:
    enum class Pacing {
        OwnThread, // a thread of the camera's own delivers a picture at once and then one per frame time
        Stepped,   // each StepFrame delivers the next picture on the calling thread
    };

    explicit CTestPatternCameras(int formatCode = 11, Pacing pacing = Pacing::OwnThread, int devices = 1);
    ~CTestPatternCameras() override;

    // Stepped cameras: the running camera's next picture; false when none runs.
    bool StepFrame();
    int FramesDelivered() const { return m_delivered; }

    std::vector<std::string> DeviceNames() override;
    std::unique_ptr<IVideoCameraStream> Open(int device, int width, int height, int rate,
                                             CVideoGrabberCallback& grabber) override;

    class CStream;

private:
    friend class CStream;

    int m_formatCode;
    Pacing m_pacing;
    int m_devices;
    std::atomic<int> m_delivered{ 0 };
    std::mutex m_mutex;         // the running stepped camera
    CStream* m_stepped = nullptr;
};
