#pragma once

#include <memory>
#include <string>
#include <vector>

class CVideoGrabberCallback;

// A camera opened for capture. Pictures reach the grabber on a thread of the stream's own between Start
// and Stop; once Stop returns, none comes any more.
class IVideoCameraStream {
public:
    virtual ~IVideoCameraStream() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // The pictures as they are delivered.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int FormatCode() const = 0;
};

// The cameras a capture can open.
class IVideoCameraBackend {
public:
    virtual ~IVideoCameraBackend() = default;
    virtual std::vector<std::string> DeviceNames() = 0;
    // Opens camera device for pictures of about width x height at rate frames per second.
    virtual std::unique_ptr<IVideoCameraStream> Open(int device, int width, int height, int rate,
                                                     CVideoGrabberCallback& grabber) = 0;
};

// The cameras in use: those SetVideoCameraBackend installed (the tests' test pattern), else the system's (the
// media library's, loaded when the cameras are first listed or opened; none when it cannot be loaded).
std::shared_ptr<IVideoCameraBackend> CurrentVideoCameraBackend();
// Installs backend (nullptr goes back to the system's) and returns the one installed before.
std::shared_ptr<IVideoCameraBackend> SetVideoCameraBackend(std::shared_ptr<IVideoCameraBackend> backend);

// The media library's export that makes the system's cameras; the caller owns what it returns.
using PFN_CreateVideoCameraBackend = IVideoCameraBackend* (*)();
inline constexpr char kCreateVideoCameraBackendExport[] = "VorCreateVideoCameraBackend";
