#pragma once

#include "SystemMixer.h"
#include "WinTypes.h"

#include <string>

class CVoiceKit;

// The volumes the call windows show: a line's scale runs from 0 to 65535.
constexpr DWORD MIXER_VOLUME_MIN = 0;
constexpr DWORD MIXER_VOLUME_MAX = 65535;
constexpr int MIXER_LINE_MIC = 0;
constexpr int MIXER_LINE_SPEAKER = 1;

// One volume: the speakers or the microphone. With a system mixer the line is the default output or input
// device's own volume and mute; without one (or when the mixer has no such device) the voice kit's level,
// which the kit passes on to the devices it has open.
class CMixerLine {
public:
    CMixerLine() = default;
    virtual ~CMixerLine() = default;
    CMixerLine(const CMixerLine&) = delete;
    CMixerLine& operator=(const CMixerLine&) = delete;

    // 1; without a kit and a system mixer the line stays closed and every read and write fails.
    int Open(CVoiceKit* kit, ISystemMixer* system = nullptr);
    void Close();
    // 1 when the system mixer or else the kit has a device of the kind (speaker 1: an output, 0: an input).
    int FindControl(int speaker);
    int GetVolume(DWORD& value) const;
    // Values outside the line's range are clamped to it.
    int SetVolume(DWORD value);
    // The device's mute; only a system mixer has one.
    int GetMute(bool& muted) const;
    int SetMute(bool muted);
    DWORD Minimum() const { return m_minimum; }
    DWORD Maximum() const { return m_maximum; }
    // Whether the line is a device of the system mixer.
    bool OnSystemMixer() const { return m_onSystem; }
    const std::string& LineName() const { return m_lineName; }

private:
    CVoiceKit* m_kit = nullptr;
    ISystemMixer* m_system = nullptr;
    bool m_onSystem = false;
    bool m_speaker = false;
    std::string m_lineName;
    std::string m_controlName;
    DWORD m_minimum = MIXER_VOLUME_MIN;
    DWORD m_maximum = MIXER_VOLUME_MAX;
};

CMixerLine& MixerSpeakerLine();
CMixerLine& MixerMicLine();

// Opens both lines over the system mixer that SystemMixerChoiceInUse names, and over kit (the process's
// kit when none is given) where that mixer is not reachable or lacks the device; 1.
int MixerOpen(CVoiceKit* kit = nullptr);
// Closes both lines (tests restore the globals with it).
void MixerClose();
int MixerGetSpeakerVolume(DWORD& value, DWORD& minimum, DWORD& maximum);
int MixerGetMicVolume(DWORD& value, DWORD& minimum, DWORD& maximum);
int MixerSetSpeakerVolume(DWORD value);
int MixerSetMicVolume(DWORD value);
// Line 1 is the speaker line, any other the microphone line.
int MixerSetVolume(int line, DWORD value);
int MixerGetVolume(int line, DWORD& value, DWORD& minimum, DWORD& maximum);
int MixerGetMute(int line, bool& muted);
int MixerSetMute(int line, bool muted);
