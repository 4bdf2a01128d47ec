// One 20 ms tone frame through the whole voice path of two kits: capture, echo control and noise
// suppression, Opus, RTP, the far side's jitter buffer, decoding and playout. Goal: under 1 ms of CPU per
// frame (0.05 of the frame's duration). Plain Opus encoding and decoding of the same frames is the anchor.

#include "TestVoiceDevices.h"
#include "ThreadCpuTime.h"
#include "VoiceKit.h"

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <memory>
#include <vector>

namespace {

constexpr double kFrameSeconds = 0.020;

// A tone microphone and a speaker that forgets what it plays.
class CBenchDevices final : public IVoiceDevices {
public:
    std::vector<std::string> InputNames() override { return { "tone" }; }
    std::vector<std::string> OutputNames() override { return { "nothing" }; }
    std::unique_ptr<IVoiceInput> OpenInput(int) override { return std::make_unique<CToneVoiceInput>(440.0, 8000); }
    std::unique_ptr<IVoiceOutput> OpenOutput(int) override { return std::make_unique<CSilentOutput>(); }

private:
    class CSilentOutput final : public IVoiceOutput {
    public:
        void WriteFrame(const std::int16_t* pcm) override { benchmark::DoNotOptimize(pcm[0]); }
        void SetVolume(double) override {}
    };
};

// Hands every packet straight to the receiving kit's channel.
class CDirectTransport final : public CVoiceTransport {
public:
    CDirectTransport(CVoiceKit& to, int channel) : m_to(to), m_channel(channel) {}
    int SendPacket(int, const void* data, int length) override
    {
        m_to.GIPSVE_ReceivedRTPPacket(m_channel, data, length);
        return length;
    }
    int SendRTCPPacket(int, const void*, int) override { return 0; }

private:
    CVoiceKit& m_to;
    int m_channel;
};

void Report(benchmark::State& state, double seconds)
{
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_frame"] = perFrame * 1e6;
    state.counters["share_of_frame"] = perFrame / kFrameSeconds;
    state.counters["share_goal"] = 0.05;
}

void BM_VoicePathPerFrame(benchmark::State& state)
{
    auto devices = std::make_shared<CBenchDevices>();
    CVoiceKit sender(devices, CVoiceKit::Clock::Stepped);
    CVoiceKit receiver(devices, CVoiceKit::Clock::Stepped);
    sender.GIPSVE_Init();
    receiver.GIPSVE_Init();
    sender.GIPSVE_SetECStatus(1);
    receiver.GIPSVE_SetECStatus(1);
    const int out = sender.GIPSVE_CreateChannel();
    const int in = receiver.GIPSVE_CreateChannel();
    CDirectTransport transport(receiver, in);
    VoiceCodecInst codec{};
    sender.GIPSVE_GetCodec(6, codec);
    sender.GIPSVE_SetSendCodec(out, codec);
    sender.GIPSVE_SetSendTransport(out, transport);
    sender.GIPSVE_StartSend(out);
    receiver.GIPSVE_StartPlayout(in);

    const double start = ThreadCpuSeconds();
    for (auto _ : state) {
        sender.ProcessFrame();
        receiver.ProcessFrame();
    }
    Report(state, ThreadCpuSeconds() - start);
}
BENCHMARK(BM_VoicePathPerFrame);

void BM_PlainOpusEncodeDecode(benchmark::State& state)
{
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(kVoiceSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder* decoder = opus_decoder_create(kVoiceSampleRate, 1, &error);
    VoiceCodecInst codec{};
    VoiceCodecAt(6, codec);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(codec.rate));
    CToneVoiceInput tone(440.0, 8000);
    std::int16_t pcm[kVoiceFrameSamples];
    unsigned char packet[1275];

    const double start = ThreadCpuSeconds();
    for (auto _ : state) {
        tone.ReadFrame(pcm);
        const int length = opus_encode(encoder, pcm, kVoiceFrameSamples, packet, sizeof(packet));
        benchmark::DoNotOptimize(opus_decode(decoder, packet, length, pcm, kVoiceFrameSamples, 0));
    }
    Report(state, ThreadCpuSeconds() - start);
    opus_encoder_destroy(encoder);
    opus_decoder_destroy(decoder);
}
BENCHMARK(BM_PlainOpusEncodeDecode);

} // namespace
