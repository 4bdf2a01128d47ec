#include "SystemMixer.h"

#include "AlsaMixer.h"
#include "PulseMixer.h"

namespace {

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
    if (std::unique_ptr<ISystemMixer> pulse = CPulseMixer::Connect(choice.pulseServer))
        return pulse;
    if (choice.alsaCard.empty())
        return nullptr;
    return CAlsaMixer::Open(choice.alsaCard);
}

void SetSystemMixerChoice(const SystemMixerChoice& choice)
{
    Choice() = choice;
}

const SystemMixerChoice& SystemMixerChoiceInUse()
{
    return Choice();
}
