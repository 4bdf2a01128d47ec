#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The voice kit's audio runs at one format: 16 kHz, mono, 16-bit samples, in 20 ms frames.
constexpr int kVoiceSampleRate = 16000;
constexpr int kVoiceFrameSamples = kVoiceSampleRate / 50;

// A microphone, read one whole frame at a time on the kit's audio thread.
class IVoiceInput {
public:
    virtual ~IVoiceInput() = default;
    // Fills kVoiceFrameSamples samples; false when no whole frame has been captured yet.
    virtual bool ReadFrame(std::int16_t* pcm) = 0;
    // 0.0 (muted) to 1.0 (full).
    virtual void SetVolume(double volume) = 0;
};

// A speaker, fed one whole frame at a time on the kit's audio thread.
class IVoiceOutput {
public:
    virtual ~IVoiceOutput() = default;
    virtual void WriteFrame(const std::int16_t* pcm) = 0;
    virtual void SetVolume(double volume) = 0;
};

// Where the kit takes its audio devices from: the system's (SystemVoiceDevices.h) in the program, generated and
// recording ones in tests. Devices are opened and closed on the kit's audio thread.
class IVoiceDevices {
public:
    virtual ~IVoiceDevices() = default;
    virtual std::vector<std::string> InputNames() = 0;
    virtual std::vector<std::string> OutputNames() = 0;
    // index -1 is the system's default device. nullptr when the device cannot be opened.
    virtual std::unique_ptr<IVoiceInput> OpenInput(int index) = 0;
    virtual std::unique_ptr<IVoiceOutput> OpenOutput(int index) = 0;
};
