/*
 * Drives CVoiceKit through its public calls, with substitute sound devices and a transport that
 * records packets. All tests but the last use the stepped clock, where one ProcessFrame stands for
 * 20 ms, so packet and sample counts are exact and nothing waits for real time. The sound tests
 * join two kits: packets recorded from one are handed to the other, whose speaker recording is
 * then measured. The last test lets the kit tick on its own thread and polls with a deadline.
 */
#include "RtpPacket.h"
#include "TestVoiceDevices.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

namespace {

using Packet = std::vector<std::uint8_t>;

// Keeps what a channel sends; may run a hook on the kit's thread for every packet.
class CPacketRecorder final : public CVoiceTransport {
public:
    int SendPacket(int channel, const void* data, int length) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        {
            // The lock ends with this block, before the hook runs, so a hook may call Count or
            // Packets without locking the mutex twice.
            std::lock_guard lock(m_mutex);
            m_packets.emplace_back(bytes, bytes + length);
            m_channels.push_back(channel);
        }
        if (onPacket)
            onPacket();
        return length;
    }
    int SendRTCPPacket(int, const void*, int) override { return 0; }

    // Returns a copy, so the caller can walk it while the kit's thread goes on adding packets.
    std::vector<Packet> Packets() const
    {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_packets.size();
    }

    // Read without the lock on the delivering thread, so set it before the channel starts to send.
    std::function<void()> onPacket;
    // Runs parallel to m_packets, one entry for each. Reading it directly takes no lock, so do
    // that only while no packet can arrive.
    std::vector<int> m_channels;

private:
    mutable std::mutex m_mutex;
    std::vector<Packet> m_packets;
};

// A kit stepped by hand with a tone microphone and a recording speaker, and one channel ready to send.
struct SteppedKit {
    // Leaves the channel neither sending nor playing; each test starts what it needs. The checks
    // are EXPECT because ASSERT returns from the function, which a constructor does not allow.
    explicit SteppedKit(double hz = 440.0, int amplitude = 8000)
        : devices(std::make_shared<CTestVoiceDevices>(hz, amplitude)), kit(devices, CVoiceKit::Clock::Stepped)
    {
        EXPECT_EQ(kit.GIPSVE_Init(), 0);
        channel = kit.GIPSVE_CreateChannel();
        EXPECT_GE(channel, 0);
        EXPECT_EQ(kit.GIPSVE_SetSendTransport(channel, transport), 0);
        VoiceCodecInst codec{};
        EXPECT_EQ(kit.GIPSVE_GetCodec(6, codec), 0);
        EXPECT_EQ(kit.GIPSVE_SetSendCodec(channel, codec), 0);
    }

    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            kit.ProcessFrame();
    }

    // Must stay declared before kit: members are initialised in this order, and kit is built from
    // it.
    std::shared_ptr<CTestVoiceDevices> devices;
    CVoiceKit kit;
    CPacketRecorder transport;
    int channel = -1;
};

TEST(VoiceKit, WithoutAnyAudioDeviceInitFailsAndNoChannelOpens)
{
    CVoiceKit kit(std::make_shared<CNoVoiceDevices>(), CVoiceKit::Clock::Stepped);
    EXPECT_EQ(kit.GIPSVE_Init(), -1);
    EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrNoAudioDevice);
    // The failed Init leaves the kit uninitialised, so the later call fails for that reason and
    // its error replaces the earlier one.
    EXPECT_EQ(kit.GIPSVE_CreateChannel(), -1);
    EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrNotInitialised);
}

// Devices the system lists of which some cannot be opened (taken by another program, unplugged).
class CBrokenVoiceDevices final : public IVoiceDevices {
public:
    CBrokenVoiceDevices(bool microphoneOpens, bool speakerOpens)
        : m_microphoneOpens(microphoneOpens), m_speakerOpens(speakerOpens)
    {
    }
    // Both lists always name a device, so Init succeeds and the failure appears only when a device
    // is opened.
    std::vector<std::string> InputNames() override { return { "Mic" }; }
    std::vector<std::string> OutputNames() override { return { "Speaker" }; }
    std::unique_ptr<IVoiceInput> OpenInput(int) override
    {
        return m_microphoneOpens ? m_working.OpenInput(-1) : nullptr;
    }
    std::unique_ptr<IVoiceOutput> OpenOutput(int) override
    {
        return m_speakerOpens ? m_working.OpenOutput(-1) : nullptr;
    }

private:
    bool m_microphoneOpens;
    bool m_speakerOpens;
    CTestVoiceDevices m_working;
};

TEST(VoiceKit, WithoutAnyAudioDeviceTheTroubleSaysSo)
{
    CVoiceKit kit(std::make_shared<CNoVoiceDevices>(), CVoiceKit::Clock::Stepped);
    // The flag starts out false; it is Init that finds there are no devices.
    EXPECT_FALSE(kit.DeviceTrouble().none);
    kit.GIPSVE_Init();
    EXPECT_TRUE(kit.DeviceTrouble().none);
}

