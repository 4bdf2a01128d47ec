/*
 * Runs voice engine owners over test sound devices, alone or as two sides of a call. The kits use
 * a stepped clock, so a test moves time on by calling ProcessFrame and needs no real audio
 * hardware. In a call, a side's sender passes its packets straight to the other side's owner
 * through a simulated lossy network, and the far side's recording shows what was heard. Tests then
 * measure the strength of single tones in that recording. Both owners must exist before packets
 * flow, because the senders use them directly.
 */
#include "TestVoiceDevices.h"
#include "VoiceEngineOwner.h"
#include "VoiceEngineOwnerHolder.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <deque>
#include <random>
#include <vector>

namespace {

using Packet = std::vector<BYTE>;

// One side of a call: a stepped kit over test devices and the owner that drives it.
struct Side {
    Side(DWORD ownUid, double toneHz)
        : uid(ownUid), devices(std::make_shared<CTestVoiceDevices>(toneHz, 8000)),
          kit(devices, CVoiceKit::Clock::Stepped)
    {
    }

    DWORD uid;
    // Declared before kit because members are built in this order and the kit is constructed from
    // it.
    std::shared_ptr<CTestVoiceDevices> devices;
    CVoiceKit kit;
    // Declared last so that it is destroyed first, while the kit it was built on still exists.
    std::unique_ptr<CVoiceEngineOwner> owner;
};

// Two owners whose senders hand each packet to the other, through a network that loses 5% of the packets
// and swaps 5% with the one that follows.
struct Call {
    explicit Call(double toneA = 440.0, double toneB = 0.0) : a(1001, toneA), b(1002, toneB) {}

    void Connect()
    {
        a.owner = std::make_unique<CVoiceEngineOwner>(a.kit);
        b.owner = std::make_unique<CVoiceEngineOwner>(b.kit);
        Wire(a, b, heldByA);
        Wire(b, a, heldByB);
        a.owner->AddChannel(0, b.uid);
        b.owner->AddChannel(0, a.uid);
    }

    void Wire(Side& from, Side& to, std::deque<Packet>& held)
    {
        // The sender keeps references to this call and to its members, so the Call must stay where
        // it is while packets flow.
        from.owner->SetVoiceSender([this, &to, &held, fromUid = from.uid](DWORD room, DWORD peer, const BYTE* bytes,
                                                                           int length) {
            EXPECT_EQ(room, 0u);
            EXPECT_EQ(peer, to.uid);
            // Counted before the network drops anything, so this is the number of packets sent by
            // both sides, not the number delivered.
            ++sent;
            // Rolls 0 to 4 lose the packet, 5 to 9 hold it back, and the rest deliver it followed
            // by the held ones. If packet 7 is held and 8 gets through, the far side receives 8,
            // then 7. Two held in a row both wait for the next delivery.
            const int roll = static_cast<int>(random() % 100);
            if (roll < 5)
                return;
            if (roll < 10) {
                held.emplace_back(bytes, bytes + length);
                return;
            }
            to.owner->OnReceivedRtp(0, fromUid, bytes, length);
            for (; !held.empty(); held.pop_front())
                to.owner->OnReceivedRtp(0, fromUid, held.front().data(), static_cast<int>(held.front().size()));
        });
    }

    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            a.kit.ProcessFrame();
            b.kit.ProcessFrame();
        }
    }

    // The last second that side heard.
    static std::vector<std::int16_t> LastSecond(const Side& side)
    {
        const std::vector<std::int16_t> all = side.devices->Recording()->Samples();
        // A recording shorter than a second is returned whole, so callers that need a full second
        // check the size.
        const std::size_t take = std::min<std::size_t>(all.size(), kVoiceSampleRate);
        return std::vector<std::int16_t>(all.end() - static_cast<long>(take), all.end());
    }

    // The fixed seed repeats the same sequence of rolls in every run.
    std::mt19937 random{ 17 };
    Side a;
    Side b;
    std::deque<Packet> heldByA;
    std::deque<Packet> heldByB;
    int sent = 0;
};

TEST(VoiceEngineOwner, InitTurnsGainControlOffAndSetsBothVolumesTo180)
{
    auto devices = std::make_shared<CTestVoiceDevices>();
    CVoiceKit kit(devices, CVoiceKit::Clock::Stepped);
    ASSERT_EQ(kit.GIPSVE_SetAGCStatus(1), 0);
    CVoiceEngineOwner owner(kit);
    EXPECT_EQ(owner.GetSpeakerVolume(), 180);
    EXPECT_EQ(owner.GetMicVolume(), 180);
    owner.SetSpeakerVolume(20);
    owner.SetMicVolume(30);
    EXPECT_EQ(owner.GetSpeakerVolume(), 20);
    EXPECT_EQ(owner.GetMicVolume(), 30);
    EXPECT_EQ(owner.SetAgc(1), 0);
    EXPECT_EQ(owner.SetSoundDevices(0, -1), 0);
    EXPECT_EQ(owner.SetSoundDevices(3, 0), kVoiceErrBadDevice);
}

TEST(VoiceEngineOwner, AFailedKitIsLoggedAndChannelsCanStillBeAskedFor)
{
    CVoiceKit kit(std::make_shared<CNoVoiceDevices>(), CVoiceKit::Clock::Stepped);
    // A message handler is a plain function pointer and its lambda cannot capture, so the list has
    // to be static. It is cleared because it would outlive a repeated run of the test.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg)
            warnings << text;
    });
    {
        CVoiceEngineOwner owner(kit);
        // Restored at once, so only warnings raised while the owner was being constructed are
        // collected.
        qInstallMessageHandler(previous);
        const QStringList kitWarnings = warnings.filter(QStringLiteral("voice engine kit"));
        ASSERT_EQ(kitWarnings.size(), 1);
        EXPECT_TRUE(kitWarnings.front().contains(QString::number(kVoiceErrNoAudioDevice)));
        owner.AddChannel(0, 7);
        EXPECT_EQ(owner.ChannelCount(), 1u);
        // The first two bytes form the start of an RTP header: version 2 and payload type 120. The
        // other 18 bytes are zero.
        const BYTE packet[20] = { 0x80, 120 };
        owner.OnReceivedRtp(0, 7, packet, sizeof(packet));
        owner.RemoveChannel(0, 7);
        EXPECT_EQ(owner.ChannelCount(), 0u);
    }
    qInstallMessageHandler(previous);
}

