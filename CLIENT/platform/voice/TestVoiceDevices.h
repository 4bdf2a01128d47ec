#pragma once

#include "VoiceDevices.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// Audio devices that need no sound system: a generated tone as microphone and a speaker that records what
// it is given. Tests and machines without sound hardware use them.

// What the recording speaker was given, after its volume; shared with the test that reads it.
class CVoiceRecording {
public:
    void Append(const std::int16_t* pcm, int count);
    std::vector<std::int16_t> Samples() const;
    std::size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
};

// Carries what the speaker plays back into the microphone, delayed and attenuated, as a room would.
class CVoiceEchoPath {
public:
    CVoiceEchoPath(double gain, int delayFrames) : m_gain(gain), m_delayFrames(delayFrames) {}

    void Played(const std::int16_t* pcm);
    // Adds the echo due now to one microphone frame.
    void AddTo(std::int16_t* pcm);

private:
    std::mutex m_mutex;
    double m_gain;
    std::size_t m_delayFrames;
    std::deque<std::vector<std::int16_t>> m_line;
};

// A sine tone of the given frequency and peak amplitude (0 Hz gives silence); every read yields a frame.
class CToneVoiceInput final : public IVoiceInput {
public:
    CToneVoiceInput(double hz, int amplitude, std::shared_ptr<CVoiceEchoPath> echo = {});

    bool ReadFrame(std::int16_t* pcm) override;
    void SetVolume(double volume) override { m_volume = volume; }

private:
    double m_hz;
    int m_amplitude;
    double m_volume = 1.0;
    std::int64_t m_position = 0;
    std::shared_ptr<CVoiceEchoPath> m_echo;
};

class CRecordingVoiceOutput final : public IVoiceOutput {
public:
    CRecordingVoiceOutput(std::shared_ptr<CVoiceRecording> recording, std::shared_ptr<CVoiceEchoPath> echo = {});

    void WriteFrame(const std::int16_t* pcm) override;
    void SetVolume(double volume) override { m_volume = volume; }

private:
    std::shared_ptr<CVoiceRecording> m_recording;
    std::shared_ptr<CVoiceEchoPath> m_echo;
    double m_volume = 1.0;
};

// One tone microphone ("Test tone") and one recording speaker ("Recorder").
class CTestVoiceDevices final : public IVoiceDevices {
public:
    explicit CTestVoiceDevices(double toneHz = 440.0, int amplitude = 8000);

    // The speaker's sound reaches the microphone again, delayFrames later, times gain.
    void SetEcho(double gain, int delayFrames);
    std::shared_ptr<CVoiceRecording> Recording() const { return m_recording; }

    std::vector<std::string> InputNames() override;
    std::vector<std::string> OutputNames() override;
    std::unique_ptr<IVoiceInput> OpenInput(int index) override;
    std::unique_ptr<IVoiceOutput> OpenOutput(int index) override;

private:
    double m_toneHz;
    int m_amplitude;
    std::shared_ptr<CVoiceRecording> m_recording = std::make_shared<CVoiceRecording>();
    std::shared_ptr<CVoiceEchoPath> m_echo;
};

// A machine without any sound device.
class CNoVoiceDevices final : public IVoiceDevices {
public:
    std::vector<std::string> InputNames() override { return {}; }
    std::vector<std::string> OutputNames() override { return {}; }
    std::unique_ptr<IVoiceInput> OpenInput(int) override { return nullptr; }
    std::unique_ptr<IVoiceOutput> OpenOutput(int) override { return nullptr; }
};

// The amplitude of the hz component of samples (Goertzel over all of them); a sine of peak A gives about A.
double ToneAmplitude(const std::vector<std::int16_t>& samples, double hz, int sampleRate = kVoiceSampleRate);
