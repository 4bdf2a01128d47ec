/*
 * Opens a system mixer through functions that the media library exports, and keeps the
 * process-wide choice of which one to open.
 */
#include "SystemMixer.h"

#include "MediaModule.h"

namespace {

std::unique_ptr<ISystemMixer> OpenMixer(const char* exportName, const std::string& place)
{
    // A missing export is treated like a mixer that does not answer.
    const auto open = reinterpret_cast<PFN_OpenSystemMixer>(MediaModuleExport(exportName));
    return std::unique_ptr<ISystemMixer>(open ? open(place) : nullptr);
}

SystemMixerChoice& Choice()
{
    static SystemMixerChoice choice;
    return choice;
}

} // namespace

std::unique_ptr<ISystemMixer> OpenSystemMixer(const SystemMixerChoice& choice)
{
    if (!choice.use)
        return nullptr;
    if (std::unique_ptr<ISystemMixer> pulse = OpenMixer(kConnectPulseMixerExport, choice.pulseServer))
        return pulse;
    // An empty card name switches off the fallback to ALSA.
    if (choice.alsaCard.empty())
        return nullptr;
    return OpenMixer(kOpenAlsaMixerExport, choice.alsaCard);
}

void SetSystemMixerChoice(const SystemMixerChoice& choice)
{
    Choice() = choice;
}

const SystemMixerChoice& SystemMixerChoiceInUse()
{
    return Choice();
}