TEST(VoiceEngineOwner, OnePairHasOneChannel)
{
    Call call;
    call.Connect();
    CVoiceEngineOwner& owner = *call.a.owner;
    // Connect already added this pair, so the call changes nothing. The next line uses another
    // room with the same peer, which is a pair of its own and brings the count to 2.
    owner.AddChannel(0, call.b.uid);
    owner.AddChannel(5, call.b.uid);
    EXPECT_EQ(owner.ChannelCount(), 2u);
    // One kit channel each: the third the kit makes gets number 2.
    EXPECT_EQ(call.a.kit.GIPSVE_CreateChannel(), 2);
    owner.RemoveChannel(9, 9);
    EXPECT_EQ(owner.ChannelCount(), 2u);
    owner.RemoveChannel(5, call.b.uid);
    EXPECT_EQ(owner.ChannelCount(), 1u);
}

TEST(VoiceEngineOwner, BackToBackTheFarSpeakerPlaysTheTone)
{
    Call call;
    call.Connect();
    call.Run(200);
    // Two sides over 200 frames can send 400 packets, so this leaves room for ten missing ones.
    EXPECT_GE(call.sent, 390);
    const std::vector<std::int16_t> heard = Call::LastSecond(call.b);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kVoiceSampleRate));
    // The tone leaves the microphone at 8000 x 180/255; noise suppression takes a good part of a tone that
    // never stops, but not all of it.
    const double sent = 8000.0 * 180 / 255;
    const double tone = ToneAmplitude(heard, 440.0);
    EXPECT_GT(tone, sent / 12);
    EXPECT_LT(tone, sent * 1.2);
    for (const double other : { 300.0, 700.0, 1000.0, 2000.0 })
        EXPECT_LT(ToneAmplitude(heard, other), tone / 8) << other;
    EXPECT_GT(call.b.owner->GetOutputLevel(0, call.a.uid), 0);
    EXPECT_GT(call.a.owner->GetInputLevel(), 0);
    // The silent side sends silence.
    EXPECT_LT(ToneAmplitude(Call::LastSecond(call.a), 440.0), 50.0);
}

// Side b's microphone hears what its speaker plays; side a then hears its own tone come back unless b
// cancels the echo.
double ReturnedEcho(bool echoCancel)
{
    Call call;
    call.b.devices->SetEcho(0.5, 3);
    call.Connect();
    call.b.owner->SetEchoCancel(echoCancel);
    call.Run(250);
    return ToneAmplitude(Call::LastSecond(call.a), 440.0);
}

TEST(VoiceEngineOwner, EchoCancellationLowersALoopedBackEcho)
{
    // Side b's own microphone tone is 0, so any 440 Hz that a hears has travelled to b and back.
    // The lower limit of 50 makes sure there is a real echo to reduce before the two results are
    // compared.
    const double withoutCancel = ReturnedEcho(false);
    const double withCancel = ReturnedEcho(true);
    EXPECT_GT(withoutCancel, 50.0);
    EXPECT_LT(withCancel, withoutCancel / 4);
}

TEST(VoiceEngineOwner, PacketsForARemovedPairOrWithoutASenderGoNowhere)
{
    Call call;
    call.Connect();
    call.Run(20);
    call.b.owner->RemoveChannel(0, call.a.uid);
    const std::size_t heardBefore = call.b.devices->Recording()->Size();
    call.Run(20);
    EXPECT_EQ(call.b.devices->Recording()->Size(), heardBefore);

    // sent counts both sides and b still has its sender, so the check below also relies on b
    // sending nothing now that its only channel is gone.
    call.a.owner->SetVoiceSender(nullptr);
    const int sent = call.sent;
    call.Run(5);
    EXPECT_EQ(call.sent, sent);
}

TEST(VoiceEngineOwnerHolder, ForwardersDoNothingWithoutAnOwner)
{
    VoiceEngineOwnerHolder holder;
    EXPECT_FALSE(VoiceOwnerExists(holder));
    const BYTE packet[16] = {};
    VoiceOwnerAddChannel(holder, 0, 1);
    VoiceOwnerReceivedRtp(holder, 0, 1, packet, sizeof(packet));
    VoiceOwnerSetEchoCancel(holder, true);
    VoiceOwnerRemoveChannel(holder, 0, 1);

    CVoiceKit kit(std::make_shared<CTestVoiceDevices>(), CVoiceKit::Clock::Stepped);
    VoiceOwnerCreate(holder, &kit);
    ASSERT_TRUE(VoiceOwnerExists(holder));
    CVoiceEngineOwner* first = holder.owner.get();
    VoiceOwnerCreate(holder, &kit);
    EXPECT_EQ(holder.owner.get(), first);
    VoiceOwnerAddChannel(holder, 0, 1);
    EXPECT_EQ(holder.owner->ChannelCount(), 1u);
    // The holder was declared before the kit and outlives it, so the owner is destroyed here while
    // its kit still exists.
    VoiceOwnerDestroy(holder);
    EXPECT_FALSE(VoiceOwnerExists(holder));
}

} // namespace
