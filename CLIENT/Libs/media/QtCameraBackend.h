#pragma once

#include "CameraBackend.h"

// The system's cameras through Qt Multimedia (QCamera, QMediaCaptureSession, QVideoSink), in the order
// QMediaDevices lists them. Open them on the user-interface thread.
class CQtCameraBackend final : public IVideoCameraBackend {
public:
    std::vector<std::string> DeviceNames() override;
    std::unique_ptr<IVideoCameraStream> Open(int device, int width, int height, int rate,
                                             CVideoGrabberCallback& grabber) override;
};
