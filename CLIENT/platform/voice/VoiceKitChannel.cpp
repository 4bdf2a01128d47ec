/*
 * Turns microphone frames into numbered Opus RTP packets, and received RTP packets back into 20 ms
 * frames of sound. On the way out, EncodeFrame yields nothing until SetSendCodec has accepted a
 * codec. On the way in, Receive filters packets into the jitter buffer and PlayoutFrame takes one
 * frame's worth out per call, both relying on the stream state that ResetReceiver sets up. Nothing
 * here takes a lock, so calls on one channel must not overlap.
 */
#include "VoiceKitChannel.h"

#include "VoiceDevices.h"

#include <opus/opus.h>
#include <speex/speex_jitter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// RTP time runs at 48 kHz for Opus, whatever rate the codec samples at.
constexpr std::uint32_t kRtpTicksPerFrame = 960;

std::uint32_t RandomWord()
{
    // Each thread has its own generator, seeded once, so calls need no lock.
    static thread_local std::mt19937 generator{ std::random_device{}() };
    return static_cast<std::uint32_t>(generator());
}

} // namespace

void CVoiceKitChannel::EncoderFree::operator()(OpusEncoder* e) const
{
    opus_encoder_destroy(e);
}

void CVoiceKitChannel::DecoderFree::operator()(OpusDecoder* d) const
{
    opus_decoder_destroy(d);
}

void CVoiceKitChannel::JitterFree::operator()(JitterBuffer_* j) const
{
    jitter_buffer_destroy(j);
}

CVoiceKitChannel::CVoiceKitChannel()
{
    int error = OPUS_OK;
    m_decoder.reset(opus_decoder_create(kVoiceSampleRate, 1, &error));
    // The buffer counts in RTP ticks, not samples: 960 ticks at 48 kHz are one 20 ms frame.
    m_jitter.reset(jitter_buffer_init(static_cast<int>(kRtpTicksPerFrame)));
    m_sendHeader.payloadType = kVoicePayloadType;
    m_sendHeader.sequence = static_cast<std::uint16_t>(RandomWord());
    m_sendHeader.timestamp = RandomWord();
    m_sendHeader.ssrc = RandomWord();
}

CVoiceKitChannel::~CVoiceKitChannel() = default;

bool CVoiceKitChannel::SetSendCodec(const VoiceCodecInst& codec)
{
    if (!VoiceCodecUsable(codec))
        return false;
    int error = OPUS_OK;
    // The new encoder is built aside and moved in only when complete, so a failure leaves the
    // previous one in use. The RTP numbering is untouched and runs on across a codec change.
    std::unique_ptr<OpusEncoder, EncoderFree> encoder(
        opus_encoder_create(kVoiceSampleRate, 1, OPUS_APPLICATION_VOIP, &error));
    if (!encoder || error != OPUS_OK)
        return false;
    opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(codec.rate));
    m_encoder = std::move(encoder);
    return true;
}

std::vector<std::uint8_t> CVoiceKitChannel::EncodeFrame(const std::int16_t* pcm)
{
    if (!m_encoder)
        return {};
    std::uint8_t payload[kRtpMaxPayload];
    const int length = opus_encode(m_encoder.get(), pcm, kVoiceFrameSamples, payload, kRtpMaxPayload);
    if (length <= 0)
        return {};
    std::vector<std::uint8_t> packet = BuildRtpPacket(m_sendHeader, payload, length);
    ++m_sendHeader.sequence;
    m_sendHeader.timestamp += kRtpTicksPerFrame;
    return packet;
}

