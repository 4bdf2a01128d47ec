#pragma once

#include "EventSound.h"

#include <QString>

#include <vector>

// Takes the place of the sound output while it lives and writes down what was played.
class RecordingSoundOutput final : public IEventSoundOutput {
public:
    RecordingSoundOutput() { m_previous = SetEventSoundOutput(this); }
    ~RecordingSoundOutput() override { SetEventSoundOutput(m_previous); }

    bool IsPlaying() const override { return playing; }
    void Play(const QString& path, bool loop) override
    {
        played.push_back({path, loop});
        playing = true;
    }
    void Stop() override { playing = false; }

    struct Played {
        QString path;
        bool loop;
    };
    std::vector<Played> played;
    bool playing = false;

private:
    IEventSoundOutput* m_previous;
};
