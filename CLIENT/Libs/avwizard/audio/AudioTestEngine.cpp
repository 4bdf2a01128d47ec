/*
 * Runs a loopback test by cutting the capture stream into equal blocks for the sink, whose
 * PlayBlock calls send them to the speakers. SetDevices comes first, then InitRecord must find the
 * microphone before Start opens anything. Changes of the mixer's volumes reach the open streams
 * through a listener held for the object's life.
 */
#include "AudioTestEngine.h"

#include "AudioBackend.h"
#include "MixerLine.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

CAudioTestEngine::CAudioTestEngine() : m_alive(std::make_shared<bool>(true))
{
    m_listener = AddMixerListener([this](int which, double volume) { ApplyVolume(which, volume); });
}

CAudioTestEngine::~CAudioTestEngine()
{
    RemoveMixerListener(m_listener);
    Close(m_channel);
}

void CAudioTestEngine::SetDevices(std::string microphone, std::string speakers)
{
    m_microphone = std::move(microphone);
    m_speakers = std::move(speakers);
}

int CAudioTestEngine::InitRecord(HWND)
{
    const std::vector<AudioDeviceEntry> inputs = CurrentAudioBackend().Inputs();
    m_ready = std::any_of(inputs.begin(), inputs.end(),
                          [this](const AudioDeviceEntry& entry) { return entry.id == m_microphone; });
    return m_ready ? 1 : 0;
}

int CAudioTestEngine::Start(int blockMs)
{
    if (!m_ready || blockMs < 1)
        return 0;
    Close(m_channel);
    // 8 samples a millisecond at 2 bytes each: a block of 20 ms is 8000 / 1000 * 20 * 2 = 320
    // bytes.
    m_blockBytes = kTestSampleRate / 1000 * blockMs * 2;
    std::weak_ptr<bool> alive = m_alive;
    m_capture = CurrentAudioBackend().OpenCapture(
        m_microphone,
        [this](const QByteArray& bytes) { OnData(bytes); },
        // The stream that reports its loss is freed by OnLost: not from inside its own report.
        [this, alive, generation = ++m_generation] {
            // This runs later from the event loop, when the engine may be gone or recording anew;
            // the weak pointer and the generation tell.
            QTimer::singleShot(0, [this, alive, generation] {
                if (alive.lock() && generation == m_generation)
                    OnLost();
            });
        });
    if (!m_capture)
        return 0;
    m_playback = CurrentAudioBackend().OpenPlayback(m_speakers);
    if (!m_playback)
        qWarning("the speakers for the microphone test cannot be opened; the test records only");
    // New streams have not heard earlier mixer changes, so both take the current volumes here.
    ApplyVolume(kMixerRecordingLine, MixerVolume(kMixerRecordingLine));
    ApplyVolume(kMixerSpeakerLine, MixerVolume(kMixerSpeakerLine));
    m_channel = 1;
    return m_channel;
}

void CAudioTestEngine::PlayBlock(int channel, const BYTE* data, int length)
{
    if (channel != m_channel || !m_playback || !data || length <= 0)
        return;
    m_playback->Write(QByteArray(reinterpret_cast<const char*>(data), length));
}

void CAudioTestEngine::Stop(int channel)
{
    if (channel != m_channel || !m_channel)
        return;
    // m_channel is kept, so a stopped channel can still be closed but plays nothing.
    m_capture.reset();
    m_playback.reset();
    m_pending.clear();
}

void CAudioTestEngine::Close(int channel)
{
    Stop(channel);
    if (channel == m_channel)
        m_channel = 0;
}

void CAudioTestEngine::OnData(const QByteArray& bytes)
{
    m_pending.append(bytes);
    // One delivery may hold several blocks or part of one; the rest waits in m_pending. m_capture
    // is checked each time because the sink may stop the test from its callback.
    while (m_blockBytes > 0 && m_pending.size() >= m_blockBytes && m_capture) {
        const QByteArray block = m_pending.left(m_blockBytes);
        m_pending.remove(0, m_blockBytes);
        if (m_sink)
            m_sink->OnRecordedBlock(reinterpret_cast<const BYTE*>(block.constData()), static_cast<int>(block.size()));
    }
}

void CAudioTestEngine::OnLost()
{
    qWarning("the microphone %s stopped during the test", m_microphone.c_str());
    // Closed before the handler runs, so the handler finds IsRunning false.
    Close(m_channel);
    if (m_lost)
        m_lost();
}

void CAudioTestEngine::ApplyVolume(int which, double volume)
{
    if (which == kMixerRecordingLine && m_capture)
        m_capture->SetVolume(volume);
    if (which == kMixerSpeakerLine && m_playback)
        m_playback->SetVolume(volume);
}
