#pragma once

#include "SystemMixer.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

// ALSA's mixer of one card, for machines without a PulseAudio server: the "Master" (else "PCM") playback
// element is the speaker line, the "Capture" (else "Mic") capture element the microphone line.
class CAlsaMixer final : public ISystemMixer {
public:
    ~CAlsaMixer() override;

    // The card's mixer, or none when the card has no mixer to open.
    static std::unique_ptr<CAlsaMixer> Open(const std::string& card);

    std::string FindDestination(bool speaker) override;
    std::string FindSource(const std::string& device, bool speaker) override;
    bool GetVolume(const std::string& device, bool speaker, DWORD& value) override;
    bool SetVolume(const std::string& device, bool speaker, DWORD value) override;
    bool GetMute(const std::string& device, bool speaker, bool& muted) override;
    bool SetMute(const std::string& device, bool speaker, bool muted) override;

private:
    CAlsaMixer() = default;
    // The first element of the line that has a volume of that direction, or none.
    snd_mixer_elem_t* Element(bool speaker) const;

    snd_mixer_t* m_mixer = nullptr;
    std::string m_card;
};
