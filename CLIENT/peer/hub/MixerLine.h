#pragma once

#include "WinTypes.h"

#include <string>

class CVoiceKit;

// The volumes the call windows show: a line's scale runs from 0 to 65535.
constexpr DWORD MIXER_VOLUME_MIN = 0;
constexpr DWORD MIXER_VOLUME_MAX = 65535;
constexpr int MIXER_LINE_MIC = 0;
constexpr int MIXER_LINE_SPEAKER = 1;

// One volume of the voice kit: the speakers (its output device) or the microphone (its input device).
// There is no system mixer here; the kit passes the level on to the open devices.
class CMixerLine {
public:
    CMixerLine() = default;
    virtual ~CMixerLine() = default;
    CMixerLine(const CMixerLine&) = delete;
    CMixerLine& operator=(const CMixerLine&) = delete;

    // 1; without a kit the line stays closed and every read and write fails.
    int Open(CVoiceKit* kit);
    void Close();
    // 1 when the kit has a device of the kind (speaker 1: an output, 0: an input).
    int FindControl(int speaker);
    int GetVolume(DWORD& value) const;
    // Values outside the line's range are clamped to it.
    int SetVolume(DWORD value);
    DWORD Minimum() const { return m_minimum; }
    DWORD Maximum() const { return m_maximum; }

private:
    CVoiceKit* m_kit = nullptr;
    bool m_speaker = false;
    std::string m_lineName;
    std::string m_controlName;
    DWORD m_minimum = MIXER_VOLUME_MIN;
    DWORD m_maximum = MIXER_VOLUME_MAX;
};

CMixerLine& MixerSpeakerLine();
CMixerLine& MixerMicLine();

// Opens both lines over kit (the process's kit when none is given); 1.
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
