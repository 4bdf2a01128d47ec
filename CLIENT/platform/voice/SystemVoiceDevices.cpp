/*
 * Puts off loading the media library until a device is asked for, then forwards each call to the
 * device object it creates. When that object is missing, the name lists are empty and opening
 * gives nullptr.
 */
#include "SystemVoiceDevices.h"

#include "MediaModule.h"

#include <mutex>

namespace {

class CSystemVoiceDevices final : public IVoiceDevices {
public:
    std::vector<std::string> InputNames() override
    {
        IVoiceDevices* devices = Loaded();
        return devices ? devices->InputNames() : std::vector<std::string>();
    }

    std::vector<std::string> OutputNames() override
    {
        IVoiceDevices* devices = Loaded();
        return devices ? devices->OutputNames() : std::vector<std::string>();
    }

    std::unique_ptr<IVoiceInput> OpenInput(int index) override
    {
        IVoiceDevices* devices = Loaded();
        return devices ? devices->OpenInput(index) : nullptr;
    }

    std::unique_ptr<IVoiceOutput> OpenOutput(int index) override
    {
        IVoiceDevices* devices = Loaded();
        return devices ? devices->OpenOutput(index) : nullptr;
    }

private:
    // Asked on the user-interface thread, opened on the kit's audio thread.
    IVoiceDevices* Loaded()
    {
        // Two threads may ask first at the same moment: one loads while the other waits. A load
        // that yields nothing is not repeated, so this object then stays without devices.
        std::call_once(m_loading, [this] {
            if (const auto create =
                    reinterpret_cast<PFN_CreateVoiceDevices>(MediaModuleExport(kCreateVoiceDevicesExport)))
                m_devices.reset(create());
        });
        return m_devices.get();
    }

    std::once_flag m_loading;
    std::unique_ptr<IVoiceDevices> m_devices;
};

} // namespace

std::shared_ptr<IVoiceDevices> SystemVoiceDevices()
{
    // Each call returns a new object with its own load state.
    return std::make_shared<CSystemVoiceDevices>();
}
