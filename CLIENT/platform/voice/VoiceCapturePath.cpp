/*
 * Wraps the Speex echo canceller and preprocessor, both set up for the kit's frame size and rate.
 * Each microphone frame passes through the canceller, if it is on, and then through the
 * preprocessor, which overwrites the frame with its result.
 */
#include "VoiceCapturePath.h"

#include "VoiceDevices.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>

namespace {

// The echo canceller follows echoes up to a quarter of a second behind the speaker.
constexpr int kEchoTailSamples = kVoiceSampleRate / 4;

} // namespace

void CVoiceCapturePath::EchoFree::operator()(SpeexEchoState_* s) const
{
    speex_echo_state_destroy(s);
}

void CVoiceCapturePath::PreprocessFree::operator()(SpeexPreprocessState_* s) const
{
    speex_preprocess_state_destroy(s);
}

CVoiceCapturePath::CVoiceCapturePath()
    : m_echo(speex_echo_state_init(kVoiceFrameSamples, kEchoTailSamples)),
      m_preprocess(speex_preprocess_state_init(kVoiceFrameSamples, kVoiceSampleRate))
{
    // Speex assumes 8 kHz for an echo state until it is told otherwise.
    int rate = kVoiceSampleRate;
    speex_echo_ctl(m_echo.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    int on = 1;
    speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_DENOISE, &on);
    SetAutomaticGain(false);
}

// Members are destroyed in reverse order, so the preprocessor goes before the echo state it may
// still point to.
CVoiceCapturePath::~CVoiceCapturePath() = default;

void CVoiceCapturePath::SetEchoControl(bool on)
{
    // The kit calls this every step; without the early return, each call would reset the canceller
    // and discard what it has learnt of the echo.
    if (on == m_echoOn)
        return;
    m_echoOn = on;
    if (on)
        speex_echo_state_reset(m_echo.get());
    // The preprocessor also suppresses what the canceller leaves of the echo, while it is on.
    speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_ECHO_STATE, on ? m_echo.get() : nullptr);
}

void CVoiceCapturePath::SetAutomaticGain(bool on)
{
    int value = on ? 1 : 0;
    speex_preprocess_ctl(m_preprocess.get(), SPEEX_PREPROCESS_SET_AGC, &value);
}

void CVoiceCapturePath::Process(std::int16_t* pcm, const std::int16_t* played)
{
    if (m_echoOn) {
        std::int16_t cleaned[kVoiceFrameSamples];
        speex_echo_cancellation(m_echo.get(), pcm, played, cleaned);
        std::copy(cleaned, cleaned + kVoiceFrameSamples, pcm);
    }
    // Runs after cancellation because its echo suppression works from the canceller's state for
    // this same frame.
    speex_preprocess_run(m_preprocess.get(), pcm);
}
