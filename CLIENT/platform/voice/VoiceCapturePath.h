#pragma once

#include <cstdint>
#include <memory>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

// What happens to a microphone frame before it is encoded: the echo of what the speaker played is taken
// out (when echo control is on), then noise is suppressed and, when asked, the gain is levelled.
// Used by the kit's audio thread only.
class CVoiceCapturePath {
public:
    CVoiceCapturePath();
    ~CVoiceCapturePath();
    CVoiceCapturePath(const CVoiceCapturePath&) = delete;
    CVoiceCapturePath& operator=(const CVoiceCapturePath&) = delete;

    void SetEchoControl(bool on);
    void SetAutomaticGain(bool on);

    // Processes one frame in place; played is the frame the speaker was last given.
    void Process(std::int16_t* pcm, const std::int16_t* played);

private:
    struct EchoFree {
        void operator()(SpeexEchoState_* s) const;
    };
    struct PreprocessFree {
        void operator()(SpeexPreprocessState_* s) const;
    };

    std::unique_ptr<SpeexEchoState_, EchoFree> m_echo;
    std::unique_ptr<SpeexPreprocessState_, PreprocessFree> m_preprocess;
    bool m_echoOn = false;
};
