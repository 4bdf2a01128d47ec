/*
 * Reads and sets the volume and mute switch of one sound card through ALSA's simple mixer
 * interface. Open loads the card's elements; each later call looks its element up again by name,
 * for playback or capture as the speaker flag says. Volumes are exchanged on a scale of 0 to 65535
 * and converted to the element's own range, which is queried on each call. When a read fails, the
 * caller's value is left as it was.
 */
#include "AlsaMixer.h"

#include <QLoggingCategory>

#include <alsa/asoundlib.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAlsaMixer, "vorlan.media.alsa")

namespace {

constexpr DWORD kScaleMax = 65535;
// Order is preference: PCM serves only when Master is absent or has no playback volume.
constexpr const char* kSpeakerElements[] = {"Master", "PCM"};
constexpr const char* kMicElements[] = {"Capture", "Mic"};

// Rounds to the nearest step by adding half the range before dividing: level 50 in 0 to 87 gives
// (50 * 65535 + 43) / 87 = 37664. An empty range gives 0, which also avoids dividing by zero.
DWORD ToScale(long level, long minimum, long maximum)
{
    if (maximum <= minimum)
        return 0;
    const long inside = std::clamp(level, minimum, maximum) - minimum;
    return static_cast<DWORD>((static_cast<long long>(inside) * kScaleMax + (maximum - minimum) / 2)
                              / (maximum - minimum));
}

// The way back from ToScale, rounded alike: 37664 in 0 to 87 gives (37664 * 87 + 32767) / 65535 =
// 50. Values above 65535 count as 65535.
long FromScale(DWORD value, long minimum, long maximum)
{
    const long long span = maximum - minimum;
    return minimum + static_cast<long>((std::min(value, kScaleMax) * span + kScaleMax / 2) / kScaleMax);
}

} // namespace

CAlsaMixer::~CAlsaMixer()
{
    if (m_mixer)
        snd_mixer_close(m_mixer);
}

std::unique_ptr<CAlsaMixer> CAlsaMixer::Open(const std::string& card)
{
    std::unique_ptr<CAlsaMixer> mixer(new CAlsaMixer);
    mixer->m_card = card;
    if (snd_mixer_open(&mixer->m_mixer, 0) < 0) {
        // Keeps the destructor from closing a mixer that was never opened.
        mixer->m_mixer = nullptr;
        return nullptr;
    }
    // The order matters: loading builds the elements from the attached card and the registered
    // class. On failure the unique_ptr's destructor closes the mixer.
    if (snd_mixer_attach(mixer->m_mixer, card.c_str()) < 0 || snd_mixer_selem_register(mixer->m_mixer, nullptr, nullptr) < 0
        || snd_mixer_load(mixer->m_mixer) < 0) {
        qCInfo(lcAlsaMixer) << "no ALSA mixer on" << QString::fromStdString(card);
        return nullptr;
    }
    return mixer;
}

snd_mixer_elem_t* CAlsaMixer::Element(bool speaker) const
{
    for (const char* name : speaker ? kSpeakerElements : kMicElements) {
        snd_mixer_selem_id_t* id = nullptr;
        // Taken from this function's stack, so it needs no free, but the space is given back only
        // on return, not after each pass.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* element = snd_mixer_find_selem(m_mixer, id);
        // The name alone is not enough, as an element may have just a switch, or a volume for the
        // other direction only.
        const bool hasVolume = element
            && (speaker ? snd_mixer_selem_has_playback_volume(element) : snd_mixer_selem_has_capture_volume(element));
        if (hasVolume)
            return element;
    }
    return nullptr;
}

std::string CAlsaMixer::FindDestination(bool speaker)
{
    return Element(speaker) ? m_card : std::string();
}

// Gives a name only for the card this mixer was opened on, the same string that FindDestination
// returns.
std::string CAlsaMixer::FindSource(const std::string& device, bool speaker)
{
    snd_mixer_elem_t* element = device == m_card ? Element(speaker) : nullptr;
    return element ? snd_mixer_selem_get_name(element) : std::string();
}

bool CAlsaMixer::GetVolume(const std::string&, bool speaker, DWORD& value)
{
    snd_mixer_elem_t* element = Element(speaker);
    long minimum = 0;
    long maximum = 0;
    long level = 0;
    if (!element)
        return false;
    // The front left channel speaks for the whole element; SetVolume writes all channels alike, so
    // they agree after a set from here.
    const bool read = speaker
        ? snd_mixer_selem_get_playback_volume_range(element, &minimum, &maximum) >= 0
              && snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &level) >= 0
        : snd_mixer_selem_get_capture_volume_range(element, &minimum, &maximum) >= 0
              && snd_mixer_selem_get_capture_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &level) >= 0;
    if (read)
        value = ToScale(level, minimum, maximum);
    return read;
}

bool CAlsaMixer::SetVolume(const std::string&, bool speaker, DWORD value)
{
    snd_mixer_elem_t* element = Element(speaker);
    long minimum = 0;
    long maximum = 0;
    if (!element)
        return false;
    if (speaker)
        return snd_mixer_selem_get_playback_volume_range(element, &minimum, &maximum) >= 0
               && snd_mixer_selem_set_playback_volume_all(element, FromScale(value, minimum, maximum)) >= 0;
    return snd_mixer_selem_get_capture_volume_range(element, &minimum, &maximum) >= 0
           && snd_mixer_selem_set_capture_volume_all(element, FromScale(value, minimum, maximum)) >= 0;
}

bool CAlsaMixer::GetMute(const std::string&, bool speaker, bool& muted)
{
    snd_mixer_elem_t* element = Element(speaker);
    int on = 1;
    if (!element)
        return false;
    // An element may have a volume but no switch; the call then returns false.
    const bool read = speaker
        ? snd_mixer_selem_has_playback_switch(element)
              && snd_mixer_selem_get_playback_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0
        : snd_mixer_selem_has_capture_switch(element)
              && snd_mixer_selem_get_capture_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0;
    // The switch is on while sound passes, so 0 means muted.
    if (read)
        muted = on == 0;
    return read;
}

bool CAlsaMixer::SetMute(const std::string&, bool speaker, bool muted)
{
    snd_mixer_elem_t* element = Element(speaker);
    if (!element)
        return false;
    if (speaker)
        return snd_mixer_selem_has_playback_switch(element)
               && snd_mixer_selem_set_playback_switch_all(element, muted ? 0 : 1) >= 0;
    return snd_mixer_selem_has_capture_switch(element) && snd_mixer_selem_set_capture_switch_all(element, muted ? 0 : 1) >= 0;
}
