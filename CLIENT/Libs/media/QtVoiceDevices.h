#pragma once

#include "VoiceDevices.h"

// The system's microphones and speakers through Qt Multimedia (QAudioSource, QAudioSink), in the order
// QMediaDevices lists them.
class CQtVoiceDevices final : public IVoiceDevices {
public:
    std::vector<std::string> InputNames() override;
    std::vector<std::string> OutputNames() override;
    std::unique_ptr<IVoiceInput> OpenInput(int index) override;
    std::unique_ptr<IVoiceOutput> OpenOutput(int index) override;
};