// A device a running channel needs and cannot have is reported, only while a channel needs it.
TEST(VoiceKit, ADeviceThatCannotBeOpenedIsReportedWhileAChannelNeedsIt)
{
    struct Case {
        bool microphoneOpens;
        bool speakerOpens;
    };
    for (const Case c : { Case{ false, true }, Case{ true, false }, Case{ false, false }, Case{ true, true } }) {
        // Names the case in a failure message: "01" is a microphone that fails beside a speaker
        // that opens.
        SCOPED_TRACE(std::to_string(c.microphoneOpens) + std::to_string(c.speakerOpens));
        CVoiceKit kit(std::make_shared<CBrokenVoiceDevices>(c.microphoneOpens, c.speakerOpens),
                      CVoiceKit::Clock::Stepped);
        ASSERT_EQ(kit.GIPSVE_Init(), 0);
        const int channel = kit.GIPSVE_CreateChannel();
        CPacketRecorder transport;
        kit.GIPSVE_SetSendTransport(channel, transport);
        VoiceCodecInst codec{};
        kit.GIPSVE_GetCodec(6, codec);
        kit.GIPSVE_SetSendCodec(channel, codec);
        kit.ProcessFrame();
        EXPECT_FALSE(kit.DeviceTrouble().microphone) << "nothing is wanted yet";
        ASSERT_EQ(kit.GIPSVE_StartSend(channel), 0);
        ASSERT_EQ(kit.GIPSVE_StartPlayout(channel), 0);
        // Two steps are run, so the report has to outlast a single step.
        kit.ProcessFrame();
        kit.ProcessFrame();
        EXPECT_EQ(kit.DeviceTrouble().microphone, !c.microphoneOpens);
        EXPECT_EQ(kit.DeviceTrouble().speaker, !c.speakerOpens);
        EXPECT_FALSE(kit.DeviceTrouble().none);
        kit.GIPSVE_StopSend(channel);
        kit.GIPSVE_StopPlayout(channel);
        // DeviceTrouble tells what the last step found, so stopping the channel shows only after
        // another step.
        kit.ProcessFrame();
        EXPECT_FALSE(kit.DeviceTrouble().microphone);
        EXPECT_FALSE(kit.DeviceTrouble().speaker);
    }
}

TEST(VoiceKit, ChannelCallsCheckTheirChannelAndArguments)
{
    SteppedKit k;
    CVoiceKit& kit = k.kit;
    // The kit has made just one channel so far, so this number belongs to none.
    const int unknown = k.channel + 7;
    EXPECT_EQ(kit.GIPSVE_StartSend(unknown), -1);
    EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrBadChannel);
    EXPECT_EQ(kit.GIPSVE_ReceivedRTPPacket(unknown, "x", 1), -1);
    EXPECT_EQ(kit.GIPSVE_DeleteChannel(unknown), -1);

    VoiceCodecInst codec{};
    // Indexes start at 0, so the count itself is the first one past the end.
    EXPECT_EQ(kit.GIPSVE_GetCodec(kit.GIPSVE_GetNofCodecs(), codec), -1);
    ASSERT_EQ(kit.GIPSVE_GetCodec(6, codec), 0);
    EXPECT_STREQ(codec.plname, "opus");
    EXPECT_EQ(codec.plfreq, 16000);
    EXPECT_EQ(codec.pacsize, 320);
    VoiceCodecInst wrong = codec;
    // 480 samples at 16000 Hz are 30 ms, while the kit works in 20 ms steps of 320. The rest of
    // the codec stays valid, so the size alone causes the refusal.
    wrong.pacsize = 480;
    EXPECT_EQ(kit.GIPSVE_SetSendCodec(k.channel, wrong), -1);
    EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrCodecRefused);

    // A channel without a send codec plays out but cannot send.
    const int bare = kit.GIPSVE_CreateChannel();
    // With a transport in place, the send codec is the one thing StartSend can find missing.
    EXPECT_EQ(kit.GIPSVE_SetSendTransport(bare, k.transport), 0);
    EXPECT_EQ(kit.GIPSVE_StartSend(bare), -1);
    EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrNoSendCodec);
    EXPECT_EQ(kit.GIPSVE_StartPlayout(bare), 0);

    EXPECT_EQ(kit.GIPSVE_SetSoundDevices(1, 0, 0), -1);
    EXPECT_EQ(kit.GIPSVE_GetLastError(), kVoiceErrBadDevice);
    // -1 means the system's default device, which makes -2 the first index below the valid range.
    EXPECT_EQ(kit.GIPSVE_SetSoundDevices(-2, 0, 0), -1);
    EXPECT_EQ(kit.GIPSVE_SetSoundDevices(0, -1, 0), 0);
    EXPECT_EQ(kit.GIPSVE_SetNetworkStatus(0), 0);
    // One above the highest volume, 255.
    EXPECT_EQ(kit.GIPSVE_SetSpeakerVolume(256), -1);
    EXPECT_EQ(kit.GIPSVE_SetMicVolume(180), 0);
    EXPECT_EQ(kit.GIPSVE_GetMicVolume(), 180);
}

