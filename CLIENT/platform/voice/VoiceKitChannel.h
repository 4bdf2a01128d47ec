#pragma once

#include "RtpPacket.h"
#include "VoiceCodec.h"

#include <cstdint>
#include <memory>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;
struct JitterBuffer_;

class CVoiceTransport;

// One channel of the voice kit: its send codec and RTP numbering on the way out, its jitter buffer and
// decoder on the way in. The kit guards every channel with its own lock.
class CVoiceKitChannel {
public:
    CVoiceKitChannel();
    ~CVoiceKitChannel();
    CVoiceKitChannel(const CVoiceKitChannel&) = delete;
    CVoiceKitChannel& operator=(const CVoiceKitChannel&) = delete;

    bool SetSendCodec(const VoiceCodecInst& codec);
    bool HasSendCodec() const { return m_encoder != nullptr; }
    // One processed microphone frame as an RTP packet; empty when the encoder failed.
    std::vector<std::uint8_t> EncodeFrame(const std::int16_t* pcm);

    // Takes a received RTP packet into the jitter buffer; false (and nothing kept) for a packet that is
    // malformed, not Opus, a duplicate or too old to be played.
    bool Receive(const std::uint8_t* bytes, int length);
    // The next 20 ms to play: decoded, concealed after a loss, or silence before anything arrived.
    void PlayoutFrame(std::int16_t* pcm);
    // 0 to 9, from the last frame played.
    int OutputLevel() const { return m_outputLevel; }

    CVoiceTransport* transport = nullptr;
    bool sending = false;
    bool playing = false;
    bool rtcp = true;

private:
    struct EncoderFree {
        void operator()(OpusEncoder* e) const;
    };
    struct DecoderFree {
        void operator()(OpusDecoder* d) const;
    };
    struct JitterFree {
        void operator()(JitterBuffer_* j) const;
    };

    bool FreshSequence(std::uint16_t sequence);
    void ResetReceiver(std::uint32_t ssrc);

    std::unique_ptr<OpusEncoder, EncoderFree> m_encoder;
    std::unique_ptr<OpusDecoder, DecoderFree> m_decoder;
    std::unique_ptr<JitterBuffer_, JitterFree> m_jitter;
    RtpHeader m_sendHeader;

    bool m_receiving = false;
    std::uint32_t m_remoteSsrc = 0;
    std::uint16_t m_highestSequence = 0;
    std::uint64_t m_seenWindow = 0;
    int m_outputLevel = 0;
};

// 0 to 9 for the loudest sample of a frame.
int VoiceLevel(const std::int16_t* pcm, int count);
