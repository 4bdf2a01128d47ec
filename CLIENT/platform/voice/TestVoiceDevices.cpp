/*
 * Simulates a microphone and a speaker in memory. The output scales each frame by its volume,
 * appends it to the shared recording and, if an echo path is set, queues it there; the input
 * generates a tone and mixes in the queued frame that is due. The recording and the echo path lock
 * themselves, so a test may read while another thread runs the audio.
 */
#include "TestVoiceDevices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The clamp comes before the cast, because converting an out-of-range double to a 16-bit integer
// is undefined.
std::int16_t Saturate(double value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

} // namespace

void CVoiceRecording::Append(const std::int16_t* pcm, int count)
{
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), pcm, pcm + count);
}

std::vector<std::int16_t> CVoiceRecording::Samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

std::size_t CVoiceRecording::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size();
}

void CVoiceRecording::Clear()
{
    std::lock_guard lock(m_mutex);
    m_samples.clear();
}

void CVoiceEchoPath::Played(const std::int16_t* pcm)
{
    std::lock_guard lock(m_mutex);
    m_line.emplace_back(pcm, pcm + kVoiceFrameSamples);
}

void CVoiceEchoPath::AddTo(std::int16_t* pcm)
{
    std::lock_guard lock(m_mutex);
    // With a delay of 2, two queued frames are held back: only when a third has been played is the
    // first one mixed in and removed.
    if (m_line.size() <= m_delayFrames)
        return;
    const std::vector<std::int16_t>& echo = m_line.front();
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        pcm[i] = Saturate(pcm[i] + m_gain * echo[i]);
    m_line.pop_front();
}

CToneVoiceInput::CToneVoiceInput(double hz, int amplitude, std::shared_ptr<CVoiceEchoPath> echo)
    : m_hz(hz), m_amplitude(amplitude), m_echo(std::move(echo))
{
}

bool CToneVoiceInput::ReadFrame(std::int16_t* pcm)
{
    // Phase advance per sample in radians: 440 Hz at 16000 samples per second gives about 0.173.
    const double step = 2.0 * std::numbers::pi * m_hz / kVoiceSampleRate;
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        pcm[i] = Saturate(m_volume * m_amplitude * std::sin(step * static_cast<double>(m_position + i)));
    // Carrying the position on keeps the sine continuous across frame borders.
    m_position += kVoiceFrameSamples;
    // The echo is added after the volume was applied, so the microphone volume does not scale it.
    if (m_echo)
        m_echo->AddTo(pcm);
    return true;
}

CRecordingVoiceOutput::CRecordingVoiceOutput(std::shared_ptr<CVoiceRecording> recording,
                                             std::shared_ptr<CVoiceEchoPath> echo)
    : m_recording(std::move(recording)), m_echo(std::move(echo))
{
}

void CRecordingVoiceOutput::WriteFrame(const std::int16_t* pcm)
{
    std::int16_t heard[kVoiceFrameSamples];
    for (int i = 0; i < kVoiceFrameSamples; ++i)
        heard[i] = Saturate(m_volume * pcm[i]);
    m_recording->Append(heard, kVoiceFrameSamples);
    if (m_echo)
        m_echo->Played(heard);
}

CTestVoiceDevices::CTestVoiceDevices(double toneHz, int amplitude) : m_toneHz(toneHz), m_amplitude(amplitude) {}

void CTestVoiceDevices::SetEcho(double gain, int delayFrames)
{
    // Devices receive the path when they are opened, so call this first; those already open keep
    // what they had.
    m_echo = std::make_shared<CVoiceEchoPath>(gain, delayFrames);
}

std::vector<std::string> CTestVoiceDevices::InputNames()
{
    return { "Test tone" };
}

std::vector<std::string> CTestVoiceDevices::OutputNames()
{
    return { "Recorder" };
}

std::unique_ptr<IVoiceInput> CTestVoiceDevices::OpenInput(int index)
{
    // Both -1 (the default device) and 0 open the single device.
    if (index > 0)
        return nullptr;
    return std::make_unique<CToneVoiceInput>(m_toneHz, m_amplitude, m_echo);
}

std::unique_ptr<IVoiceOutput> CTestVoiceDevices::OpenOutput(int index)
{
    if (index > 0)
        return nullptr;
    return std::make_unique<CRecordingVoiceOutput>(m_recording, m_echo);
}

double ToneAmplitude(const std::vector<std::int16_t>& samples, double hz, int sampleRate)
{
    if (samples.empty())
        return 0.0;
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (const std::int16_t sample : samples) {
        const double s = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude at hz; rounding could push it just below zero, which the square root
    // must not see.
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    // A sine of peak A over N samples has magnitude of about A*N/2, so 2/N scales it back to A.
    return 2.0 * std::sqrt(power) / static_cast<double>(samples.size());
}