TEST(VoiceKit, ASendingChannelHandsOneRtpPacketPerFrameToItsTransport)
{
    SteppedKit k;
    ASSERT_EQ(k.kit.GIPSVE_StartSend(k.channel), 0);
    // Five steps must give exactly five packets, so the very first step already sends.
    k.Run(5);
    const std::vector<Packet> packets = k.transport.Packets();
    ASSERT_EQ(packets.size(), 5u);
    RtpHeader first;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        RtpHeader h;
        const std::uint8_t* payload = nullptr;
        int length = 0;
        ASSERT_TRUE(ParseRtpPacket(packets[i].data(), static_cast<int>(packets[i].size()), h, payload, length));
        if (i == 0)
            first = h;
        EXPECT_EQ(h.payloadType, kVoicePayloadType);
        EXPECT_EQ(h.ssrc, first.ssrc);
        // Numbering starts at a random value and may wrap during the run: from 65534 the fourth
        // packet carries 1. The cast makes the expected value wrap the same way.
        EXPECT_EQ(h.sequence, static_cast<std::uint16_t>(first.sequence + i));
        EXPECT_EQ(h.timestamp, first.timestamp + 960 * i);
    }
    EXPECT_EQ(k.transport.m_channels, std::vector<int>(5, k.channel));

    ASSERT_EQ(k.kit.GIPSVE_StopSend(k.channel), 0);
    k.Run(3);
    EXPECT_EQ(k.transport.Count(), 5u);
}

TEST(VoiceKit, MicrophoneVolumeAndLevelFollowTheTone)
{
    SteppedKit k(440.0, 8000);
    ASSERT_EQ(k.kit.GIPSVE_StartSend(k.channel), 0);
    k.Run(1);
    // Peak 8000 of 32768: ceil(9 * sqrt(0.244)) = 5.
    EXPECT_EQ(k.kit.GIPSVE_GetInputLevel(), 5);
    // The meter has to follow the microphone volume: the tone goes on, yet the level falls from 5
    // to 0.
    ASSERT_EQ(k.kit.GIPSVE_SetMicVolume(0), 0);
    k.Run(1);
    EXPECT_EQ(k.kit.GIPSVE_GetInputLevel(), 0);
    ASSERT_EQ(k.kit.GIPSVE_StopSend(k.channel), 0);
    k.Run(1);
    EXPECT_EQ(k.kit.GIPSVE_GetInputLevel(), 0);
}

// Feeds what one kit's channel sends into another kit's channel.
struct Pair {
    SteppedKit a{ 440.0, 8000 };
    // This kit's microphone is silent and its channel never sends, so a tone in its recording can
    // only have come from the other kit.
    SteppedKit b{ 0.0, 0 };

    Pair()
    {
        EXPECT_EQ(a.kit.GIPSVE_StartSend(a.channel), 0);
        EXPECT_EQ(b.kit.GIPSVE_StartPlayout(b.channel), 0);
    }

    int Receive(const Packet& p) { return b.kit.GIPSVE_ReceivedRTPPacket(b.channel, p.data(), static_cast<int>(p.size())); }
};

TEST(VoiceKit, DuplicatesAndGarbageAreRefusedAndTheToneStillPlays)
{
    Pair pair;
    std::size_t delivered = 0;
    int duplicatesRefused = 0;
    int garbageRefused = 0;
    // A fixed seed gives the same garbage on every run, so the count of refusals below does not
    // vary.
    std::mt19937 random(5);
    for (int frame = 0; frame < 150; ++frame) {
        // The two kits advance in lockstep, one frame sent and then one played, so the jitter
        // buffer is fed at the pace at which it is emptied.
        pair.a.Run(1);
        const std::vector<Packet> packets = pair.a.transport.Packets();
        // Packets returns everything since the start, so delivered remembers how far earlier
        // rounds came.
        for (; delivered < packets.size(); ++delivered) {
            const Packet& p = packets[delivered];
            EXPECT_EQ(pair.Receive(p), 0);
            // The first copy has marked its sequence number as seen, so this one must be refused.
            duplicatesRefused += pair.Receive(p) == -1 ? 1 : 0;
            // Lengths run from 0 to 39, so empty packets and ones shorter than a header are tried
            // too.
            Packet garbage(random() % 40);
            for (auto& byte : garbage)
                byte = static_cast<std::uint8_t>(random());
            garbageRefused += pair.Receive(garbage) == -1 ? 1 : 0;
            // 11 bytes are one short of the fixed RTP header.
            Packet truncated(p.begin(), p.begin() + 11);
            EXPECT_EQ(pair.Receive(truncated), -1);
        }
        pair.b.Run(1);
    }
    EXPECT_EQ(duplicatesRefused, 150);
    // Random bytes only pass when they happen to look like a version-2 Opus packet of this stream.
    EXPECT_GE(garbageRefused, 145);
    const std::vector<std::int16_t> heard = pair.b.devices->Recording()->Samples();
    ASSERT_GE(heard.size(), 16000u);
    // 150 frames of 320 samples make three seconds; measuring only the last one leaves out the
    // start, when the jitter buffer and decoder are settling.
    const std::vector<std::int16_t> lastSecond(heard.end() - 16000, heard.end());
    // The limit lies far below the 8000 that was fed in: the test asks whether the tone survives
    // coding, not how loud it stays.
    EXPECT_GT(ToneAmplitude(lastSecond, 440.0), 500.0);
    EXPECT_GT(pair.b.kit.GIPSVE_GetOutputLevel(pair.b.channel), 0);
}

