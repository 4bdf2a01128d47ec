#pragma once

#include "WinTypes.h"

#include <memory>
#include <string>

// The system's mixer as far as the call windows need it: the volume and mute of the default output
// device (speaker line) and of the default input device (microphone line), on a scale of 0 to 65535.
// User-interface thread only.
class ISystemMixer {
public:
    virtual ~ISystemMixer() = default;

    // The device of the line (speaker true: the output, false: the input); empty when there is none.
    virtual std::string FindDestination(bool speaker) = 0;
    // The name of the device's volume control; empty when the device has none.
    virtual std::string FindSource(const std::string& device, bool speaker) = 0;
    virtual bool GetVolume(const std::string& device, bool speaker, DWORD& value) = 0;
    virtual bool SetVolume(const std::string& device, bool speaker, DWORD value) = 0;
    virtual bool GetMute(const std::string& device, bool speaker, bool& muted) = 0;
    virtual bool SetMute(const std::string& device, bool speaker, bool muted) = 0;
};

// Which system mixer the lines use: a PulseAudio server (its address, empty for the user's default),
// else ALSA's mixer of the card; neither when use is false.
struct SystemMixerChoice {
    bool use = false;
    std::string pulseServer;
    std::string alsaCard = "default";
};

// The mixer of the first that answers, or none (also when the media library cannot be loaded). The library
// is loaded only once a choice says to use a mixer.
std::unique_ptr<ISystemMixer> OpenSystemMixer(const SystemMixerChoice& choice);

// The choice MixerOpen applies when it is given none. Nothing is used until the program chooses: a test
// never touches the machine's volumes unless it says which server to use.
void SetSystemMixerChoice(const SystemMixerChoice& choice);
const SystemMixerChoice& SystemMixerChoiceInUse();

// The media library's exports that open the mixers: a PulseAudio server's by its address (empty for the
// user's default; a server is never started) and an ALSA card's by name. nullptr when it does not answer;
// the caller owns what they return.
using PFN_OpenSystemMixer = ISystemMixer* (*)(const std::string& place);
inline constexpr char kConnectPulseMixerExport[] = "VorConnectPulseMixer";
inline constexpr char kOpenAlsaMixerExport[] = "VorOpenAlsaMixer";
