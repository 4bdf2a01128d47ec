/*
 * Gives the wizard tests a fake audio backend and small helpers for device lists, stored values
 * and the event loop. The backend hands out streams that point back to it: a test feeds sound
 * through the open capture, and whatever the wizard plays collects in the backend's public fields.
 * Those streams use their owner when destroyed, so they must be gone before the backend is.
 */
#pragma once

#include "AudioBackend.h"
#include "MixerLine.h"
#include "StoredChoices.h"

#include <QCoreApplication>
#include <QtMath>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace wizardtest {

// Sound devices for the tests: listed devices, a microphone fed by the test, speakers that keep what they
// are given, and a looping sound that only notes its file. Installs itself while it lives.
class CFakeAudioBackend final : public IAudioBackend {
public:
    struct Capture final : IAudioCapture {
        CFakeAudioBackend* owner;
        std::function<void(const QByteArray&)> data;
        std::function<void()> lost;
        double volume = 1.0;
        ~Capture() override
        {
            // If a second recording was opened before this one is destroyed, capture already
            // points to the new one and must stay. Playback follows the same rule.
            if (owner->capture == this)
                owner->capture = nullptr;
        }
        void SetVolume(double v) override { volume = v; }
    };
    struct Playback final : IAudioPlayback {
        CFakeAudioBackend* owner;
        ~Playback() override
        {
            if (owner->playback == this)
                owner->playback = nullptr;
        }
        void Write(const QByteArray& samples) override { owner->played.append(samples); }
        void SetVolume(double v) override { owner->playVolume = v; }
    };

    // The replaced backend is kept and put back on destruction, so nested fakes must end in
    // reverse order. The mixer volumes are reset so that none carries over from an earlier test.
    CFakeAudioBackend() : m_previous(SetAudioBackend(this)) { ResetMixerVolumes(); }
    ~CFakeAudioBackend() override { SetAudioBackend(m_previous); }

    std::vector<AudioDeviceEntry> Inputs() override { return inputs; }
    std::vector<AudioDeviceEntry> Outputs() override { return outputs; }

    std::unique_ptr<IAudioCapture> OpenCapture(const std::string& id, std::function<void(const QByteArray&)> onData,
                                               std::function<void()> onLost) override
    {
        if (refuseCapture)
            return nullptr;
        auto opened = std::make_unique<Capture>();
        opened->owner = this;
        opened->data = std::move(onData);
        opened->lost = std::move(onLost);
        // Only a borrowed pointer: the caller owns the stream, whose destructor clears it.
        capture = opened.get();
        captureId = id;
        return opened;
    }

    std::unique_ptr<IAudioPlayback> OpenPlayback(const std::string& id) override
    {
        auto opened = std::make_unique<Playback>();
        opened->owner = this;
        playback = opened.get();
        playbackId = id;
        return opened;
    }

    bool PlayLoop(const QString& path, const std::string& outputId, double) override
    {
        loopPath = path;
        loopOutput = outputId;
        looping = true;
        return true;
    }

    bool StopLoop() override
    {
        looping = false;
        return true;
    }

    // ms milliseconds of a sine tone into the running recording, in 20 ms blocks.
    void FeedTone(int ms, int amplitude, int hz = 1000)
    {
        // capture is tested before each block because the callback may close the recording. Whole
        // blocks only: 50 ms gives two blocks, 40 ms of sound.
        for (int block = 0; block < ms / 20 && capture; ++block) {
            QByteArray bytes;
            // m_sample runs on across blocks and calls, so the sine has no jump where two blocks
            // meet.
            for (int i = 0; i < kTestSampleRate / 50; ++i, ++m_sample) {
                // The amplitude has to stay within 32767, the largest value a 16-bit sample holds.
                const auto value = static_cast<std::int16_t>(
                    std::lround(amplitude * std::sin(2 * M_PI * hz * m_sample / kTestSampleRate)));
                bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
            }
            capture->data(bytes);
        }
    }

    std::vector<AudioDeviceEntry> inputs;
    std::vector<AudioDeviceEntry> outputs;
    bool refuseCapture = false;
    Capture* capture = nullptr;
    Playback* playback = nullptr;
    std::string captureId;
    std::string playbackId;
    QByteArray played;
    double playVolume = 1.0;
    QString loopPath;
    std::string loopOutput;
    bool looping = false;

private:
    IAudioBackend* m_previous;
    long m_sample = 0;
};

// Devices named "<prefix> 1" .. with ids "<prefix>-1" ..
inline std::vector<AudioDeviceEntry> Devices(const char* prefix, int count)
{
    std::vector<AudioDeviceEntry> devices;
    for (int i = 1; i <= count; ++i)
        devices.push_back({ std::string(prefix) + "-" + std::to_string(i), QString("%1 %2").arg(prefix).arg(i) });
    return devices;
}

inline std::string Stored(const char* name)
{
    // The marker keeps a value never written apart from one stored as empty text.
    return ReadChoiceText(name).value_or("<none>");
}

inline void Pump()
{
    // Several rounds, because handling one event can post another.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace wizardtest