TEST(VoiceKit, SpeakerVolumeScalesWhatIsHeard)
{
    Pair pair;
    ASSERT_EQ(pair.b.kit.GIPSVE_SetSpeakerVolume(0), 0);
    std::size_t delivered = 0;
    for (int frame = 0; frame < 50; ++frame) {
        pair.a.Run(1);
        const std::vector<Packet> packets = pair.a.transport.Packets();
        for (; delivered < packets.size(); ++delivered)
            pair.Receive(packets[delivered]);
        pair.b.Run(1);
    }
    const std::vector<std::int16_t> heard = pair.b.devices->Recording()->Samples();
    // At volume 0 the speaker still gets a full frame for each step, only filled with zeros.
    ASSERT_EQ(heard.size(), 50u * kVoiceFrameSamples);
    for (const std::int16_t sample : heard)
        ASSERT_EQ(sample, 0);
    // The channel's level is measured on its decoded frame, before the speaker volume, so it stays
    // above 0 while nothing is heard.
    EXPECT_GT(pair.b.kit.GIPSVE_GetOutputLevel(pair.b.channel), 0);
}

TEST(VoiceKit, ATransportMayStopItsOwnChannel)
{
    SteppedKit k;
    // The hook runs inside ProcessFrame while a packet is being delivered. StopSend normally waits
    // for deliveries to end; called from the delivering thread it must return instead of waiting
    // for itself.
    k.transport.onPacket = [&] { EXPECT_EQ(k.kit.GIPSVE_StopSend(k.channel), 0); };
    ASSERT_EQ(k.kit.GIPSVE_StartSend(k.channel), 0);
    k.Run(3);
    // The first packet stops the channel, so the two remaining steps send nothing.
    EXPECT_EQ(k.transport.Count(), 1u);
}

TEST(VoiceKit, OnItsOwnThreadTheKitRunsUntilTerminated)
{
    auto devices = std::make_shared<CTestVoiceDevices>();
    // Without a clock argument the kit ticks on a thread of its own, and the test never calls
    // ProcessFrame.
    CVoiceKit kit(devices);
    ASSERT_EQ(kit.GIPSVE_Init(), 0);
    CPacketRecorder transport;
    // Written by the hook on the kit's thread and read by the test's thread, hence atomic.
    std::atomic<QThread*> sender{ nullptr };
    transport.onPacket = [&] { sender = QThread::currentThread(); };
    const int channel = kit.GIPSVE_CreateChannel();
    VoiceCodecInst codec{};
    ASSERT_EQ(kit.GIPSVE_GetCodec(6, codec), 0);
    ASSERT_EQ(kit.GIPSVE_SetSendCodec(channel, codec), 0);
    ASSERT_EQ(kit.GIPSVE_SetSendTransport(channel, transport), 0);
    ASSERT_EQ(kit.GIPSVE_StartSend(channel), 0);

    // Three packets take about 60 ms; ten seconds only bound the wait on a heavily loaded machine.
    const QDeadlineTimer deadline(10000);
    while (transport.Count() < 3 && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_GE(transport.Count(), 3u);
    EXPECT_NE(sender.load(), QThread::currentThread());

    ASSERT_EQ(kit.GIPSVE_Terminate(), 0);
    // Counted after Terminate has returned. The 40 ms that follow cover two ticks, in which a
    // thread still running would have sent more.
    const std::size_t sent = transport.Count();
    QThread::msleep(40);
    EXPECT_EQ(transport.Count(), sent);
    // Terminate deleted the channel, so its old number can no longer be started.
    EXPECT_EQ(kit.GIPSVE_StartSend(channel), -1);
}

} // namespace
