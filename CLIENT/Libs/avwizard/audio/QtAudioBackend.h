/*
 * Declares the Qt Multimedia backend, which hands its streams to the caller but keeps the looping
 * sound as a member.
 */
#pragma once

#include "AudioBackend.h"

#include <memory>

class QSoundEffect;

// The system's sound devices through Qt Multimedia.
class CQtAudioBackend final : public IAudioBackend {
public:
    CQtAudioBackend();
    // Defined in the source file, where QSoundEffect is complete, as deleting m_sound requires.
    ~CQtAudioBackend() override;

    std::vector<AudioDeviceEntry> Inputs() override;
    std::vector<AudioDeviceEntry> Outputs() override;
    std::unique_ptr<IAudioCapture> OpenCapture(const std::string& id, std::function<void(const QByteArray&)> data,
                                               std::function<void()> lost) override;
    std::unique_ptr<IAudioPlayback> OpenPlayback(const std::string& id) override;
    bool PlayLoop(const QString& path, const std::string& outputId, double volume) override;
    bool StopLoop() override;

private:
    // Null when no loop was started or StopLoop ended it.
    std::unique_ptr<QSoundEffect> m_sound;
};
