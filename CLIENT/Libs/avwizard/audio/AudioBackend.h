#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The sound devices the wizard lists and tests: the system's (Qt Multimedia) unless a test installs its
// own. Recording and playback use 8000 Hz, mono, signed 16-bit samples.

inline constexpr int kTestSampleRate = 8000;

struct AudioDeviceEntry {
    std::string id;
    QString description;
};

// A running recording; the recorded bytes reach its owner's callback on the user-interface thread.
class IAudioCapture {
public:
    virtual ~IAudioCapture() = default;
    virtual void SetVolume(double volume) = 0;
};

class IAudioPlayback {
public:
    virtual ~IAudioPlayback() = default;
    virtual void Write(const QByteArray& samples) = 0;
    virtual void SetVolume(double volume) = 0;
};

class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;
    // In the system's order.
    virtual std::vector<AudioDeviceEntry> Inputs() = 0;
    virtual std::vector<AudioDeviceEntry> Outputs() = 0;
    // nullptr when the device is gone or does not record; lost is called once if it fails while running.
    virtual std::unique_ptr<IAudioCapture> OpenCapture(const std::string& id,
                                                       std::function<void(const QByteArray&)> data,
                                                       std::function<void()> lost) = 0;
    virtual std::unique_ptr<IAudioPlayback> OpenPlayback(const std::string& id) = 0;
    // Plays a sound file in an endless loop on an output (empty id: the default one), replacing what
    // played; false when it cannot start.
    virtual bool PlayLoop(const QString& path, const std::string& outputId, double volume) = 0;
    // Stops the looping sound; true when nothing plays afterwards.
    virtual bool StopLoop() = 0;
};

// The backend in use; the system's unless SetAudioBackend installed another.
IAudioBackend& CurrentAudioBackend();
// Installs backend (nullptr goes back to the system's); returns the one installed before (nullptr for that).
IAudioBackend* SetAudioBackend(IAudioBackend* backend);
