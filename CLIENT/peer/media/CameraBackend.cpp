/*
 * Chooses the cameras in use: an installed backend, or else one shared system backend that
 * forwards to the object made by the media library's export. The library is asked for on first
 * use.
 */
#include "CameraBackend.h"

#include "MediaModule.h"

#include <mutex>

namespace {

// The system's cameras; none when the media library has none or cannot be loaded.
class CSystemCameraBackend final : public IVideoCameraBackend {
public:
    std::vector<std::string> DeviceNames() override
    {
        IVideoCameraBackend* cameras = Cameras();
        return cameras ? cameras->DeviceNames() : std::vector<std::string>();
    }

    std::unique_ptr<IVideoCameraStream> Open(int device, int width, int height, int rate,
                                             CVideoGrabberCallback& grabber) override
    {
        IVideoCameraBackend* cameras = Cameras();
        if (!cameras || cameras->DeviceNames().empty())
            return nullptr;
        return cameras->Open(device, width, height, rate, grabber);
    }

private:
    IVideoCameraBackend* Cameras()
    {
        // One attempt per object: if the export is missing, the flag is spent all the same and
        // later calls get null without another try.
        std::call_once(m_loading, [this] {
            const auto create =
                reinterpret_cast<PFN_CreateVideoCameraBackend>(MediaModuleExport(kCreateVideoCameraBackendExport));
            if (create)
                m_cameras.reset(create());
        });
        return m_cameras.get();
    }

    std::once_flag m_loading;
    std::unique_ptr<IVideoCameraBackend> m_cameras;
};

std::mutex g_mutex;
std::shared_ptr<IVideoCameraBackend> g_installed;

} // namespace

std::shared_ptr<IVideoCameraBackend> CurrentVideoCameraBackend()
{
    std::lock_guard lock(g_mutex);
    if (g_installed)
        return g_installed;
    // Made on first need and kept, so callers share one loaded camera object.
    static const auto system = std::make_shared<CSystemCameraBackend>();
    return system;
}

std::shared_ptr<IVideoCameraBackend> SetVideoCameraBackend(std::shared_ptr<IVideoCameraBackend> backend)
{
    std::lock_guard lock(g_mutex);
    // After the swap the parameter holds the previous backend, which leaves with the caller
    // instead of being destroyed under the lock.
    std::swap(g_installed, backend);
    return backend;
}
