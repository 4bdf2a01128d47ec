/*
 * Checks how mixer volumes translate to the kit's levels of 0 to 255 and back, and what a line
 * answers without its device or after closing. MixerOverKit opens the shared mixer lines on a kit
 * for one test, so two of them must not be alive at once.
 */
#include "MixerLine.h"

#include "TestVoiceDevices.h"
#include "VoiceKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A machine with a microphone and no speaker.
class MicOnlyDevices final : public IVoiceDevices {
public:
    std::vector<std::string> InputNames() override { return {"Mic"}; }
    std::vector<std::string> OutputNames() override { return {}; }
    // The microphone line is expected to work from its listed name, although opening gives
    // nothing.
    std::unique_ptr<IVoiceInput> OpenInput(int) override { return nullptr; }
    std::unique_ptr<IVoiceOutput> OpenOutput(int) override { return nullptr; }
};

struct MixerOverKit {
    explicit MixerOverKit(std::shared_ptr<IVoiceDevices> devices) : kit(std::move(devices), CVoiceKit::Clock::Stepped)
    {
        MixerOpen(&kit);
    }
    // Runs before the kit member is destroyed, so the lines are closed while their kit exists.
    ~MixerOverKit() { MixerClose(); }

    CVoiceKit kit;
};

} // namespace

TEST(MixerLine, VolumesMapOntoTheKitAndAreClampedToTheLine)
{
    MixerOverKit mixer(std::make_shared<CTestVoiceDevices>());
    struct Case {
        DWORD set;
        int kitLevel;
        DWORD read;
    };
    // One kit level is 65535 / 255 = 257 steps of the line. 32768 / 257 is about 127.5 and becomes
    // 128, which reads back as 128 * 257 = 32896.
    for (const Case& c : {Case{0, 0, 0}, Case{65535, 255, 65535}, Case{32768, 128, 32896}, Case{70000, 255, 65535},
                          Case{257, 1, 257}}) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(MixerSetVolume(MIXER_LINE_SPEAKER, c.set), 1);
        EXPECT_EQ(mixer.kit.GIPSVE_GetSpeakerVolume(), c.kitLevel);
        DWORD value = 1, minimum = 1, maximum = 0;
        EXPECT_EQ(MixerGetVolume(MIXER_LINE_SPEAKER, value, minimum, maximum), 1);
        EXPECT_EQ(value, c.read);
        EXPECT_EQ(minimum, MIXER_VOLUME_MIN);
        EXPECT_EQ(maximum, MIXER_VOLUME_MAX);
    }
    EXPECT_EQ(MixerSetVolume(MIXER_LINE_MIC, 0), 1);
    EXPECT_EQ(mixer.kit.GIPSVE_GetMicVolume(), 0);
    // Still 1 from the last case above, so the microphone write left the speaker alone.
    EXPECT_EQ(mixer.kit.GIPSVE_GetSpeakerVolume(), 1);
}

TEST(MixerLine, LineWithoutItsDeviceRefusesReadsAndWritesAndTheOtherStillWorks)
{
    MixerOverKit mixer(std::make_shared<MicOnlyDevices>());
    DWORD value = 7, minimum = 1, maximum = 1;
    EXPECT_EQ(MixerGetSpeakerVolume(value, minimum, maximum), 0);
    // A refused read leaves the value untouched but still fills in the range.
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(maximum, MIXER_VOLUME_MAX);
    EXPECT_EQ(MixerSetSpeakerVolume(100), 0);
    EXPECT_EQ(MixerSetMicVolume(65535), 1);
    EXPECT_EQ(MixerGetMicVolume(value, minimum, maximum), 1);
    EXPECT_EQ(value, 65535u);
}

TEST(MixerLine, ClosedLinesRefuseEverything)
{
    MixerClose();
    DWORD value = 0, minimum = 0, maximum = 0;
    EXPECT_EQ(MixerGetVolume(MIXER_LINE_MIC, value, minimum, maximum), 0);
    EXPECT_EQ(MixerSetVolume(MIXER_LINE_SPEAKER, 5), 0);
}
