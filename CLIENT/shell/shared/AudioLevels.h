#pragma once

#include "WinTypes.h"

// The sound card's speaker and microphone levels, as the media library reads and sets them.
class IAudioLevels {
public:
    // The level, and the range it moves in.
    virtual DWORD GetSpeakerVolume(DWORD& minimum, DWORD& maximum) = 0;
    virtual int SetSpeakerVolume(DWORD position) = 0;
    virtual DWORD GetMicVolume(DWORD& minimum, DWORD& maximum) = 0;
    virtual int SetMicVolume(DWORD position) = 0;

protected:
    ~IAudioLevels() = default;
};
