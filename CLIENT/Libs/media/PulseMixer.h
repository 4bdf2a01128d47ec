#pragma once

#include "SystemMixer.h"

struct pa_context;
struct pa_mainloop;
struct pa_operation;

// The mixer of a PulseAudio server: the default sink is the speaker line, the default source the
// microphone line. Every request waits for its answer at most a short while.
class CPulseMixer final : public ISystemMixer {
public:
    ~CPulseMixer() override;

    // Connected to the server (empty: the user's default; a server is never started), or none.
    static std::unique_ptr<CPulseMixer> Connect(const std::string& server);

    std::string FindDestination(bool speaker) override;
    std::string FindSource(const std::string& device, bool speaker) override;
    bool GetVolume(const std::string& device, bool speaker, DWORD& value) override;
    bool SetVolume(const std::string& device, bool speaker, DWORD value) override;
    bool GetMute(const std::string& device, bool speaker, bool& muted) override;
    bool SetMute(const std::string& device, bool speaker, bool muted) override;

    // What a device answered; filled by the info callbacks.
    struct DeviceState {
        bool found = false;
        std::string description;
        unsigned channels = 0;
        unsigned volume = 0;
        bool muted = false;
    };

private:
    CPulseMixer() = default;
    bool WaitReady();
    // Runs the operation (and the callbacks it fills its answer with) to its end; false when it is none,
    // fails or takes too long.
    bool Finish(pa_operation* operation);
    bool Query(const std::string& device, bool speaker, DeviceState& state);

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};
