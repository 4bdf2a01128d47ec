#pragma once

#include <QString>

#include <string>

// Event sounds from the program's "sound" folder, by index: 0 startup, 1 sendmsg, 2 msgcoming, 3 folder,
// 4 somelink, 5 online, 6 ring, 7 call (each "<name>.wav"). User-interface thread.

inline constexpr int kEventSoundCount = 8;

// Where sounds go: the program plays them through the media library's output (Qt Multimedia), loaded at the
// first sound; tests put a recorder in its place.
class IEventSoundOutput {
public:
    virtual ~IEventSoundOutput() = default;
    virtual bool IsPlaying() const = 0;
    // Replaces whatever plays; loop repeats the file until Stop.
    virtual void Play(const QString& path, bool loop) = 0;
    virtual void Stop() = 0;
};

// Installs output (nullptr: back to the media library's); returns the previous one (nullptr for that one).
IEventSoundOutput* SetEventSoundOutput(IEventSoundOutput* output);

// The media library's export that makes its output, which reports each file it cannot play to report; the
// caller owns what it returns.
using PFN_CreateEventSoundOutput = IEventSoundOutput* (*)(void (*report)(const std::string& path));
inline constexpr char kCreateEventSoundOutputExport[] = "VorCreateEventSoundOutput";

// The file of a sound, resolved in the program's data folder; empty outside 0..7.
QString EventSoundPath(int index);

// Nothing when the sound option (bSoundOn) is off or the index is outside 0..7. 0 to 5 play once and
// replace a sound that still plays; 6 and 7 loop, and are not started while another sound plays.
// Without an audio device, or without the media library, nothing is heard and nothing fails; a file that is
// missing or does not decode plays nothing and is logged once by name.
void PlayEventSound(int index);
// Ends a looping (or any) event sound.
void StopEventSound();