bool CVoiceKitChannel::Receive(const std::uint8_t* bytes, int length)
{
    RtpHeader header;
    const std::uint8_t* payload = nullptr;
    int payloadLength = 0;
    // m_receiving is set only past this check, which is why PlayoutFrame can use the decoder and
    // jitter buffer without testing them.
    if (!m_decoder || !m_jitter || !ParseRtpPacket(bytes, length, header, payload, payloadLength) ||
        header.payloadType != kVoicePayloadType)
        return false;
    // This must come before the sequence check, because a new sender's numbers have no relation to
    // the old window.
    if (!m_receiving || header.ssrc != m_remoteSsrc)
        ResetReceiver(header.ssrc);
    if (!FreshSequence(header.sequence))
        return false;
    JitterBufferPacket packet{};
    packet.data = const_cast<char*>(reinterpret_cast<const char*>(payload));
    packet.len = static_cast<spx_uint32_t>(payloadLength);
    packet.timestamp = header.timestamp;
    packet.span = kRtpTicksPerFrame;
    packet.sequence = header.sequence;
    jitter_buffer_put(m_jitter.get(), &packet);
    return true;
}

// A sender restarted (new SSRC) begins a new stream: what was buffered of the old one is dropped.
void CVoiceKitChannel::ResetReceiver(std::uint32_t ssrc)
{
    jitter_buffer_reset(m_jitter.get());
    opus_decoder_ctl(m_decoder.get(), OPUS_RESET_STATE);
    m_receiving = true;
    m_remoteSsrc = ssrc;
    m_seenWindow = 0;
}

// Remembers the last 64 sequence numbers, so that a repeated packet is played once.
bool CVoiceKitChannel::FreshSequence(std::uint16_t sequence)
{
    if (m_seenWindow == 0) {
        m_highestSequence = sequence;
        m_seenWindow = 1;
        return true;
    }
    // The signed 16-bit difference survives wrap-around: sequence 2 after 65535 gives 3, not
    // -65533.
    const int ahead = static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - m_highestSequence));
    if (ahead > 0) {
        // Bit n stands for the number n below the highest. With only 10 seen, 13 shifts the window
        // by 3 and leaves binary 1001. A 64-bit value cannot be shifted by 64 or more, so such a
        // jump starts a fresh window.
        m_seenWindow = ahead >= 64 ? 1 : (m_seenWindow << ahead) | 1;
        m_highestSequence = sequence;
        return true;
    }
    const int behind = -ahead;
    // With 100 as the highest, 37 is 63 behind and can still be checked; 36 has left the window
    // and is refused.
    if (behind >= 64)
        return false;
    const std::uint64_t bit = std::uint64_t{ 1 } << behind;
    if (m_seenWindow & bit)
        return false;
    m_seenWindow |= bit;
    return true;
}

void CVoiceKitChannel::PlayoutFrame(std::int16_t* pcm)
{
    std::fill(pcm, pcm + kVoiceFrameSamples, std::int16_t{ 0 });
    if (!m_receiving) {
        m_outputLevel = 0;
        return;
    }
    char data[kRtpMaxPayload];
    JitterBufferPacket packet{};
    packet.data = data;
    packet.len = sizeof(data);
    spx_int32_t offset = 0;
    const int result = jitter_buffer_get(m_jitter.get(), &packet, kRtpTicksPerFrame, &offset);
    // The buffer's clock moves on every frame, even when no packet was there, or playout would
    // stand still at a loss.
    jitter_buffer_tick(m_jitter.get());
    int decoded = -1;
    if (result == JITTER_BUFFER_OK)
        decoded = opus_decode(m_decoder.get(), reinterpret_cast<const unsigned char*>(packet.data),
                              static_cast<opus_int32>(packet.len), pcm, kVoiceFrameSamples, 0);
    // A lost or undecodable frame is concealed from what came before.
    if (decoded != kVoiceFrameSamples && opus_decode(m_decoder.get(), nullptr, 0, pcm, kVoiceFrameSamples, 0) < 0)
        std::fill(pcm, pcm + kVoiceFrameSamples, std::int16_t{ 0 });
    m_outputLevel = VoiceLevel(pcm, kVoiceFrameSamples);
}

int VoiceLevel(const std::int16_t* pcm, int count)
{
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    // Square-root steps, so that quiet speech still moves the meter.
    const int level = static_cast<int>(std::ceil(9.0 * std::sqrt(peak / 32768.0)));
    return std::clamp(level, 0, 9);
}
