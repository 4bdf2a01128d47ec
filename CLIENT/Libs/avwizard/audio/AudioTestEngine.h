#pragma once

#include "WinTypes.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>

class IAudioCapture;
class IAudioPlayback;

// Where the test engine hands each recorded block.
class IAudioTestSink {
public:
    virtual void OnRecordedBlock(const BYTE* data, int length) = 0;

protected:
    ~IAudioTestSink() = default;
};

// The microphone loopback of the audio page: the chosen microphone records 8 kHz mono 16-bit blocks of
// the asked length, each goes to the sink, and the sink hands it back to be played on the chosen speakers.
// Both streams follow the mixer's volumes. User-interface thread.
class CAudioTestEngine {
public:
    CAudioTestEngine();
    ~CAudioTestEngine();
    CAudioTestEngine(const CAudioTestEngine&) = delete;
    CAudioTestEngine& operator=(const CAudioTestEngine&) = delete;

    void SetSink(IAudioTestSink* sink) { m_sink = sink; }
    // The devices the next InitRecord opens, by id.
    void SetDevices(std::string microphone, std::string speakers);
    // Called once when a running recording's device fails.
    void SetLostHandler(std::function<void()> lost) { m_lost = std::move(lost); }

    // Readies recording; 0 when there is no such microphone.
    int InitRecord(HWND window);
    // Starts recording blocks of blockMs milliseconds; the channel handle, 0 on failure.
    int Start(int blockMs);
    // Plays one block on the channel's speakers (nothing for another handle or without speakers).
    void PlayBlock(int channel, const BYTE* data, int length);
    void Stop(int channel);
    void Close(int channel);
    bool IsRunning() const { return m_capture != nullptr; }

private:
    void OnData(const QByteArray& bytes);
    void OnLost();
    void ApplyVolume(int which, double volume);

    IAudioTestSink* m_sink = nullptr;
    std::function<void()> m_lost;
    std::string m_microphone;
    std::string m_speakers;
    bool m_ready = false;
    int m_channel = 0;
    int m_blockBytes = 0;
    QByteArray m_pending;
    std::unique_ptr<IAudioCapture> m_capture;
    std::unique_ptr<IAudioPlayback> m_playback;
    int m_listener = 0;
    int m_generation = 0; // of the recording, so that a late loss report of an earlier one is ignored
    std::shared_ptr<bool> m_alive;
};
